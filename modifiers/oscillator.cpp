/*
 * Implements the speed-and-phase value. declare binds its two sliders, advance adds a signed step
 * to the accumulator, and value adds the phase.
 */
#include "modifiers/oscillator.h"

#include <cmath>

#include "framework/exp_curve.h"
#include "framework/param_declare.h"

namespace fx {

void Oscillator::declare(ParameterList* list, float speedDefault, float phaseDefault) {
    declareScalar(list, "speed", &speed, speedDefault);
    declareScalar(list, "phase", &phase, phaseDefault);
}

void Oscillator::advance(float factor, float gain) {
    const float s = signedValue(speed);
    // A zero speed returns before wave is called, so a null wave goes untouched until the speed
    // moves.
    if (s == 0.0f) return;
    float v = wave(std::fabs(s)) * gain;
    if (s < 0.0f) v = -v;
    accumulator += v * factor;
}

float speedWave(float x) {
    static const ExpCurve curve(0.01, 0.1, 1.0);
    return curve(x);
}

}  // namespace fx
