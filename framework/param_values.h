// Reading a parameter field as the value its kind means: a toggle, a signed
// scalar, a choice among named entries.
#pragma once

namespace fx {

inline bool isOn(float toggle) { return toggle >= 0.5f; }
inline float signedValue(float stored) { return 2.0f * stored - 1.0f; }

// Reads a plain value as an index among n entries, rounding to nearest (half
// up): value * n. The one rounding of a choice: every choice parameter (blend
// modes, culling, ...) and every count read as one goes through it.
int choiceIndex(float value, int n);

}  // namespace fx
