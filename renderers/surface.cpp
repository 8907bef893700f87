/*
 * Turns a surface renderer's parameters into SurfaceSettings and applies them to a StateScope. The
 * renderers call these in order: surfaceSettings, then bindContextTexture, then setSurfaceState,
 * then draw. forceOpaqueAlpha runs in prepare, before any of these.
 */
#include "renderers/surface.h"

#include "framework/param_values.h"
#include "gl/draw.h"
#include "gl/vertex_batch.h"

namespace fx {

SurfaceSettings surfaceSettings(Context* context, float blendingMode, float flat, float culling, float receiveLights) {
    SurfaceSettings settings;
    settings.blendMode = choiceIndex(blendingMode, kBlendModeChoices);
    settings.flat = isOn(flat);
    // choiceIndex reduces the float to 0..2, and cullFaceMode turns that into GL_BACK, GL_FRONT or
    // 0.
    settings.cull = cullFaceMode(choiceIndex(culling, 3));
    settings.lit = context->lightingEnabled() != 0 && isOn(receiveLights);
    return settings;
}

void setSurfaceState(StateScope& state, const SurfaceSettings& settings) {
    // Modes that stay out of depth get exactly one of the two changes below: depth writes off, or
    // the depth test off when blendedWithoutDepthTest is set, as MeshEnvmap does.
    const bool outOfDepth = !blendModeUsesDepth(settings.blendMode);
    // Registered before any change, so the scope's end covers every row set below.
    state.resetAtEnd(kSurfaceEnd);
    state.blendMode(settings.blendMode);
    state.shadeModel(settings.flat ? GL_FLAT : GL_SMOOTH);
    if (settings.localViewer) state.localViewer();
    if (outOfDepth && !settings.blendedWithoutDepthTest) state.depthWritesOff();
    state.cullFaces(settings.cull);
    // With no culling or front culling, back faces can be seen, so they need lighting of their
    // own.
    if (settings.cull != GL_BACK) state.twoSidedLighting();
    if (outOfDepth && settings.blendedWithoutDepthTest) state.depthTestOff();
    if (settings.lit) state.lighting();
}

bool bindContextTexture(StateScope& state, Context* context, bool smoothFiltering) {
    Texture* texture = contextTexture(context);
    const uint32_t name = texture ? texture->upload() : Texture::kNoName;
    // Fails only for a texture that has size and valid pixels yet got no name; with no texture, or
    // an empty one, kNoName is bound and drawing goes on.
    if (name == Texture::kNoName && texture && texture->width && texture->height && texture->pixelsValid &&
        texture->pixels)
        return false;
    state.bindTexture(name);
    state.textureFilters(smoothFiltering);
    return true;
}

Texture* contextTexture(Context* context) { return context->hasTexture(1) ? context->getTexture() : nullptr; }

void forceOpaqueAlpha(float blendingMode, float* rgba) {
    if (blendModeIsOpaque(choiceIndex(blendingMode, kBlendModeChoices))) rgba[3] = 1.0f;
}

void drawFlat(const Mesh& mesh) {
    const unsigned triangles = mesh.faceCount();
    if (!mesh.positions || triangles == 0) {
        // Built and destroyed at once, so the client arrays end by the same rule as when something
        // is drawn.
        const ClientArrays none(ArrayPointers{});  // the arrays end by the rule all the same
        return;
    }
    const Vec3* positions = mesh.positions->data();
    const int32_t* faces = mesh.faces->data();
    const bool textured = mesh.hasUvs();
    const Vec2* uvs = textured ? mesh.uvs->data() : nullptr;
    const int32_t* uvFaces = textured ? mesh.uvFaces->data() : nullptr;

    // Every corner with its triangle's normal: the stream of glNormal3f per
    // triangle and glTexCoord2fv + glVertex3fv per corner.
    const unsigned sent = VertexBatch::kNormals | (textured ? VertexBatch::kTexCoords : 0u);
    VertexBatch batch(GL_TRIANGLES, 3, sent);
    for (unsigned f = 0; f < triangles; ++f) {
        batch.normal(mesh.faceNormal(f, true));
        for (unsigned k = 0; k < 3; ++k) {
            // Widened to size_t before multiplying, so f * 3 cannot wrap in unsigned for very
            // large face counts.
            const size_t i = size_t(f) * 3 + k;
            if (textured) batch.texCoord(uvs[uvFaces[i]]);
            batch.vertex(positions[faces[i]]);
        }
    }
    batch.finish(sent);
}

}  // namespace fx
