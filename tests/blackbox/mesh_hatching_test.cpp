// MeshHatching through the module, judged by rendered pixels.
//
// The fixture makes every tone texture a uniform grey: with "size" 1 each
// stroke covers the square exactly once, and the luminosity gives tone level
// t exactly t + 1 strokes of opacity 40/255, so level t reads 40 (t + 1) and
// the pixel under a mesh tells which levels were drawn with which weights.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include "tests/support.h"

namespace {

int greyOf(int level) { return 40 * (level + 1); }

class MeshHatchingTest : public fxtest::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        hatching = fxtest::createEffect("_MeshHatching");
        ASSERT_TRUE(hatching);
        set("size", 1.0f);
        set("luminosity", 0.95f * 6.0f / 7.0f);  // level t: 0.95 (t + 1) strokes, drawn t + 1
        set("alpha min", 40.0f / 255.0f);
        set("alpha max", 40.0f / 255.0f);
        context.texture = &noImage;
    }
    void TearDown() override {
        glDisable(GL_LIGHT0);
        glDepthFunc(GL_LESS);
        GlTest::TearDown();
    }

    void set(const char* name, float value) { ASSERT_TRUE(hatching->set(name, value)) << name; }
    float get(const char* name) { return hatching->get(name); }

    // Leaves the edition mode (which rebuilds the tone textures) and selects
    // a shading toggle.
    void drawMode(const char* toggle) {
        set("edition mode [b]", 0.0f);
        for (const char* name : {"flat [b]", "gouraud [b]", "smooth [b]"}) set(name, 0.0f);
        (*hatching)->reset(0);
        set(toggle, 1.0f);
        (*hatching)->prepare(0.0f);
    }

    // Clears to blue (so that the base pass shows) and processes one frame.
    // The passes over the base pass need a depth test that lets equal
    // depths through, as a host's 3-D view has.
    bool frame() {
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDepthFunc(GL_LEQUAL);
        return (*hatching)->process(&context);
    }

    // n quads side by side over the view, quad i with normal normals[i].
    void useQuads(std::vector<Vec3> normals) {
        const size_t n = normals.size();
        mesh = std::make_shared<Mesh>();
        mesh->resize(unsigned(4 * n), unsigned(2 * n), unsigned(4 * n));
        mesh->normals = new std::vector<Vec3>();
        for (size_t i = 0; i < n; ++i) {
            const float x0 = -1 + 2 * float(i) / float(n), x1 = -1 + 2 * float(i + 1) / float(n);
            const Vec3 corners[4] = {{x0, -1, 0}, {x1, -1, 0}, {x1, 1, 0}, {x0, 1, 0}};
            const Vec2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (int k = 0; k < 4; ++k) {
                (*mesh->positions)[4 * i + size_t(k)] = corners[k];
                (*mesh->uvs)[4 * i + size_t(k)] = uvs[k];
                mesh->normals->push_back(normals[i]);
            }
            const int32_t a = int32_t(4 * i);
            const int32_t triangles[6] = {a, a + 1, a + 2, a, a + 2, a + 3};
            for (int k = 0; k < 6; ++k) (*mesh->faces)[6 * i + size_t(k)] = triangles[k];
        }
        *mesh->uvFaces = *mesh->faces;
        context.mesh = mesh.get();
    }

    Texture noImage;  // no image: the strokes are plain quads
    fxhost::HostContext context;
    std::shared_ptr<Mesh> mesh;
    std::unique_ptr<fxhost::EffectInstance> hatching;
};

::testing::AssertionResult rgbNear(std::array<uint8_t, 4> pixel, int r, int g, int b) {
    if (std::abs(pixel[0] - r) <= 3 && std::abs(pixel[1] - g) <= 3 && std::abs(pixel[2] - b) <= 3)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << int(pixel[0]) << ", " << int(pixel[1]) << ", " << int(pixel[2])
                                         << "), expected (" << r << ", " << g << ", " << b << ")";
}

// Tone from "offset" alone; x = 6 tone. Flat and Gouraud round x half up to
// a level; smooth mixes level l at weight 1 - |l + 1 - x| over a black base.
TEST_F(MeshHatchingTest, ShadingModesPickTheirToneLevels) {
    useQuads({{0, 0, 1}});
    const struct {
        float offset;  // tone = 2 offset - 1
        int flat, smooth;
    } cases[] = {
        {0.0f, greyOf(0), 0},                              // tone -1: level 0 / base only
        {0.5f, greyOf(0), 0},                              // tone 0
        {0.625f, greyOf(2), (greyOf(0) + greyOf(1)) / 2},  // tone 0.25: x = 1.5
        {0.75f, greyOf(3), greyOf(2)},                     // tone 0.5: x = 3
        {1.0f, greyOf(5), greyOf(5)},                      // tone 1
    };
    for (const char* mode : {"flat [b]", "gouraud [b]", "smooth [b]"}) {
        drawMode(mode);
        for (const auto& c : cases) {
            set("offset [s]", c.offset);
            ASSERT_TRUE(frame());
            const int grey = std::string(mode) == "smooth [b]" ? c.smooth : c.flat;
            EXPECT_TRUE(rgbNear(fxtest::pixel(32, 32), grey, grey, grey)) << mode << " offset " << c.offset;
        }
    }
}

// The mesh is opaque whatever its strokes: over a frame cleared to alpha 0
// (a host writing the frame with its alpha, as a PNG) the blended modes must
// not leave a see-through hole where their black base lies bare.
TEST_F(MeshHatchingTest, BlendedModesLeaveTheMeshOpaque) {
    useQuads({{0, 0, 1}});
    set("offset [s]", 0.0f);  // tone -1: smooth draws the base pass alone
    for (const char* mode : {"gouraud [b]", "smooth [b]"}) {
        drawMode(mode);
        glClearColor(0, 0, 1, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDepthFunc(GL_LEQUAL);
        ASSERT_TRUE((*hatching)->process(&context));
        EXPECT_EQ(fxtest::pixel(32, 32)[3], 255) << mode;
    }
}

TEST_F(MeshHatchingTest, OnlySmoothShadingTintsWithTheColor) {
    useQuads({{0, 0, 1}});
    set("color [r]", 1.0f);
    set("color [g]", 0.5f);
    set("color [b]", 0.0f);
    set("offset [s]", 0.75f);  // level 2 in smooth, 3 in flat
    drawMode("smooth [b]");
    ASSERT_TRUE(frame());
    EXPECT_TRUE(rgbNear(fxtest::pixel(32, 32), greyOf(2), greyOf(2) / 2, 0));
    drawMode("flat [b]");
    ASSERT_TRUE(frame());
    EXPECT_TRUE(rgbNear(fxtest::pixel(32, 32), greyOf(3), greyOf(3), greyOf(3)));
}

// Light 0 shines along -z: the quad whose normal points down -z faces away
// from it and gets tone 1; the one facing it keeps tone 0. A positional light
// of the same place changes nothing.
TEST_F(MeshHatchingTest, DirectionalLightsDarkenFacesTurnedAway) {
    useQuads({{0, 0, -1}, {0, 0, 1}});
    drawMode("flat [b]");
    const struct {
        float w;
        int left, right;
    } cases[] = {{0.0f, greyOf(5), greyOf(0)}, {1.0f, greyOf(0), greyOf(0)}};
    for (const auto& c : cases) {
        const float position[4] = {0, 0, 1, c.w};
        glLightfv(GL_LIGHT0, GL_POSITION, position);
        glEnable(GL_LIGHT0);
        ASSERT_TRUE(frame());
        EXPECT_TRUE(rgbNear(fxtest::pixel(16, 32), c.left, c.left, c.left)) << "w " << c.w;
        EXPECT_TRUE(rgbNear(fxtest::pixel(48, 32), c.right, c.right, c.right)) << "w " << c.w;
    }
    glDisable(GL_LIGHT0);
    ASSERT_TRUE(frame());
    EXPECT_TRUE(rgbNear(fxtest::pixel(16, 32), greyOf(0), greyOf(0), greyOf(0)));
}

// Gouraud mixes the corners' levels across the triangle: the left edge at
// tone 1 and the right edge at tone 0 give a ramp from level 5 to level 0.
TEST_F(MeshHatchingTest, GouraudBlendsTheCornersLevels) {
    useQuads({{0, 0, 1}});
    (*mesh->normals)[0] = (*mesh->normals)[3] = {0, 0, -1};  // left corners face away
    const float position[4] = {0, 0, 1, 0};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glEnable(GL_LIGHT0);
    drawMode("gouraud [b]");
    ASSERT_TRUE(frame());
    int previous = 256;
    for (int x = 2; x < 64; x += 6) {
        const int red = fxtest::pixel(x, 20)[0];
        EXPECT_LE(red, previous + 2) << x;
        previous = red;
    }
    EXPECT_GT(fxtest::pixel(1, 20)[0], greyOf(4));
    EXPECT_LT(fxtest::pixel(62, 20)[0], greyOf(1));
    drawMode("flat [b]");  // level of the first corner, on the left
    ASSERT_TRUE(frame());
    EXPECT_TRUE(rgbNear(fxtest::pixel(62, 20), greyOf(5), greyOf(5), greyOf(5)));
}

// Changing one toggle, on or off, clears the two others; smooth is checked
// first, then flat, then gouraud.
TEST_F(MeshHatchingTest, ShadingTogglesExcludeEachOther) {
    (*hatching)->reset(0);  // defaults: smooth on
    const struct {
        float flat, gouraud, smooth;                 // written by the host
        float flatAfter, gouraudAfter, smoothAfter;  // after prepare
    } steps[] = {
        {1, 0, 1, 1, 0, 0},  // flat turned on while smooth is on
        {1, 1, 0, 0, 1, 0},  // gouraud on
        {0, 0, 0, 0, 0, 0},  // gouraud off: none left
        {1, 1, 1, 0, 0, 1},  // all three changed: smooth wins
        {1, 0, 0, 0, 0, 0},  // smooth off and flat on: smooth changed, clears flat too
    };
    for (const auto& s : steps) {
        set("flat [b]", s.flat);
        set("gouraud [b]", s.gouraud);
        set("smooth [b]", s.smooth);
        (*hatching)->prepare(0.0f);
        EXPECT_EQ(get("flat [b]"), s.flatAfter);
        EXPECT_EQ(get("gouraud [b]"), s.gouraudAfter);
        EXPECT_EQ(get("smooth [b]"), s.smoothAfter);
    }

    // None on: flat shading (tone 0.25 gives level 2, where smooth would mix).
    useQuads({{0, 0, 1}});
    set("edition mode [b]", 0.0f);
    set("offset [s]", 0.625f);
    (*hatching)->prepare(0.0f);
    ASSERT_TRUE(frame());
    EXPECT_TRUE(rgbNear(fxtest::pixel(32, 32), greyOf(2), greyOf(2), greyOf(2)));

    // reset() aligns the previous values: no toggle counts as changed.
    set("flat [b]", 1.0f);
    set("smooth [b]", 1.0f);
    (*hatching)->reset(0);
    (*hatching)->prepare(0.0f);
    EXPECT_EQ(get("flat [b]"), 1.0f);
    EXPECT_EQ(get("smooth [b]"), 1.0f);
}

// Stroke parameters reach the tone textures only when the edition mode is
// switched off; the preview follows them at once.
TEST_F(MeshHatchingTest, ToneTexturesAreRebuiltWhenTheEditionModeIsSwitchedOff) {
    useQuads({{0, 0, 1}});
    drawMode("flat [b]");
    ASSERT_TRUE(frame());
    EXPECT_TRUE(rgbNear(fxtest::pixel(32, 32), greyOf(0), greyOf(0), greyOf(0)));

    set("alpha min", 80.0f / 255.0f);
    set("alpha max", 80.0f / 255.0f);
    (*hatching)->prepare(0.0f);
    ASSERT_TRUE(frame());
    EXPECT_TRUE(rgbNear(fxtest::pixel(32, 32), greyOf(0), greyOf(0), greyOf(0)));

    set("edition mode [b]", 1.0f);
    set("edition view", 0.5f);  // level 3 at full weight
    (*hatching)->prepare(0.0f);
    ASSERT_TRUE(frame());
    EXPECT_TRUE(rgbNear(fxtest::pixel(32, 32), 255, 255, 255));  // 4 strokes of 80

    set("edition mode [b]", 0.0f);
    (*hatching)->prepare(0.0f);
    ASSERT_TRUE(frame());
    EXPECT_TRUE(rgbNear(fxtest::pixel(32, 32), 80, 80, 80));
}

// "edition view" v shows level 6 v (its integer part at weight 1 - f, the
// next level at f; below 1, level 0 at weight 6 v), drawn afresh every frame.
TEST_F(MeshHatchingTest, EditionViewShowsOneToneFullScreen) {
    const struct {
        float view;
        int grey;
    } cases[] = {
        {1.0f, 255},                             // default: level 6 (7 strokes)
        {0.5f, greyOf(3)},                       // v = 3
        {0.25f, (greyOf(1) + greyOf(2)) / 2},    // v = 1.5
        {0.16f, int(0.96f * float(greyOf(0)))},  // v = 0.96: level 0 fading in
        {1.0f / 6.0f, greyOf(1)},                // v = 1: level 1 at full weight
    };
    for (const auto& c : cases) {
        set("edition view", c.view);
        fxtest::resetGl();
        EXPECT_TRUE((*hatching)->process(&context));
        EXPECT_TRUE(rgbNear(fxtest::pixel(32, 32), c.grey, c.grey, c.grey)) << c.view;
        EXPECT_EQ(
            fxtest::pixelsDifferentFrom(fxtest::pixel(32, 32)[0], fxtest::pixel(32, 32)[1], fxtest::pixel(32, 32)[2]),
            0)
            << c.view;
    }
}

// "edition view" 0: levels 0-2 and 3-5 as two rows of framed tiles.
TEST_F(MeshHatchingTest, EditionOverviewShowsSixFramedTiles) {
    set("edition view", 0.0f);
    fxtest::resetGl();
    EXPECT_TRUE((*hatching)->process(&context));
    for (int t = 0; t < 6; ++t) {
        const float x = 0.04f + float(t % 3) * 0.32f + 0.14f;  // tile centre, overlay units
        const float y = t < 3 ? 0.275f : 0.725f;               // y runs down
        const auto centre = fxtest::pixel(int(x * 64), int((1 - y) * 64));
        EXPECT_TRUE(rgbNear(centre, greyOf(t), greyOf(t), greyOf(t))) << "tile " << t;
    }
    EXPECT_TRUE(rgbNear(fxtest::pixel(2, 46), 255, 255, 255));  // left frame of tile 0
    EXPECT_TRUE(rgbNear(fxtest::pixel(1, 46), 0, 0, 0));        // outside
    EXPECT_TRUE(rgbNear(fxtest::pixel(32, 32), 0, 0, 0));       // between the rows
    glDisable(GL_DEPTH_TEST);
}

TEST_F(MeshHatchingTest, MissingChannelsOrTargetsDrawNothing) {
    // Edition mode: no texture channel, or no render target.
    context.texture = nullptr;
    EXPECT_FALSE((*hatching)->process(&context));
    struct NoTargets : fxhost::HostContext {
        void createRenderTarget(RenderTarget** out, int, int, int) override { *out = nullptr; }
    } noTargets;
    noTargets.texture = &noImage;
    EXPECT_FALSE((*hatching)->process(&noTargets));
    EXPECT_EQ(fxtest::pixelsDifferentFrom(0, 0, 0), 0);

    // Drawing: no mesh, or a mesh without texture coordinates.
    context.texture = &noImage;
    drawMode("smooth [b]");
    fxtest::resetGl();
    EXPECT_FALSE((*hatching)->process(&context));
    auto bare = fxtest::makeMesh({{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}}, {0, 1, 2});
    context.mesh = bare.get();
    EXPECT_FALSE((*hatching)->process(&context));
    EXPECT_EQ(fxtest::pixelsDifferentFrom(0, 0, 0), 0);
}

TEST_F(MeshHatchingTest, DrawingEndsWithTheClientArraysOff) {
    useQuads({{0, 0, 1}});
    set("offset [s]", 0.75f);
    for (const char* mode : {"flat [b]", "gouraud [b]", "smooth [b]"}) {
        drawMode(mode);
        ASSERT_TRUE(frame());
        GLint arrays = 0;
        glGetIntegerv(GL_VERTEX_ARRAY, &arrays);
        EXPECT_EQ(arrays, 0) << mode;
    }
    glDisable(GL_DEPTH_TEST);
}

}  // namespace
