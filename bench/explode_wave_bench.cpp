// MeshExplode and MeshWave frames (prepare + process), each beside a plain
// copyFrom of the same mesh (and computeNormals, which the wave's frame runs); and the wave's delayed history lookup
// beside the backward walk it replaces, at growing reach into the history.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "bench/bench_support.h"
#include "modifiers/mesh_explode.h"
#include "modifiers/mesh_wave.h"

namespace {

using fxbench::setCounters;

void BM_CopyFromBaseline(benchmark::State& state) {
    fxbench::copyFromBaseline(state, *fxbench::makeGrid(unsigned(state.range(0))));
}

// The wave's normals of the same mesh: a fixed share of its frame.
void BM_ComputeNormalsBaseline(benchmark::State& state) {
    auto mesh = fxbench::makeGrid(unsigned(state.range(0)));
    for (auto _ : state) {
        mesh->computeNormals();
        benchmark::DoNotOptimize(mesh->normals->data());
    }
    setCounters(state, *mesh);
}

// One explosion frame of interval dt at host time t: the push (three rand()
// draws per particle) runs before time 2; dt = 1/30 is one step, dt = 1 the
// cap of 20.
void runExplode(benchmark::State& state, float t, float dt) {
    auto source = fxbench::makeGrid(unsigned(state.range(0)));
    fxhost::ParameterRegistry registry;
    MeshExplode explode;
    explode.declareParameters(&registry);
    explode.reset(0);
    fxhost::HostContext context;
    context.mesh = source.get();
    explode.prepare(0.0f);
    explode.process(&context);  // the snapshot
    for (auto _ : state) {
        explode.lastTime = t - dt;
        explode.prepare(t);
        context.mesh = source.get();
        explode.process(&context);
        benchmark::DoNotOptimize(context.mesh->positions->data());
    }
    setCounters(state, *source);
}

void BM_ExplodePushing(benchmark::State& state) { runExplode(state, 1.0f, FragmentSystem::kStep); }
void BM_ExplodeFalling(benchmark::State& state) { runExplode(state, 3.0f, FragmentSystem::kStep); }
void BM_ExplodeTwentySteps(benchmark::State& state) { runExplode(state, 3.0f, 1.0f); }

// The push frame's irreducible part: per particle the same three rand()
// calls, and the same arrays written (the particle, its published position
// and normal), with nothing computed.
void BM_RandAndWriteBaseline(benchmark::State& state) {
    auto source = fxbench::makeGrid(unsigned(state.range(0)));
    const size_t particles = size_t(source->faceCount()) * 3;
    std::vector<float> particle(particles * 9), published(particles * 6);
    for (auto _ : state) {
        for (size_t k = 0; k < particles; ++k) {
            const float r1 = float(std::rand() % 32767), r2 = float(std::rand() % 32767),
                        r3 = float(std::rand() % 32767);
            float* p = &particle[k * 9];
            for (int i = 0; i < 9; ++i) p[i] = r1;
            p[6] = r2, p[7] = r3;
            float* out = &published[k * 6];
            for (int i = 0; i < 6; ++i) out[i] = p[i];
        }
        benchmark::DoNotOptimize(particle.data());
        benchmark::DoNotOptimize(published.data());
    }
    setCounters(state, *source);
}

// The plain simulation over flat arrays: per step, Verlet integration of every
// particle, then the constraint pass over every triangle's three edges.
void BM_VerletBaseline(benchmark::State& state) {
    auto source = fxbench::makeGrid(unsigned(state.range(0)));
    const int steps = int(state.range(1));
    const unsigned triangles = source->faceCount();
    std::vector<Vec3> position, previous, acceleration;
    std::vector<float> rest;
    for (unsigned t = 0; t < triangles; ++t) {
        const Vec3 a = source->corner(t, 0), b = source->corner(t, 1), c = source->corner(t, 2);
        for (Vec3 p : {a, b, c}) position.push_back(p), previous.push_back(p), acceleration.push_back({0, -0.05f, 0});
        rest.push_back(lengthSquared(b - a)), rest.push_back(lengthSquared(c - b)),
            rest.push_back(lengthSquared(a - c));
    }
    constexpr float kStepSquared = FragmentSystem::kStep * FragmentSystem::kStep;
    for (auto _ : state) {
        for (int s = 0; s < steps; ++s) {
            for (size_t k = 0; k < position.size(); ++k) {
                const Vec3 next = position[k] + (position[k] - previous[k]) * 0.9998f + acceleration[k] * kStepSquared;
                previous[k] = position[k];
                position[k] = next;
            }
            for (size_t e = 0; e < rest.size(); ++e) {
                Vec3& i = position[e];
                Vec3& j = position[e % 3 == 2 ? e - 2 : e + 1];
                const Vec3 d = j - i;
                const float squared = dot(d, d);
                if (std::fabs(squared - rest[e]) > 0.001f) {
                    const float f = rest[e] / (squared + rest[e]) - 0.5f;
                    i -= d * f;
                    j += d * f;
                }
            }
        }
        benchmark::DoNotOptimize(position.data());
    }
    setCounters(state, *source);
}

// A wave whose farthest vertices (|y| = 1, "frequence" 0: delay 7.38) read
// `reach` records back into a full history.
void fillWave(MeshWave& wave, fxhost::ParameterRegistry& registry, int reach, float* time, float* step) {
    wave.declareParameters(&registry);
    wave.reset(0);
    wave.frequence = 0.0f;
    *step = 3.0f * std::exp(0.9f) / float(reach);
    *time = 0.0f;
    for (int k = 0; k < 2 * MeshWave::kHistorySize; ++k) {
        *time += *step;
        wave.injector = 0.5f + 0.5f * std::sin(*time);
        wave.prepare(*time);
    }
}

void BM_WaveFrame(benchmark::State& state) {
    auto source = fxbench::makeGrid(unsigned(state.range(0)));
    const int reach = int(state.range(1));
    fxhost::ParameterRegistry registry;
    MeshWave wave;
    float time, step;
    fillWave(wave, registry, reach, &time, &step);
    fxhost::HostContext context;
    for (auto _ : state) {
        time += step;
        wave.injector = 0.5f + 0.5f * std::sin(time);
        wave.prepare(time);
        context.mesh = source.get();
        wave.process(&context);
        benchmark::DoNotOptimize(context.mesh->positions->data());
    }
    setCounters(state, *source);
}

// The lookup alone: 2^16 clock values spread over the last `reach` records,
// through the index and through the backward walk of the ring.
float walk(const MeshWave& w, float q) {
    constexpr int n = MeshWave::kHistorySize;
    const float* t = w.timeHistory;
    const float* v = w.valueHistory;
    const int oldest = w.historyIndex, newest = (oldest + n - 1) % n;
    if (q < t[oldest]) return v[oldest];
    if (q > t[newest]) return v[newest];
    int j = (newest + n - 1) % n;
    while (j != oldest && !(t[j] <= q)) j = (j + n - 1) % n;
    const int j1 = (j + 1) % n;
    if (t[j1] == t[j]) return v[j1];
    return v[j] + (q - t[j]) / (t[j1] - t[j]) * (v[j1] - v[j]);
}

void runLookup(benchmark::State& state, bool indexed) {
    const int reach = int(state.range(0));
    fxhost::ParameterRegistry registry;
    auto wave = std::make_unique<MeshWave>();
    float time, step;
    fillWave(*wave, registry, reach, &time, &step);
    std::vector<float> queries(1 << 16);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> back(0.0f, float(reach) * step);
    for (float& q : queries) q = wave->waveTime - back(rng);
    auto index = std::make_unique<fx::WaveHistoryIndex>();
    for (auto _ : state) {
        float sum = 0.0f;
        if (indexed) {
            index->build(wave->timeHistory, wave->valueHistory, wave->historyIndex);
            int cursor = 0;
            for (float q : queries) sum += index->lookup(q, cursor);
        } else {
            for (float q : queries) sum += walk(*wave, q);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(queries.size()));
}

void BM_WaveLookupIndexed(benchmark::State& state) { runLookup(state, true); }
void BM_WaveLookupWalk(benchmark::State& state) { runLookup(state, false); }

#define SIZES ArgName("tris")->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)

BENCHMARK(BM_CopyFromBaseline)->SIZES;
BENCHMARK(BM_ComputeNormalsBaseline)->SIZES;
BENCHMARK(BM_RandAndWriteBaseline)->SIZES;
BENCHMARK(BM_VerletBaseline)
    ->ArgNames({"tris", "steps"})
    ->ArgsProduct({{10000, 100000, 1000000}, {1, 20}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExplodePushing)->SIZES;
BENCHMARK(BM_ExplodeFalling)->SIZES;
BENCHMARK(BM_ExplodeTwentySteps)->SIZES;
BENCHMARK(BM_WaveFrame)
    ->ArgNames({"tris", "reach"})
    ->ArgsProduct({{10000, 100000, 1000000}, {1, 1023}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaveLookupIndexed)->ArgName("reach")->Arg(1)->Arg(32)->Arg(1023)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WaveLookupWalk)->ArgName("reach")->Arg(1)->Arg(32)->Arg(1023)->Unit(benchmark::kMicrosecond);

}  // namespace

FXBENCH_MAIN()
