// Where a frame of the frei0r filter's wave (examples/frei0r_wave.json) goes,
// done as the plug-in does it but in steps, each finished (glFinish) before
// the next is timed: putting the input frame into the texture (the flip into
// the texture's copy, the upload and its mipmaps), drawing the picture (the
// input as background, the waving plane; the effects' own calls shown apart),
// and handing the picture back top row first. The plain way reads the picture
// bottom row first and turns it in a second pass; the direct way has the GL
// turn the rows as it reads. Every step is also given as a ratio to copying
// one frame of the same size (memcpy), timed in the same iterations.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "bench/bench_support.h"
#include "host/base/frame_texture.h"
#include "host/render/scene_renderer.h"
#include "host/scene/scene.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::vector<uint32_t> inputFrame(unsigned width, unsigned height) {
    std::vector<uint32_t> frame(size_t(width) * height);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            frame[size_t(y) * width + x] = 0xFF000000u | (x * 255 / width) | ((y * 255 / height) << 8) | 0x400000u;
    return frame;
}

// range(0) x range(1): the frame; range(2): 1 reads the plain way.
void BM_FilterFrameSteps(benchmark::State& state) {
    fxbench::resetGl();
    const unsigned width = unsigned(state.range(0)), height = unsigned(state.range(1));
    const bool plain = state.range(2) != 0;
    auto scene = fxhost::loadScene(MESHFX_SOURCE_DIR "/examples/frei0r_wave.json", fxbench::module());
    scene->width = int(width);
    scene->height = int(height);
    scene->textureFromInput = true;
    const std::vector<uint32_t> in = inputFrame(width, height);
    std::vector<uint32_t> out(in.size()), copy(in.size());
    double upload = 0, draw = 0, effects = 0, read = 0, copied = 0;
    {
        fxhost::SceneRenderer renderer(*scene);
        renderer.backgroundImage = scene->texture.get();
        renderer.plainTransfers = plain;
        renderer.measure = true;
        renderer.start();
        double time = 0;
        for (auto _ : state) {
            auto start = Clock::now();
            fxhost::putFrame(*scene->texture, in.data(), width, height);
            glFinish();
            upload += since(start);
            start = Clock::now();
            renderer.renderAt(float(time));
            glFinish();
            draw += since(start);
            effects += renderer.lastEffectSeconds;
            start = Clock::now();
            renderer.readTopRowFirst(reinterpret_cast<uint8_t*>(out.data()), true);
            read += since(start);
            benchmark::DoNotOptimize(out.data());
            start = Clock::now();
            std::memcpy(copy.data(), in.data(), in.size() * 4);
            benchmark::DoNotOptimize(copy.data());
            benchmark::ClobberMemory();
            copied += since(start);
            time += 1.0 / 30.0;
        }
        scene.reset();
    }
    const double frames = double(state.iterations());
    const double total = upload + draw + read;
    state.counters["upload_ms"] = upload / frames * 1e3;
    state.counters["draw_ms"] = draw / frames * 1e3;
    state.counters["effects_ms"] = effects / frames * 1e3;
    state.counters["read_ms"] = read / frames * 1e3;
    state.counters["copy_ms"] = copied / frames * 1e3;
    state.counters["frame/copy"] = copied > 0 ? total / copied : 0;
    state.counters["read/copy"] = copied > 0 ? read / copied : 0;
    state.counters["frames/s"] = total > 0 ? frames / total : 0;
}

BENCHMARK(BM_FilterFrameSteps)
    ->ArgNames({"w", "h", "plain"})
    ->Args({640, 360, 1})
    ->Args({640, 360, 0})
    ->Args({1280, 720, 1})
    ->Args({1280, 720, 0})
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

FXBENCH_MAIN()
