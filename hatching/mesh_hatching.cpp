#include "hatching/mesh_hatching.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/param_declare.h"
#include "framework/param_values.h"
#include "gl/draw.h"
#include "gl/state.h"
#include "gl/vertex_batch.h"
#include "hatching/hatching_preview.h"
#include "mesh/matrix.h"

namespace {

// Name text of the "mipmap count" input, shared by every instance.
char mipmapCountText[16];

// The black base pass under the additive tone passes. It is opaque: the
// mesh covers what lies behind it, alpha included, in the frame it draws to.
void drawBase(const Mesh& mesh) {
    glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
    fx::drawCompiled(mesh, false);
}

// Smooth shading's weight of tone level l at x = 6 * tone: 1 at x = l + 1,
// falling to 0 one step either side.
inline float smoothWeight(float level, float x) {
    return (level < x && x < level + 2.0f) ? 1.0f - std::fabs(level + 1.0f - x) : 0.0f;
}

// The attributes of every hatched corner: its texture coordinate, and its
// normal when the mesh has normals (as glArrayElement from the mesh's arrays
// would send them), with its colour where asked.
unsigned cornerAttributes(const Mesh& mesh, unsigned more) {
    return fx::VertexBatch::kTexCoords | (mesh.normals ? fx::VertexBatch::kNormals : 0u) | more;
}

void sendCorner(fx::VertexBatch& batch, const Mesh& mesh, unsigned corner) {
    const int32_t v = (*mesh.faces)[corner];
    batch.texCoord((*mesh.uvs)[size_t((*mesh.uvFaces)[corner])]);
    if (mesh.normals) batch.normal((*mesh.normals)[size_t(v)]);
    batch.vertex((*mesh.positions)[size_t(v)]);
}

}  // namespace

void MeshHatching::declareInputs(ParameterList* list) {
    std::snprintf(mipmapCountText, sizeof mipmapCountText, "%d", 1);
    list->addInput(kInputInteger, "mipmap count", mipmapCountText);
}

bool MeshHatching::setInput(int inputIndex, InputReader* reader) {
    // Read aside, so that a failed read or a count of 0 changes nothing.
    int32_t count = 0;
    if (!reader->read(inputIndex, &count) || count == 0) return false;
    mipmapCount = uint32_t(count);
    // Nothing to initialise for GL here: the platform layer looks each
    // extension entry point up in the current context when it is first used.
    rebuildNeeded = true;
    return true;
}

void MeshHatching::declareParameters(ParameterList* list) {
    static constexpr float kWhite[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    fx::declareToggle(list, "edition mode", &editionMode, true);
    fx::declarePlain(list, "edition view", &editionView, 1.0f);
    fx::declareScalar(list, "offset", &offset, 0.0f);
    fx::declareColor(list, "color", color, kWhite);
    fx::declareToggle(list, "flat", &flat, false);
    fx::declareToggle(list, "gouraud", &gouraud, false);
    fx::declareToggle(list, "smooth", &smooth, true);
    generator.declareParameters(list);
    reset(0);
}

bool MeshHatching::reset(int) {
    editionModePrevious = editionMode;
    flatPrevious = flat;
    gouraudPrevious = gouraud;
    smoothPrevious = smooth;
    return true;
}

void MeshHatching::prepare(float) {
    // Leaving the edition mode puts the edited strokes into the textures.
    if (!fx::isOn(editionMode) && fx::isOn(editionModePrevious)) rebuildNeeded = true;
    editionModePrevious = editionMode;

    // A radio group: whichever toggle changed (on or off) clears the others.
    auto changed = [](float value, float previous) { return fx::isOn(value) != fx::isOn(previous); };
    if (changed(smooth, smoothPrevious)) {
        gouraud = flat = 0.0f;
    } else if (changed(flat, flatPrevious)) {
        gouraud = smooth = 0.0f;
    } else if (changed(gouraud, gouraudPrevious)) {
        smooth = flat = 0.0f;
    }
    flatPrevious = flat;
    gouraudPrevious = gouraud;
    smoothPrevious = smooth;
}

bool MeshHatching::process(Context* context) {
    if (rebuildNeeded) {
        if (!context->hasTexture(1)) return false;  // tried again next frame
        fx::buildToneTextures(context, generator, mipmapCount, toneTextures);
        rebuildNeeded = false;
    }
    if (fx::isOn(editionMode)) {
        if (!context->hasTexture(1)) return false;
        return fx::drawHatchingPreview(context, generator, editionView);
    }

    if (!context->hasMesh(1)) return false;
    const Mesh* mesh = context->getMesh();
    // Arrays that are present but empty count as absent: nothing to draw.
    if (!mesh || !mesh->hasUvs() || !mesh->uvFaces || mesh->vertexCount() == 0 || mesh->faceCount() == 0) return false;
    computeTones(*mesh);
    if (fx::isOn(smooth))
        drawSmooth(*mesh);
    else if (fx::isOn(gouraud))
        drawGouraud(*mesh);
    else
        drawFlat(*mesh);
    return true;
}

int MeshHatching::toneLevel(float tone) { return fx::choiceIndex(tone, 6); }

void MeshHatching::computeTones(const Mesh& mesh) {
    const unsigned vertices = mesh.vertexCount();
    tones.assign(vertices, fx::signedValue(offset));
    // Without a normal per vertex the lights cannot shade the mesh.
    if (!mesh.normals || mesh.normals->size() < vertices) return;
    const Vec3* normals = mesh.normals->data();

    Matrix4 modelview;
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview.m);
    const Matrix4 toObject = inverseRotation(modelview);
    GLint lightCount = 0;
    glGetIntegerv(GL_MAX_LIGHTS, &lightCount);
    for (GLint i = 0; i < lightCount; ++i) {
        const GLenum light = GLenum(GL_LIGHT0 + i);
        if (!glIsEnabled(light)) continue;
        float position[4] = {};
        glGetLightfv(light, GL_POSITION, position);
        if (position[3] != 0.0f) continue;  // positional lights do not count
        Vec3 direction = toObject.transformVector({-position[0], -position[1], -position[2]});
        normalize(direction);
        for (unsigned v = 0; v < vertices; ++v) {
            const float s = dot(direction, normals[v]);
            if (s > 0.0f) tones[v] = std::min(tones[v] + s, 1.0f);
        }
    }
}

void MeshHatching::bindToneLevel(int level) {
    const uint32_t name = toneTextures[level].upload();
    glBindTexture(GL_TEXTURE_2D, name == Texture::kNoName ? 0 : name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

// Triangles in mesh order, each with the level of its first corner; a run of
// triangles with the same level shares one bind and one draw.
void MeshHatching::drawFlat(const Mesh& mesh) {
    const int32_t* faces = mesh.faces->data();
    const unsigned triangles = mesh.faceCount();

    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    fx::StateScope state;
    state.texturing();
    const unsigned sent = cornerAttributes(mesh, 0);
    fx::VertexBatch batch(GL_TRIANGLES, 3, sent);
    int bound = -1;
    for (unsigned f = 0; f < triangles; ++f) {
        const int level = toneLevel(tones[size_t(faces[3 * f])]);
        if (level != bound) {
            batch.flush();
            bindToneLevel(level);
            bound = level;
        }
        for (unsigned c = 3 * f; c < 3 * f + 3; ++c) sendCorner(batch, mesh, c);
    }
    batch.finish(sent);
}

// Additive passes over the base pass, one per level that the triangle's
// corners use, at alpha 1 on the corners of that level and 0 on the others:
// the interpolated alpha is the barycentric weight of those corners, so the
// passes add up the barycentric mix of the corners' levels. (Corners sharing
// a level share a pass: a triangle whose corners agree costs one pass.)
//
// The passes are grouped by level, one bind each. They only add to the base
// pass, which has already laid down the depth they are tested against, so
// their order does not change the image.
void MeshHatching::drawGouraud(const Mesh& mesh) {
    const int32_t* faces = mesh.faces->data();
    const unsigned corners = 3 * mesh.faceCount();

    drawBase(mesh);
    cornerLevels.resize(corners);
    unsigned used = 0;  // bit l: some corner has level l
    for (unsigned i = 0; i < corners; ++i) {
        cornerLevels[i] = uint8_t(toneLevel(tones[size_t(faces[i])]));
        used |= 1u << cornerLevels[i];
    }
    {
        fx::StateScope passes;
        passes.blendMode(1);
        passes.texturing();
        const unsigned sent = cornerAttributes(mesh, fx::VertexBatch::kColors);
        fx::VertexBatch batch(GL_TRIANGLES, 3, sent);
        for (int level = 0; level < kToneLevels; ++level) {
            if (!(used & (1u << level))) continue;
            bindToneLevel(level);
            for (unsigned first = 0; first < corners; first += 3) {
                const uint8_t* levels = &cornerLevels[first];
                if (levels[0] != level && levels[1] != level && levels[2] != level) continue;
                for (unsigned c = 0; c < 3; ++c) {
                    batch.color(1.0f, 1.0f, 1.0f, levels[c] == level ? 1.0f : 0.0f);
                    sendCorner(batch, mesh, first + c);
                }
            }
            batch.flush();
        }
        batch.finish(sent);
    }
}

// Six additive passes over the mesh, level l weighted per vertex by
// smoothWeight; triangles whose three weights are 0 would add nothing and
// are left out.
void MeshHatching::drawSmooth(const Mesh& mesh) {
    const int32_t* faces = mesh.faces->data();
    const unsigned triangles = mesh.faceCount();

    drawBase(mesh);
    const unsigned sent = cornerAttributes(mesh, fx::VertexBatch::kColors);
    fx::VertexBatch batch(GL_TRIANGLES, 3, sent);
    {
        fx::StateScope passes;
        passes.blendMode(1);
        for (int l = 0; l < kToneLevels; ++l) {
            const float level = float(l);
            fx::StateScope textured;  // texturing off again after each level
            textured.bindTexture(toneTextures[l].upload());
            for (unsigned f = 0; f < triangles; ++f) {
                float weight[3];
                for (unsigned c = 0; c < 3; ++c)
                    weight[c] = smoothWeight(level, std::max(6.0f * tones[size_t(faces[3 * f + c])], 0.0f));
                if (weight[0] == 0.0f && weight[1] == 0.0f && weight[2] == 0.0f) continue;
                for (unsigned c = 0; c < 3; ++c) {
                    batch.color(color[0], color[1], color[2], weight[c]);
                    sendCorner(batch, mesh, 3 * f + c);
                }
            }
            batch.flush();
        }
    }
    batch.finish(sent);
}

fx::EffectMeaning MeshHatching::meaning() {
    static constexpr fx::ParamMeaning kRows[] = {
        {"edition mode",
         "On (the default), a full-screen preview of the hatching tones replaces the mesh, to tune the strokes; "
         "turn it off to draw the mesh hatched. Switching it off rebuilds the tone images from the stroke "
         "parameters."},
        {"edition view",
         "What the preview shows: 0 the six tone images side by side; any other value one tone, 6 x value (1, the "
         "default, the densest)."},
        {"offset",
         "Shifts the tone everywhere: -1..1 is added to the light's share, positive giving more strokes (after "
         "the negative: darker), negative fewer."},
        {"color", "Tints the strokes (smooth shading); white by default, which the negative turns to black ink."},
        {"flat", "One stroke density per triangle: a faceted look.",
         "switched off when \"gouraud\" or \"smooth\" is switched on (the three are one choice)"},
        {"gouraud", "Stroke density blended across each triangle from its corners.",
         "switched off when \"flat\" or \"smooth\" is switched on (the three are one choice)"},
        {"smooth",
         "All six tone images blended by the tone at each point (the default): the smoothest gradation, tinted "
         "by \"color\".",
         "switched off when \"flat\" or \"gouraud\" is switched on (the three are one choice)"},
    };
    return {
        "Draws the mesh as a pen-and-ink drawing: more strokes where the surface turns from the light, laid "
        "along the mesh's texture coordinates. White strokes on black: render it as a negative for black ink "
        "on white. The current texture is the stroke brush; turn \"edition mode\" off to see the mesh.",
        fx::rowsOf(kRows), HatchingGenerator::strokeMeanings()};
}
