// The state sequence and helpers shared by the surface renderers (MeshColor,
// MeshTexture, MeshEnvmap).
#pragma once

#include <GL/gl.h>

#include <optional>

#include "framework/effect.h"
#include "gl/records.h"
#include "gl/state.h"

namespace fx {

// What a surface renderer asks of the state around its faces.
struct SurfaceSettings {
    int blendMode = 0;         // 0..63, see BlendModeScope
    bool flat = false;         // GL_FLAT shade model, else GL_SMOOTH
    GLenum cull = 0;           // GL_BACK, GL_FRONT or 0 for none
    bool lit = false;          // the scene is lit and the effect receives lights
    bool localViewer = false;  // GL_LIGHT_MODEL_LOCAL_VIEWER while drawing
    // Modes that stay out of depth (blendModeUsesDepth false) switch the
    // depth test off when set, only depth writes otherwise.
    bool blendedWithoutDepthTest = false;
};

// The settings from a surface renderer's parameters: "blending mode" (one of
// 64), "flat" and "receive lights" (toggles), "culling" (none, back, front);
// lit only when the scene is lit too.
SurfaceSettings surfaceSettings(Context* context, float blendingMode, float flat, float culling, float receiveLights);

// The state around a surface drawing. Set when the frame begins, in this
// order: blending mode n (1..7 blend), flat or smooth shading, the local
// viewer when asked, depth writes off when n stays out of depth, culling of
// the chosen faces, two-sided lighting unless back faces are culled, the depth
// test off instead of depth writes when asked, lighting and normalising when
// lit. Ends in the fixed state whatever the host had before: blending,
// culling, lighting and normalising off, depth writes on, smooth shading; the
// depth test, two-sided lighting and the local viewer off again when the
// frame switched them. The cull face, the current colour and the material
// stay as the drawing left them.
class SurfaceFrame {
public:
    explicit SurfaceFrame(const SurfaceSettings& settings);
    ~SurfaceFrame();
    SurfaceFrame(const SurfaceFrame&) = delete;
    SurfaceFrame& operator=(const SurfaceFrame&) = delete;

private:
    BlendModeScope blend_;  // left last, after every other restore
    std::optional<CullScope> culled_;
    std::optional<TwoSideScope> twoSided_;
    bool localViewer_;
    bool depthTestOff_;
};

// Binds the context's current texture, when there is one, with the given
// filters; ends with trilinear filters on the bound texture and texturing off.
class SurfaceTextureScope {
public:
    SurfaceTextureScope(Context* context, bool smoothFiltering);
    ~SurfaceTextureScope();
    SurfaceTextureScope(const SurfaceTextureScope&) = delete;
    SurfaceTextureScope& operator=(const SurfaceTextureScope&) = delete;

private:
    ContextTextureScope texture_;
};

// The context's current texture, or null when its texture channel is empty.
Texture* contextTexture(Context* context);

// Sets rgba's alpha to 1 when "blending mode" rounds (half up, unclamped) to
// an opaque mode; any host value (huge, NaN) is safe.
void forceOpaqueAlpha(float blendingMode, float* rgba);

// Filters of the bound texture: trilinear when smooth, nearest texels
// (between the two nearest mipmaps) otherwise.
void setTextureFiltering(bool smooth);

// Draws every triangle with its own unit normal, texture coordinates per
// corner when the mesh has them; immediate, in mesh order. Ends with the
// client arrays disabled.
void drawFlat(const Mesh& mesh);

}  // namespace fx
