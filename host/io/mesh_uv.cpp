#include "host/io/mesh_uv.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "mesh/vector.h"

namespace fxhost {

namespace {

using mesh_math::kPi;

float component(const Vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// The two axes across axis: u to the right and v up as seen along it
// (along z: x and y; along y from above: x and z; along x: z and y).
void across(int axis, int& uAxis, int& vAxis) {
    uAxis = axis == 0 ? 2 : 0;
    vAxis = axis == 1 ? 2 : 1;
}

struct Bounds {
    Vec3 lo{0, 0, 0}, hi{0, 0, 0};
    Vec3 centre() const { return (lo + hi) * 0.5f; }
    Vec3 size() const { return hi - lo; }
};

Bounds boundsOf(const std::vector<Vec3>& points) {
    Bounds b;
    if (points.empty()) return b;
    b.lo = b.hi = points[0];
    for (const Vec3& p : points) {
        b.lo = {std::min(b.lo.x, p.x), std::min(b.lo.y, p.y), std::min(b.lo.z, p.z)};
        b.hi = {std::max(b.hi.x, p.x), std::max(b.hi.y, p.y), std::max(b.hi.z, p.z)};
    }
    return b;
}

float positive(float v) { return v > 0.0f ? v : 1.0f; }

// A corner's (u, v) from the plane across axis, scaled by the larger side so
// that squares of the texture stay square on the mesh.
Vec2 planar(const Vec3& p, const Bounds& b, int axis) {
    int uAxis = 0, vAxis = 0;
    across(axis, uAxis, vAxis);
    const Vec3 size = b.size();
    const float scale = positive(std::max(component(size, uAxis), component(size, vAxis)));
    return {(component(p, uAxis) - component(b.lo, uAxis)) / scale,
            (component(p, vAxis) - component(b.lo, vAxis)) / scale};
}

// The angle around axis as 0..1, and the height along it (cylinder) or the
// latitude (sphere) as 0..1; pole is set where the angle is undefined.
Vec2 around(const Vec3& p, const Bounds& b, int axis, bool sphere, bool& pole) {
    int uAxis = 0, vAxis = 0;
    across(axis, uAxis, vAxis);
    const Vec3 d = p - b.centre();
    const float a = component(d, uAxis), c = component(d, vAxis), h = component(d, axis);
    const float radial = std::sqrt(a * a + c * c);
    const float extent = positive(component(b.size(), axis));
    pole = radial <= 1e-6f * positive(length(b.size()));
    const float u = pole ? 0.0f : std::atan2(c, a) / (2.0f * kPi) + 0.5f;
    float v;
    if (sphere) {
        const float r = std::sqrt(radial * radial + h * h);
        v = r > 0.0f ? 1.0f - std::acos(std::clamp(h / r, -1.0f, 1.0f)) / kPi : 0.5f;
    } else {
        v = (h + extent * 0.5f) / extent;
    }
    return {std::clamp(u, 0.0f, 1.0f), std::clamp(v, 0.0f, 1.0f)};
}

}  // namespace

UvProjection uvProjectionNamed(const std::string& name) {
    if (name == "planar") return UvProjection::Planar;
    if (name == "box") return UvProjection::Box;
    if (name == "cylinder") return UvProjection::Cylinder;
    if (name == "sphere") return UvProjection::Sphere;
    return UvProjection::None;
}

int defaultUvAxis(UvProjection projection) { return projection == UvProjection::Planar ? 2 : 1; }

void generateUvs(Mesh& mesh, const UvMapping& mapping) {
    if (mapping.projection == UvProjection::None || !mesh.positions || !mesh.faces) return;
    const std::vector<Vec3>& points = *mesh.positions;
    const std::vector<int32_t>& faces = *mesh.faces;
    const Bounds b = boundsOf(points);
    const size_t corners = faces.size();
    std::vector<Vec2> cornerUv(corners);

    for (size_t f = 0; f + 2 < corners; f += 3) {
        const Vec3 p[3] = {points[size_t(faces[f])], points[size_t(faces[f + 1])], points[size_t(faces[f + 2])]};
        Vec2* uv = &cornerUv[f];
        switch (mapping.projection) {
            case UvProjection::Planar:
                for (int k = 0; k < 3; ++k) uv[k] = planar(p[k], b, mapping.axis);
                break;
            case UvProjection::Box: {
                // The side the face looks at most; a degenerate face takes z.
                const Vec3 n = cross(p[1] - p[0], p[2] - p[0]);
                const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
                const int side = ax > ay && ax > az ? 0 : ay > az ? 1 : 2;
                for (int k = 0; k < 3; ++k) uv[k] = planar(p[k], b, side);
                break;
            }
            case UvProjection::Cylinder:
            case UvProjection::Sphere: {
                const bool sphere = mapping.projection == UvProjection::Sphere;
                bool pole[3] = {};
                for (int k = 0; k < 3; ++k) uv[k] = around(p[k], b, mapping.axis, sphere, pole[k]);
                // A face across the wrap would run back over the whole
                // texture: its corners on the low side continue past 1.
                float lo = 2.0f, hi = -1.0f;
                for (int k = 0; k < 3; ++k)
                    if (!pole[k]) lo = std::min(lo, uv[k].u), hi = std::max(hi, uv[k].u);
                if (hi - lo > 0.5f)
                    for (int k = 0; k < 3; ++k)
                        if (!pole[k] && uv[k].u < 0.5f) uv[k].u += 1.0f;
                // A pole has no longitude: it takes its face's.
                int count = 0;
                float sum = 0.0f;
                for (int k = 0; k < 3; ++k)
                    if (!pole[k]) sum += uv[k].u, ++count;
                for (int k = 0; k < 3; ++k)
                    if (pole[k]) uv[k].u = count ? sum / float(count) : 0.5f;
                break;
            }
            case UvProjection::None: break;
        }
    }

    // Corners of one vertex with the same coordinate share it; a seam keeps two.
    std::map<std::pair<int32_t, std::pair<float, float>>, int32_t> shared;
    std::vector<Vec2> uvs;
    std::vector<int32_t> uvFaces(corners);
    for (size_t i = 0; i < corners; ++i) {
        const auto key = std::make_pair(faces[i], std::make_pair(cornerUv[i].u, cornerUv[i].v));
        const auto inserted = shared.emplace(key, int32_t(uvs.size()));
        if (inserted.second) uvs.push_back(cornerUv[i]);
        uvFaces[i] = inserted.first->second;
    }
    mesh.resize(mesh.vertexCount(), mesh.faceCount(), unsigned(uvs.size()));
    if (uvs.empty()) return;
    *mesh.uvs = std::move(uvs);
    *mesh.uvFaces = std::move(uvFaces);
}

}  // namespace fxhost
