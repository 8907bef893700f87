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

// Triangle count and triangles per second beside the time.
void setCounters(benchmark::State& state, const Mesh& mesh);

// Baselines shared by the suites, each reporting setCounters:
// copyFrom of every array of source into one reused mesh;
void copyFromBaseline(benchmark::State& state, const Mesh& source);
// glDrawElements of the mesh's triangles (positions and normals) from buffer
// objects, finished each time: what the GL does at best with them.
void drawElementsBaseline(benchmark::State& state, const Mesh& mesh);

}  // namespace fxbench

#define FXBENCH_MAIN() \
    int main(int argc, char** argv) { return fxbench::run(argc, argv); }
