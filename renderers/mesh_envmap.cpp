#include "renderers/mesh_envmap.h"

#include <cmath>

#include "framework/param_declare.h"
#include "framework/param_values.h"
#include "gl/draw.h"
#include "gl/records.h"
#include "renderers/renderer_meanings.h"
#include "renderers/surface.h"

namespace {

// Sphere-map coordinates: the eye-space unit normal's x and y mapped from
// -1..1 to 0..1. Only the rotation part of the modelview matrix turns the
// normal; a zero normal stays zero and maps to the centre.
void computeCoordinates(const Mesh& mesh, Vec2* out) {
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    const Vec3* normals = mesh.normals->data();
    const unsigned vertices = mesh.vertexCount();
    for (unsigned i = 0; i < vertices; ++i) {
        const Vec3 n = normals[i];
        Vec3 eye{m[0] * n.x + m[4] * n.y + m[8] * n.z, m[1] * n.x + m[5] * n.y + m[9] * n.z,
                 m[2] * n.x + m[6] * n.y + m[10] * n.z};
        normalize(eye);
        out[i] = {(eye.x + 1.0f) * 0.5f, (eye.y + 1.0f) * 0.5f};
    }
}

// Every corner in mesh order, as glArrayElement would emit them. Unlike the
// other drawings, this one ends with the texture-coordinate array off
// whatever it was.
void drawWithCoordinates(const Mesh& mesh, const Vec2* coordinates) {
    const unsigned triangles = mesh.faceCount();
    if (!mesh.positions || triangles == 0) return;
    const fx::ClientArrays arrays(fx::meshArrays(mesh, coordinates), fx::ClientArrays::TexCoordEnd::kOff);
    glDrawElements(GL_TRIANGLES, GLsizei(triangles * 3), GL_UNSIGNED_INT, mesh.faces->data());
}

}  // namespace

void MeshEnvmap::declareParameters(ParameterList* list) {
    static constexpr float kColor[4] = {1.0f, 1.0f, 1.0f, 0.5f};
    fx::declarePlain(list, "blending mode", &blendingMode, 1.0f / 64.0f);
    fx::declareColorAlpha(list, "color", color, kColor);
    fx::declareToggle(list, "flat", &flat, false);
    fx::declarePlain(list, "culling", &culling, 1.0f / 3.0f);
    fx::declareToggle(list, "filtering", &filtering, true);
    fx::declareToggle(list, "receive lights", &receiveLights, true);
}

void MeshEnvmap::prepare(float) { fx::forceOpaqueAlpha(blendingMode, color); }

bool MeshEnvmap::process(Context* context) {
    if (!context->hasMesh(1)) return false;
    const Mesh* mesh = context->getMesh();
    // Fewer normals than vertices would be read past their end.
    if (!mesh || !mesh->normals || mesh->normals->size() < mesh->vertexCount()) return false;

    if (!fx::driverHasRoom(fx::indexedCopyBytes(*mesh, sizeof(Vec2)))) return false;

    coordinates_.resize(mesh->vertexCount());
    computeCoordinates(*mesh, coordinates_.data());

    fx::SurfaceSettings settings = fx::surfaceSettings(context, blendingMode, flat, culling, receiveLights);
    settings.blendedWithoutDepthTest = true;
    fx::StateScope state;
    if (!fx::bindContextTexture(state, context, fx::isOn(filtering))) return false;
    fx::setSurfaceState(state, settings);
    fx::setTexturedColor(color, settings.lit);
    drawWithCoordinates(*mesh, coordinates_.data());
    return true;
}

fx::EffectMeaning MeshEnvmap::meaning() {
    static constexpr fx::ParamMeaning kRows[] = {
        fx::kBlendingModeMeaning, fx::kSurfaceColorMeaning, fx::kFlatMeaning,
        fx::kCullingMeaning,      fx::kFilteringMeaning,    fx::kReceiveLightsMeaning,
    };
    return {
        "Draws the mesh as if polished, reflecting the current image as a spherical environment map: the "
        "reflection follows the normals and the view, not the texture coordinates. It adds to the picture by "
        "default (blending mode add), over another renderer.",
        fx::rowsOf(kRows),
        {}};
}
