// MeshFaces: reverses the winding of every triangle of the current mesh, or
// makes it double-sided by adding a reversed copy of every triangle.
//
// "double sided" wins over "invert faces" (prepare clears the latter). With
// both off the current mesh passes through untouched and process() returns
// false without looking at the context's mesh.
#pragma once

#include "framework/effect.h"
#include "framework/param_meaning.h"
#include "gl/records.h"

class MeshFaces : public Effect {
public:
    // What the effect and its parameters mean (framework/param_meaning.h).
    static fx::EffectMeaning meaning();

    const char* getDescription() override { return "Changes current mesh's faces orientation."; }
    const char* getAuthor() override { return "Ostrin"; }
    int getCategory() override { return kCategoryModifier; }

    void declareParameters(ParameterList* list) override;
    void prepare(float time) override;
    bool process(Context* context) override;

    float invertFaces = 0.0f;  // toggle, off
    float doubleSided = 0.0f;  // toggle, off
    Mesh mesh;
};
