// Frames through the frei0r filter (meshfx.so, loaded with dlopen and driven
// through f0r_update as an application drives it) for the textured wave of
// examples/frei0r_wave.json, beside the least a filter costs: copying the
// input frame into the output.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "testbed/frei0r_plugin.h"

namespace {

// The filter, loaded once for the process.
const testbed::Frei0rPlugin& filter() {
    static testbed::Frei0rPlugin loaded(MESHFX_FREI0R_DIR "/meshfx.so");
    return loaded;
}

// A frame with some variety in it, as a texture.
std::vector<uint32_t> inputFrame(unsigned width, unsigned height) {
    std::vector<uint32_t> frame(size_t(width) * height);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            frame[size_t(y) * width + x] = testbed::rgba(x * 255 / width, y * 255 / height, 0x40);
    return frame;
}

void setFrameCounters(benchmark::State& state) {
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_WaveThroughFilter(benchmark::State& state) {
    const testbed::Frei0rPlugin& f = filter();
    if (!f.ok()) {
        state.SkipWithError("meshfx.so could not be loaded");
        return;
    }
    const unsigned width = unsigned(state.range(0)), height = unsigned(state.range(1));
    const std::vector<uint32_t> in = inputFrame(width, height);
    std::vector<uint32_t> out(in.size());
    f0r_instance_t instance = f.construct(width, height);
    f.setScene(instance, MESHFX_SOURCE_DIR "/examples/frei0r_wave.json");
    double time = 0;
    for (auto _ : state) {
        f.update(instance, time, in.data(), out.data());
        time += 1.0 / 30.0;
        benchmark::DoNotOptimize(out.data());
    }
    f.destruct(instance);
    setFrameCounters(state);
}

void BM_CopyBaseline(benchmark::State& state) {
    const unsigned width = unsigned(state.range(0)), height = unsigned(state.range(1));
    const std::vector<uint32_t> in = inputFrame(width, height);
    std::vector<uint32_t> out(in.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    setFrameCounters(state);
}

void frameSizes(benchmark::internal::Benchmark* b) {
    b->Args({640, 360})->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_CopyBaseline)->Apply(frameSizes);
BENCHMARK(BM_WaveThroughFilter)->Apply(frameSizes)->UseRealTime();

}  // namespace

FXBENCH_MAIN()
