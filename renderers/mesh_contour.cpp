/*
 * Draws a mesh's silhouette. EdgeAdjacency::build groups the mesh's edges by vertex pair and
 * records the triangles on each side; drawLines reuses it while matches() finds the same vertex
 * count and the same face indices, so the vertices can move without a rebuild. Each frame,
 * classify() flags every triangle by the sign of a facing test in eye space, taken from the
 * current modelview matrix. forEachContourEdge reads those flags and hands vertex pairs to
 * drawLines, which sends them to a GL_LINES batch. classify reads the adjacency's copy of the
 * faces, so it must follow build() or a successful matches().
 */
#include "renderers/mesh_contour.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "gl/vertex_batch.h"

namespace fx {

void EdgeAdjacency::build(const Mesh& mesh) {
    const unsigned vertices = mesh.vertexCount();
    const unsigned triangles = mesh.faceCount();
    // With no triangles, corners stays null and assign(null, null) leaves faces_ empty.
    const int32_t* corners = triangles ? mesh.faces->data() : nullptr;
    // Built only once the whole adjacency is: memory running out half way
    // leaves it to be built again.
    built_ = false;
    // The copy lets matches() compare later meshes with it and lets classify read the corners
    // without the mesh.
    faces_.assign(corners, corners + size_t(triangles) * 3);
    vertexCount_ = vertices;
    allValid_ = true;
    edges_.clear();
    crowded_.clear();

    // The cast makes negative indices huge, so one comparison rejects both: -1 becomes 4294967295,
    // which is not below any vertex count.
    const auto inRange = [vertices](int32_t index) { return uint32_t(index) < vertices; };
    const auto valid = [&](const int32_t* c) { return inRange(c[0]) && inRange(c[1]) && inRange(c[2]); };

    // Counting sort of the half-edges (a, b, t) by their smaller index:
    // stable, so each bucket lists its triangles in increasing order.
    // bucketStart_[v + 1] counts, then holds the start of bucket v + 1.
    bucketStart_.assign(size_t(vertices) + 1, 0);
    size_t halfEdgeCount = 0;
    for (unsigned t = 0; t < triangles; ++t) {
        const int32_t* c = corners + 3 * size_t(t);
        // An invalid triangle adds no half-edges; allValid_ = false tells classify to check every
        // triangle's indices itself.
        if (!valid(c)) {
            allValid_ = false;
            continue;
        }
        // Counts go to index lo + 1 so that the prefix sum below leaves each bucket's start at
        // index lo. For example, triangle (0, 1, 2) has edges (0,1), (1,2) and (2,0), with smaller
        // indices 0, 1 and 0, so slot 1 gets 2 and slot 2 gets 1; the prefix sum then gives bucket
        // 0 the range 0..2 and bucket 1 the range 2..3.
        for (unsigned k = 0; k < 3; ++k) ++bucketStart_[std::min(uint32_t(c[k]), uint32_t(c[(k + 1) % 3])) + 1];
        halfEdgeCount += 3;
    }
    for (unsigned v = 0; v < vertices; ++v) bucketStart_[v + 1] += bucketStart_[v];
    halfEdges_.resize(halfEdgeCount);
    // Scattering advances bucketStart_[v] from the start of bucket v to its
    // end, which is where bucket v + 1 starts.
    for (unsigned t = 0; t < triangles; ++t) {
        const int32_t* c = corners + 3 * size_t(t);
        // Triangles need re-checking only when the first pass found an invalid one.
        if (!allValid_ && !valid(c)) continue;
        for (unsigned k = 0; k < 3; ++k) {
            const uint32_t a = uint32_t(c[k]), b = uint32_t(c[(k + 1) % 3]);
            const uint32_t lo = std::min(a, b), hi = std::max(a, b);
            // The key puts the larger index in the high 32 bits and the triangle in the low 32
            // bits, so sorting a bucket orders it by the other vertex, then by triangle.
            halfEdges_[bucketStart_[lo]++] = (uint64_t(hi) << 32) | t;
        }
    }

    // Within a bucket, order by larger index then triangle, and gather the
    // distinct triangles of each edge (a degenerate triangle may name an edge
    // twice).
    uint32_t bucketBegin = 0;
    for (uint32_t a = 0; a < vertices; ++a) {
        uint64_t* begin = halfEdges_.data() + bucketBegin;
        // After the scatter, bucketStart_[a] holds the end of bucket a; bucketBegin carries the
        // previous end forward as this bucket's start.
        uint64_t* end = halfEdges_.data() + bucketStart_[a];
        bucketBegin = bucketStart_[a];
        std::sort(begin, end);
        for (uint64_t* group = begin; group != end;) {
            const uint32_t b = uint32_t(*group >> 32);
            uint64_t* groupEnd = group + 1;
            while (groupEnd != end && uint32_t(*groupEnd >> 32) == b) ++groupEnd;
            // Removes repeats of one triangle on the same edge. Triangle (3, 3, 5) names the edge
            // 3-5 twice and is counted once; its edge 3-3 lands in bucket 3 paired with 3 and,
            // seen only once, is dropped.
            uint64_t* last = std::unique(group, groupEnd);
            const uint32_t count = uint32_t(last - group);
            const uint32_t first = uint32_t(*group);
            // An edge with a single triangle is not stored. With two triangles, both are stored in
            // the edge itself. With more, the second field holds kCrowded combined with an offset
            // into crowded_, where the number of other triangles comes first, followed by their
            // indices. For example, an edge on triangles 4, 7 and 9 stores 4 and kCrowded | k, and
            // crowded_ gains 2, 7, 9.
            if (count == 2) {
                edges_.push_back({a, b, first, uint32_t(group[1])});
            } else if (count > 2) {
                // The offset must be below kCrowded before it is combined with it.
                assert(crowded_.size() < kCrowded);
                edges_.push_back({a, b, first, kCrowded | uint32_t(crowded_.size())});
                crowded_.push_back(count - 1);
                for (const uint64_t* other = group + 1; other != last; ++other) crowded_.push_back(uint32_t(*other));
            }
            group = groupEnd;
        }
    }
    // Set only now, so an exception thrown earlier leaves built_ false and the next frame builds
    // again.
    built_ = true;
}

// Only the vertex count and the face indices are compared, never the positions. With no faces, the
// memcmp is skipped.
bool EdgeAdjacency::matches(const Mesh& mesh) const {
    if (!built_ || mesh.vertexCount() != vertexCount_ || !mesh.faces || mesh.faces->size() != faces_.size())
        return false;
    return faces_.empty() || std::memcmp(mesh.faces->data(), faces_.data(), faces_.size() * sizeof(int32_t)) == 0;
}

}  // namespace fx

namespace fx {
namespace {

// The corners of a block are gathered into columns and the tests computed
// column-wise, a loop the compiler vectorises.
template <bool kParallel>
void classifyBlocks(const Vec3* p, const int32_t* corners, unsigned triangles, const float* m, uint8_t* facing) {
    // Ten stack arrays of 256 four-byte values use about 10 KB per call.
    constexpr unsigned kBlock = 256;
    // The matrix is read column-major, as GL returns it: m0, m1 and m2 form the first column. The
    // translation m12..m14 is used only for the centre.
    const float m0 = m[0], m1 = m[1], m2 = m[2], m4 = m[4], m5 = m[5], m6 = m[6], m8 = m[8], m9 = m[9], m10 = m[10],
                m12 = m[12], m13 = m[13], m14 = m[14];
    int32_t up[kBlock];
    float ax[kBlock], ay[kBlock], az[kBlock], bx[kBlock], by[kBlock], bz[kBlock], cx[kBlock], cy[kBlock], cz[kBlock];
    for (unsigned first = 0; first < triangles; first += kBlock) {
        // The last block may be partial: 600 triangles give blocks of 256, 256 and 88.
        const unsigned n = std::min(kBlock, triangles - first);
        const int32_t* c = corners + 3 * size_t(first);
        for (unsigned t = 0; t < n; ++t) {
            const Vec3 a = p[c[3 * t]], b = p[c[3 * t + 1]], cc = p[c[3 * t + 2]];
            ax[t] = a.x, ay[t] = a.y, az[t] = a.z;
            bx[t] = b.x, by[t] = b.y, bz[t] = b.z;
            cx[t] = cc.x, cy[t] = cc.y, cz[t] = cc.z;
        }
        uint8_t* out = facing + first;
        for (unsigned t = 0; t < n; ++t) {
            // n = (B - A) x (C - A); eye normal c0 n.x + c1 n.y + c2 n.z
            const float ux = bx[t] - ax[t], uy = by[t] - ay[t], uz = bz[t] - az[t];
            const float vx = cx[t] - ax[t], vy = cy[t] - ay[t], vz = cz[t] - az[t];
            const float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
            const float ex = m0 * nx + m4 * ny + m8 * nz;
            const float ey = m1 * nx + m5 * ny + m9 * nz;
            const float ez = m2 * nx + m6 * ny + m10 * nz;
            // centre ((A + B) + C) / 3, to the eye: c0 P.x + c1 P.y + c2 P.z + c3
            const float px = ((ax[t] + bx[t]) + cx[t]) * 0.33333334f;
            const float py = ((ay[t] + by[t]) + cy[t]) * 0.33333334f;
            const float pz = ((az[t] + bz[t]) + cz[t]) * 0.33333334f;
            const float qx = m0 * px + m4 * py + m8 * pz + m12;
            const float qy = m1 * px + m5 * py + m9 * pz + m13;
            const float qz = m2 * px + m6 * py + m10 * pz + m14;
            // In parallel projection only the sign of the normal's eye-space z counts; otherwise
            // it is the dot product of the eye-space normal with the eye-space centre. The flag is
            // 1 when the test is positive.
            const float test = kParallel ? ez : ex * qx + ey * qy + ez * qz;
            up[t] = test > 0.0f ? 1 : 0;
        }
        for (unsigned t = 0; t < n; ++t) out[t] = uint8_t(up[t]);
    }
}

}  // namespace

// Choosing a template instance here moves the parallel test out of the per-triangle loop.
void facingOfTriangles(const Vec3* positions, const int32_t* corners, unsigned triangles, const float* modelview,
                       bool parallel, uint8_t* facing) {
    if (parallel)
        classifyBlocks<true>(positions, corners, triangles, modelview, facing);
    else
        classifyBlocks<false>(positions, corners, triangles, modelview, facing);
}

}  // namespace fx

// Uses the blocked path when every triangle is valid; otherwise it runs a scalar loop that checks
// each triangle's indices first.
void MeshContour::classify(const Mesh& mesh, const float* m, bool parallel) {
    const unsigned triangles = mesh.faceCount();
    facing_.resize(triangles);
    const Vec3 c0{m[0], m[1], m[2]}, c1{m[4], m[5], m[6]}, c2{m[8], m[9], m[10]}, c3{m[12], m[13], m[14]};
    const Vec3* p = mesh.positions->data();
    // The adjacency was matched or rebuilt against this mesh just before, in drawLines, so these
    // corners equal the mesh's.
    const int32_t* corners = adjacency_.faces().data();  // equal to the mesh's, checked
    const unsigned vertices = mesh.vertexCount();
    const bool checked = !adjacency_.allTrianglesValid();

    if (!checked) {
        fx::facingOfTriangles(p, corners, triangles, m, parallel, facing_.data());
        return;
    }
    for (unsigned t = 0; t < triangles; ++t) {
        const int32_t* c = corners + 3 * size_t(t);
        if (checked && !(uint32_t(c[0]) < vertices && uint32_t(c[1]) < vertices && uint32_t(c[2]) < vertices)) {
            facing_[t] = 0;  // not in the adjacency: never compared
            continue;
        }
        const Vec3 a = p[c[0]], b = p[c[1]], cc = p[c[2]];
        const Vec3 n = cross(b - a, cc - a);
        const Vec3 eyeNormal = c0 * n.x + c1 * n.y + c2 * n.z;
        float test;
        if (parallel) {
            test = eyeNormal.z;
        } else {
            const Vec3 centre = ((a + b) + cc) * 0.33333334f;
            const Vec3 eyeCentre = c0 * centre.x + c1 * centre.y + c2 * centre.z + c3;
            test = dot(eyeNormal, eyeCentre);
        }
        facing_[t] = test > 0.0f ? 1 : 0;
    }
}

void MeshContour::drawLines(Context* context, const Mesh& mesh) {
    float modelview[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    // One byte of the view settings says whether the view uses a parallel projection.
    const bool parallel = context->getViewSettings()[kViewSettingsParallelByte] != 0;
    // Rebuilds only when the vertex count or the face indices have changed; facing is recomputed
    // every frame anyway.
    if (!adjacency_.matches(mesh)) adjacency_.build(mesh);
    classify(mesh, modelview, parallel);

    const Vec3* p = mesh.positions->data();
    fx::VertexBatch lines(GL_LINES, 3, 0);
    // Each contour edge adds its two end positions, one GL_LINES segment.
    adjacency_.forEachContourEdge(facing_.data(), [p, &lines](uint32_t a, uint32_t b) {
        lines.vertex(p[a]);
        lines.vertex(p[b]);
    });
    lines.finish(0);
}

// There are no own rows; the shared rows are the line style's, so the parameter texts match what
// LineStyle declares.
fx::EffectMeaning MeshContour::meaning() {
    return {
        "Draws the mesh's outline as seen from the camera: every edge where a triangle facing the viewer "
        "meets one facing away, recomputed every frame as the view or the mesh moves. Black lines after a "
        "pen-and-ink negative come from a white contour.",
        {},
        fx::LineStyle::meanings()};
}
