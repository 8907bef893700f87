#include "hatching/mesh_hatching.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/parameters.h"
#include "gl/platform.h"
#include "gl/overlay.h"
#include "gl/draw.h"
#include "gl/state.h"
#include "mesh/vector.h"

namespace {

// Name text of the "mipmap count" input, shared by every instance.
char mipmapCountText[16];

// Element (row, column) of a column-major matrix.
inline double at(const float* m, int row, int column) { return double(m[column * 4 + row]); }

// Determinant of the sub-matrix of rows r[] and columns c[].
double det2(const float* m, const int r[2], const int c[2]) {
    return at(m, r[0], c[0]) * at(m, r[1], c[1]) - at(m, r[0], c[1]) * at(m, r[1], c[0]);
}
double det3(const float* m, const int r[3], const int c[3]) {
    return at(m, r[0], c[0]) * (at(m, r[1], c[1]) * at(m, r[2], c[2]) - at(m, r[1], c[2]) * at(m, r[2], c[1])) -
           at(m, r[0], c[1]) * (at(m, r[1], c[0]) * at(m, r[2], c[2]) - at(m, r[1], c[2]) * at(m, r[2], c[0])) +
           at(m, r[0], c[2]) * (at(m, r[1], c[0]) * at(m, r[2], c[1]) - at(m, r[1], c[1]) * at(m, r[2], c[0]));
}

// The indexes 0..n-1 other than skip.
template <int N>
void allBut(int skip, int (&out)[N - 1]) {
    for (int i = 0, k = 0; i < N; ++i)
        if (i != skip) out[k++] = i;
}

// The upper-left 3 x 3 of the inverse of a modelview matrix (a direction
// transform into object space); the identity when the matrix is singular
// (|det| < 1e-4). A matrix whose last row is (0, 0, 0, 1) is inverted as an
// affine one, with the determinant of its upper-left 3 x 3. Element (r, c) of
// an inverse is (-1)^(r + c) times the minor without row c and column r,
// divided by the determinant.
Matrix4 inverseRotation(const Matrix4& modelview) {
    const float* m = modelview.m;
    auto near = [](float value, float target) { return std::fabs(value - target) < 1e-4f; };
    const bool affine = near(m[3], 0) && near(m[7], 0) && near(m[11], 0) && near(m[15], 1);

    double det = 0.0;
    if (affine) {
        static constexpr int kUpperLeft[3] = {0, 1, 2};
        det = det3(m, kUpperLeft, kUpperLeft);
    } else {
        static constexpr int kLowerRows[3] = {1, 2, 3};
        for (int column = 0; column < 4; ++column) {
            int columns[3];
            allBut<4>(column, columns);
            det += (column % 2 == 0 ? 1.0 : -1.0) * at(m, 0, column) * det3(m, kLowerRows, columns);
        }
    }
    Matrix4 inverse = Matrix4::identity();
    if (!(std::fabs(det) >= 1e-4)) return inverse;

    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double minor = 0.0;
            if (affine) {
                int rows[2], columns[2];
                allBut<3>(c, rows);
                allBut<3>(r, columns);
                minor = det2(m, rows, columns);
            } else {
                int rows[3], columns[3];
                allBut<4>(c, rows);
                allBut<4>(r, columns);
                minor = det3(m, rows, columns);
            }
            inverse.m[c * 4 + r] = float(((r + c) % 2 == 0 ? minor : -minor) / det);
        }
    return inverse;
}

// A new GL texture for one tone: trilinear filtering, and GL generating the
// mipmap chain from level 0 (levels uploaded after it replace generated ones).
GLuint newToneTexture() {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
    return name;
}

// Draws the target's image as a framed tile of the overlay (y down).
void drawTile(Texture* image, float x0, float y0, float x1, float y1) {
    fx::FlatOverlayScope overlay;
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    {
        fx::TextureScope bound(image ? image->upload() : Texture::kNoName);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 1), glVertex2f(x0, y0);
        glTexCoord2f(1, 1), glVertex2f(x1, y0);
        glTexCoord2f(1, 0), glVertex2f(x1, y1);
        glTexCoord2f(0, 0), glVertex2f(x0, y1);
        glEnd();
    }
    glBegin(GL_LINE_STRIP);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glVertex2f(x0, y0);
    glEnd();
}

// Adds the target's image over the whole view at the given weight.
void addFullView(Texture* image, float weight) {
    fx::FlatOverlayScope overlay;
    fx::TextureScope bound(image ? image->upload() : Texture::kNoName);
    fx::BlendModeScope additive(1);
    glBegin(GL_QUADS);
    glColor4f(1.0f, 1.0f, 1.0f, weight);
    glTexCoord2f(0, 1), glVertex2f(0, 0);
    glTexCoord2f(1, 1), glVertex2f(1, 0);
    glTexCoord2f(1, 0), glVertex2f(1, 1);
    glTexCoord2f(0, 0), glVertex2f(0, 1);
    glEnd();
}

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
    fx::ensureGlew();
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
        rebuildToneTextures(context);
        rebuildNeeded = false;
    }
    if (fx::isOn(editionMode)) {
        if (!context->hasTexture(1)) return false;
        return editionPreview(context);
    }

    if (!context->hasMesh(1)) return false;
    const Mesh* mesh = context->getMesh();
    if (!mesh || !mesh->hasUvs() || !mesh->positions) return false;
    computeTones(*mesh);
    if (fx::isOn(smooth))
        drawSmooth(*mesh);
    else if (fx::isOn(gouraud))
        drawGouraud(*mesh);
    else
        drawFlat(*mesh);
    return true;
}

int MeshHatching::toneLevel(float tone) {
    const float x = 6.0f * tone;
    if (!(x > 0.0f)) return 0;    // NaN too
    if (x >= 5.5f) return 5;      // rounds to 6 or more
    int k = int(x);
    if (x - float(k) >= 0.5f) ++k;
    return k;
}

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

void MeshHatching::rebuildToneTextures(Context* context) {
    const uint32_t levels = (mipmapCount >= 1 && mipmapCount <= kMaxRenderedLevels) ? mipmapCount : 0;
    for (int t = 0; t < kToneLevels; ++t) {
        Texture* strokeImage = context->getTexture();
        float strokeSize = HatchingGenerator::strokeSizeOf(generator.size);
        const float coverage = float(t + 1) * generator.luminosity / 6.0f;

        // Each level goes into the new texture as soon as it is read back; a
        // level that cannot be made drops the new texture, and the tone keeps
        // the one it had.
        GLuint name = 0;
        bool complete = true;
        for (uint32_t j = 0; j < levels; ++j) {
            const int side = kToneSide >> j;
            RenderTarget* target = nullptr;
            context->createRenderTarget(&target, side, side, 0);
            if (!target) {
                complete = false;
                break;
            }
            target->begin(context);
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            generator.generateStrokes(strokeImage, coverage, strokeSize);
            target->end(context);

            // Only an image of exactly side x side pixels, read from GL, is used.
            Texture* image = target->texture();
            const uint32_t* pixels = image ? image->readPixels() : nullptr;
            if (!pixels || !image->pixelsValid || image->width != uint32_t(side) ||
                image->height != uint32_t(side)) {
                target->release();
                complete = false;
                break;
            }
            if (j == 0) name = newToneTexture();
            glBindTexture(GL_TEXTURE_2D, name);
            glTexImage2D(GL_TEXTURE_2D, GLint(j), 4, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
            target->release();
            strokeSize *= 2.0f;  // twice the size at half the side: same size in pixels
        }
        if (!complete) {
            if (name != 0) glDeleteTextures(1, &name);
            continue;
        }
        if (levels == 0) {
            // No level is rendered: the texture still gets a defined image,
            // the blank (black) background of a stroke image.
            static constexpr uint8_t kBlank[4] = {0, 0, 0, 255};
            name = newToneTexture();
            glTexImage2D(GL_TEXTURE_2D, 0, 4, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kBlank);
        }
        toneTextures[t].adopt(name);
    }
}

bool MeshHatching::editionPreview(Context* context) {
    RenderTarget* target = nullptr;
    context->createRenderTarget(&target, kPreviewSide, kPreviewSide, 0);
    if (!target) return false;
    const float strokeSize = HatchingGenerator::strokeSizeOf(generator.size);

    // Renders tone level l afresh into the target (level 6 and up too).
    auto renderLevel = [&](float level) {
        target->begin(context);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        generator.generateStrokes(context->getTexture(), (level + 1.0f) * generator.luminosity / 6.0f,
                                  strokeSize);
        target->end(context);
    };

    if (editionView == 0.0f) {
        // Two rows of three tiles: levels 0-2 above, 3-5 below.
        constexpr float kTileWidth = 0.28f, kGap = 0.04f;
        float x0 = kGap;
        for (int t = 0; t < kToneLevels; ++t) {
            if (t == 3) x0 = kGap;
            const float y0 = t < 3 ? 0.1f : 0.55f, y1 = t < 3 ? 0.45f : 0.9f;
            renderLevel(float(t));
            const float x1 = x0 + kTileWidth;
            drawTile(target->texture(), x0, y0, x1, y1);
            x0 = x1 + kGap;
        }
    } else {
        // One tone at v = 6 * view, mixed linearly between the two levels
        // around it (below 1: level 0 fading in).
        const float v = 6.0f * editionView;
        if (v < 1.0f) {
            renderLevel(0.0f);
            addFullView(target->texture(), v);
        } else {
            const float level = std::trunc(v), fraction = v - level;
            renderLevel(level);
            addFullView(target->texture(), 1.0f - fraction);
            renderLevel(level + 1.0f);
            addFullView(target->texture(), fraction);
        }
    }
    target->release();
    return true;
}

void MeshHatching::bindToneLevel(int level) {
    const uint32_t name = toneTextures[level].upload();
    glBindTexture(GL_TEXTURE_2D, name == Texture::kNoName ? 0 : name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

// Triangles in mesh order, each with the level of its first corner; a run of
// triangles with the same level shares one bind and one glBegin/glEnd.
void MeshHatching::drawFlat(const Mesh& mesh) {
    const int32_t* faces = mesh.faces->data();
    const int32_t* uvFaces = mesh.uvFaces->data();
    const Vec2* uvs = mesh.uvs->data();
    const unsigned triangles = mesh.faceCount();

    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glEnable(GL_TEXTURE_2D);
    fx::bindArrays(mesh);
    int bound = -1;
    for (unsigned f = 0; f < triangles; ++f) {
        const int level = toneLevel(tones[size_t(faces[3 * f])]);
        if (level != bound) {
            if (bound >= 0) glEnd();
            bindToneLevel(level);
            glBegin(GL_TRIANGLES);
            bound = level;
        }
        for (unsigned c = 3 * f; c < 3 * f + 3; ++c) {
            glTexCoord2fv(&uvs[uvFaces[c]].u);
            glArrayElement(faces[c]);
        }
    }
    if (bound >= 0) glEnd();
    fx::unbindArrays();
    glDisable(GL_TEXTURE_2D);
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
    const int32_t* uvFaces = mesh.uvFaces->data();
    const Vec2* uvs = mesh.uvs->data();
    const unsigned corners = 3 * mesh.faceCount();

    drawBase(mesh);
    cornerLevels.resize(corners);
    unsigned used = 0;  // bit l: some corner has level l
    for (unsigned i = 0; i < corners; ++i) {
        cornerLevels[i] = uint8_t(toneLevel(tones[size_t(faces[i])]));
        used |= 1u << cornerLevels[i];
    }
    {
        fx::BlendModeScope additive(1);
        glEnable(GL_TEXTURE_2D);
        fx::bindArrays(mesh);
        for (int level = 0; level < kToneLevels; ++level) {
            if (!(used & (1u << level))) continue;
            bindToneLevel(level);
            glBegin(GL_TRIANGLES);
            for (unsigned first = 0; first < corners; first += 3) {
                const uint8_t* levels = &cornerLevels[first];
                if (levels[0] != level && levels[1] != level && levels[2] != level) continue;
                for (unsigned c = 0; c < 3; ++c) {
                    glColor4f(1.0f, 1.0f, 1.0f, levels[c] == level ? 1.0f : 0.0f);
                    glTexCoord2fv(&uvs[uvFaces[first + c]].u);
                    glArrayElement(faces[first + c]);
                }
            }
            glEnd();
        }
        fx::unbindArrays();
        glDisable(GL_TEXTURE_2D);
    }
}

// Six additive passes over the mesh, level l weighted per vertex by
// smoothWeight; triangles whose three weights are 0 would add nothing and
// are left out.
void MeshHatching::drawSmooth(const Mesh& mesh) {
    const int32_t* faces = mesh.faces->data();
    const int32_t* uvFaces = mesh.uvFaces->data();
    const Vec2* uvs = mesh.uvs->data();
    const unsigned triangles = mesh.faceCount();

    drawBase(mesh);
    fx::bindArrays(mesh);
    {
        fx::BlendModeScope additive(1);
        for (int l = 0; l < kToneLevels; ++l) {
            const float level = float(l);
            fx::TextureScope bound(toneTextures[l]);
            glBegin(GL_TRIANGLES);
            for (unsigned f = 0; f < triangles; ++f) {
                float weight[3];
                for (unsigned c = 0; c < 3; ++c)
                    weight[c] = smoothWeight(level, std::max(6.0f * tones[size_t(faces[3 * f + c])], 0.0f));
                if (weight[0] == 0.0f && weight[1] == 0.0f && weight[2] == 0.0f) continue;
                for (unsigned c = 0; c < 3; ++c) {
                    glColor4f(color[0], color[1], color[2], weight[c]);
                    glTexCoord2fv(&uvs[uvFaces[3 * f + c]].u);
                    glArrayElement(faces[3 * f + c]);
                }
            }
            glEnd();
        }
    }
    fx::unbindArrays();
}
