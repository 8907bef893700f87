// MeshEnvmap: draws the current mesh with the context's current image as a
// spherical environment map.
//
// Every frame each vertex gets the texture coordinate ((n.x + 1) / 2,
// (n.y + 1) / 2) from its unit normal n turned into eye space by the current
// modelview matrix, so the image is seen reflected on the surface and moves
// as the view turns; the mesh's own texture coordinates are ignored. Drawn
// immediately (never from the display list, never sorted) in the
// surface state, whose blended modes switch the depth test off here. "color"
// multiplies the map as in MeshTexture. A new effect draws additively (mode 1).
// Returns false, touching no GL state, without a mesh or without normals (or
// fewer normals than vertices).
#pragma once

#include <vector>

#include "framework/effect.h"
#include "framework/param_meaning.h"
#include "mesh/vector.h"

class MeshEnvmap : public Effect {
public:
    // What the effect and its parameters mean (framework/param_meaning.h).
    static fx::EffectMeaning meaning();

    const char* getDescription() override {
        return "Renders the current mesh using a texture as spherical environment mapping.";
    }
    const char* getAuthor() override { return "Ostrin"; }
    int getCategory() override { return kCategoryRenderer; }

    void declareParameters(ParameterList* list) override;
    void prepare(float time) override;
    bool process(Context* context) override;

    // Field order is part of the object's layout.
    float color[4] = {1.0f, 1.0f, 1.0f, 0.5f};  // rgba, alpha declared first
    float blendingMode = 1.0f / 64.0f;          // choice of 64: additive
    float culling = 1.0f / 3.0f;                // choice of 3: back faces
    float flat = 0.0f;                          // toggle, off
    float receiveLights = 1.0f;                 // toggle, on
    float filtering = 1.0f;                     // toggle, on

private:
    // Per-vertex environment coordinates, kept so that frames of a constant
    // vertex count allocate nothing.
    std::vector<Vec2> coordinates_;
};
