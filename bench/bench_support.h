// Benchmark bed: llvmpipe's thread count fixed before GL starts, one headless
// context, and grid meshes of a given triangle count.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>

#include "host/headless_gl.h"
#include "host/module.h"
#include "host/runtime.h"
#include "mesh/mesh.h"

namespace fxbench {

inline constexpr int kViewSize = 256;

// Sets LP_NUM_THREADS (2 unless the caller's environment says otherwise),
// records it in the report, creates the GL context; then runs the benchmarks.
int run(int argc, char** argv);

fxhost::HeadlessGl& gl();
const fxhost::Module& module();

// A square grid with at least the given number of triangles, over [-1, 1]^2
// with a gentle height field, uvs, and normals.
std::shared_ptr<Mesh> makeGrid(unsigned minTriangles);

// Identity matrices, viewport, cleared buffers.
void resetGl();

}  // namespace fxbench

#define FXBENCH_MAIN() \
    int main(int argc, char** argv) { return fxbench::run(argc, argv); }
