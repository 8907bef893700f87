// The state sequence and helpers shared by the surface renderers (MeshColor,
// MeshTexture, MeshEnvmap).
#pragma once

#include <GL/gl.h>

#include "framework/effect.h"
#include "gl/records.h"
#include "gl/state.h"

namespace fx {

// What a surface renderer asks of the state around its faces.
struct SurfaceSettings {
    int blendMode = 0;         // 0..63, see StateScope::blendMode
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

// Sets the state of a surface drawing on the scope, in this order: blending
// mode n (1..7 blend), flat or smooth shading, the local viewer when asked,
// depth writes off when n stays out of depth, culling of the chosen faces,
// two-sided lighting unless back faces are culled, the depth test off
// instead of depth writes when asked, lighting and normalising when lit.
// The scope then ends in the fixed state whatever the host had before:
// blending, culling, lighting and normalising off, depth writes on, smooth
// shading (kSurfaceEnd, and the rows changed); the depth test, two-sided
// lighting and the local viewer reset when they were switched. The cull-face
// mode and the current colour stay as the drawing left them.
void setSurfaceState(StateScope& state, const SurfaceSettings& settings);

// Binds the context's current texture, when there is one, with the given
// filters; the scope then ends with trilinear filters on the bound texture
// and texturing off, whether or not there was a texture. The wrapping stays
// as the drawing leaves it. False when the context has an image that GL
// could not store (memory running short): the frame fails, drawing nothing.
bool bindContextTexture(StateScope& state, Context* context, bool smoothFiltering);

// The context's current texture, or null when its texture channel is empty.
Texture* contextTexture(Context* context);

// Sets rgba's alpha to 1 when "blending mode", read as a choice (choiceIndex),
// is an opaque mode; any host value (huge, NaN) is safe.
void forceOpaqueAlpha(float blendingMode, float* rgba);

// Draws every triangle with its own unit normal, texture coordinates per
// corner when the mesh has them, in mesh order, through a VertexBatch. The
// client arrays end by their rule; the current normal (and texture
// coordinate) as the last triangle (corner) set them.
void drawFlat(const Mesh& mesh);

}  // namespace fx
