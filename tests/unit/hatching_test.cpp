// Hatching, white-box: what the stroke sampler's images show, the
// guarded Box-Muller draw, per-vertex tones under lights and modelviews, and
// the tone textures' mipmap levels.
#define GL_GLEXT_PROTOTYPES 1
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "hatching/hatching_generator.h"
#include "hatching/mesh_hatching.h"
#include "tests/support.h"

namespace {

using Image = std::vector<uint8_t>;

int nextRandom() { return std::rand() % 32767; }

GLuint fragmentsOf(void (*f)(const HatchingGenerator&), const HatchingGenerator& generator) {
    glViewport(0, 0, 16, 16);
    GLuint query = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_SAMPLES_PASSED, query);
    f(generator);
    glEndQuery(GL_SAMPLES_PASSED);
    GLuint samples = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
    glDeleteQueries(1, &query);
    return samples;
}

class HatchingStrokes : public fxtest::GlTest {};

// Lit pixels (red above 0) of a 256 x 256 stroke image, counted in each of
// the 4 x 4 blocks of 64 x 64 pixels.
std::array<int, 16> litPerBlock(const Image& image) {
    std::array<int, 16> blocks{};
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) blocks[size_t(y / 64 * 4 + x / 64)] += image[size_t(y * 256 + x) * 4] > 0;
    return blocks;
}

// What the sampler's strokes show, whatever order it draws its numbers in:
// one seed gives one image, whatever the random source held before; another
// seed another; the count of strokes follows the coverage, each stroke
// keeps its size, and strokes spread over the whole square rather than
// crowding where earlier ones fell.
TEST_F(HatchingStrokes, TheSeedFixesStrokesThatSpreadOverTheSquare) {
    Texture noImage;
    const auto strokes = [&](float seed, float coverage, float strokeSize) {
        HatchingGenerator generator;
        generator.seed = seed;
        return fxtest::renderInto(256, [&] { generator.generateStrokes(&noImage, coverage, strokeSize); });
    };
    const auto lit = [](const Image& image) {
        const std::array<int, 16> blocks = litPerBlock(image);
        return std::accumulate(blocks.begin(), blocks.end(), 0);
    };

    // Three square strokes of 8 pixels (2.5 strokes' coverage makes three):
    // between one stroke's pixels, all overlapping, and three apart.
    const float size = 1.0f / 32.0f;
    const float threeStrokes = 2.5f * size * size / 7.0f;
    const Image first = strokes(0.4f, threeStrokes, size);
    std::srand(12345);  // the random source elsewhere: the seed starts it anew
    EXPECT_EQ(strokes(0.4f, threeStrokes, size), first);
    EXPECT_NE(strokes(0.7f, threeStrokes, size), first);
    EXPECT_GE(lit(first), 64);
    EXPECT_LE(lit(first), 3 * 64);

    // 256 strokes of 4 pixels, 16 for each block on average: every block
    // gets some, none three times its share.
    const float small = 1.0f / 64.0f;
    for (float seed : {0.1f, 0.4f, 0.9f}) {
        SCOPED_TRACE(seed);
        const std::array<int, 16> blocks = litPerBlock(strokes(seed, 256.0f * small * small / 7.0f, small));
        const int total = std::accumulate(blocks.begin(), blocks.end(), 0);
        EXPECT_LE(total, 256 * 16);
        EXPECT_GE(total, 256 * 16 / 2);  // strokes seldom land on each other
        for (int count : blocks) {
            EXPECT_GT(count, 0);
            EXPECT_LT(count, 3 * total / 16);
        }
    }
}

// A draw of 0 for the deviate's logarithm counts as the smallest non-zero
// draw: the stroke keeps a finite size (and with "ratio rand" 0 its nominal
// one) instead of vanishing into infinite or not-a-number corners.
TEST_F(HatchingStrokes, ZeroDrawForTheLogarithmStillDrawsAFiniteStroke) {
    // Find a seed whose first seven strokes include a 0 as fourth draw.
    int seed = -1;
    for (int s = 0; s < 65536 && seed < 0; ++s) {
        std::srand(unsigned(s));
        for (int d = 0; d < 7 * 7; ++d)
            if (nextRandom() == 0 && d % 7 == 3) seed = s;
    }
    ASSERT_GE(seed, 0);

    HatchingGenerator generator;
    generator.seed = float(seed) / 65536.0f;
    // Strokes one square wide cover each pixel once: fragments count strokes.
    auto sevenStrokes = [](const HatchingGenerator& g) {
        Texture noImage;
        g.generateStrokes(&noImage, 1.0f, 1.0f);
    };
    for (float spread : {0.0f, 1.0f}) {
        generator.ratioRand = spread;
        const GLuint fragments = fragmentsOf(sevenStrokes, generator);
        if (spread == 0.0f)
            EXPECT_EQ(fragments, 7u * 256u);
        else
            EXPECT_GE(fragments, 6u * 256u);  // the jittered stroke is finite and drawn
    }
}

// ---------------------------------------------------------------------------
// Per-vertex tones.

class HatchingTones : public fxtest::GlTest {
protected:
    void TearDown() override {
        for (int i = 0; i < 8; ++i) glDisable(GLenum(GL_LIGHT0 + i));
        GlTest::TearDown();
    }
};

// One vertex with the given normal.
std::shared_ptr<Mesh> vertexWithNormal(Vec3 normal) {
    auto mesh = fxtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, {{0, 0}, {1, 0}, {0, 1}}, {0, 1, 2});
    mesh->normals = new std::vector<Vec3>(3, normal);
    return mesh;
}

TEST_F(HatchingTones, DirectionalLightsShadeThroughTheInverseModelview) {
    // A projective modelview: identity rotation, translation (0, 0, 1) and
    // last row (0, 0, 0.5, 1). The upper-left of its inverse is diag(1, 1, 2).
    static constexpr float kProjective[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0.5f, 0, 0, 1, 1};
    const struct {
        const char* name;
        float light[4];  // eye coordinates (set under the identity)
        void (*modelview)();
        Vec3 normal;
        float offset;
        float tone;
    } cases[] = {
        {"no light", {0, 0, 1, 0}, nullptr, {0, 0, -1}, 0.7f, 0.4f},
        {"facing away", {0, 0, 1, 0}, [] {}, {0, 0, -1}, 0.5f, 1.0f},
        {"capped at 1", {0, 0, 1, 0}, [] {}, {0, 0, -1}, 0.8f, 1.0f},
        {"quarter", {0, 0, 1, 0}, [] {}, {0, 0, -0.25f}, 0.5f, 0.25f},
        {"facing the light", {0, 0, 1, 0}, [] {}, {0, 0, 1}, 0.5f, 0.0f},
        {"lowest offset", {0, 0, 1, 0}, [] {}, {0, 0, -0.5f}, 0.0f, -0.5f},
        {"positional", {0, 0, 1, 1}, [] {}, {0, 0, -1}, 0.5f, 0.0f},
        {"rotated 60", {0, 0, 1, 0}, [] { glRotatef(60, 0, 1, 0); }, {1, 0, 0}, 0.5f, std::sqrt(3.0f) / 2},
        {"scaled", {0, 0, 1, 0}, [] { glScalef(0.5f, 0.5f, 0.5f); }, {0, 0, -0.25f}, 0.5f, 0.25f},
        {"singular", {1, 0, 0, 0}, [] { glScalef(0, 1, 1); }, {-0.5f, 0, 0}, 0.5f, 0.5f},
        {"projective", {1, 0, 1, 0}, [] { glLoadMatrixf(kProjective); }, {0, 0, -1}, 0.5f, 2 / std::sqrt(5.0f)},
    };
    for (const auto& c : cases) {
        MeshHatching hatching;
        hatching.offset = c.offset;
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glLightfv(GL_LIGHT3, GL_POSITION, c.light);
        if (c.modelview) {
            glEnable(GL_LIGHT3);
            c.modelview();
        }
        auto mesh = vertexWithNormal(c.normal);
        hatching.computeTones(*mesh);
        ASSERT_EQ(hatching.tones.size(), 3u);
        EXPECT_NEAR(hatching.tones[0], c.tone, 1e-5f) << c.name;
        glDisable(GL_LIGHT3);
        glLoadIdentity();
    }
}

TEST_F(HatchingTones, LightsAddUpAndMeshesWithoutNormalsKeepTheOffset) {
    MeshHatching hatching;
    hatching.offset = 0.25f;  // starting tone -0.5
    const float down[4] = {0, 0, 1, 0}, side[4] = {1, 0, 0, 0};
    glLightfv(GL_LIGHT0, GL_POSITION, down);
    glLightfv(GL_LIGHT5, GL_POSITION, side);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT5);
    auto mesh = vertexWithNormal({-0.6f, 0, -0.8f});
    hatching.computeTones(*mesh);
    EXPECT_NEAR(hatching.tones[0], -0.5f + 0.8f + 0.6f, 1e-6f);

    delete mesh->normals;
    mesh->normals = nullptr;
    hatching.computeTones(*mesh);
    EXPECT_EQ(hatching.tones, std::vector<float>(3, -0.5f));
}

TEST(HatchingToneLevel, RoundsSixTimesTheToneHalfUpWithinZeroToFive) {
    const struct {
        float tone;
        int level;
    } cases[] = {{-1, 0},    {0, 0},    {0.05f, 0}, {0.25f, 2}, {2.5f / 6, 3},     {0.5f, 3},
                 {0.75f, 5}, {0.9f, 5}, {1, 5},     {7, 5},     {std::nanf(""), 0}};
    for (const auto& c : cases) EXPECT_EQ(MeshHatching::toneLevel(c.tone), c.level) << c.tone;
}

// ---------------------------------------------------------------------------
// Tone textures: with "size" 1 every stroke covers the square once, so tone
// level t (t + 1 strokes of opacity 40/255) is a uniform grey of 40 (t + 1);
// at mipmap level 1 the strokes are twice as large and cover it four times.

class HatchingToneTextures : public fxtest::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        hatching.declareParameters(&registry);
        hatching.generator.size = 1.0f;
        hatching.generator.luminosity = 0.95f * 6.0f / 7.0f;
        hatching.generator.alphaMin = hatching.generator.alphaMax = 40.0f / 255.0f;
        hatching.editionMode = 0.0f;
        context.texture = &noImage;
    }

    bool deliverCount(int32_t count) {
        reader.setInteger(0, count);
        return hatching.setInput(0, &reader);
    }

    // Red of every texel of one mipmap level of tone texture t.
    std::vector<uint8_t> level(int t, int j, int* side) {
        glBindTexture(GL_TEXTURE_2D, hatching.toneTextures[t].glName);
        GLint width = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, j, GL_TEXTURE_WIDTH, &width);
        *side = width;
        std::vector<uint8_t> rgba(size_t(width) * width * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, j, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        std::vector<uint8_t> red(size_t(width) * width);
        for (size_t i = 0; i < red.size(); ++i) red[i] = rgba[i * 4];
        return red;
    }

    void expectUniform(int t, int j, int side, int grey) {
        int actualSide = 0;
        const std::vector<uint8_t> red = level(t, j, &actualSide);
        ASSERT_EQ(actualSide, side) << "tone " << t << " level " << j;
        int off = 0;
        for (uint8_t r : red) off += std::abs(int(r) - grey) > 3;
        EXPECT_EQ(off, 0) << "tone " << t << " level " << j << " grey " << grey;
    }

    fxhost::ParameterRegistry registry;
    fxhost::HostInputReader reader;
    fxhost::HostContext context;
    Texture noImage;
    MeshHatching hatching;
};

TEST_F(HatchingToneTextures, RenderedLevelsReplaceTheGeneratedOnes) {
    ASSERT_TRUE(deliverCount(2));
    EXPECT_FALSE(hatching.process(&context));  // no mesh to draw, but rebuilt
    EXPECT_FALSE(hatching.rebuildNeeded);
    for (int t = 0; t < 6; ++t) {
        EXPECT_EQ(hatching.toneTextures[t].width, 1024u);
        expectUniform(t, 0, 1024, 40 * (t + 1));
        expectUniform(t, 1, 512, std::min(255, 160 * (t + 1)));
        expectUniform(t, 2, 256, 40 * (t + 1));  // generated from level 0
    }
}

// Above nine levels none is rendered; the texture still samples as defined:
// the blank background of a stroke image.
TEST_F(HatchingToneTextures, MoreThanNineLevelsGiveABlankTexture) {
    ASSERT_TRUE(deliverCount(10));
    hatching.process(&context);
    for (int t = 0; t < 6; ++t) {
        EXPECT_EQ(hatching.toneTextures[t].width, 1u);
        int side = 0;
        EXPECT_EQ(level(t, 0, &side), std::vector<uint8_t>{0});
    }
}

TEST_F(HatchingToneTextures, CountOfZeroOrFailedReadChangesNothing) {
    hatching.rebuildNeeded = false;
    EXPECT_FALSE(deliverCount(0));
    EXPECT_FALSE(hatching.setInput(3, &reader));  // nothing to read there
    EXPECT_EQ(hatching.mipmapCount, 1u);
    EXPECT_FALSE(hatching.rebuildNeeded);
    EXPECT_TRUE(deliverCount(3));
    EXPECT_EQ(hatching.mipmapCount, 3u);
    EXPECT_TRUE(hatching.rebuildNeeded);
}

// A host that gives no render target: every tone keeps the texture it had.
TEST_F(HatchingToneTextures, WithoutRenderTargetsTonesKeepTheirTextures) {
    struct NoTargets : fxhost::HostContext {
        void createRenderTarget(RenderTarget** out, int, int, int) override { *out = nullptr; }
    } noTargets;
    noTargets.texture = &noImage;
    hatching.process(&context);
    uint32_t names[6];
    for (int t = 0; t < 6; ++t) names[t] = hatching.toneTextures[t].glName;
    hatching.rebuildNeeded = true;
    EXPECT_FALSE(hatching.process(&noTargets));
    EXPECT_FALSE(hatching.rebuildNeeded);
    for (int t = 0; t < 6; ++t) {
        EXPECT_EQ(hatching.toneTextures[t].glName, names[t]);
        EXPECT_TRUE(glIsTexture(names[t]));
    }
}

}  // namespace
