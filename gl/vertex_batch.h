// Vertices sent to GL in fixed chunks through client arrays: the one way the
// library draws a stream of primitives (mesh triangles, wireframe and contour
// lines, hatching strokes, flat and hatched surfaces).
//
// The calls mirror immediate mode: normal(), texCoord() and color() set the
// attributes of the vertices that follow, vertex() sends one. GL sees the same
// primitives with the same attributes in the same order as glBegin would send
// them, one glDrawArrays per chunk. Immediate mode is not used: the GL
// driver grows buffers of its own with the vertex count, and when memory runs
// short it crashes or leaves GL inside glBegin; a draw from arrays needs no
// memory of its own.
//
// The arrays are set through ClientArrays (gl/client_arrays.h) and end by its
// rule. Drawing happens in vertex(), flush() and finish() only, never at the
// end of the batch's life: a batch left by an exception draws nothing more.
// The batches share one scratch, so one is alive at a time.
#pragma once

#include <GL/gl.h>

#include <cassert>

#include "gl/client_arrays.h"
#include "mesh/vector.h"

namespace fx {

class VertexBatch {
public:
    // The attributes a batch sends with its positions, or sets as current.
    enum Attribute : unsigned { kNormals = 1u, kTexCoords = 2u, kColors = 4u };

    // A whole number of triangles, lines and quads: no primitive straddles
    // two chunks.
    static constexpr unsigned kChunkVertices = 12288;
    static_assert(kChunkVertices % 3 == 0 && kChunkVertices % 4 == 0, "whole primitives in a chunk");

    // primitive: GL_TRIANGLES, GL_LINES or GL_QUADS; positionSize: 2 or 3
    // floats; attributes: the Attribute bits sent with every vertex.
    VertexBatch(GLenum primitive, GLint positionSize, unsigned attributes);
    ~VertexBatch();
    VertexBatch(const VertexBatch&) = delete;
    VertexBatch& operator=(const VertexBatch&) = delete;

    // Allocates the shared scratch now (it is allocated on first use
    // otherwise): for callers that must not run out of memory later, such as
    // inside a display list being compiled.
    static void reserveScratch();

    void normal(const Vec3& n) { normal_ = n; }
    void texCoord(const Vec2& uv) { texCoord_ = uv; }
    void color(float r, float g, float b, float a) { color_[0] = r, color_[1] = g, color_[2] = b, color_[3] = a; }
    void vertex(const Vec3& p) {
        assert(positionSize_ == 3);
        float* out = positions_ + size_t(count_) * size_t(positionSize_);
        out[0] = p.x, out[1] = p.y, out[2] = p.z;
        put();
    }
    void vertex(float x, float y) {
        assert(positionSize_ == 2);
        float* out = positions_ + size_t(count_) * size_t(positionSize_);
        out[0] = x, out[1] = y;
        put();
    }

    // Draws the vertices gathered so far: before a state change that must
    // apply to them only (where an immediate drawing calls glEnd).
    void flush();
    // Draws what is left; the current values of the attributes named in
    // `current` (Attribute bits the batch sends) end as the last vertex sent
    // them, as immediate mode leaves them. With no vertex sent they stay.
    void finish(unsigned current);

private:
    void put() {
        const size_t i = count_;
        if (attributes_ & kNormals) normals_[i] = normal_;
        if (attributes_ & kTexCoords) texCoords_[i] = texCoord_;
        if (attributes_ & kColors)
            for (size_t k = 0; k < 4; ++k) colors_[4 * i + k] = color_[k];
        if (++count_ == kChunkVertices) flush();
    }

    GLenum primitive_;
    GLint positionSize_;
    unsigned attributes_;
    float* positions_;
    Vec3* normals_;
    Vec2* texCoords_;
    float* colors_;
    ClientArrays arrays_;
    unsigned count_ = 0;
    bool sent_ = false;
    bool finished_ = false;
    Vec3 normal_{0, 0, 0};
    Vec2 texCoord_{0, 0};
    float color_[4] = {1, 1, 1, 1};
    // The attributes of the last vertex drawn.
    Vec3 lastNormal_{0, 0, 0};
    Vec2 lastTexCoord_{0, 0};
    float lastColor_[4] = {1, 1, 1, 1};
};

}  // namespace fx
