/*
 * Checks the drawing helpers against plain GL. It covers the client-array scope and its end rule,
 * the arrays taken from a mesh, and immediate versus display-list drawing. It also covers
 * far-to-near sorting with NaN depths, the vertex batch, and flat shading. The comparison tests
 * follow one order: set the state, draw the reference in immediate mode, read the view and the
 * leftover current values, then set the same state again, draw with the helper and compare bit for
 * bit. Every test runs under GlTest, which resets GL before it and expects no GL error after it.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

#include "gl/draw.h"
#include "gl/vertex_batch.h"
#include "renderers/surface.h"
#include "tests/support.h"

namespace {

using fxtest::GlTest;

// Adds nothing to GlTest. Its SetUp asserts the context and resets GL, and its TearDown checks
// glGetError.
class DrawTest : public GlTest {};

// A 2x1 texture: red texel on the left, green on the right, sampled nearest.
GLuint makeRedGreenTexture() {
    // The 8 bytes are two RGBA texels. A u below 0.5 samples red and a u above it samples green,
    // so the uvs 0.25 and 0.75 in overlappingTriangles hit the texel centres.
    const uint8_t texels[8] = {255, 0, 0, 255, 0, 255, 0, 255};
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Texturing stays on after this returns. The caller disables it and deletes the texture.
    glEnable(GL_TEXTURE_2D);
    return name;
}

// Two full-screen triangles: the first (red) at window depth 0.3, the second
// (green) at 0.7. Drawn in face order green ends on top; far-to-near, red.
std::shared_ptr<Mesh> overlappingTriangles() {
    // Each triangle, with corners (-1,-1), (3,-1) and (-1,3), contains the whole [-1,1] square.
    // Window depth is (z + 1) / 2, so z = -0.4 gives 0.3 and z = 0.4 gives 0.7. All three uv
    // indices of a face point at one uv, which makes each face one colour.
    return fxtest::makeMesh(
        {{-1, -1, -0.4f}, {3, -1, -0.4f}, {-1, 3, -0.4f}, {-1, -1, 0.4f}, {3, -1, 0.4f}, {-1, 3, 0.4f}},
        {0, 1, 2, 3, 4, 5}, {{0.25f, 0.5f}, {0.75f, 0.5f}}, {0, 0, 0, 1, 1, 1});
}

// The one rule: the arrays given are on during the scope, the others off;
// at its end the vertex, normal and colour arrays are off whatever they
// were, the texture-coordinate array as found (or off).
TEST_F(DrawTest, ClientArraysEndByTheirRule) {
    // Zeros are enough, because the pointers only need to be valid; nothing is drawn from them.
    static const float kData[16] = {};
    constexpr GLenum kArrays[4] = {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY};
    fx::ArrayPointers all;
    all.positions = all.normals = all.colors = all.texCoords = kData;
    using End = fx::ClientArrays::TexCoordEnd;
    // Eight combinations: host arrays off or on, each end rule, and arrays given or not.
    for (const bool hostOn : {false, true})
        for (const End end : {End::kAsFound, End::kOff})
            for (const bool given : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << "host arrays " << hostOn << ", end " << int(end) << ", given " << given);
                // The pointers are set on every pass, so any array the host enables points at real
                // data.
                glVertexPointer(3, GL_FLOAT, 0, kData);
                glNormalPointer(GL_FLOAT, 0, kData);
                glColorPointer(4, GL_FLOAT, 0, kData);
                glTexCoordPointer(2, GL_FLOAT, 0, kData);
                for (GLenum array : kArrays) {
                    if (hostOn)
                        glEnableClientState(array);
                    else
                        glDisableClientState(array);
                }
                {
                    // The inner braces end the scope before the checks below, so those checks see
                    // the state its destructor leaves.
                    const fx::ClientArrays arrays(given ? all : fx::ArrayPointers{}, end);
                    for (GLenum array : kArrays) EXPECT_EQ(glIsEnabled(array), GLboolean(given)) << array;
                }
                for (GLenum array : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY})
                    EXPECT_FALSE(glIsEnabled(array)) << array;
                // The texture-coordinate array survives only when the host had it on and the end
                // rule is kAsFound.
                EXPECT_EQ(glIsEnabled(GL_TEXTURE_COORD_ARRAY), GLboolean(hostOn && end == End::kAsFound));
            }
    // Leaves the array off for TearDown and the tests after this one.
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

TEST_F(DrawTest, MeshArraysFollowWhatTheMeshHas) {
    Mesh noFaces;
    noFaces.positions = new std::vector<Vec3>(3);
    // A mesh with positions but no faces gives no position pointer.
    EXPECT_EQ(fx::meshArrays(noFaces).positions, nullptr);

    auto mesh = fxtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    const Vec2 coordinates[3] = {};
    // The texture coordinates are the ones passed in. normals stays null until computeNormals
    // fills the mesh's normals.
    fx::ArrayPointers arrays = fx::meshArrays(*mesh, coordinates);
    EXPECT_EQ(arrays.positions, mesh->positions->data());
    EXPECT_EQ(arrays.normals, nullptr);
    EXPECT_EQ(arrays.colors, nullptr);
    EXPECT_EQ(arrays.texCoords, coordinates);
    mesh->computeNormals();
    EXPECT_EQ(fx::meshArrays(*mesh).normals, mesh->normals->data());
}

TEST_F(DrawTest, ImmediateAndCompiledDrawingCoverTheTriangle) {
    auto mesh = fxtest::makeMesh({{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}}, {0, 1, 2});
    fx::draw(*mesh, false);
    // Pixel 8 of 64 is at x = -0.75 and pixel 56 is at 0.75. So (8, 8) lies inside the lower-left
    // triangle, and (56, 56), where x + y = 1.5 > 0, lies outside it.
    EXPECT_EQ(fxtest::pixel(8, 8)[0], 255);
    EXPECT_EQ(fxtest::pixel(56, 56)[0], 0);
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    // The covered count from immediate drawing is the reference the compiled list must match.
    const int covered = fxtest::pixelsDifferentFrom(0, 0, 0);

    // Clearing through resetGl lets the next check show that compiling alone draws nothing.
    fxtest::resetGl();
    fx::buildDisplayList(*mesh, false);
    ASSERT_NE(mesh->displayList, Mesh::kNoList);
    EXPECT_EQ(mesh->normals, nullptr);                   // compiled without normals
    EXPECT_EQ(fxtest::pixelsDifferentFrom(0, 0, 0), 0);  // compiling draws nothing
    fx::drawCompiled(*mesh, false);
    EXPECT_EQ(fxtest::pixelsDifferentFrom(0, 0, 0), covered);

    // The list name is kept so the test can check that a rebuild with normals reuses it.
    const uint32_t list = mesh->displayList;
    fx::buildDisplayList(*mesh, true);
    EXPECT_EQ(mesh->displayList, list);  // recompiled in place
    ASSERT_NE(mesh->normals, nullptr);
}

TEST_F(DrawTest, EmptyUvArraySendsNoTextureCoordinates) {
    auto mesh = fxtest::makeMesh({{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}}, {0, 1, 2});
    // An empty uv array with uv indices present must send no texture coordinates. The current
    // coordinate set just below must therefore survive the draw.
    mesh->uvs = new std::vector<Vec2>;
    mesh->uvFaces = new std::vector<int32_t>(3, 0);
    glTexCoord2f(0.9f, 0.8f);
    fx::draw(*mesh, false);
    GLfloat current[4] = {};
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, current);
    EXPECT_EQ(current[0], 0.9f);
    EXPECT_EQ(current[1], 0.8f);
}

TEST_F(DrawTest, SortedDrawingGoesFarthestFirst) {
    auto mesh = overlappingTriangles();
    const GLuint texture = makeRedGreenTexture();
    // Confirms the 0.3 depth of the near triangle that the ordering checks rely on.
    EXPECT_FLOAT_EQ(fx::projectToWindow({0, 0, -0.4f}).z, 0.3f);

    fx::draw(*mesh, false);
    EXPECT_EQ(fxtest::pixel(8, 8)[1], 255);  // face order: green last

    fx::buildDisplayList(*mesh, false);
    glClear(GL_COLOR_BUFFER_BIT);
    // Sorted, the green face at depth 0.7 is drawn first and the red face at 0.3 last, so red wins
    // at (8, 8).
    fx::drawCompiled(*mesh, true);  // sorted even with a list
    const auto rgba = fxtest::pixel(8, 8);
    EXPECT_EQ(rgba[0], 255);
    EXPECT_EQ(rgba[1], 0);
    glDisable(GL_TEXTURE_2D);
    glDeleteTextures(1, &texture);
}

// Depths of NaN positions have no order; sorting them must neither read out
// of bounds nor lose the finite triangles, whichever way the NaNs fall.
TEST_F(DrawTest, SortedDrawingSurvivesNanDepths) {
    const float nan = std::nanf("");
    std::vector<Vec3> positions;
    std::vector<int32_t> faces;
    // Of 400 triangles, those with t % 3 != 0 get NaN depths. The others get finite depths from 0
    // down to -0.49, and each one covers the lower-left half.
    for (int t = 0; t < 400; ++t) {
        const bool bad = t % 3 != 0;
        const float z = bad ? nan : -0.01f * float(t % 50);
        const int32_t base = int32_t(positions.size());
        positions.insert(positions.end(), {{-1, -1, z}, {1, -1, z}, {-1, 1, z}});
        faces.insert(faces.end(), {base, base + 1, base + 2});
    }
    Mesh mesh;
    mesh.resize(unsigned(positions.size()), unsigned(faces.size() / 3), 0);
    *mesh.positions = positions;
    *mesh.faces = faces;
    glColor4f(1, 1, 1, 1);
    fx::draw(mesh, true);
    // At least one finite white triangle must reach (8, 8).
    EXPECT_EQ(fxtest::pixel(8, 8)[0], 255);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// ---------------------------------------------------------------------------
// The batch against immediate mode: the same picture, bit for bit, and the
// same current values and client arrays after it.

std::vector<uint8_t> viewPixels() {
    // A row is 64 × 4 = 256 bytes, a multiple of any pack alignment, so rows are packed and the
    // vector is exactly full.
    std::vector<uint8_t> pixels(size_t(fxtest::kViewSize) * fxtest::kViewSize * 4);
    glReadPixels(0, 0, fxtest::kViewSize, fxtest::kViewSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// What a drawing leaves besides its pixels: the current normal, texture
// coordinate and colour, and which client arrays are on.
struct Leftovers {
    // Values the helper could leave changed even when the picture matches.
    std::array<float, 4> normal{}, texCoord{}, color{};
    std::array<GLboolean, 4> arrays{};
    bool operator==(const Leftovers& o) const {
        return normal == o.normal && texCoord == o.texCoord && color == o.color && arrays == o.arrays;
    }
};

Leftovers leftovers() {
    Leftovers out;
    glGetFloatv(GL_CURRENT_NORMAL, out.normal.data());
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, out.texCoord.data());
    glGetFloatv(GL_CURRENT_COLOR, out.color.data());
    const GLenum arrays[4] = {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY};
    for (size_t i = 0; i < 4; ++i) out.arrays[i] = glIsEnabled(arrays[i]);
    return out;
}

// Two 4 x 4 textures of distinct texels, sampled nearest.
struct TwoTextures {
    GLuint names[2] = {};
    TwoTextures() {
        glGenTextures(2, names);
        for (unsigned t = 0; t < 2; ++t) {
            uint8_t texels[64];
            // The 64 bytes are 16 RGBA texels from 37i + 101t + 13 modulo 256. For example, texel
            // byte 0 is 13 in the first texture and 114 in the second.
            for (unsigned i = 0; i < 64; ++i) texels[i] = uint8_t(37 * i + 101 * t + 13);
            glBindTexture(GL_TEXTURE_2D, names[t]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
    }
    ~TwoTextures() { glDeleteTextures(2, names); }
};

// The state every drawing of a case runs in: lighting for the normals,
// flat shading, additive blending for the colours, texturing throughout.
void setCaseState(bool lit, bool flat, bool additive) {
    // Depth test on and a cleared depth buffer give both drawings of a case the same depth
    // comparisons. In the additive cases depth writes are off.
    fxtest::resetGl();
    glEnable(GL_DEPTH_TEST);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    if (lit) {
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glEnable(GL_NORMALIZE);
    }
    glShadeModel(flat ? GL_FLAT : GL_SMOOTH);
    if (additive) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glDepthMask(GL_FALSE);
    }
    // Attributes a case does not send fall back to these current values, which are the same for
    // the reference and the batch.
    glColor4f(0.3f, 0.6f, 0.9f, 1.0f);
    glNormal3f(0, 0, 1);
    glTexCoord2f(0.5f, 0.5f);
}

// Undoes what setCaseState enables, so the next case and TearDown start from defaults.
void restoreDefaults() {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    glDisable(GL_NORMALIZE);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glShadeModel(GL_SMOOTH);
}

TEST_F(DrawTest, VertexBatchDrawsWhatImmediateModeDraws) {
    using B = fx::VertexBatch;
    const struct {
        const char* name;
        GLenum primitive;
        unsigned corners;
        GLint positionSize;
        unsigned attributes;
        bool lit, flat, additive;
        bool arrayElement;  // the reference sends positions and normals with glArrayElement
    } cases[] = {
        {"flat surface", GL_TRIANGLES, 3, 3, B::kNormals | B::kTexCoords, true, true, false, false},
        {"streamed mesh", GL_TRIANGLES, 3, 3, B::kNormals | B::kTexCoords, true, false, false, true},
        {"hatching passes", GL_TRIANGLES, 3, 3, B::kNormals | B::kTexCoords | B::kColors, false, false, true, true},
        {"hatching without normals", GL_TRIANGLES, 3, 3, B::kTexCoords | B::kColors, false, false, true, true},
        {"wireframe", GL_LINES, 2, 3, B::kNormals | B::kTexCoords, true, false, false, false},
        {"contour", GL_LINES, 2, 3, 0, false, false, false, false},
        {"strokes", GL_QUADS, 4, 2, B::kTexCoords | B::kColors, false, false, true, false},
    };
    // Runs of primitives between texture switches (a flush each), and more
    // vertices than one chunk holds.
    constexpr unsigned kRun = 997;
    const TwoTextures textures;
    // A fixed seed gives the same scene on every run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), small(-0.15f, 0.15f), alpha(0.0f, 0.08f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A whole number of primitives, 301 more than one chunk holds, so the batch must flush a
        // full chunk and then draw a remainder.
        const unsigned vertices = (B::kChunkVertices / c.corners + 301) * c.corners;
        std::vector<Vec3> positions(vertices), normals(vertices);
        std::vector<Vec2> uvs(vertices);
        std::vector<std::array<float, 4>> colors(vertices);
        for (unsigned i = 0; i < vertices; ++i) {
            // Small primitives scattered over the view, at depths of their own.
            const Vec3 centre{unit(rng), unit(rng), unit(rng)};
            // The first corner of each primitive is its centre. The other corners lie within 0.15
            // of it on each axis.
            const unsigned first = i - i % c.corners;
            positions[i] = i == first ? centre : positions[first] + Vec3{small(rng), small(rng), small(rng)};
            // Two-component cases set z to 0, matching glVertex2f, which also takes z as 0.
            if (c.positionSize == 2) positions[i].z = 0;
            normals[i] = {unit(rng), unit(rng), unit(rng)};
            uvs[i] = {2 * unit(rng), 2 * unit(rng)};
            colors[i] = {0.5f + 0.5f * unit(rng), 0.5f + 0.5f * unit(rng), 0.5f + 0.5f * unit(rng), alpha(rng)};
        }
        // Every kRun primitives starts a new run, and the texture alternates between the two.
        const auto runStart = [&](unsigned i) { return i % (kRun * c.corners) == 0; };
        const auto texture = [&](unsigned i) { return textures.names[(i / (kRun * c.corners)) % 2]; };

        setCaseState(c.lit, c.flat, c.additive);
        // glArrayElement takes positions, and normals when the case has them, from these arrays;
        // colour and texture coordinates are still sent by hand.
        if (c.arrayElement) {
            glVertexPointer(3, GL_FLOAT, 0, positions.data());
            glEnableClientState(GL_VERTEX_ARRAY);
            if (c.attributes & B::kNormals) {
                glNormalPointer(GL_FLOAT, 0, normals.data());
                glEnableClientState(GL_NORMAL_ARRAY);
            }
        }
        for (unsigned i = 0; i < vertices; ++i) {
            if (runStart(i)) {
                // glBindTexture is not allowed between glBegin and glEnd, so each run closes
                // before the next binding.
                if (i > 0) glEnd();
                glBindTexture(GL_TEXTURE_2D, texture(i));
                glBegin(c.primitive);
            }
            if (c.attributes & B::kColors) glColor4fv(colors[i].data());
            if (c.attributes & B::kTexCoords) glTexCoord2fv(&uvs[i].u);
            if (c.arrayElement) {
                glArrayElement(GLint(i));
            } else {
                if (c.attributes & B::kNormals) glNormal3fv(&normals[i].x);
                if (c.positionSize == 2)
                    glVertex2f(positions[i].x, positions[i].y);
                else
                    glVertex3fv(&positions[i].x);
            }
        }
        glEnd();
        // Both arrays end off, which is what the batch's arrays leave under the client-array rule,
        // so the leftovers can be compared.
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        const std::vector<uint8_t> immediate = viewPixels();
        const Leftovers immediateLeft = leftovers();
        // A GL error in the reference would make the comparison meaningless, so the case stops
        // here.
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

        setCaseState(c.lit, c.flat, c.additive);
        {
            B batch(c.primitive, c.positionSize, c.attributes);
            for (unsigned i = 0; i < vertices; ++i) {
                if (runStart(i)) {
                    // Flushing before the binding draws the queued primitives with the previous
                    // run's texture, just as glEnd does in the reference.
                    batch.flush();
                    glBindTexture(GL_TEXTURE_2D, texture(i));
                }
                if (c.attributes & B::kColors) batch.color(colors[i][0], colors[i][1], colors[i][2], colors[i][3]);
                if (c.attributes & B::kTexCoords) batch.texCoord(uvs[i]);
                if (c.attributes & B::kNormals) batch.normal(normals[i]);
                if (c.positionSize == 2)
                    batch.vertex(positions[i].x, positions[i].y);
                else
                    batch.vertex(positions[i]);
            }
            batch.finish(c.attributes);
        }
        const std::vector<uint8_t> batched = viewPixels();
        // More than half of the 4096 pixels must be lit, so the equality below is not two empty
        // views.
        EXPECT_GT(fxtest::pixelsDifferentFrom(0, 0, 0), fxtest::kViewSize * fxtest::kViewSize / 2);
        EXPECT_TRUE(batched == immediate);
        EXPECT_TRUE(leftovers() == immediateLeft);
        restoreDefaults();
    }
}

// A batch left by an exception draws nothing more, and its arrays still end
// by the rule.
TEST_F(DrawTest, VertexBatchDrawsNothingWhenLeftUnfinished) {
    // A white colour makes any drawn pixel differ from the black clear.
    glColor4f(1, 1, 1, 1);
    try {
        fx::VertexBatch batch(GL_TRIANGLES, 3, fx::VertexBatch::kNormals);
        batch.vertex({-1, -1, 0});
        batch.vertex({1, -1, 0});
        batch.vertex({-1, 1, 0});
        // The exception leaves the scope before finish(), so only the batch's destructor runs.
        throw std::runtime_error("left");
    } catch (const std::runtime_error&) {}
    // The three queued vertices must be dropped, not drawn.
    EXPECT_EQ(fxtest::pixelsDifferentFrom(0, 0, 0), 0);
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
}

// MeshColor's and MeshTexture's flat shading against the immediate loop it
// replaced: one face normal per triangle, then texture coordinate and
// position per corner. The grid has relief (the normals differ) and more
// triangles than one chunk holds.
TEST_F(DrawTest, FlatShadingIsTheImmediateLoop) {
    const TwoTextures textures;
    for (const bool textured : {false, true}) {
        SCOPED_TRACE(textured ? "textured" : "untextured");
        auto mesh = testbed::makeGrid(70, 0.4f);
        if (!textured) {
            // Without uvs the mesh is drawn untextured by both paths.
            delete mesh->uvs;
            delete mesh->uvFaces;
            mesh->uvs = nullptr;
            mesh->uvFaces = nullptr;
        }
        // The same rotation, scale and binding are applied after each setCaseState, so both
        // drawings see one view.
        const auto place = [&textures] {
            glMatrixMode(GL_MODELVIEW);
            glRotatef(50.0f, 1, 0.3f, 0);
            glScalef(0.8f, 0.8f, 0.8f);
            glBindTexture(GL_TEXTURE_2D, textures.names[0]);
        };
        setCaseState(true, true, false);
        place();
        glBegin(GL_TRIANGLES);
        for (unsigned f = 0; f < mesh->faceCount(); ++f) {
            // One face normal per triangle, sent before its three corners, as flat shading uses
            // it.
            const Vec3 n = mesh->faceNormal(f, true);
            glNormal3f(n.x, n.y, n.z);
            for (unsigned k = 0; k < 3; ++k) {
                const size_t i = size_t(f) * 3 + k;
                if (textured) glTexCoord2fv(&(*mesh->uvs)[size_t((*mesh->uvFaces)[i])].u);
                glVertex3fv(&(*mesh->positions)[size_t((*mesh->faces)[i])].x);
            }
        }
        glEnd();
        const std::vector<uint8_t> immediate = viewPixels();
        const Leftovers immediateLeft = leftovers();

        setCaseState(true, true, false);
        place();
        // drawFlat must reproduce the loop above bit for bit and leave the same current values.
        fx::drawFlat(*mesh);
        EXPECT_TRUE(viewPixels() == immediate);
        EXPECT_TRUE(leftovers() == immediateLeft);
        restoreDefaults();
    }
}

}  // namespace
