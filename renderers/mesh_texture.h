// MeshTexture: draws the current mesh textured with the context's current
// image through the mesh's own texture coordinates.
//
// Drawn like MeshColor in the surface state (flat or from the display list,
// mode 2 sorted), with "color" multiplying the image: as the diffuse material
// (current colour white with the colour's alpha) when lit, as the current
// colour otherwise. "filtering" off samples nearest texels; "repeat" off
// clamps to the edge where the current context has it (GL 1.2 or an
// edge-clamp extension), to GL_CLAMP elsewhere. The wrap mode stays on the texture; the filters go back to
// trilinear. Without a current texture the filter and wrap settings apply to
// whatever texture is bound. Returns false, touching no GL state, without a
// mesh or without texture coordinates.
#pragma once

#include "framework/effect.h"
#include "framework/param_meaning.h"

class MeshTexture : public Effect {
public:
    // What the effect and its parameters mean (framework/param_meaning.h).
    static fx::EffectMeaning meaning();

    const char* getDescription() override {
        return "Renders the given image as texture on the current mesh.\n"
               "The mesh needs texture coordinates (UV) to display it.";
    }
    const char* getAuthor() override { return "Ostrin"; }
    int getCategory() override { return kCategoryRenderer; }

    void declareParameters(ParameterList* list) override;
    void prepare(float time) override;
    bool process(Context* context) override;

    // Field order is part of the object's layout.
    float filtering = 1.0f;                     // toggle, on
    float blendingMode = 0.0f;                  // choice of 64
    float color[4] = {1.0f, 1.0f, 1.0f, 0.5f};  // rgba, alpha declared first
    float culling = 1.0f / 3.0f;                // choice of 3: back faces
    float flat = 0.0f;                          // toggle, off
    float receiveLights = 1.0f;                 // toggle, on
    float repeat = 1.0f;                        // toggle, on
};
