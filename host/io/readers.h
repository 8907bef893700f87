// Readers for what a scene delivers to the effects: meshes (Assimp), images
// (stb_image) and splines (a small JSON format). Each validates what it hands
// over (indices in range, finite numbers, sane sizes) and throws HostError
// with one line naming the file and the problem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/host.h"
#include "gl/records.h"
#include "host/io/reader_limits.h"
#include "mesh/mesh.h"
#include "mesh/texture.h"

namespace fxhost {

// A triangle mesh from any format Assimp reads: polygons triangulated, node
// transforms applied, all sub-meshes merged; positions, normals when every
// sub-mesh has them, texture coordinates (first channel) with their own index
// array; every edge visible. Vertices are shared where position and normal
// agree, texture coordinates where their values agree.
std::shared_ptr<Mesh> readMesh(const std::string& path);
// The same from bytes in memory; path stands for the file in messages and its
// extension picks the format.
std::shared_ptr<Mesh> decodeMesh(const std::string& bytes, const std::string& path);

// An image from any format stb_image reads, as RGBA words (red in the low
// byte) in GL row order: the first row is the bottom of the picture. The
// record holds the pixels only (not uploaded).
std::unique_ptr<Texture> readImage(const std::string& path);
std::unique_ptr<Texture> decodeImage(const std::string& bytes, const std::string& path);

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
