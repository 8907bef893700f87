/*
 * Sends vertices to GL through client arrays backed by one process-wide scratch buffer.
 * ClientArrays points GL's arrays at given buffers when built and disables them when destroyed,
 * restoring the texture-coordinate array only when asked. VertexBatch holds a ClientArrays aimed
 * at the scratch, fills it vertex by vertex, and calls glDrawArrays on flush(), when a chunk
 * fills, and in finish(), which must run before destruction unless an exception is unwinding. Only
 * one batch may be alive at a time, because all of them write the same scratch.
 */
#include "gl/vertex_batch.h"

#include <exception>
#include <vector>

namespace fx {

// The texture-coordinate array's enabled state is read before any change, so the destructor can
// restore it.
ClientArrays::ClientArrays(const ArrayPointers& arrays, TexCoordEnd end)
    : end_(end), hadTexCoords_(glIsEnabled(GL_TEXTURE_COORD_ARRAY) != GL_FALSE) {
    // An absent array is disabled rather than left as found, so a draw never reads a stale pointer
    // set elsewhere.
    if (arrays.positions) {
        glVertexPointer(arrays.positionSize, GL_FLOAT, 0, arrays.positions);
        glEnableClientState(GL_VERTEX_ARRAY);
    } else {
        glDisableClientState(GL_VERTEX_ARRAY);
    }
    if (arrays.normals) {
        glNormalPointer(GL_FLOAT, 0, arrays.normals);
        glEnableClientState(GL_NORMAL_ARRAY);
    } else {
        glDisableClientState(GL_NORMAL_ARRAY);
    }
    if (arrays.colors) {
        glColorPointer(4, GL_FLOAT, 0, arrays.colors);
        glEnableClientState(GL_COLOR_ARRAY);
    } else {
        glDisableClientState(GL_COLOR_ARRAY);
    }
    if (arrays.texCoords) {
        glTexCoordPointer(2, GL_FLOAT, 0, arrays.texCoords);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    } else {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
}

ClientArrays::~ClientArrays() {
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    if (end_ == TexCoordEnd::kAsFound && hadTexCoords_)
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    else
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

namespace {

constexpr unsigned kChunk = VertexBatch::kChunkVertices;

// Room for one chunk of every attribute, shared by every batch.
struct Scratch {
    // Room for 3 floats per vertex even when positions have 2, so either size fits one chunk.
    std::vector<float> positions = std::vector<float>(3 * kChunk);
    std::vector<Vec3> normals = std::vector<Vec3>(kChunk);
    std::vector<Vec2> texCoords = std::vector<Vec2>(kChunk);
    std::vector<float> colors = std::vector<float>(4 * kChunk);
};

Scratch& scratch() {
    static Scratch shared;
    return shared;
}

// Whether a batch is alive (they share the scratch).
bool batchAlive = false;

// Positions are always set; the other arrays stay null unless their bit is given, so ClientArrays
// disables them.
ArrayPointers arraysOf(GLint positionSize, unsigned attributes) {
    Scratch& s = scratch();
    ArrayPointers arrays;
    arrays.positionSize = positionSize;
    arrays.positions = s.positions.data();
    if (attributes & VertexBatch::kNormals) arrays.normals = s.normals.data();
    if (attributes & VertexBatch::kColors) arrays.colors = s.colors.data();
    if (attributes & VertexBatch::kTexCoords) arrays.texCoords = s.texCoords.data();
    return arrays;
}

}  // namespace

void VertexBatch::reserveScratch() { scratch(); }

VertexBatch::VertexBatch(GLenum primitive, GLint positionSize, unsigned attributes)
    : primitive_(primitive),
      positionSize_(positionSize),
      attributes_(attributes),
      positions_(scratch().positions.data()),
      normals_(scratch().normals.data()),
      texCoords_(scratch().texCoords.data()),
      colors_(scratch().colors.data()),
      arrays_(arraysOf(positionSize, attributes)) {
    assert((positionSize == 2 || positionSize == 3) && "2 or 3 floats a position");
    assert(!batchAlive && "one batch at a time");
    batchAlive = true;
}

VertexBatch::~VertexBatch() {
    assert((finished_ || std::uncaught_exceptions() > 0) && "finish() draws the last chunk");
    batchAlive = false;
}

void VertexBatch::flush() {
    if (count_ == 0) return;
    // The last vertex's attributes are kept before count_ resets; if put() drained a full chunk,
    // finish() still knows them.
    const size_t last = count_ - 1;
    if (attributes_ & kNormals) lastNormal_ = normals_[last];
    if (attributes_ & kTexCoords) lastTexCoord_ = texCoords_[last];
    if (attributes_ & kColors)
        for (size_t k = 0; k < 4; ++k) lastColor_[k] = colors_[4 * last + k];
    glDrawArrays(primitive_, 0, GLsizei(count_));
    count_ = 0;
    sent_ = true;
}

void VertexBatch::finish(unsigned current) {
    flush();
    finished_ = true;
    // With no vertex ever drawn, the current values stay as they were.
    if (!sent_) return;
    current &= attributes_;
    if (current & kNormals) glNormal3f(lastNormal_.x, lastNormal_.y, lastNormal_.z);
    if (current & kTexCoords) glTexCoord2f(lastTexCoord_.u, lastTexCoord_.v);
    if (current & kColors) glColor4fv(lastColor_);
}

}  // namespace fx
