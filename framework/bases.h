// Intermediate effect bases shared by several classes.
#pragma once

#include "framework/effect.h"

// Base of the animated modifiers: derives a time step from successive
// prepare() times. A step that is zero or negative becomes 1e-6, so that a
// standing or rewound clock never stops or reverses the animation.
class AnimatedEffect : public Effect {
public:
    bool reset(int) override {
        lastTime = 0.0f;
        return true;
    }
    void prepare(float time) override {
        deltaTime = time - lastTime;
        if (deltaTime <= 0.0f) deltaTime = 1e-6f;  // NaN stays NaN
        lastTime = time;
    }

    float deltaTime = 0.0f;
    float lastTime = 0.0f;
};

// Base of the spline-driven generators: receives the host's list of child
// effects as input 0.
class SplineEffect : public Effect {
public:
    void declareInputs(ParameterList* list) override {
        list->addInput(kInputEffectList, "list of effect", "childs");
    }
    bool setInput(int inputIndex, InputReader* reader) override {
        return reader->read(inputIndex, &childList);
    }
    int getCategory() override { return kCategorySplineEffect; }

    EffectList* childList = nullptr;
};
