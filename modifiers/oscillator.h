// The animated modifiers' speed-and-phase values.
#pragma once

#include "framework/host.h"
#include "framework/param_values.h"

namespace fx {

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

}  // namespace fx
