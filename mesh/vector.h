// Small value types shared by every effect and the host: Vec2, Vec3, Matrix4.
//
// float32 throughout. Normalising a vector whose squared length or length is 0
// leaves it unchanged; cross products are right-handed; Matrix4 is stored
// column by column, as OpenGL expects.
#pragma once

#include <cmath>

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
inline Vec3& operator+=(Vec3& a, Vec3 b) { a = a + b; return a; }
inline Vec3& operator-=(Vec3& a, Vec3 b) { a = a - b; return a; }
inline Vec3& operator*=(Vec3& a, float s) { a = a * s; return a; }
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

// 4x4 float matrix, column by column: x axis in 0-2, y axis in 4-6, z axis in
// 8-10, origin (translation) in 12-14.
struct Matrix4 {
    float m[16];

    static constexpr Matrix4 identity() {
        return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    }
    static constexpr Matrix4 fromFrame(Vec3 xAxis, Vec3 yAxis, Vec3 zAxis, Vec3 origin) {
        return {{xAxis.x, xAxis.y, xAxis.z, 0, yAxis.x, yAxis.y, yAxis.z, 0,
                 zAxis.x, zAxis.y, zAxis.z, 0, origin.x, origin.y, origin.z, 1}};
    }
    constexpr Vec3 translation() const { return {m[12], m[13], m[14]}; }

    // Transforms a point (w = 1).
    constexpr Vec3 transformPoint(Vec3 p) const {
        return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
                m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
    }
    // Transforms a direction (w = 0).
    constexpr Vec3 transformVector(Vec3 v) const {
        return {m[0] * v.x + m[4] * v.y + m[8] * v.z,
                m[1] * v.x + m[5] * v.y + m[9] * v.z,
                m[2] * v.x + m[6] * v.y + m[10] * v.z};
    }
};

// Product a * b in GL's column-major convention.
inline Matrix4 operator*(const Matrix4& a, const Matrix4& b) {
    Matrix4 r{};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a.m[k * 4 + row] * b.m[col * 4 + k];
            r.m[col * 4 + row] = sum;
        }
    return r;
}
