// The host's overhead per frame of the demo scene at 512x512: everything the
// frame loop does that is not the effects' own prepare/process/drawEditionView
// (clearing, camera and lights, channel resets, keyframes), reported as a ratio
// to the effects' work in the same frames. A second case adds the read-back of
// the frame that every output needs.
#include <chrono>
#include <memory>

#include "bench/bench_support.h"
#include "host/render/scene_renderer.h"
#include "host/scene/scene.h"

namespace {

void renderDemo(benchmark::State& state, bool readBack) {
    fxbench::resetGl();
    auto scene = fxhost::parseScene(fxhost::kDemoScene, "demo scene", ".", fxbench::module());
    scene->width = scene->height = 512;
    double effects = 0.0, total = 0.0;
    {
        fxhost::SceneRenderer renderer(*scene);
        renderer.measure = true;
        renderer.start();
        int frame = 0;
        for (auto _ : state) {
            renderer.renderFrame(frame++ % 48);
            effects += renderer.lastEffectSeconds;
            total += renderer.lastFrameSeconds;
            if (readBack) {
                const auto start = std::chrono::steady_clock::now();
                benchmark::DoNotOptimize(renderer.readPixels().data());
                total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
        }
        scene.reset();
    }
    const double frames = double(state.iterations());
    state.counters["effects_ms"] = effects / frames * 1e3;
    state.counters["host_ms"] = (total - effects) / frames * 1e3;
    state.counters["host/effects"] = effects > 0.0 ? (total - effects) / effects : 0.0;
}

void BM_DemoFrame(benchmark::State& state) { renderDemo(state, false); }
void BM_DemoFrameWithReadback(benchmark::State& state) { renderDemo(state, true); }

BENCHMARK(BM_DemoFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DemoFrameWithReadback)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

FXBENCH_MAIN()
