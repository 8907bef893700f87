// Intermediate effect bases shared by several classes.
#pragma once

#include <cmath>

#include "framework/effect.h"

// Base of the animated modifiers: derives a time step from successive
// prepare() times. A step that is zero or negative becomes 1e-6, so that a
// standing or rewound clock never stops or reverses the animation. A time
// that is not finite or lies beyond kTimeBound (seconds, about 116 days)
// leaves the clock where it was: the step is 0 and timeValid is false, and
// the effect advances nothing in that frame.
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

// Base of the spline-driven generators: receives the host's list of child
// effects as input 0.
class SplineEffect : public Effect {
public:
    void declareInputs(ParameterList* list) override { list->addInput(kInputEffectList, "list of effect", "childs"); }
    bool setInput(int inputIndex, InputReader* reader) override { return reader->read(inputIndex, &childList); }
    int getCategory() override { return kCategorySplineEffect; }

    EffectList* childList = nullptr;
};
