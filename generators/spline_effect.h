// SplineEffect: the base of the spline-driven generators (SplineLoft). It
// receives the host's list of child effects as input 0.
#pragma once

#include "framework/effect.h"

class SplineEffect : public Effect {
public:
    // "childs" is the input's name in the binary contract with hosts: it must
    // not be corrected.
    void declareInputs(ParameterList* list) override { list->addInput(kInputEffectList, "list of effect", "childs"); }
    bool setInput(int inputIndex, InputReader* reader) override { return reader->read(inputIndex, &childList); }
    int getCategory() override { return kCategorySplineEffect; }

    EffectList* childList = nullptr;
};
