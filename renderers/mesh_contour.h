// MeshContour: draws the contour (silhouette) of the current mesh as lines in
// the shared line style: every edge where a triangle facing the viewer meets
// one facing away.
//
// Each frame classifies every triangle with the current modelview matrix M
// (3x3 part R, translation t), with n = (B - A) x (C - A) and centre
// P = (A + B + C) / 3:
//   parallel view (the host's view-settings flag):  facing = (R n).z > 0
//   perspective view:                               facing = (R n) . (R P + t) > 0
// (the two tests give opposite senses; only whether neighbours agree matters).
// An edge is drawn when some triangle having it disagrees with the smallest
// triangle having it, so a border edge is never drawn. Edges are drawn in
// order of (smaller vertex index, larger vertex index), as two vertices each,
// without normals or texture coordinates.
//
// The adjacency is built once per face array and kept while the mesh keeps
// the same faces and vertex count, so a deforming mesh costs one pass over
// its triangles and one over its shared edges per frame. A triangle with a
// corner index outside the positions has no edges and is never read.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/param_meaning.h"
#include "renderers/line_effect.h"

namespace fx {

// The edges of a mesh shared by two or more triangles, in key order, each
// with the triangles that have it in increasing order.
class EdgeAdjacency {
public:
    // Rebuilds from the mesh's faces; triangles with a corner index outside
    // 0..vertexCount - 1 are left out.
    void build(const Mesh& mesh);
    // True when built for exactly these faces and this vertex count.
    bool matches(const Mesh& mesh) const;

    // Calls emit(a, b) for each edge whose triangles do not all agree with
    // its first triangle in facing[].
    template <class Emit>
    void forEachContourEdge(const uint8_t* facing, Emit&& emit) const;

    size_t edgeCount() const { return edges_.size(); }
    bool allTrianglesValid() const { return allValid_; }
    const std::vector<int32_t>& faces() const { return faces_; }

private:
    // An edge of two triangles keeps both inline; an edge of more keeps
    // kCrowded | offset in crowded_ of [k, the k triangles after the first].
    struct Edge {
        uint32_t a, b;   // vertex indices, a <= b
        uint32_t first;  // smallest triangle
        uint32_t other;  // second triangle, or kCrowded | offset
    };
    static constexpr uint32_t kCrowded = 0x80000000u;

    std::vector<Edge> edges_;
    std::vector<uint32_t> crowded_;
    std::vector<int32_t> faces_;  // the faces built for
    unsigned vertexCount_ = 0;
    bool built_ = false;
    bool allValid_ = true;

    // Build scratch, kept so that rebuilding allocates only when growing.
    std::vector<uint32_t> bucketStart_;
    std::vector<uint64_t> halfEdges_;  // (larger index << 32) | triangle, by smaller index
};

// The facing test of every triangle (all corners valid) under the
// column-major modelview matrix: facing[t] = 1 when the test value is
// positive. With n = (B - A) x (C - A), P = ((A + B) + C) x 0.33333334 and
// eye-space N = c0 n.x + c1 n.y + c2 n.z, E = c0 P.x + c1 P.y + c2 P.z + c3:
// the test is N.z for a parallel view, N . E otherwise.
void facingOfTriangles(const Vec3* positions, const int32_t* corners, unsigned triangles, const float* modelview,
                       bool parallel, uint8_t* facing);

template <class Emit>
void EdgeAdjacency::forEachContourEdge(const uint8_t* facing, Emit&& emit) const {
    for (const Edge& e : edges_) {
        const uint8_t side = facing[e.first];
        bool contour;
        if (!(e.other & kCrowded)) {
            contour = facing[e.other] != side;
        } else {
            const uint32_t* list = &crowded_[e.other & ~kCrowded];
            contour = false;
            for (uint32_t i = 1; i <= list[0] && !contour; ++i) contour = facing[list[i]] != side;
        }
        if (contour) emit(e.a, e.b);
    }
}

}  // namespace fx

class MeshContour : public LineEffect {
public:
    // What the effect and its parameters mean (framework/param_meaning.h).
    static fx::EffectMeaning meaning();

    // The text is fixed by the binary contract with hosts: it must not be corrected.
    const char* getDescription() override { return "Draws current meshs contour."; }
    const char* getAuthor() override { return "Ostrin"; }

protected:
    void drawLines(Context* context, const Mesh& mesh) override;

private:
    void classify(const Mesh& mesh, const float* modelview, bool parallel);

    fx::EdgeAdjacency adjacency_;
    std::vector<uint8_t> facing_;  // one byte per triangle, reused every frame
};
