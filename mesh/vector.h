// Small value types shared by every effect and the host: Vec2, Vec3 and their
// arithmetic, in float32 throughout. Cross products are right-handed.
#pragma once

#include <cmath>

namespace mesh_math {
// Pi in float32, for angles computed in float.
inline constexpr float kPi = 3.14159265358979f;
}  // namespace mesh_math

struct Vec2 {
    float u, v;
};

struct Vec3 {
    float x, y, z;
};

inline constexpr Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline constexpr Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline constexpr Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline constexpr Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline constexpr Vec3 operator*(float s, Vec3 a) { return a * s; }
inline Vec3& operator+=(Vec3& a, Vec3 b) {
    a = a + b;
    return a;
}
inline Vec3& operator-=(Vec3& a, Vec3 b) {
    a = a - b;
    return a;
}
inline Vec3& operator*=(Vec3& a, float s) {
    a = a * s;
    return a;
}
inline constexpr bool operator==(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline constexpr bool operator!=(Vec3 a, Vec3 b) { return !(a == b); }

// Division in place, skipped when the divisor is 0.
inline Vec3& operator/=(Vec3& a, float s) {
    if (s != 0.0f) a = {a.x / s, a.y / s, a.z / s};
    return a;
}

inline constexpr float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline constexpr Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline constexpr float lengthSquared(Vec3 a) { return dot(a, a); }
inline float length(Vec3 a) { return std::sqrt(lengthSquared(a)); }

// Normalises in place; a vector of squared length or length 0 stays as it is.
inline void normalize(Vec3& a) {
    const float squared = lengthSquared(a);
    if (squared == 0.0f) return;
    const float len = std::sqrt(squared);
    if (len == 0.0f) return;
    a = {a.x / len, a.y / len, a.z / len};
}

inline Vec3 normalized(Vec3 a) {
    normalize(a);
    return a;
}

// Turns b within the plane of a and b until it is perpendicular to a,
// keeping its length; b parallel to a (or either zero) becomes zero.
inline void makePerpendicular(Vec3 a, Vec3& b) {
    const Vec3 c = normalized(cross(a, b));
    const Vec3 d = normalized(cross(c, a));
    b = d * length(b);
}

// Point p turned by angle (radians, right-handed) about the line through
// centre along axis (normalised here; a zero axis leaves only the cosine term).
inline Vec3 rotateAboutAxis(Vec3 p, Vec3 centre, Vec3 axis, float angle) {
    normalize(axis);
    const Vec3 d = p - centre;
    const float c = std::cos(angle), s = std::sin(angle);
    const Vec3 rotated = d * c + cross(axis, d) * s + axis * (dot(axis, d) * (1.0f - c));
    return centre + rotated;
}
