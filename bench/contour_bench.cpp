// MeshContour per frame on grids of 10k, 100k and 1M triangles, beside a
// plain pass over the same faces (one face normal and one comparison per
// triangle, the least a facing test can cost):
//   - Frame: the adjacency kept from the first frame, as for a steady mesh;
//   - FrameWithBuild: a new effect every frame, so the adjacency is built too;
//   - Build: the adjacency alone.
//   - LinesBaseline: the GL's share, the same contour segments drawn alone.
// The grid's gentle relief seen at a grazing angle gives ridge contours.
#include <GL/gl.h>

#include <cstdint>
#include <vector>

#include "bench/bench_support.h"
#include "renderers/mesh_contour.h"

namespace {

using fxbench::setCounters;

void grazingView() {
    fxbench::resetGl();
    glRotatef(-80, 1, 0, 0);
}

void BM_FacePassBaseline(benchmark::State& state) {
    auto mesh = fxbench::makeGrid(unsigned(state.range(0)));
    const unsigned triangles = mesh->faceCount();
    std::vector<uint8_t> up(triangles);
    for (auto _ : state) {
        for (unsigned t = 0; t < triangles; ++t) up[t] = mesh->faceNormal(t, false).z > 0.0f;
        benchmark::DoNotOptimize(up.data());
        benchmark::ClobberMemory();
    }
    setCounters(state, *mesh);
}

// The GL's share of a frame: the frame's line state and exactly the contour
// segments the effect draws (found once, outside the loop), one glVertex3fv
// per end, finished.
void BM_ContourLinesBaseline(benchmark::State& state) {
    grazingView();
    auto mesh = fxbench::makeGrid(unsigned(state.range(0)));
    float modelview[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    fx::EdgeAdjacency adjacency;
    adjacency.build(*mesh);
    std::vector<uint8_t> facing(mesh->faceCount());
    fx::facingOfTriangles(mesh->positions->data(), mesh->faces->data(), mesh->faceCount(), modelview, false,
                          facing.data());
    std::vector<Vec3> ends;
    adjacency.forEachContourEdge(facing.data(), [&](uint32_t a, uint32_t b) {
        ends.push_back((*mesh->positions)[a]);
        ends.push_back((*mesh->positions)[b]);
    });
    const fx::LineStyle style;
    for (auto _ : state) {
        {
            fx::StateScope lineState;
            fx::setLineState(lineState, style, false);
            glBegin(GL_LINES);
            for (const Vec3& p : ends) glVertex3fv(&p.x);
            glEnd();
        }
        glFinish();
    }
    setCounters(state, *mesh);
    state.counters["segments"] = double(ends.size() / 2);
}

void BM_ContourBuild(benchmark::State& state) {
    auto mesh = fxbench::makeGrid(unsigned(state.range(0)));
    fx::EdgeAdjacency adjacency;
    for (auto _ : state) {
        adjacency.build(*mesh);
        benchmark::DoNotOptimize(adjacency.edgeCount());
    }
    setCounters(state, *mesh);
    state.counters["edges"] = double(adjacency.edgeCount());
}

void runFrames(benchmark::State& state, bool freshEachFrame) {
    grazingView();
    auto mesh = fxbench::makeGrid(unsigned(state.range(0)));
    fxhost::HostContext context;
    context.mesh = mesh.get();
    auto contour = std::make_unique<MeshContour>();
    contour->process(&context);
    for (auto _ : state) {
        if (freshEachFrame) contour = std::make_unique<MeshContour>();
        contour->process(&context);
        glFinish();
    }
    setCounters(state, *mesh);
}

void BM_ContourFrame(benchmark::State& state) { runFrames(state, false); }
void BM_ContourFrameWithBuild(benchmark::State& state) { runFrames(state, true); }

}  // namespace

#define SIZES Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_FacePassBaseline)->SIZES;
BENCHMARK(BM_ContourLinesBaseline)->SIZES;
BENCHMARK(BM_ContourFrame)->SIZES;
BENCHMARK(BM_ContourFrameWithBuild)->SIZES;
BENCHMARK(BM_ContourBuild)->SIZES;

FXBENCH_MAIN()
