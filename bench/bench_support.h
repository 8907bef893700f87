// The benchmarks' helpers over the shared bed (testbed/): llvmpipe's thread
// count fixed before GL starts, the context at the benchmarks' size, grid
// meshes of a given triangle count, and the baselines the suites share.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>

#include "gl/records.h"
#include "host/base/host_objects.h"
#include "mesh/mesh.h"
#include "testbed/testbed.h"

namespace fxbench {

inline constexpr int kViewSize = 256;

// Sets LP_NUM_THREADS (2 unless the caller's environment says otherwise),
// records it in the report, creates the GL context; then runs the benchmarks.
int run(int argc, char** argv);

// The process's GL context, kViewSize square (testbed::gl).
inline fxhost::HeadlessGl& gl() { return testbed::gl(kViewSize); }
using testbed::module;

// A square grid with at least the given number of triangles, over [-1, 1]^2
// with a gentle height field, uvs, and normals.
std::shared_ptr<Mesh> makeGrid(unsigned minTriangles);

// GL's known state over the whole view (testbed::resetGl).
inline void resetGl() { testbed::resetGl(kViewSize); }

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
