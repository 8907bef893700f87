// The limits every reader holds its input to, shared by the readers and the
// mesh file check that runs before the importer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fxhost {

// What a reader accepts at most; larger inputs are refused before any memory
// is committed to them.
struct ReaderLimits {
    static constexpr uint64_t kMaxFileBytes = 512ull << 20;
    static constexpr unsigned kMaxVertices = 1u << 24;
    static constexpr unsigned kMaxFaces = 1u << 24;
    static constexpr unsigned kMaxImageSide = 16384;
    static constexpr uint64_t kMaxImagePixels = 1ull << 26;
    static constexpr size_t kMaxSplineCurves = 4096;
    static constexpr size_t kMaxSplinePoints = 1u << 20;  // over all curves
    // The memory one mesh read may take. It is estimated before the importer
    // runs, at kReadBytesPerElement for each vertex, texture coordinate,
    // normal and face corner the file declares (or, where a format declares
    // nothing, one per four bytes), which covers the importer's copies and
    // ours; files above it are refused. 4 GiB: about 16 million elements, e.g.
    // a mesh of 4 million triangles.
    static constexpr uint64_t kMaxReadBytes = 4ull << 30;
    static constexpr uint64_t kReadBytesPerElement = 256;
};

}  // namespace fxhost
