// Readers for what a scene delivers to the effects: meshes (Assimp, in a
// process of its own), images
// (stb_image) and splines (a small JSON format). Each validates what it hands
// over (indices in range, finite numbers, sane sizes) and throws HostError
// with one line naming the file and the problem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/host.h"
#include "gl/records.h"
#include "host/io/mesh_stream.h"
#include "host/io/reader_limits.h"
#include "mesh/mesh.h"
#include "mesh/texture.h"

namespace fxhost {

// How a mesh file becomes a mesh.
struct MeshReadOptions {
    // One vertex per distinct position (readMesh); false keeps the vertices
    // split as the file has them.
    bool weld = true;
};

// What a read changed that the user may want to know.
struct MeshReadReport {
    // Triangles left out because welding put two of their corners on one
    // position (they have no area, and no edge a contour could use).
    unsigned degenerateTriangles = 0;
};

// A triangle mesh from any format Assimp reads: polygons triangulated, node
// transforms applied, all sub-meshes merged; texture coordinates (first
// channel) with their own index array, each distinct value once, so that a
// seam keeps the values of both its sides exactly; every edge visible.
//
// Welded (the default): one vertex for each distinct position of the file,
// two positions being one when their three coordinates are equal as floats
// (exactly; -0.0 equals 0.0, and the first one read is kept). Exporters split
// a vertex wherever a texture seam or a hard normal meets it, and STL shares
// none; welding joins those copies again, so that neighbouring triangles share
// their edges. Triangles with two corners on one position are left out and
// counted in the report. The file's normals are kept when every sub-mesh has
// them and every position has one normal in the file; otherwise (hard edges,
// STL's face normals) the mesh has none and the effects compute smooth ones.
//
// Not welded: vertices shared only where position and normal are the same in
// every bit, normals when every sub-mesh has them, every triangle kept.
std::shared_ptr<Mesh> readMesh(const std::string& path, const MeshReadOptions& options = {},
                               MeshReadReport* report = nullptr);
//
// The importer runs in a reader process of its own (mesh_reader_process.h):
// a file that crashes it, or takes it longer or more memory than a read may,
// is refused with one line, as is anything wrong in what it returns.
// The path in messages; the same mesh from the importer's flat arrays.
std::shared_ptr<Mesh> meshFromFlat(const FlatMesh& flat, const std::string& path, const MeshReadOptions& options = {},
                                   MeshReadReport* report = nullptr);

// An image from any format stb_image reads, as RGBA words (red in the low
// byte) in GL row order: the first row is the bottom of the picture. The
// record holds the pixels only (not uploaded).
std::unique_ptr<Texture> readImage(const std::string& path);
// admit, when given, is told the picture's size once it is known and before
// anything is decoded (it may throw to refuse it).
std::unique_ptr<Texture> decodeImage(const std::string& bytes, const std::string& path,
                                     const std::function<void(uint32_t width, uint32_t height)>& admit = {});
// The width and height an image file's header gives, nothing decoded; false
// when the file cannot be read, is no image, or is larger than readImage takes.
bool imageDimensions(const std::string& path, int& width, int& height);

// A spline from JSON:
//   {"curves": [{"points": [[x, y, z], ...], "closed": false, "tag": 0}, ...]}
// The record owns its curve array; SplineDeleter releases it.
struct SplineDeleter {
    void operator()(Spline* spline) const;
};
using SplinePtr = std::unique_ptr<Spline, SplineDeleter>;
SplinePtr readSpline(const std::string& path);
SplinePtr decodeSpline(const std::string& text, const std::string& path);
SplinePtr makeSpline(std::vector<SplineCurve> curves);

// The whole file, refused when missing, unreadable, not a regular file (a
// pipe or a device would block or never end) or larger than maxBytes.
std::string readFile(const std::string& path, uint64_t maxBytes = ReaderLimits::kMaxFileBytes);

}  // namespace fxhost
