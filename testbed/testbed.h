// The bed shared by the test suites and the benchmarks: one headless GL
// context and one loaded module per program, grid meshes and images.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "gl/records.h"
#include "host/base/headless_gl.h"
#include "host/base/module_loader.h"
#include "mesh/mesh.h"
#include "mesh/texture.h"

namespace testbed {

// The process's GL context, size x size, created and made current by the
// first call; every later call must pass the same size. It lives until the
// process ends: tearing EGL down at exit would unload the driver before the
// leak checker can attribute its allocations. Check ok() before drawing.
fxhost::HeadlessGl& gl(int size);

// The module of this build tree, loaded once with dlopen exactly as a host
// loads it. A module that does not load ends the program with its error:
// nothing else can run without it.
const fxhost::Module& module();

// Makes the context current and puts GL in a known state: no pending error,
// identity projection, texture and modelview matrices, a size x size
// viewport, depth test, lighting, blending, culling and texturing off, depth
// writes on, white current colour, black clear colour, buffers cleared; and
// GL's initial values for the rest of what an effect may leave changed (the
// end-state rows, blend function, cull-face mode, material, bound texture,
// client arrays).
void resetGl(int size);

// A grid of n x n quads (2 n^2 triangles) over [-1, 1]^2 with uvs sharing the
// position faces; z = relief * sin(6u) cos(5v) (flat at z = 0 by default).
// Normals are left empty.
std::shared_ptr<Mesh> makeGrid(unsigned n, float relief = 0);

// A texel or frame pixel as the records and frei0r's RGBA8888 hold it: red in
// the lowest byte.
constexpr uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return r | g << 8 | b << 16 | a << 24; }

// Puts a width x height image in the record's memory as a host's image reader
// leaves it, for the library to upload on first use; frees what it held.
// texel(x, y) gives RGBA with red in the lowest byte and is called row by row,
// row 0 first.
void setImage(Texture& texture, unsigned width, unsigned height,
              const std::function<uint32_t(unsigned x, unsigned y)>& texel);

}  // namespace testbed
