// MeshColor: draws the current mesh in one colour, unlit or as a lit
// material, with a blend mode, face culling and flat or smooth shading.
//
// Lit only when the scene is lit and "receive lights" is on: "color" is then
// the diffuse material beside ambient, specular and emission, and the material
// goes back to GL's defaults afterwards. "flat" draws one normal per triangle
// immediately; otherwise the mesh's display list is replayed, unless mode 2
// (plain transparency) sorts the triangles back to front. Drawn in the
// surface state (setSurfaceState). prepare() forces the colour's alpha to 1 in the opaque modes.
// Changes no mesh; returns false without a mesh.
#pragma once

#include "framework/effect.h"
#include "framework/param_meaning.h"

class MeshColor : public Effect {
public:
    // What the effect and its parameters mean (framework/param_meaning.h).
    static fx::EffectMeaning meaning();

    const char* getDescription() override { return "Renders the current mesh using the specified color."; }
    const char* getAuthor() override { return "Ostrin"; }
    int getCategory() override { return kCategoryRenderer; }

    void declareParameters(ParameterList* list) override;
    void prepare(float time) override;
    bool process(Context* context) override;

    // Field order is part of the object's layout.
    float localViewer = 1.0f;                   // toggle, on
    float blendingMode = 0.0f;                  // choice of 64
    float color[4] = {1.0f, 1.0f, 1.0f, 0.5f};  // rgba, alpha declared first
    float specular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float emission[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float shininess = 0.0f;       // 0..1 -> exponent 0..128
    float culling = 1.0f / 3.0f;  // choice of 3: back faces
    float flat = 0.0f;            // toggle, off
    float receiveLights = 1.0f;   // toggle, on
};
