// Wrapping of texture coordinates and texture offsets into 0..1.
#pragma once

#include <cmath>

namespace fx {

// The value brought into 0..1 by whole steps: while it is below 0 add 1, then
// while it is above 1 subtract 1, so an exact 1 stays 1 (and 2 becomes 1).
//
// Computed in one step rather than by the loop: the same float for every
// value the loop would finish on (each step of the loop is exact except the
// last one across 0, which rounds as the single addition does here), and
// values so large that subtracting 1 no longer changes them end at 1 (or 0
// below zero) instead of hanging. A non-finite value has no place in the unit
// range and becomes 0.
inline float wrapUnit(float value) {
    if (value >= 0.0f && value <= 1.0f) return value;  // the usual case first
    if (!std::isfinite(value)) return 0.0f;
    // From 2^23 on every float is a whole number: the loop would end at 1
    // above zero and at 0 below it.
    constexpr float kWhole = 8388608.0f;
    if (value >= kWhole) return 1.0f;
    if (value <= -kWhole) return 0.0f;
    if (value < 0.0f) {
        const double steps = std::ceil(-double(value));
        return float(double(value) + steps);
    }
    const double steps = std::ceil(double(value)) - 1.0;
    return float(double(value) - steps);
}

}  // namespace fx
