// Implements the shared benchmark helpers: an entry point that sets llvmpipe's thread count and
// checks the GL context before any benchmark runs, grid meshes sized by a minimum triangle count,
// the triangle counters, and two baselines. Each baseline prepares its target once outside the
// timed loop, then reports through setCounters.
#define GL_GLEXT_PROTOTYPES 1
#include "bench/bench_support.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace fxbench {

int run(int argc, char** argv) {
    // Overwrite flag 0 keeps any value the caller's environment already set; it is set before gl()
    // first creates the context below.
    setenv("LP_NUM_THREADS", "2", 0);
    const char* threads = getenv("LP_NUM_THREADS");
    std::printf("LP_NUM_THREADS=%s\n", threads);
    benchmark::AddCustomContext("LP_NUM_THREADS", threads);
    benchmark::Initialize(&argc, argv);
    if (!gl().ok()) {
        std::fprintf(stderr, "no GL context: %s\n", gl().error().c_str());
        return 1;
    }
    benchmark::AddCustomContext("GL_RENDERER", gl().renderer());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

std::shared_ptr<Mesh> makeGrid(unsigned minTriangles) {
    // Worked example: 10000 requested gives n = ceil(sqrt(5000)) = 71.
    const unsigned n = unsigned(std::ceil(std::sqrt(minTriangles / 2.0)));
    auto mesh = testbed::makeGrid(n, 0.1f);
    mesh->computeNormals();
    return mesh;
}

void setCounters(benchmark::State& state, const Mesh& mesh) {
    state.counters["triangles"] = mesh.faceCount();
    state.SetItemsProcessed(int64_t(state.iterations()) * mesh.faceCount());
}

void copyFromBaseline(benchmark::State& state, const Mesh& source) {
    Mesh copy;
    // One copy before timing so the timed copies go into a mesh that already holds every array.
    copy.copyFrom(source, Mesh::kAllParts);
    for (auto _ : state) {
        copy.copyFrom(source, Mesh::kAllParts);
        benchmark::DoNotOptimize(copy.positions->data());
    }
    setCounters(state, source);
}

void drawElementsBaseline(benchmark::State& state, const Mesh& mesh) {
    resetGl();
    GLuint buffers[3];
    glGenBuffers(3, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.positions->size() * sizeof(Vec3)), mesh.positions->data(),
                 GL_STATIC_DRAW);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.normals->size() * sizeof(Vec3)), mesh.normals->data(),
                 GL_STATIC_DRAW);
    glNormalPointer(GL_FLOAT, 0, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[2]);
    // Four bytes per index, matching GL_UNSIGNED_INT in the draw call; faces->size() is the index
    // count.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh.faces->size() * 4), mesh.faces->data(), GL_STATIC_DRAW);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    for (auto _ : state) {
        glDrawElements(GL_TRIANGLES, GLsizei(mesh.faces->size()), GL_UNSIGNED_INT, nullptr);
        // Without glFinish an iteration would time only queuing the draw, not the GL finishing it.
        glFinish();
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDeleteBuffers(3, buffers);
    setCounters(state, mesh);
}

}  // namespace fxbench
