// MeshColor: draws the current mesh in one colour, unlit or as a lit
// material, with a blend mode, face culling and flat or smooth shading.
//
// The reference renderer; MeshTexture and MeshEnvmap follow its state
// sequence:
//   - blend mode 1-7 of the shared table (0 and 8+ draw unblended);
//   - depth writes stay on only for modes 0 and 2 (2 is also the one mode
//     drawn back to front, so plain transparency layers correctly);
//   - culling none / back / front; lighting is two-sided unless back faces
//     are culled;
//   - lit only when the scene is lit and "receive lights" is on: "color" is
//     then the diffuse material beside ambient, specular and emission, and the
//     material goes back to GL's defaults afterwards;
//   - "flat" draws one normal per triangle immediately (never sorted, never
//     from the display list); otherwise the mesh's display list is replayed
//     unless mode 2 sorts.
// Ends in the fixed state whatever the host had before: blending, culling,
// lighting and normalising off, depth writes on, smooth shading; two-sided
// lighting and the local viewer off when it switched them on. The cull face
// and the current colour stay as set. prepare() forces the colour's alpha to 1 in the
// opaque modes 0 and 3. Changes no mesh; returns false without a mesh.
#pragma once

#include "framework/effect.h"
#include "mesh/mesh.h"

class MeshColor : public Effect {
public:
    const char* getDescription() override { return "Renders the current mesh using the specified color."; }
    const char* getAuthor() override { return "Ostrin"; }
    int getCategory() override { return kCategoryRenderer; }

    void declareParameters(ParameterList* list) override;
    void prepare(float time) override;
    bool process(Context* context) override;

    // Field order is part of the object's layout.
    float localViewer = 1.0f;                     // toggle, on
    float blendingMode = 0.0f;                    // choice of 64
    float color[4] = {1.0f, 1.0f, 1.0f, 0.5f};    // rgba, alpha declared first
    float specular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float emission[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float shininess = 0.0f;                       // 0..1 -> exponent 0..128
    float culling = 1.0f / 3.0f;                  // choice of 3: back faces
    float flat = 0.0f;                            // toggle, off
    float receiveLights = 1.0f;                   // toggle, on
};

namespace fx {

// Renderer helpers shared by the surface renderers.

// Blend modes 0 (none) and 3 (multiply) draw opaque: sets rgba's alpha to 1
// when "blending mode" rounds (half up, unclamped) to one of them.
void forceOpaqueAlpha(float blendingMode, float* rgba);

// Only modes 0 (opaque) and 2 (sorted transparency) take part in depth: the
// others neither write depth (MeshColor, MeshTexture) nor, for MeshEnvmap,
// test it, so that they never hide what is drawn after them.
inline bool blendModeUsesDepth(int mode) { return mode == 0 || mode == 2; }

// Filters of the bound texture: trilinear when smooth, nearest texels
// (between the two nearest mipmaps) otherwise.
void setTextureFiltering(bool smooth);

// Draws every triangle with its own unit normal, texture coordinates per
// corner when the mesh has them; immediate, in mesh order.
void drawFlat(const Mesh& mesh);

}  // namespace fx
