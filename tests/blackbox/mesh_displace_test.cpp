/*
 * Black-box tests of the MeshDisplace effect. Each frame reads the host context's current mesh and
 * texture, picks one texel per vertex through its texture coordinate, weighs that texel against
 * the reference colour, and publishes a moved copy of the mesh in the context. The
 * MeshDisplaceTest fixture creates the effect, a 2 x 2 grid and an all-green 2 x 2 texture.
 * weighGreenOnly() makes brightness the green level, frame() runs prepare() then process() and
 * returns the published mesh, and lift() turns that mesh into z offsets against the source. In
 * point mode a vertex moves along its normal; in face mode each triangle pushes its corners along
 * their normalised sum.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mesh/texture.h"
#include "tests/support.h"

namespace {

using fxtest::rgba;

// An RGBA word: red in the lowest byte.
constexpr uint32_t kGreen = rgba(0, 255, 0, 255);

// Point-mode lift for a full-green texel (level 255) with reference (0, 1, 0) and intensity 1. The
// tests expect level L to give L / 16.
constexpr float kPointStep = 255.0f / 16.0f;  // 15.9375
// Face-mode push per triangle for the same full-green texel, so a corner used by two triangles
// moves twice this.
constexpr float kFaceStep = 255.0f / 48.0f;   // 5.3125

// Fills a texture record in memory, as a host hands one over.
void fill(Texture& texture, uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels) {
    // Row-major lookup: texel (x, y) reads pixels[y * width + x], so pixels needs width * height
    // words. For a 4 x 2 texture, (3, 1) reads pixels[7].
    testbed::setImage(texture, width, height, [&](unsigned x, unsigned y) { return pixels[y * width + x]; });
}

// One degenerate triangle (i, i, i) per vertex, so that every vertex has the
// texture coordinate listed beside it; normals all +z.
std::shared_ptr<Mesh> pointsMesh(const std::vector<Vec2>& uvs) {
    auto mesh = std::make_shared<Mesh>();
    const unsigned n = unsigned(uvs.size());
    // Equal vertex, face and uv counts let triangle i index vertex i and uv i in all three
    // corners.
    mesh->resize(n, n, n);
    for (unsigned i = 0; i < n; ++i) {
        (*mesh->positions)[i] = {float(i), 0.0f, 0.0f};
        for (unsigned k = 0; k < 3; ++k) (*mesh->faces)[3 * i + k] = (*mesh->uvFaces)[3 * i + k] = int32_t(i);
    }
    *mesh->uvs = uvs;
    // Normals are set to +z, so each vertex's lift is what lift() measures on z.
    mesh->normals = new std::vector<Vec3>(n, Vec3{0, 0, 1});
    return mesh;
}

struct MeshDisplaceTest : fxtest::GlTest {
    void SetUp() override {
        GlTest::SetUp();
        effect = fxtest::createEffect("MeshDisplace");
        ASSERT_TRUE(effect);
        // makeGrid(2) comes without normals, and every texel of the 2 x 2 texture has green 255.
        source = fxtest::makeGrid(2);
        fill(texture, 2, 2, std::vector<uint32_t>(4, kGreen));
    }

    // Full intensity, brightness = green level.
    void weighGreenOnly(bool faces) {
        // Parameters are floats: booleans are passed as 1 or 0.
        effect->set("use faces [b]", faces ? 1.0f : 0.0f);
        // With luminance on, prepare() overwrites the reference with fixed weights, so it is
        // turned off to keep (0, 1, 0).
        effect->set("use luminance [b]", 0.0f);
        effect->set("reference [r]", 0.0f);
        effect->set("reference [g]", 1.0f);
        effect->set("reference [b]", 0.0f);
        effect->set("intensity [s]", 1.0f);
    }

    // One frame; the published mesh, or null when process() failed.
    const Mesh* frame(float time = 1.0f) {
        (*effect)->prepare(time);
        // context.mesh is reset on every frame because process() replaces it with the published
        // mesh; otherwise the next frame would displace the last result.
        context.mesh = source.get();
        context.texture = &texture;
        // A failed process() yields null here and an empty vector from lift().
        if (!(*effect)->process(&context)) return nullptr;
        // Success must publish a new mesh, never the source itself.
        EXPECT_NE(context.mesh, source.get());
        return context.mesh;
    }

    // z displacement of every vertex of the published mesh.
    std::vector<float> lift() {
        const Mesh* out = frame();
        std::vector<float> dz;
        if (!out) return dz;
        for (unsigned i = 0; i < out->vertexCount(); ++i)
            dz.push_back((*out->positions)[i].z - (*source->positions)[i].z);
        return dz;
    }

    std::unique_ptr<fxhost::EffectInstance> effect;
    std::shared_ptr<Mesh> source;
    Texture texture;
    fxhost::HostContext context;
};

TEST_F(MeshDisplaceTest, DefaultIntensityMovesNothingInEitherMode) {
    effect->set("aliasing", 1.0f);  // shown, but read by nothing
    for (float faces : {0.0f, 1.0f}) {
        effect->set("use faces [b]", faces);
        const Mesh* out = frame();
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(*out->positions, *source->positions);
        EXPECT_EQ(*out->faces, *source->faces);
    }
}

TEST_F(MeshDisplaceTest, PureGreenPushesPointsAlongTheirNormals) {
    weighGreenOnly(false);
    // makeGrid gave no normals; the effect computes them on the current mesh before it displaces.
    ASSERT_EQ(source->normals, nullptr);
    const Mesh* out = frame();
    ASSERT_NE(out, nullptr);
    // The current mesh was given normals first (+z over the whole grid).
    ASSERT_NE(source->normals, nullptr);
    for (unsigned i = 0; i < out->vertexCount(); ++i) {
        const Vec3 before = (*source->positions)[i];
        // All normals are +z and all texels are full green, so every vertex rises by exactly
        // 15.9375.
        EXPECT_EQ((*out->positions)[i], (Vec3{before.x, before.y, before.z + kPointStep})) << i;
        EXPECT_EQ((*out->normals)[i], (*source->normals)[i]);  // normals as copied
    }
}

// Two triangles over the same three corners, whose sum points along +z: each
// corner moves twice along +z. Vertex 3 belongs to no triangle and stays.
TEST_F(MeshDisplaceTest, PureGreenPushesFaceCornersOncePerTriangle) {
    weighGreenOnly(true);
    // Triangle (0, 1, 2) and its reverse (2, 1, 0) share corners at z = 1; no face references
    // vertex 3.
    source = fxtest::makeMesh({{-1, -1, 1}, {1, -1, 1}, {0, 2, 1}, {5, 5, 5}}, {0, 1, 2, 2, 1, 0},
                              {{0, 0}, {1, 0}, {0, 1}}, {0, 1, 2, 2, 1, 0});
    const Mesh* out = frame();
    ASSERT_NE(out, nullptr);
    for (unsigned i = 0; i < 3; ++i) {
        const Vec3 before = (*source->positions)[i], after = (*out->positions)[i];
        EXPECT_EQ(after.x, before.x);
        EXPECT_EQ(after.y, before.y);
        // The corner sum (0, 0, 3) normalises to +z, and each of the two triangles adds 5.3125,
        // giving 10.625.
        EXPECT_NEAR(after.z, before.z + 2 * kFaceStep, 1e-4f);
    }
    EXPECT_EQ((*out->positions)[3], (Vec3{5, 5, 5}));
}

TEST_F(MeshDisplaceTest, FaceDirectionIsTheCornerSumFromTheOrigin) {
    weighGreenOnly(true);
    // The corners sum to (3, 4, 0), whose length is 5, so the direction is (0.6, 0.8, 0) rather
    // than the triangle's normal along z.
    source = fxtest::makeMesh({{3, 0, 0}, {0, 4, 0}, {0, 0, 0}}, {0, 1, 2}, {{0, 0}}, {0, 0, 0});
    const Mesh* out = frame();
    ASSERT_NE(out, nullptr);
    const Vec3 d{0.6f, 0.8f, 0.0f};  // (3, 4, 0) normalised
    for (unsigned i = 0; i < 3; ++i) {
        const Vec3 expected = (*source->positions)[i] + d * kFaceStep;
        EXPECT_NEAR((*out->positions)[i].x, expected.x, 1e-4f);
        EXPECT_NEAR((*out->positions)[i].y, expected.y, 1e-4f);
        // z stays 0 because the push direction has no z part.
        EXPECT_EQ((*out->positions)[i].z, 0.0f);
    }
}

TEST_F(MeshDisplaceTest, AlphaScalesBrightnessWhenAsked) {
    struct Case {
        uint32_t alpha;
        float useAlpha;
        float expected;
    } const cases[] = {
        {0, 1.0f, 0.0f},
        {0, 0.0f, kPointStep},
        {255, 1.0f, kPointStep},
        {128, 1.0f, 128.0f / 16.0f},  // 128 * 255 / 255
        {100, 1.0f, 98.0f / 16.0f},   // 100 * 250 / 255 = 98.04, rounded down
    };
    for (const Case& c : cases) {
        weighGreenOnly(false);
        effect->set("use alpha [b]", c.useAlpha);
        // Green 250 is used only with alpha 100, so that the scaled level is not whole and
        // rounding down shows.
        const uint32_t green = c.alpha == 100 ? 250u : 255u;
        // A 1 x 1 texture maps every coordinate to its single texel.
        fill(texture, 1, 1, {rgba(0, green, 0, c.alpha)});
        const auto dz = lift();
        ASSERT_FALSE(dz.empty());
        for (float z : dz) EXPECT_EQ(z, c.expected) << "alpha " << c.alpha << " use " << c.useAlpha;
    }
}

TEST_F(MeshDisplaceTest, LuminanceHoldsTheReferenceAtItsWeights) {
    const float red[4] = {1.0f, 0.0f, 0.0f, 0.5f};
    const char* names[4] = {"reference [r]", "reference [g]", "reference [b]", "reference [a]"};
    const float weights[4] = {0.299f, 0.587f, 0.114f, 0.0f};
    for (int i = 0; i < 4; ++i) effect->set(names[i], red[i]);
    (*effect)->prepare(0.0f);
    // Luminance is on by default, so prepare() replaces all four reference values with 0.299,
    // 0.587, 0.114 and 0, whatever was set.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(effect->get(names[i]), weights[i]) << names[i];

    effect->set("use luminance [b]", 0.0f);
    for (int i = 0; i < 4; ++i) effect->set(names[i], red[i]);
    (*effect)->prepare(0.0f);
    // With luminance off, the values as set survive prepare().
    for (int i = 0; i < 4; ++i) EXPECT_EQ(effect->get(names[i]), red[i]) << names[i];
}

// A 4 x 2 texture whose green level names its texel.
TEST_F(MeshDisplaceTest, CoordinatesWrapBeforeTheyPickATexel) {
    weighGreenOnly(false);
    fill(texture, 4, 2,
         {rgba(0, 10, 0, 255), rgba(0, 20, 0, 255), rgba(0, 30, 0, 255), rgba(0, 40, 0, 255), rgba(0, 50, 0, 255),
          rgba(0, 60, 0, 255), rgba(0, 70, 0, 255), rgba(0, 80, 0, 255)});
    struct Case {
        Vec2 uv;
        float level;
    } const cases[] = {
        {{0.75f, 0.0f}, 30}, {{-0.25f, 0.0f}, 30}, {{1.75f, 0.0f}, 30},   // column 2
        {{0.0f, 0.0f}, 10},  {{1.0f, 0.0f}, 40},   {{0.5f, 0.0f}, 20},    // first, last, trunc(1.5)
        {{0.75f, 1.0f}, 70}, {{0.75f, 2.0f}, 70},  {{0.75f, -1.0f}, 30},  // rows: 1, 2 -> 1, -1 -> 0
        {{1e30f, 0.0f}, 40}, {{-1e30f, 0.0f}, 10}, {{NAN, INFINITY}, 10},
    };
    std::vector<Vec2> uvs;
    for (const Case& c : cases) uvs.push_back(c.uv);
    // pointsMesh gives vertex i the i-th case's coordinate, so dz[i] must equal that case's level
    // / 16.
    source = pointsMesh(uvs);
    const auto dz = lift();
    ASSERT_EQ(dz.size(), uvs.size());
    // Coordinates scale by width - 1 and height - 1 and then truncate. For example, u 0.75 gives
    // 2.25, column 2, green 30, and -0.25 and 1.75 first wrap to 0.75.
    for (size_t i = 0; i < dz.size(); ++i)
        EXPECT_EQ(dz[i], cases[i].level / 16.0f) << "uv " << cases[i].uv.u << ", " << cases[i].uv.v;
}

// Texture coordinates under their own indices: a vertex takes the coordinate
// of the first corner that uses it; vertex 4 is in no triangle and takes (0, 0).
TEST_F(MeshDisplaceTest, VertexTakesTheCoordinateOfItsFirstCorner) {
    weighGreenOnly(false);
    fill(texture, 4, 1, {rgba(0, 16, 0, 255), rgba(0, 32, 0, 255), rgba(0, 48, 0, 255), rgba(0, 64, 0, 255)});
    // Vertex 1 is first met in triangle 0 with uv index 2, that is (2/3, 0), which gives column 2,
    // green 48 and a lift of 3. Its later corner with uv index 0 is ignored.
    source = fxtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 2, 0}}, {0, 1, 2, 2, 1, 3},
                              {{0, 0}, {1.0f / 3, 0}, {2.0f / 3, 0}, {1, 0}}, {3, 2, 1, 0, 0, 0});
    // Five +z normals make every lift vertical, including the one for the unused vertex 4.
    source->normals = new std::vector<Vec3>(5, Vec3{0, 0, 1});
    EXPECT_EQ(lift(), (std::vector<float>{4, 3, 2, 1, 1}));
}

TEST_F(MeshDisplaceTest, NoBrightnessMeansNoDisplacement) {
    struct Case {
        const char* what;
        uint32_t width, height;
        bool pixels;
        float green;
    } const cases[] = {
        {"empty texture", 0, 0, false, 1.0f},
        {"texture without GL image or pixels", 2, 2, false, 1.0f},
        {"reference summing to 0", 2, 2, true, 0.0f},
    };
    for (const Case& c : cases) {
        weighGreenOnly(false);
        effect->set("reference [g]", c.green);
        if (c.pixels) {
            fill(texture, c.width, c.height, std::vector<uint32_t>(c.width * c.height, kGreen));
        } else {
            // The texture keeps its size but has neither valid pixels nor an upload, so there is
            // nothing to read.
            texture.release();
            texture.width = c.width;
            texture.height = c.height;
            texture.pixelsValid = 0;
            texture.uploaded = 0;
        }
        const auto dz = lift();
        // Even with no brightness, a mesh is published with one zero offset per vertex.
        ASSERT_EQ(dz.size(), source->vertexCount()) << c.what;
        for (float z : dz) EXPECT_EQ(z, 0.0f) << c.what;
    }
}

TEST_F(MeshDisplaceTest, MissingInputPublishesNothing) {
    weighGreenOnly(false);
    (*effect)->prepare(1.0f);
    fxhost::HostContext noMesh;
    noMesh.texture = &texture;
    EXPECT_FALSE((*effect)->process(&noMesh));
    // With no current mesh, context.mesh stays null.
    EXPECT_EQ(noMesh.mesh, nullptr);

    fxhost::HostContext noTexture;
    noTexture.mesh = source.get();
    EXPECT_FALSE((*effect)->process(&noTexture));
    // A missing texture fails the frame and leaves the current mesh in place.
    EXPECT_EQ(noTexture.mesh, source.get());

    // Resizing the uv count to 0 removes the texture coordinates, which also makes process() fail.
    source->resize(source->vertexCount(), source->faceCount(), 0);  // no uvs
    fxhost::HostContext noUvs;
    noUvs.mesh = source.get();
    noUvs.texture = &texture;
    EXPECT_FALSE((*effect)->process(&noUvs));
    EXPECT_EQ(noUvs.mesh, source.get());
}

TEST_F(MeshDisplaceTest, EveryTimeUpdateStartsAgainFromTheCurrentMesh) {
    weighGreenOnly(false);
    const auto first = lift();
    // Each lift() starts from source again, so two frames give equal offsets.
    EXPECT_EQ(lift(), first);  // no accumulation across frames

    // Without a time update the last result is handed on again as it was.
    fill(texture, 1, 1, {rgba(0, 0, 0, 255)});
    // No prepare() is called here, so the black texture set above is not read yet.
    context.mesh = source.get();
    ASSERT_TRUE((*effect)->process(&context));
    EXPECT_EQ((*context.mesh->positions)[0].z, kPointStep);
    // The next time update sees the black texture.
    for (float z : lift()) EXPECT_EQ(z, 0.0f);
}

// The texture lives in GL only: its pixels are read back from level 0.
TEST_F(MeshDisplaceTest, ReadsTheGlImageBack) {
    weighGreenOnly(false);
    texture.release();
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    const uint32_t image[4] = {kGreen, kGreen, kGreen, kGreen};
    // A 2 x 2 all-green image is uploaded to level 0, and adopt() hands its name to the released
    // texture.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, image);
    texture.adopt(name);
    for (float z : lift()) EXPECT_EQ(z, kPointStep);
    // Reading the image back fills the texture's pixels and marks them valid.
    EXPECT_TRUE(texture.pixelsValid);
    // Unbinding leaves no texture bound for later tests.
    glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace
