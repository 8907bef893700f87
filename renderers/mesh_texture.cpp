/*
 * Draws the current mesh with the context's image laid on through the mesh's own texture
 * coordinates, tinted by "color". The host calls prepare before process each frame; prepare forces
 * the colour's alpha to 1 for opaque blending modes. process checks for a mesh with uvs before any
 * GL call, then opens a StateScope, binds the texture, sets its wrap mode, applies the surface
 * state and tinted colour, and draws. It draws flat through drawFlat or through drawCompiled,
 * which is told whether the blend mode is 2.
 */
#include "renderers/mesh_texture.h"

#include "framework/param_declare.h"
#include "framework/param_values.h"
#include "gl/draw.h"
#include "gl/platform.h"
#include "renderers/renderer_meanings.h"
#include "renderers/surface.h"

#ifndef GL_CLAMP_TO_EDGE
// Defined only when the GL headers in use leave the name out, so clampWrapMode compiles either
// way.
#define GL_CLAMP_TO_EDGE 0x812F
#endif

namespace {

// Asked of the current context every time: the answer is that context's.
GLint clampWrapMode() { return fx::edgeClampSupported() ? GL_CLAMP_TO_EDGE : GL_CLAMP; }

}  // namespace

void MeshTexture::declareParameters(ParameterList* list) {
    static constexpr float kColor[4] = {1.0f, 1.0f, 1.0f, 0.5f};
    // Unlike MeshEnvmap, a new effect starts in blend mode 0 rather than 1/64.
    fx::declarePlain(list, "blending mode", &blendingMode, 0.0f);
    fx::declareColorAlpha(list, "color", color, kColor);
    fx::declareToggle(list, "flat", &flat, false);
    fx::declarePlain(list, "culling", &culling, 1.0f / 3.0f);
    fx::declareToggle(list, "filtering", &filtering, true);
    fx::declareToggle(list, "receive lights", &receiveLights, true);
    fx::declareToggle(list, "repeat", &repeat, true);
}

void MeshTexture::prepare(float) { fx::forceOpaqueAlpha(blendingMode, color); }

bool MeshTexture::process(Context* context) {
    if (!context->hasMesh(1)) return false;
    const Mesh* mesh = context->getMesh();
    // Returning here, before the StateScope exists, leaves GL state untouched.
    if (!mesh || !mesh->hasUvs()) return false;

    const fx::SurfaceSettings settings = fx::surfaceSettings(context, blendingMode, flat, culling, receiveLights);
    fx::StateScope state;
    // On failure the scope still ends, undoing whatever it recorded.
    if (!fx::bindContextTexture(state, context, fx::isOn(filtering))) return false;
    // Set after binding, so the wrap mode lands on the context's texture, or on whatever is bound
    // when there is none.
    const GLint wrap = fx::isOn(repeat) ? GL_REPEAT : clampWrapMode();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    fx::setSurfaceState(state, settings);
    fx::setTexturedColor(color, settings.lit);
    if (settings.flat)
        fx::drawFlat(*mesh);
    else
        fx::drawCompiled(*mesh, settings.blendMode == 2);
    return true;
}

fx::EffectMeaning MeshTexture::meaning() {
    static constexpr fx::ParamMeaning kRows[] = {
        fx::kBlendingModeMeaning,
        fx::kSurfaceColorMeaning,
        fx::kFlatMeaning,
        fx::kCullingMeaning,
        fx::kFilteringMeaning,
        fx::kReceiveLightsMeaning,
        {"repeat", "Repeats the image beyond texture coordinates 0..1; off, the edge pixels stretch outwards instead."},
    };
    return {
        "Draws the mesh with the current image laid on it through the mesh's texture coordinates, tinted by "
        "\"color\". The mesh needs texture coordinates.",
        fx::rowsOf(kRows),
        {}};
}
