// The host's overhead per frame of the demo scene at 512x512: everything the
// frame loop does that is not the effects' own prepare/process/drawEditionView
// (clearing, camera and lights, channel resets, keyframes), reported as a ratio
// to the effects' work in the same frames. A second case adds the read-back of
// the frame that every output needs.
//
// The finish: the cost of a 1280x720 frame of the demo scene, read back, with
// several samples per pixel or motion blur, as a ratio to the same frame with
// one sample drawn in the same iterations (the two renderers take turns, so
// that the machine's load falls on both alike).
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

// One frame of a renderer, read back, in seconds.
double timedFrame(fxhost::SceneRenderer& renderer, int frame) {
    const auto start = std::chrono::steady_clock::now();
    renderer.renderFrame(frame);
    benchmark::DoNotOptimize(renderer.readPixels().data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// range(0): samples per pixel; range(1): motion blur sub-frames (1: none).
void BM_Finish720p(benchmark::State& state) {
    fxbench::resetGl();
    auto scene = [](int samples, int blur) {
        auto s = fxhost::parseScene(fxhost::kDemoScene, "demo scene", ".", fxbench::module());
        s->width = 1280;
        s->height = 720;
        s->samples = samples;
        s->motionBlur.samples = blur;
        return s;
    };
    auto baseScene = scene(1, 1), finishedScene = scene(int(state.range(0)), int(state.range(1)));
    double base = 0.0, finished = 0.0;
    {
        fxhost::SceneRenderer baseline(*baseScene), renderer(*finishedScene);
        baseline.start();
        renderer.start();
        int frame = 0;
        for (auto _ : state) {
            base += timedFrame(baseline, frame % 48);
            finished += timedFrame(renderer, frame % 48);
            ++frame;
        }
        state.counters["samples"] = renderer.samples();
        baseScene.reset();
        finishedScene.reset();
    }
    const double frames = double(state.iterations());
    state.counters["one_sample_ms"] = base / frames * 1e3;
    state.counters["finished_ms"] = finished / frames * 1e3;
    state.counters["ratio"] = base > 0.0 ? finished / base : 0.0;
}

BENCHMARK(BM_Finish720p)
    ->ArgNames({"samples", "blur"})
    ->Args({1, 1})
    ->Args({4, 1})
    ->Args({8, 1})
    ->Args({1, 4})
    ->Args({4, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DemoFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DemoFrameWithReadback)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

FXBENCH_MAIN()
