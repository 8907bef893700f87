#include "renderers/mesh_color.h"

#include "framework/parameters.h"
#include "gl/draw.h"
#include "gl/state.h"

namespace fx {

void forceOpaqueAlpha(float blendingMode, float* rgba) {
    // Round half up: mode 0 is [-0.5, 0.5), mode 3 is [2.5, 3.5). Compared as
    // floats so that any host value (huge, NaN) is safe.
    const float x = blendingMode * 64.0f;
    if ((x >= -0.5f && x < 0.5f) || (x >= 2.5f && x < 3.5f)) rgba[3] = 1.0f;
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

    const int mode = fx::choiceIndex(blendingMode, 64);
    const bool flatShaded = fx::isOn(flat);
    const bool lit = context->lightingEnabled() != 0 && fx::isOn(receiveLights);
    const bool local = fx::isOn(localViewer);
    const GLenum cull = fx::cullFaceMode(fx::choiceIndex(culling, 3));

    fx::BlendModeScope blending(mode);
    glShadeModel(flatShaded ? GL_FLAT : GL_SMOOTH);
    if (local) glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
    if (!fx::blendModeUsesDepth(mode)) glDepthMask(GL_FALSE);
    {
        fx::CullScope culled(cull);
        fx::TwoSideScope twoSided(cull != GL_BACK);
        glColor4fv(color);
        if (lit) {
            glEnable(GL_LIGHTING);
            glEnable(GL_NORMALIZE);
            fx::setAmbient(ambient);
            fx::setDiffuse(color);
            fx::setSpecular(specular, shininess);
            fx::setEmission(emission);
        }
        if (flatShaded)
            fx::drawFlat(*mesh);
        else
            fx::drawCompiled(*mesh, mode == 2);  // only plain transparency sorts
        if (lit) fx::resetMaterial();
    }
    // The fixed end state, whatever the host had before.
    fx::restoreNormalize();
    fx::restoreLighting();
    fx::restoreDepthMask();
    if (local) glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 0);
    fx::restoreShadeModel();
    return true;
}
