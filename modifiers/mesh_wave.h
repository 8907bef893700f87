// MeshWave: sends waves across the current mesh from a plane or line source.
//
// Every frame prepare() records the "injector" value with the wave clock (an
// oscillator on "speed" and "phase") in a ring of the last 1024 frames.
// process() copies the current mesh and moves each vertex along its normal by
// the value recorded a delay ago, the delay growing with the vertex's distance
// from the source: the plane through the origin with normal "axis", or with
// "cylindrik" on the line through the origin along "axis". "frequence" sets
// the delay per unit of distance, "amplitude" the height, and "decay" the
// factor the wave is attenuated to (linearly) at the delay set by
// "decay-length".
//
// Delayed reads interpolate between the two records that bracket the sought
// clock value; a value older than the oldest record reads the oldest, one
// newer than the newest reads the newest. Each read costs a fixed ten steps,
// whatever the history holds, and less where neighbouring vertices seek
// the same stretch of it.
//
// The output keeps its faces while the source keeps its vertex and face
// counts; its texture coordinates follow the source's every frame. A source
// without normals gets the normals of its own positions. process() always
// returns false, also when it has published.
#pragma once

#include <cstdint>

#include "framework/param_meaning.h"
#include "modifiers/oscillator.h"
#include "gl/records.h"
#include "modifiers/animated_effect.h"

namespace fx {

// A read-only view of the wave history prepared for many delayed reads: the
// ring unrolled from oldest to newest, and for each record the smallest clock
// value from it to the one before the newest, which makes the search for the
// last record at or before a clock value a binary search even when the clock
// ran backwards.
class WaveHistoryIndex {
public:
    static constexpr int kSize = 1024;

    // newestNext is the ring slot written next (the oldest record).
    void build(const float* times, const float* values, int newestNext);

    // The recorded value at clock q, as the backward walk from the newest
    // record defines it (see the comment in the source). cursor carries the
    // search's result from one call to the next: any int in 0 .. kSize - 1,
    // 0 to start; the value never depends on it, only the cost.
    float lookup(float q, int& cursor) const;

private:
    float times_[kSize];
    float values_[kSize];
    // minAfter_[i] = min(times_[i .. kSize - 2]) with NaN as +infinity;
    // entry kSize - 1 is +infinity, so the search runs over a power of two.
    float minAfter_[kSize];
};

}  // namespace fx

class MeshWave : public AnimatedEffect {
public:
    // What the effect and its parameters mean (framework/param_meaning.h).
    static fx::EffectMeaning meaning();

    static constexpr int kHistorySize = fx::WaveHistoryIndex::kSize;

    MeshWave();

    const char* getDescription() override { return "wave your mesh"; }
    const char* getAuthor() override { return "Ostrin"; }
    int getCategory() override { return kCategoryModifier; }

    bool reset(int) override;
    void prepare(float time) override;
    bool process(Context* context) override;
    void declareParameters(ParameterList* list) override;

    Mesh outputMesh;
    float waveTime = 0.0f;
    fx::Oscillator clock;
    float timeHistory[kHistorySize] = {};
    float valueHistory[kHistorySize] = {};
    int32_t historyIndex = 0;  // slot written next: the oldest record
    float frequence = 0.7f;
    float amplitude = 0.1f;
    float injector = 0.1f;
    Vec3 axis{0.0f, 1.0f, 0.0f};
    float decay = 1.0f;
    float decayLength = 0.5f;
    float cylindrik = 0.0f;

private:
    void copyTopology(const Mesh& source);

    fx::WaveHistoryIndex history_;
};
