// Parameter declaration and reading: every parameter is a float field of the
// effect, registered with the host by address under a name whose suffix tells
// its kind (" [b]" toggle, " [s]" signed scalar, " [r]"/" [g]"/" [b]"/" [a]"
// colour, " [p3x]"/" [p3y]"/" [p3z]" point, none for a plain value).
#pragma once

#include <cstddef>
#include <vector>

#include "framework/host.h"

namespace fx {

// Each declare* composes the full name in one static buffer of its own, shared
// by all effects; the host copies the name during addParameter.
void declareToggle(ParameterList* list, const char* name, float* field, bool defaultOn);
// The default is signed (-1..1); the field stores it as (default + 1) / 2.
void declareScalar(ParameterList* list, const char* name, float* field, float defaultSigned);
void declareColor(ParameterList* list, const char* name, float* rgba, const float* defaultRgba);
// Registers alpha first, then red, green, blue.
void declareColorAlpha(ParameterList* list, const char* name, float* rgba, const float* defaultRgba);
void declarePoint(ParameterList* list, const char* name, float* xyz, const float* defaultXyz);
// A plain value: writes the default, then registers the bare name.
void declarePlain(ParameterList* list, const char* name, float* field, float defaultValue);

// The one boundary between what a host writes into the registered fields and
// what an effect reads from them. A host may write anything (NaN, infinities,
// huge or negative values); before an effect reads its fields, sanitize() puts
// each one back where the effect can use it:
//   - a value that is not finite returns to the field's last accepted value
//     (the default before any), so a bad write leaves no trace in the state;
//   - a finite value is held within its kind's range: 0..1 for plain values,
//     toggles, signed scalars (as stored) and colours; -kPointBound..
//     kPointBound for point coordinates.
// Values within range are never touched, so write-backs stay as they are.
inline constexpr float kPointBound = 1.0e6f;  // keeps squares of sums of coordinates finite

class HostFields {
public:
    HostFields() = default;
    HostFields(const HostFields&) = delete;
    HostFields& operator=(const HostFields&) = delete;

    // A list that registers every field with host and remembers it with the
    // kind its name gives; forgets the fields of an earlier declaration.
    ParameterList* record(ParameterList* host);
    // Makes every remembered field usable, in place, and accepts the results.
    void sanitize();
    size_t size() const { return fields_.size(); }

    // The range of a field registered under name.
    static void rangeOf(const char* name, float* lo, float* hi);

private:
    class Recorder final : public ParameterList {
    public:
        explicit Recorder(HostFields* owner) : owner_(owner) {}
        bool addParameter(const char* name, float* field) override;
        bool addInput(int type, const char* label, const char* name) override;
        ParameterList* host = nullptr;

    private:
        HostFields* owner_;
    };
    struct Field {
        float* field;
        float lo, hi;
        float accepted;
    };

    std::vector<Field> fields_;
    Recorder recorder_{this};
};

inline bool isOn(float toggle) { return toggle >= 0.5f; }
inline float signedValue(float stored) { return 2.0f * stored - 1.0f; }

// Reads a plain value as an index among n entries, rounding to nearest.
int choiceIndex(float value, int n);

// A speed-and-phase animated value: four consecutive fields.
struct Oscillator {
    using Wave = float (*)(float);

    float speed = 0.5f;  // signed scalar parameter
    float phase = 0.5f;  // signed scalar parameter
    Wave wave = nullptr;
    float accumulator = 0.0f;

    void declare(ParameterList* list, float speedDefault, float phaseDefault);
    // Integrates wave(|speed|) * gain * factor, signed by the speed.
    void advance(float factor, float gain);
    float value(float scale) const { return signedValue(phase) * scale + accumulator; }
};

// The animated modifiers' speed wave E(0.01, 0.1, 1): a signed speed of full
// magnitude runs at 1 per unit of host time.
float speedWave(float x);

// Three-point exponential curve E(lo, mid, hi): lo at 0, mid at 0.5, hi at 1,
// exponential in between. Its constants are computed once (double precision,
// kept as float32) and are the only inputs of every evaluation, so values at
// 0.5 or 1 may miss mid or hi in the last digits; counts truncated from them
// follow those constants.
class ExpCurve {
public:
    ExpCurve(double lo, double mid, double hi);

    float operator()(float x) const;
    // The curve's value held between its values at 0 and 1, for sliders a
    // host does not clamp; NaN gives the value at 0.
    float clamped(float x) const;
    // The slider value that gives v.
    float inverse(float v) const;

    float lo() const { return lo_; }
    float k() const { return k_; }

private:
    float lo_;
    float k_;       // growth base
    float scale_;   // M / (k - 1), from the unrounded k
    float twoLnK_;  // 2 ln k, from the float32 k
    float atZero_;  // the curve's values at 0 and 1
    float atOne_;
};

}  // namespace fx
