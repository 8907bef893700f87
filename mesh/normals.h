// The area-weighted normal kernel behind Mesh::computeNormals (host SDK).
//
// The same operations as Mesh::faceArea() * Mesh::faceNormal() per triangle,
// written branch-free over plain floats so that loops over triangles
// vectorise; the explosion's particle normals use it too, so that they stay
// bit for bit what computeNormals() gives.
#pragma once

#include <cmath>
#include <cstdint>

#include "mesh/vector.h"

namespace mesh_normals {

// faceNormal(t, false) * faceArea(t) of the triangle a, b, c, operation for
// operation.
inline void weightedNormal(float ax, float ay, float az, float bx, float by, float bz, float cx, float cy, float cz,
                           float& x, float& y, float& z) {
    // faceNormal: (p1 - p0) x (p2 - p0)
    const float ux = bx - ax, uy = by - ay, uz = bz - az;
    const float vx = cx - ax, vy = cy - ay, vz = cz - az;
    const float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    // faceArea: d = p2 - p1, h from p0 to its foot on the line p1 + d s
    const float dx = cx - bx, dy = cy - by, dz = cz - bz;
    const float dd = dx * dx + dy * dy + dz * dz;
    const float ex = ax - bx, ey = ay - by, ez = az - bz;
    const float s = (ex * dx + ey * dy + ez * dz) / dd;
    const float hx = (bx + dx * s) - ax, hy = (by + dy * s) - ay, hz = (bz + dz * s) - az;
    const float hh = hx * hx + hy * hy + hz * hz;
    const float full = 0.5f * std::sqrt(hh * dd);  // both sides evaluated, one taken
    const float area = dd < 1e-6f ? 0.0f : full;
    x = nx * area, y = ny * area, z = nz * area;
}

// normalize() as a select: a vector of squared length or length 0 stays.
inline void normalizeSelect(float& x, float& y, float& z) {
    const float squared = x * x + y * y + z * z;
    const float len = std::sqrt(squared);
    const float qx = x / len, qy = y / len, qz = z / len;
    const bool keep = squared == 0.0f || len == 0.0f;
    x = keep ? x : qx;
    y = keep ? y : qy;
    z = keep ? z : qz;
}

// weightedNormal() for a block of triangles, as columns.
struct WeightedNormals {
    static constexpr unsigned kBlock = 256;
    float x[kBlock], y[kBlock], z[kBlock];

    // The n triangles (n <= kBlock) whose corners are corners[0 .. 3n - 1].
    void compute(const Vec3* p, const int32_t* corners, unsigned n) {
        float ax[kBlock], ay[kBlock], az[kBlock], bx[kBlock], by[kBlock], bz[kBlock];
        float cx[kBlock], cy[kBlock], cz[kBlock];
        for (unsigned t = 0; t < n; ++t) {
            const Vec3 a = p[corners[3 * t]], b = p[corners[3 * t + 1]], c = p[corners[3 * t + 2]];
            ax[t] = a.x, ay[t] = a.y, az[t] = a.z;
            bx[t] = b.x, by[t] = b.y, bz[t] = b.z;
            cx[t] = c.x, cy[t] = c.y, cz[t] = c.z;
        }
        for (unsigned t = 0; t < n; ++t)
            weightedNormal(ax[t], ay[t], az[t], bx[t], by[t], bz[t], cx[t], cy[t], cz[t], x[t], y[t], z[t]);
    }
};

// normalizeSelect() of count vectors.
inline void normalizeAll(Vec3* v, unsigned count) {
    float* c = reinterpret_cast<float*>(v);  // x, y, z in order; null when count is 0
    for (unsigned i = 0; i < count; ++i, c += 3) normalizeSelect(c[0], c[1], c[2]);
}

}  // namespace mesh_normals
