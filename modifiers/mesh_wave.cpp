#include "modifiers/mesh_wave.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>

#include "framework/exp_curve.h"
#include "framework/param_declare.h"
#include "framework/param_values.h"

namespace fx {

// The records are unrolled oldest first. The lookup of a time q:
//   1. q before the oldest clock value: the oldest value; after the newest
//      clock value: the newest value;
//   2. otherwise walk back from the record before the newest to the first
//      record j whose clock value is at most q, stopping at the oldest;
//   3. interpolate linearly between j and the record after it (the later
//      value when their clock values are equal).
// The walk finds the last record among the oldest .. newest - 1 whose clock
// value is at most q (the oldest when there is none). minAfter_ is the
// running minimum of the clock values from each record to newest - 1, so
// "minAfter_[i] <= q" holds exactly for the records up to that last one: a
// binary search over it finds the same record in ten steps. A NaN clock value
// is never "at most q", so the minimum skips it, and NaN stands for "no
// value"; the NaN sentinel at the end is never at most q either.
void WaveHistoryIndex::build(const float* times, const float* values, int newestNext) {
    const int oldest = newestNext & (kSize - 1);
    const int firstPart = kSize - oldest;
    std::memcpy(times_, times + oldest, sizeof(float) * size_t(firstPart));
    std::memcpy(times_ + firstPart, times, sizeof(float) * size_t(oldest));
    std::memcpy(values_, values + oldest, sizeof(float) * size_t(firstPart));
    std::memcpy(values_ + firstPart, values, sizeof(float) * size_t(oldest));

    const float none = std::numeric_limits<float>::quiet_NaN();
    minAfter_[kSize - 1] = none;
    float running = none;
    for (int i = kSize - 2; i >= 0; --i) {
        const float t = times_[i];
        if (!std::isnan(t) && !(running <= t)) running = t;
        minAfter_[i] = running;
    }
}

float WaveHistoryIndex::lookup(float q, int& cursor) const {
    if (q < times_[0]) return values_[0];
    if (q > times_[kSize - 1]) return values_[kSize - 1];

    // Count the leading records whose running minimum is at most q. Nearby
    // vertices mostly seek nearby clock values: try the previous count first;
    // otherwise search without branches, so that scattered clock values cost
    // no mispredictions.
    assert(cursor >= 0 && cursor < kSize);
    int count = cursor;
    const bool sameCount = (count == 0 || minAfter_[count - 1] <= q) && !(minAfter_[count] <= q);
    if (!sameCount) {
        count = 0;
        for (int step = kSize / 2; step > 0; step /= 2) count += step & -int(minAfter_[count + step - 1] <= q);
        cursor = count;
    }
    const int j = count > 0 ? count - 1 : 0;

    const float t0 = times_[j], t1 = times_[j + 1];
    if (t1 == t0) return values_[j + 1];
    return values_[j] + (q - t0) / (t1 - t0) * (values_[j + 1] - values_[j]);
}

}  // namespace fx

namespace {

// The clock's speed curve after reset() (fx::speedWave before it), with
// which the signed speed 0.5 runs the clock at 1 per unit of host time.
float waveSpeed(float x) {
    static const fx::ExpCurve curve(0.0001, 1.0, 0.0001 + 10000.0);
    return curve(x);
}

}  // namespace

MeshWave::MeshWave() {
    clock.speed = 0.0f;
    clock.phase = 0.0f;
    clock.accumulator = 0.0f;
    clock.wave = &fx::speedWave;
}

void MeshWave::declareParameters(ParameterList* list) {
    clock.declare(list, 0.5f, 0.0f);
    fx::declarePlain(list, "injector", &injector, 0.1f);
    fx::declarePlain(list, "frequence", &frequence, 0.7f);
    fx::declarePlain(list, "amplitude", &amplitude, 0.1f);
    fx::declareToggle(list, "cylindrik", &cylindrik, false);
    const float axis0[3] = {0.0f, 1.0f, 0.0f};
    fx::declarePoint(list, "axis", &axis.x, axis0);
    fx::declarePlain(list, "decay", &decay, 1.0f);
    fx::declarePlain(list, "decay-length", &decayLength, 0.5f);
}

bool MeshWave::reset(int) {
    clock.wave = &waveSpeed;
    clock.accumulator = 0.0f;
    historyIndex = 0;
    std::memset(timeHistory, 0, sizeof timeHistory);
    std::memset(valueHistory, 0, sizeof valueHistory);
    lastTime = 0.0f;
    return true;
}

void MeshWave::prepare(float time) {
    AnimatedEffect::prepare(time);
    if (!timeValid) return;  // no step, no record: the history stays finite
    clock.advance(deltaTime, 1.0f);
    waveTime = clock.value(0.5f);
    valueHistory[historyIndex] = injector;
    timeHistory[historyIndex] = waveTime;
    historyIndex = (historyIndex + 1) % kHistorySize;
}

// Faces from the source; edges hidden in the source are hidden here too.
void MeshWave::copyTopology(const Mesh& source) {
    const unsigned vertices = source.vertexCount();
    const unsigned triangles = source.faceCount();
    outputMesh.resize(vertices, triangles, source.uvCount());
    if (triangles == 0) return;
    std::memcpy(outputMesh.faces->data(), source.faces->data(), sizeof(int32_t) * 3 * size_t(triangles));
    if (!source.edgeFlags) return;
    for (unsigned i = 0; i < 3 * triangles; ++i)
        if (!source.edgeVisible(i / 3, i % 3)) outputMesh.setEdgeVisible(i / 3, i % 3, false);
}

bool MeshWave::process(Context* context) {
    if (!context->hasMesh(1)) return false;
    const Mesh* source = context->getMesh();
    if (source->vertexCount() != outputMesh.vertexCount() || source->faceCount() != outputMesh.faceCount())
        copyTopology(*source);
    const unsigned vertices = outputMesh.vertexCount();
    if (vertices == 0 || outputMesh.faceCount() == 0) return false;
    // Texture coordinates as the source has them now (an earlier effect may
    // animate them).
    outputMesh.copyFrom(*source, Mesh::kUvs);

    const float delayFactor = 3.0f * std::exp(3.0f * ((1.0f - frequence) - 0.7f));
    const bool line = fx::isOn(cylindrik);
    Vec3 a = axis;
    if (line) normalize(a);  // a plane source uses the axis as it is
    const float attenuationDelay = 0.1f + 4.9f * decayLength;
    history_.build(timeHistory, valueHistory, historyIndex);

    const Vec3* positions = source->positions->data();
    const Vec3* normals;
    if (source->normals && source->normals->size() >= vertices) {
        normals = source->normals->data();
    } else {
        // No normals to move along: take those of the source's own shape.
        std::memcpy(outputMesh.positions->data(), positions, sizeof(Vec3) * vertices);
        outputMesh.computeNormals();
        normals = outputMesh.normals->data();
    }

    Vec3* out = outputMesh.positions->data();
    int cursor = 0;
    for (unsigned v = 0; v < vertices; ++v) {
        const Vec3 p = positions[v];
        const Vec3 n = normals[v];
        const float h = dot(a, p);
        const float distance = line ? length(p - a * h) : std::fabs(h);
        const float delay = delayFactor * distance;
        const float value = history_.lookup(waveTime - delay, cursor);
        const float f = delay < attenuationDelay ? 1.0f + (decay - 1.0f) * delay / attenuationDelay : decay;
        out[v] = p + (4.0f * (amplitude * n)) * (f * value);
    }
    outputMesh.computeNormals();
    context->setMesh(&outputMesh);
    return false;
}

fx::EffectMeaning MeshWave::meaning() {
    static constexpr fx::ParamMeaning kRows[] = {
        fx::curved(
            {"speed",
             "How fast the wave's clock runs, in clock units per second: 0 stops the waves where they are, 0.5 (the "
             "default) is 1, 0.25 is 0.01, 0.75 is 100, 1 is 10000; negative runs it backwards. The travel speed of "
             "the waves is this times the distance per clock unit that \"frequence\" gives."},
            2, 0.0001, 1.0, 0.0001 + 10000.0),
        {"phase", "Shifts the wave clock by up to half a unit either way: the whole pattern advanced or delayed."},
        {"injector",
         "The height the source emits now (0..1); it travels outwards from the source over the mesh. A constant "
         "value sends one front that crosses the mesh once and leaves it lifted and still: animate it (keys, a "
         "pulse) to send waves."},
        {"frequence",
         "How fast the waves travel away from the source, and so how long they are: the delay per unit of "
         "distance is 7.4 clock units at 0, 1.6 at 0.5, 0.9 at 0.7 (the default, about 1.1 units per second) and "
         "0.37 at 1."},
        {"amplitude",
         "The waves' height: a vertex moves along its normal by 4 x amplitude x the emitted height (0.04 units for "
         "the defaults)."},
        {"cylindrik",
         "The source is a line through the origin along \"axis\", sending rings outwards, instead of a plane "
         "through the origin across \"axis\", sending straight fronts."},
        {"axis",
         "The source's direction: the normal of the source plane (its length scales the distances), or the line's "
         "direction with \"cylindrik\" on. The default (0, 1, 0) puts the source plane in x-z: a flat mesh lying "
         "there (MeshPlan's default) sits on the source and only rises and falls as a whole; use (1, 0, 0) for "
         "fronts along x, or \"cylindrik\" for rings."},
        {"decay",
         "The share of the wave left at the distance \"decay-length\" gives and beyond: 1 (the default) keeps it "
         "whole, 0 fades it to nothing, linearly with distance."},
        {"decay-length",
         "How far the fading reaches, as a delay of 0.1 + 4.9 x value clock units (2.55 at the default 0.5), that "
         "is 2.8 units of distance with the default \"frequence\"."},
    };
    return {
        "Sends waves across the mesh from a source plane or line: the height emitted at the source (the "
        "\"injector\" over time) travels outwards, and every vertex moves along its normal by the height "
        "that reaches it. A moving wave needs an injector that changes over time.",
        fx::rowsOf(kRows),
        {}};
}
