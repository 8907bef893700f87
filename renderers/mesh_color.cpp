#include "renderers/mesh_color.h"

#include "framework/parameters.h"
#include "gl/draw.h"
#include "renderers/surface.h"

void MeshColor::declareParameters(ParameterList* list) {
    static constexpr float kColor[4] = {1.0f, 1.0f, 1.0f, 0.5f};
    static constexpr float kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    fx::declarePlain(list, "blending mode", &blendingMode, 0.0f);
    fx::declareColorAlpha(list, "color", color, kColor);
    fx::declareColor(list, "ambient", ambient, kBlack);
    fx::declareColor(list, "specular", specular, kBlack);
    fx::declarePlain(list, "shininess", &shininess, 0.0f);
    fx::declareColor(list, "emission", emission, kBlack);
    fx::declareToggle(list, "flat", &flat, false);
    fx::declarePlain(list, "culling", &culling, 1.0f / 3.0f);
    fx::declareToggle(list, "receive lights", &receiveLights, true);
    fx::declareToggle(list, "local viewer", &localViewer, true);
}

void MeshColor::prepare(float) { fx::forceOpaqueAlpha(blendingMode, color); }

bool MeshColor::process(Context* context) {
    if (!context->hasMesh(1)) return false;
    const Mesh* mesh = context->getMesh();
    if (!mesh) return false;

    fx::SurfaceSettings settings = fx::surfaceSettings(context, blendingMode, flat, culling, receiveLights);
    settings.localViewer = fx::isOn(localViewer);

    fx::StateScope state;
    fx::setSurfaceState(state, settings);
    glColor4fv(color);
    if (settings.lit) state.material(ambient, color, specular, shininess, emission);
    if (settings.flat)
        fx::drawFlat(*mesh);
    else
        fx::drawCompiled(*mesh, settings.blendMode == 2);  // only plain transparency sorts
    return true;
}
