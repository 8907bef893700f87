#include "renderers/surface.h"

#include <cmath>

#include "framework/parameters.h"
#include "gl/draw.h"

namespace fx {
namespace {

// The mode a "blending mode" value rounds to, half up and unclamped; -1 for
// a value outside every mode's range (NaN too).
int roundedBlendMode(float blendingMode) {
    const float x = blendingMode * float(kBlendModeChoices);
    if (!(x >= -0.5f && x < float(kBlendModeChoices) - 0.5f)) return -1;
    int mode = int(std::floor(x));
    if (x - float(mode) >= 0.5f) ++mode;  // exact: x and floor(x) are within 1
    return mode;
}

}  // namespace

SurfaceSettings surfaceSettings(Context* context, float blendingMode, float flat, float culling, float receiveLights) {
    SurfaceSettings settings;
    settings.blendMode = choiceIndex(blendingMode, kBlendModeChoices);
    settings.flat = isOn(flat);
    settings.cull = cullFaceMode(choiceIndex(culling, 3));
    settings.lit = context->lightingEnabled() != 0 && isOn(receiveLights);
    return settings;
}

SurfaceFrame::SurfaceFrame(const SurfaceSettings& settings)
    : blend_(settings.blendMode),
      localViewer_(settings.localViewer),
      depthTestOff_(settings.blendedWithoutDepthTest && !blendModeUsesDepth(settings.blendMode)) {
    glShadeModel(settings.flat ? GL_FLAT : GL_SMOOTH);
    if (localViewer_) glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
    if (!settings.blendedWithoutDepthTest && !blendModeUsesDepth(settings.blendMode)) glDepthMask(GL_FALSE);
    culled_.emplace(settings.cull);
    twoSided_.emplace(settings.cull != GL_BACK);
    if (depthTestOff_) glDisable(GL_DEPTH_TEST);
    if (settings.lit) {
        glEnable(GL_LIGHTING);
        glEnable(GL_NORMALIZE);
    }
}

SurfaceFrame::~SurfaceFrame() {
    if (depthTestOff_) glEnable(GL_DEPTH_TEST);
    twoSided_.reset();
    culled_.reset();
    restoreNormalize();
    restoreLighting();
    restoreDepthMask();
    if (localViewer_) glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 0);
    restoreShadeModel();
}

SurfaceTextureScope::SurfaceTextureScope(Context* context, bool smoothFiltering) : texture_(contextTexture(context)) {
    setTextureFiltering(smoothFiltering);
}

SurfaceTextureScope::~SurfaceTextureScope() {
    restoreTextureFilters();
    restoreTexturing();
}

Texture* contextTexture(Context* context) { return context->hasTexture(1) ? context->getTexture() : nullptr; }

void forceOpaqueAlpha(float blendingMode, float* rgba) {
    if (blendModeIsOpaque(roundedBlendMode(blendingMode))) rgba[3] = 1.0f;
}

void setTextureFiltering(bool smooth) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, smooth ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, smooth ? GL_LINEAR : GL_NEAREST);
}

void drawFlat(const Mesh& mesh) {
    const unsigned triangles = mesh.faceCount();
    if (!mesh.positions || triangles == 0) {
        unbindArrays();
        return;
    }
    const Vec3* positions = mesh.positions->data();
    const int32_t* faces = mesh.faces->data();
    const bool textured = mesh.hasUvs();
    const Vec2* uvs = textured ? mesh.uvs->data() : nullptr;
    const int32_t* uvFaces = textured ? mesh.uvFaces->data() : nullptr;

    // Vertices straight from the arrays: the same stream as glArrayElement
    // with only the vertex array enabled, without the per-corner array fetch.
    glBegin(GL_TRIANGLES);
    for (unsigned f = 0; f < triangles; ++f) {
        const Vec3 normal = mesh.faceNormal(f, true);
        glNormal3f(normal.x, normal.y, normal.z);
        for (unsigned k = 0; k < 3; ++k) {
            const size_t i = size_t(f) * 3 + k;
            if (textured) glTexCoord2fv(&uvs[uvFaces[i]].u);
            glVertex3fv(&positions[faces[i]].x);
        }
    }
    glEnd();
    unbindArrays();  // the client arrays end disabled, as after every drawing
}

}  // namespace fx
