// Sound in scenes. The analysis: one minute of a synthesised track (a kick on
// every beat at 120 bpm over a bass line and noise) through the analyser
// (aubio's onsets and beats, FFTW's bands), as the time per minute of sound
// and as a ratio to one frame of the demo scene at 512x512 drawn in the same
// run (how many frames' worth a minute of sound costs). The followers: 16
// parameters following the sound (bands and pulses) written each frame,
// beside 16 keyframed ones of 24 keys (the baseline) and as a ratio to the
// effects' own work in a demo frame.
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "host/render/scene_renderer.h"
#include "host/scene/scene.h"

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

constexpr int kRate = 44100;

std::vector<float> track(double seconds) {
    std::vector<float> samples(size_t(seconds * kRate));
    uint32_t noise = 1;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / kRate, beat = std::fmod(t, 0.5);
        noise = noise * 1664525u + 1013904223u;
        samples[i] = float(0.6 * std::sin(2 * M_PI * 60.0 * beat) * std::exp(-beat / 0.1) +
                           0.2 * std::sin(2 * M_PI * 55.0 * t) + 0.05 * (double(noise >> 8) / double(1u << 24) - 0.5));
    }
    return samples;
}

// The effects' time and the whole time of one demo frame at 512x512, in seconds.
struct DemoFrame {
    double effects = 0.0, total = 0.0;
};
DemoFrame demoFrame() {
    fxbench::resetGl();
    auto scene = fxhost::parseScene(fxhost::kDemoScene, "demo scene", ".", fxbench::module());
    scene->width = scene->height = 512;
    DemoFrame f;
    {
        fxhost::SceneRenderer renderer(*scene);
        renderer.measure = true;
        renderer.start();
        const int frames = 24;
        for (int n = 0; n < frames; ++n) {
            renderer.renderFrame(n);
            f.effects += renderer.lastEffectSeconds;
            f.total += renderer.lastFrameSeconds;
        }
        f.effects /= frames;
        f.total /= frames;
        scene.reset();
    }
    return f;
}

void BM_AudioAnalysisPerMinute(benchmark::State& state) {
    const std::vector<float> minute = track(60.0);
    const DemoFrame frame = demoFrame();
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        fxhost::AudioAnalyser analyser(kRate, fxhost::standardBands());
        analyser.feed(minute.data(), minute.size());
        analyser.finish();
        benchmark::DoNotOptimize(analyser.analysis().level.data());
        seconds += since(start);
    }
    const double perMinute = seconds / double(state.iterations());
    state.counters["analysis_ms_per_min"] = perMinute * 1e3;
    state.counters["demo_frame_ms"] = frame.total * 1e3;
    state.counters["in_demo_frames"] = frame.total > 0.0 ? perMinute / frame.total : 0.0;
}

void BM_AudioFollowersPerFrame(benchmark::State& state) {
    const std::vector<float> sound = track(60.0);
    fxhost::AudioAnalyser analyser(kRate, fxhost::standardBands());
    analyser.feed(sound.data(), sound.size());
    analyser.finish();
    auto analysis = std::make_shared<const fxhost::AudioAnalysis>(analyser.analysis());
    const DemoFrame frame = demoFrame();

    constexpr int kTracks = 16;
    std::vector<std::array<float, 4>> fields(2 * kTracks);
    std::vector<fxhost::ParamTrack> followed(kTracks), keyed(kTracks);
    fxhost::AudioDrives drives;
    const fxhost::AudioDrive::Source sources[] = {fxhost::AudioDrive::Source::Band, fxhost::AudioDrive::Source::Level,
                                                  fxhost::AudioDrive::Source::Beat, fxhost::AudioDrive::Source::Onset};
    for (int i = 0; i < kTracks; ++i) {
        auto drive = std::make_shared<fxhost::AudioDrive>();
        drive->source = sources[i % 4];
        drive->band = fxhost::standardBands()[size_t(i) % 3];
        drive->attack = 0.01f;
        drive->release = 0.3f;
        drive->high = {1, 1, 1, 1};
        drives.push_back(drive);
        fxhost::ParamTrack& f = followed[size_t(i)];
        f.componentCount = 4;
        f.audio = drive;
        fxhost::ParamTrack& k = keyed[size_t(i)];
        k.componentCount = 4;
        for (int key = 0; key < 24; ++key) k.keys.push_back({float(key) * 2.5f, {float(key % 2), 0.5f, 0.2f, 1}});
        for (size_t c = 0; c < 4; ++c) {
            f.fields[c] = &fields[size_t(i)][c];
            k.fields[c] = &fields[size_t(kTracks + i)][c];
        }
    }
    fxhost::followSound(drives, analysis, fxhost::standardBands());
    double audio = 0.0, keys = 0.0;
    int n = 0;
    for (auto _ : state) {
        const float t = float(n++ % 1440) / 24.0f;
        auto start = Clock::now();
        for (const auto& track : followed) track.apply(t);
        audio += since(start);
        start = Clock::now();
        for (const auto& track : keyed) track.apply(t);
        keys += since(start);
        benchmark::DoNotOptimize(fields.data());
    }
    const double frames = double(state.iterations());
    state.counters["followers_us"] = audio / frames * 1e6;
    state.counters["keys_us"] = keys / frames * 1e6;
    state.counters["followers/keys"] = keys > 0.0 ? audio / keys : 0.0;
    state.counters["followers/effects"] = frame.effects > 0.0 ? audio / frames / frame.effects : 0.0;
}

BENCHMARK(BM_AudioAnalysisPerMinute)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_AudioFollowersPerFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

FXBENCH_MAIN()
