// Hatching, each case beside a baseline over the same work:
// - a rebuild of the six tone textures (mipmap count 1 and 4) beside creating,
//   clearing, reading back and releasing the same render targets;
// - drawing a 10k-triangle mesh in flat, Gouraud and smooth shading beside
//   glDrawElements of the same triangles from buffer objects.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdlib>

#include "bench/bench_support.h"
#include "hatching/mesh_hatching.h"

namespace {

// A 32 x 32 stroke: a soft line along s, fading at both ends.
struct StrokeImage {
    Texture texture;
    StrokeImage() {
        testbed::setImage(texture, 32, 32, [](unsigned x, unsigned y) {
            const float across = std::fabs(float(y) - 15.5f) / 4.0f;
            const float alpha = (across < 1 ? 1 - across : 0) * std::sin(3.14159f * float(x) / 31.0f);
            return 0x00FFFFFFu | (uint32_t(alpha * 255.0f) << 24);
        });
    }
};

// The hatching renderer with default stroke parameters, out of edition mode.
struct Hatching {
    fxhost::ParameterRegistry registry;
    fxhost::HostContext context;
    StrokeImage stroke;
    MeshHatching effect;

    explicit Hatching(uint32_t mipmapCount) {
        effect.declareParameters(&registry);
        effect.declareInputs(&registry);
        effect.editionMode = 0.0f;
        effect.reset(0);
        effect.mipmapCount = mipmapCount;
        context.texture = &stroke.texture;
    }
};

void BM_TargetClearReadBaseline(benchmark::State& state) {
    fxbench::resetGl();
    fxhost::HostContext context;
    const int levels = int(state.range(0));
    for (auto _ : state) {
        for (int t = 0; t < MeshHatching::kToneLevels; ++t)
            for (int j = 0; j < levels; ++j) {
                const int side = MeshHatching::kToneSide >> j;
                RenderTarget* target = nullptr;
                context.createRenderTarget(&target, side, side, 0);
                target->begin(&context);
                glClearColor(0, 0, 0, 1);
                glClear(GL_COLOR_BUFFER_BIT);
                target->end(&context);
                benchmark::DoNotOptimize(target->texture()->readPixels());
                target->release();
            }
    }
    state.counters["images"] = 6.0 * levels;
}

void BM_ToneRebuild(benchmark::State& state) {
    fxbench::resetGl();
    Hatching hatching(uint32_t(state.range(0)));
    for (auto _ : state) {
        hatching.effect.rebuildNeeded = true;
        hatching.effect.process(&hatching.context);  // no mesh: rebuilds only
        glFinish();
    }
    state.counters["images"] = 6.0 * double(state.range(0));
}

using fxbench::setCounters;

void BM_DrawElementsBaseline(benchmark::State& state) {
    fxbench::drawElementsBaseline(state, *fxbench::makeGrid(10000));
}

// One frame of process(): tones from a grazing directional light (so that
// the grid's tones spread over several levels), then the shading passes.
void BM_DrawShading(benchmark::State& state) {
    static const char* const kModes[] = {"flat", "gouraud", "smooth"};
    fxbench::resetGl();
    auto mesh = fxbench::makeGrid(10000);
    Hatching hatching(1);
    hatching.effect.process(&hatching.context);  // builds the tone textures
    hatching.context.mesh = mesh.get();
    hatching.effect.flat = state.range(0) == 0;
    hatching.effect.gouraud = state.range(0) == 1;
    hatching.effect.smooth = state.range(0) == 2;
    hatching.effect.reset(0);
    const float light[4] = {-0.95f, 0.0f, -0.3f, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    glEnable(GL_LIGHT0);
    glDisable(GL_DEPTH_TEST);
    for (auto _ : state) {
        hatching.effect.process(&hatching.context);
        glFinish();
    }
    glDisable(GL_LIGHT0);
    setCounters(state, *mesh);
    state.SetLabel(kModes[state.range(0)]);
}

BENCHMARK(BM_TargetClearReadBaseline)->ArgName("levels")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToneRebuild)->ArgName("levels")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawElementsBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawShading)->ArgName("mode")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

FXBENCH_MAIN()
