// The mesh record and its drawing, each beside a baseline over the same data:
// copyFrom and computeNormals beside memcpy of the same arrays; draw and
// drawCompiled beside glDrawElements of the same triangles from buffers.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <vector>

#include "bench/bench_support.h"
#include "gl/draw.h"

namespace {

using fxbench::setCounters;

void BM_MemcpyBaseline(benchmark::State& state) {
    auto source = fxbench::makeGrid(unsigned(state.range(0)));
    const size_t bytes = source->positions->size() * sizeof(Vec3) * 2 + source->faces->size() * 4 * 2 +
                         source->uvs->size() * sizeof(Vec2);
    std::vector<char> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    }
    setCounters(state, *source);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_CopyFrom(benchmark::State& state) {
    auto source = fxbench::makeGrid(unsigned(state.range(0)));
    Mesh copy;
    for (auto _ : state) {
        copy.copyFrom(*source, Mesh::kAllParts);
        benchmark::DoNotOptimize(copy.positions->data());
    }
    setCounters(state, *source);
}

void BM_ComputeNormals(benchmark::State& state) {
    auto mesh = fxbench::makeGrid(unsigned(state.range(0)));
    for (auto _ : state) {
        mesh->computeNormals();
        benchmark::DoNotOptimize(mesh->normals->data());
    }
    setCounters(state, *mesh);
}

// The same triangles from buffer objects: what the GL can do at best.
void BM_DrawElementsBaseline(benchmark::State& state) {
    fxbench::drawElementsBaseline(state, *fxbench::makeGrid(unsigned(state.range(0))));
}

// draw(false) of a mesh with and without texture coordinates.
void BM_Draw(benchmark::State& state) {
    fxbench::resetGl();
    auto mesh = fxbench::makeGrid(unsigned(state.range(0)));
    if (state.range(1) == 0) mesh->resize(mesh->vertexCount(), mesh->faceCount(), 0);
    for (auto _ : state) {
        fx::draw(*mesh, false);
        glFinish();
    }
    setCounters(state, *mesh);
    state.SetLabel(state.range(1) ? "with uvs" : "no uvs");
}

void BM_DrawSorted(benchmark::State& state) {
    fxbench::resetGl();
    auto mesh = fxbench::makeGrid(unsigned(state.range(0)));
    for (auto _ : state) {
        fx::draw(*mesh, true);
        glFinish();
    }
    setCounters(state, *mesh);
}

void BM_DrawCompiled(benchmark::State& state) {
    fxbench::resetGl();
    auto mesh = fxbench::makeGrid(unsigned(state.range(0)));
    fx::buildDisplayList(*mesh, false);
    for (auto _ : state) {
        fx::drawCompiled(*mesh, false);
        glFinish();
    }
    setCounters(state, *mesh);
}

const std::vector<int64_t> kSizes = {10000, 100000, 1000000};

BENCHMARK(BM_MemcpyBaseline)->ArgName("tris")->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_CopyFrom)->ArgName("tris")->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_ComputeNormals)->ArgName("tris")->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_DrawElementsBaseline)->ArgName("tris")->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draw)->ArgNames({"tris", "uvs"})->ArgsProduct({kSizes, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawSorted)->ArgName("tris")->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawCompiled)->ArgName("tris")->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

FXBENCH_MAIN()
