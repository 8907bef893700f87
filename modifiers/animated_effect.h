// AnimatedEffect: the base of the animated modifiers (MeshExplode,
// MeshMappingTransform, MeshWave). It derives a time step from successive
// prepare() times. A step that is zero or negative becomes 1e-6, so that a
// standing or rewound clock never stops or reverses the animation. A time
// that is not finite or lies beyond kTimeBound (seconds, about 116 days)
// leaves the clock where it was: the step is 0 and timeValid is false, and
// the effect advances nothing in that frame.
#pragma once

#include <cmath>

#include "framework/effect.h"

class AnimatedEffect : public Effect {
public:
    static constexpr float kTimeBound = 1.0e7f;

    bool reset(int) override {
        lastTime = 0.0f;
        return true;
    }
    void prepare(float time) override {
        timeValid = std::fabs(time) <= kTimeBound;  // false for NaN
        if (!timeValid) {
            deltaTime = 0.0f;
            return;
        }
        deltaTime = time - lastTime;
        if (deltaTime <= 0.0f) deltaTime = 1e-6f;
        lastTime = time;
    }

    float deltaTime = 0.0f;
    float lastTime = 0.0f;
    bool timeValid = true;
};
