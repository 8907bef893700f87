// One frame of MeshMappingTransform and of MeshDisplace (point and face mode),
// each beside a plain copyFrom of the same mesh: the copy every modifier makes
// before it changes anything.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/bench_support.h"
#include "mesh/texture.h"
#include "modifiers/mesh_displace.h"
#include "modifiers/mesh_mapping_transform.h"

namespace {

constexpr float kFrameTime = 1.0f / 60.0f;
constexpr uint32_t kTextureSide = 256;

using fxbench::setCounters;

// A 256 x 256 texture of varied levels, held in memory as a host hands it over.
void fillTexture(Texture& texture) {
    uint32_t state = 12345;
    testbed::setImage(texture, kTextureSide, kTextureSide, [&](unsigned, unsigned) {
        state = state * 1664525u + 1013904223u;
        return state | 0xFF000000u;
    });
}

// One frame per iteration, 60 a second, each modifying source afresh.
void runFrames(benchmark::State& state, Effect& effect, fxhost::HostContext& context, Mesh& source) {
    float time = 0.0f;
    for (auto _ : state) {
        time += kFrameTime;
        effect.prepare(time);
        context.mesh = &source;
        effect.process(&context);
        benchmark::DoNotOptimize(context.mesh);
        benchmark::ClobberMemory();
    }
    setCounters(state, source);
}

void BM_CopyFromBaseline(benchmark::State& state) {
    fxbench::copyFromBaseline(state, *fxbench::makeGrid(unsigned(state.range(0))));
}

// The mapping's arithmetic alone: the six steps per pair, in place, over a
// copy of the mesh's uvs, with the factors of the benchmark below.
void BM_UvArithmeticBaseline(benchmark::State& state) {
    auto source = fxbench::makeGrid(unsigned(state.range(0)));
    std::vector<Vec2> uvs = *source->uvs;
    const float cx = 0.5f, cy = 0.5f, sx = 0.3f, sy = 0.3f, qx = -0.2f, qy = 0.0f, ox = 0.1f, oy = 0.2f;
    for (auto _ : state) {
        for (Vec2& uv : uvs) {
            float u = uv.u, v = uv.v;
            u = u + (u - cx) * sx;
            u = u + (v - cy) * qx;
            u = u + ox;
            v = v + (v - cy) * sy;
            v = v + (u - cx) * qy;
            v = v + oy;
            uv = {u, v};
        }
        benchmark::DoNotOptimize(uvs.data());
        benchmark::ClobberMemory();
    }
    setCounters(state, *source);
}

void BM_MappingTransform(benchmark::State& state) {
    auto source = fxbench::makeGrid(unsigned(state.range(0)));
    MeshMappingTransform effect;
    effect.xMotion.speed = 0.8f;
    effect.yMotion.speed = 0.3f;
    effect.xScale = 0.6f;
    effect.xSqueeze = 0.4f;
    fxhost::HostContext context;
    runFrames(state, effect, context, *source);
}

void BM_Displace(benchmark::State& state) {
    auto source = fxbench::makeGrid(unsigned(state.range(0)));
    const bool faces = state.range(1) != 0;
    MeshDisplace effect;
    effect.useFaces = faces ? 1.0f : 0.0f;
    effect.intensity = 0.75f;
    Texture texture;
    fillTexture(texture);
    fxhost::HostContext context;
    context.texture = &texture;
    runFrames(state, effect, context, *source);
    state.SetLabel(faces ? "faces" : "points");
}

BENCHMARK(BM_CopyFromBaseline)->ArgName("tris")->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UvArithmeticBaseline)
    ->ArgName("tris")
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MappingTransform)->ArgName("tris")->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Displace)
    ->ArgNames({"tris", "faces"})
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

FXBENCH_MAIN()
