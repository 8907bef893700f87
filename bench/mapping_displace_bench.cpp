// One frame of MeshMappingTransform and of MeshDisplace (point and face mode),
// each beside a plain copyFrom of the same mesh: the copy every modifier makes
// before it changes anything.
#include <cstdlib>
#include <cstring>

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
    texture.width = texture.height = kTextureSide;
    texture.pixels = static_cast<uint32_t*>(std::malloc(kTextureSide * kTextureSide * 4));
    uint32_t state = 12345;
    for (uint32_t i = 0; i < kTextureSide * kTextureSide; ++i) {
        state = state * 1664525u + 1013904223u;
        texture.pixels[i] = state | 0xFF000000u;
    }
    texture.pixelsValid = 1;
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
BENCHMARK(BM_MappingTransform)->ArgName("tris")->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Displace)
    ->ArgNames({"tris", "faces"})
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

FXBENCH_MAIN()
