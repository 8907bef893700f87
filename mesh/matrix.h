// Matrix4, the 4x4 float matrix of the effects and the host, and the
// transforms built from it.
//
// Stored column by column, as OpenGL expects: x axis in 0-2, y axis in 4-6,
// z axis in 8-10, origin (translation) in 12-14.
#pragma once

#include <cmath>

#include "mesh/vector.h"

struct Matrix4 {
    float m[16];

    static constexpr Matrix4 identity() { return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; }
    // Columns xAxis, yAxis, zAxis and origin: maps local (u, v, w) to
    // origin + u xAxis + v yAxis + w zAxis.
    static constexpr Matrix4 fromFrame(Vec3 xAxis, Vec3 yAxis, Vec3 zAxis, Vec3 origin) {
        return {{xAxis.x, xAxis.y, xAxis.z, 0, yAxis.x, yAxis.y, yAxis.z, 0, zAxis.x, zAxis.y, zAxis.z, 0, origin.x,
                 origin.y, origin.z, 1}};
    }

    // Transforms a point (w = 1).
    constexpr Vec3 transformPoint(Vec3 p) const {
        return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
    }
    // Transforms a direction (w = 0).
    constexpr Vec3 transformVector(Vec3 v) const {
        return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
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

// glRotate's matrix: angle in radians about a unit axis (a zero axis gives
// cos(angle) on the diagonal).
inline Matrix4 axisAngleRotation(Vec3 axis, float angle) {
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    return {{t * x * x + c, t * x * y + s * z, t * x * z - s * y, 0, t * x * y - s * z, t * y * y + c,
             t * y * z + s * x, 0, t * x * z + s * y, t * y * z - s * x, t * z * z + c, 0, 0, 0, 0, 1}};
}

// gluLookAt's rotation, without its translation by -eye: the view from eye
// towards target with up as the rough up direction.
inline Matrix4 lookAtRotation(Vec3 eye, Vec3 target, Vec3 up) {
    Vec3 f = target - eye;
    normalize(f);
    Vec3 s = cross(f, up);
    normalize(s);
    const Vec3 u = cross(s, f);
    return {{s.x, u.x, -f.x, 0, s.y, u.y, -f.y, 0, s.z, u.z, -f.z, 0, 0, 0, 0, 1}};
}

namespace matrix_detail {

// Element (row, column) of a column-major matrix.
inline double at(const float* m, int row, int column) { return double(m[column * 4 + row]); }

// Determinant of the sub-matrix of rows r[] and columns c[].
inline double det2(const float* m, const int r[2], const int c[2]) {
    return at(m, r[0], c[0]) * at(m, r[1], c[1]) - at(m, r[0], c[1]) * at(m, r[1], c[0]);
}
inline double det3(const float* m, const int r[3], const int c[3]) {
    return at(m, r[0], c[0]) * (at(m, r[1], c[1]) * at(m, r[2], c[2]) - at(m, r[1], c[2]) * at(m, r[2], c[1])) -
           at(m, r[0], c[1]) * (at(m, r[1], c[0]) * at(m, r[2], c[2]) - at(m, r[1], c[2]) * at(m, r[2], c[0])) +
           at(m, r[0], c[2]) * (at(m, r[1], c[0]) * at(m, r[2], c[1]) - at(m, r[1], c[1]) * at(m, r[2], c[0]));
}

// The indexes 0..N-1 other than skip.
template <int N>
void allBut(int skip, int (&out)[N - 1]) {
    for (int i = 0, k = 0; i < N; ++i)
        if (i != skip) out[k++] = i;
}

}  // namespace matrix_detail

// The upper-left 3 x 3 of the inverse of a modelview matrix (a direction
// transform into object space), in double precision; the identity when the
// matrix is singular (|det| < 1e-4). A matrix whose last row is (0, 0, 0, 1)
// is inverted as an affine one, with the determinant of its upper-left 3 x 3.
// Element (r, c) of an inverse is (-1)^(r + c) times the minor without row c
// and column r, divided by the determinant.
inline Matrix4 inverseRotation(const Matrix4& modelview) {
    using namespace matrix_detail;
    const float* m = modelview.m;
    auto near = [](float value, float target) { return std::fabs(value - target) < 1e-4f; };
    const bool affine = near(m[3], 0) && near(m[7], 0) && near(m[11], 0) && near(m[15], 1);

    double det = 0.0;
    if (affine) {
        static constexpr int kUpperLeft[3] = {0, 1, 2};
        det = det3(m, kUpperLeft, kUpperLeft);
    } else {
        static constexpr int kLowerRows[3] = {1, 2, 3};
        for (int column = 0; column < 4; ++column) {
            int columns[3];
            allBut<4>(column, columns);
            det += (column % 2 == 0 ? 1.0 : -1.0) * at(m, 0, column) * det3(m, kLowerRows, columns);
        }
    }
    Matrix4 inverse = Matrix4::identity();
    if (!(std::fabs(det) >= 1e-4)) return inverse;

    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double minor = 0.0;
            if (affine) {
                int rows[2], columns[2];
                allBut<3>(c, rows);
                allBut<3>(r, columns);
                minor = det2(m, rows, columns);
            } else {
                int rows[3], columns[3];
                allBut<4>(c, rows);
                allBut<4>(r, columns);
                minor = det3(m, rows, columns);
            }
            inverse.m[c * 4 + r] = float(((r + c) % 2 == 0 ? minor : -minor) / det);
        }
    return inverse;
}
