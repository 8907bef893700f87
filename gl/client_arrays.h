// The client arrays of a drawing from arrays, and the one rule for how they
// end. Every drawing of the library that reads client arrays names them
// through a ClientArrays scope (VertexBatch does, gl/vertex_batch.h); no other
// code enables or disables a client array.
//
// The scope enables the arrays it is given and disables the other three, so
// that a draw never reads an array a host left enabled. Its end:
//   vertex, normal and colour arrays  -> disabled (a fixed value, whatever
//                                        they were)
//   texture-coordinate array          -> as found (kAsFound), or disabled
//                                        (kOff: MeshEnvmap's end)
// The array pointers stay as set. The end draws nothing and cannot throw.
#pragma once

#include <GL/gl.h>

#include <cstdint>

namespace fx {

struct ArrayPointers {
    GLint positionSize = 3;           // 2 or 3 floats a vertex
    const void* positions = nullptr;  // floats; null: no draw will read arrays
    const void* normals = nullptr;    // 3 floats a vertex
    const void* colors = nullptr;     // 4 floats a vertex
    const void* texCoords = nullptr;  // 2 floats a vertex
};

class ClientArrays {
public:
    enum class TexCoordEnd : uint8_t { kAsFound, kOff };

    explicit ClientArrays(const ArrayPointers& arrays, TexCoordEnd end = TexCoordEnd::kAsFound);
    ~ClientArrays();
    ClientArrays(const ClientArrays&) = delete;
    ClientArrays& operator=(const ClientArrays&) = delete;

private:
    TexCoordEnd end_;
    bool hadTexCoords_;
};

}  // namespace fx
