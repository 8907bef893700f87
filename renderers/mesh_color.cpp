/*
 * Implements MeshColor's parameters, its per-frame alpha rule and its drawing. process() checks
 * for a mesh before any GL call, derives the surface settings from the blending, flat, culling and
 * lighting fields, sets them on a StateScope, sets the colour and, only when lit, the material,
 * then draws the mesh either triangle by triangle with flat normals or through its compiled form.
 */
#include "renderers/mesh_color.h"

#include "framework/param_declare.h"
#include "framework/param_values.h"
#include "gl/draw.h"
#include "renderers/renderer_meanings.h"
#include "renderers/surface.h"

void MeshColor::declareParameters(ParameterList* list) {
    // White at half alpha, the same as the field's initial value; the lit colours default to
    // opaque black, so they add nothing until changed.
    static constexpr float kColor[4] = {1.0f, 1.0f, 1.0f, 0.5f};
    static constexpr float kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    fx::declarePlain(list, "blending mode", &blendingMode, 0.0f);
    fx::declareColorAlpha(list, "color", color, kColor);
    fx::declareColor(list, "ambient", ambient, kBlack);
    fx::declareColor(list, "specular", specular, kBlack);
    fx::declarePlain(list, "shininess", &shininess, 0.0f);
    fx::declareColor(list, "emission", emission, kBlack);
    fx::declareToggle(list, "flat", &flat, false);
    // One third selects back-face culling among the three culling choices.
    fx::declarePlain(list, "culling", &culling, 1.0f / 3.0f);
    fx::declareToggle(list, "receive lights", &receiveLights, true);
    fx::declareToggle(list, "local viewer", &localViewer, true);
}

// Runs before process() in the frame, so the colour that process() reads already has its alpha
// adjusted for the blending mode.
void MeshColor::prepare(float) { fx::forceOpaqueAlpha(blendingMode, color); }

bool MeshColor::process(Context* context) {
    if (!context->hasMesh(1)) return false;
    const Mesh* mesh = context->getMesh();
    if (!mesh) return false;

    fx::SurfaceSettings settings = fx::surfaceSettings(context, blendingMode, flat, culling, receiveLights);
    // "local viewer" is not one of surfaceSettings' arguments, so it is set on the result before
    // setSurfaceState reads it.
    settings.localViewer = fx::isOn(localViewer);

    fx::StateScope state;
    fx::setSurfaceState(state, settings);
    glColor4fv(color);
    // The material gets the colour as its diffuse part; when unlit, the glColor4fv call above is
    // what colours the mesh.
    if (settings.lit) state.material(ambient, color, specular, shininess, emission);
    if (settings.flat)
        fx::drawFlat(*mesh);
    else
        fx::drawCompiled(*mesh, settings.blendMode == 2);  // only plain transparency sorts
    return true;
}

fx::EffectMeaning MeshColor::meaning() {
    static constexpr fx::ParamMeaning kRows[] = {
        fx::kBlendingModeMeaning,
        fx::kSurfaceColorMeaning,
        {"ambient", "The colour the surface shows in the scene's ambient light, when lit; black by default."},
        {"specular", "The colour of the highlights, when lit; black by default, so there are none."},
        {"shininess",
         "How tight the highlights are: 0..1 is the exponent 0..128, linear. At 0 the specular colour spreads over "
         "the whole lit side."},
        {"emission", "A colour the surface gives off by itself, added whatever the lights, when lit."},
        fx::kFlatMeaning,
        fx::kCullingMeaning,
        fx::kReceiveLightsMeaning,
        {"local viewer",
         "Highlights computed from the eye's true position (on, the default); off treats the eye as infinitely "
         "far away."},
    };
    // The third member is left empty: MeshColor has no shared rows, so all ten of its rows come
    // from kRows, in declaration order.
    return {
        "Draws the mesh in one colour: flat colour, or a lit material with ambient, specular and emission "
        "colours, in a blending mode, with face culling and flat or smooth shading.",
        fx::rowsOf(kRows),
        {}};
}
