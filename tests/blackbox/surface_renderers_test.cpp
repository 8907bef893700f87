// MeshColor, MeshTexture and MeshEnvmap through the module: parameters and
// layout, GL state after drawing (glGet*), and what they draw (pixels, and GL
// feedback for the environment coordinates).
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/support.h"

namespace {

using fxtest::GlTest;
using fxtest::integer;
using fxtest::kViewSize;

bool enabled(GLenum what) { return glIsEnabled(what) == GL_TRUE; }

bool depthWritesOn() {
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    return mask == GL_TRUE;
}

std::vector<float> floats(GLenum what, int n = 4) {
    std::vector<float> v(16, -1.0f);
    glGetFloatv(what, v.data());
    v.resize(size_t(n));
    return v;
}

std::vector<float> frontMaterial(GLenum what) {
    std::vector<float> v(4, -1.0f);
    glGetMaterialfv(GL_FRONT, what, v.data());
    return v;
}

GLint textureParameter(GLuint name, GLenum what) {
    glBindTexture(GL_TEXTURE_2D, name);
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, what, &value);
    return value;
}

float depthAt(int x, int y) {
    float depth = -1;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return depth;
}

// RGB of a pixel in 0..1.
std::vector<float> rgbAt(int x, int y) {
    const auto p = fxtest::pixel(x, y);
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
}

void expectRgbNear(const std::vector<float>& actual, const std::vector<float>& expected, const std::string& what,
                   float tolerance = 2.5f / 255) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[size_t(i)], expected[size_t(i)], tolerance) << what << " channel " << i;
}

// Offset of a parameter's field inside the effect object.
ptrdiff_t offsetOf(const fxhost::EffectInstance& effect, const std::string& name) {
    const fxhost::Parameter* p = effect.registry().find(name);
    if (!p) return -1;
    return reinterpret_cast<const char*>(p->field) - reinterpret_cast<const char*>(effect.get());
}

// An RGBA image (red in the lowest byte) held in memory, uploaded on first use.
std::unique_ptr<Texture> makeTexture(unsigned width, unsigned height, std::initializer_list<uint32_t> texels) {
    auto texture = std::make_unique<Texture>();
    testbed::setImage(*texture, width, height, [&](unsigned x, unsigned y) { return texels.begin()[y * width + x]; });
    return texture;
}

constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u, kWhite = 0xFFFFFFFFu;

// The viewport-filling square of two counter-clockwise (front-facing)
// triangles at depth z, uvs 0..1 across it, normals towards the viewer.
//   3---2
//   | / |
//   0---1
std::shared_ptr<Mesh> square(float z = 0.0f) {
    auto mesh = fxtest::makeMesh({{-1, -1, z}, {1, -1, z}, {1, 1, z}, {-1, 1, z}}, {0, 1, 2, 0, 2, 3},
                                 {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {0, 1, 2, 0, 2, 3});
    mesh->normals = new std::vector<Vec3>(4, Vec3{0, 0, 1});
    return mesh;
}

// One white light shining along -z with half intensity; no ambient light.
void halfLightFromViewer() {
    const float direction[4] = {0, 0, 1, 0};
    const float half[4] = {0.5f, 0.5f, 0.5f, 1};
    const float black[4] = {0, 0, 0, 1};
    glLightfv(GL_LIGHT0, GL_POSITION, direction);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, half);
    glLightfv(GL_LIGHT0, GL_AMBIENT, black);
    glLightfv(GL_LIGHT0, GL_SPECULAR, black);
    glEnable(GL_LIGHT0);
}

void setColor(fxhost::EffectInstance& effect, float r, float g, float b, float a) {
    effect.set("color [r]", r);
    effect.set("color [g]", g);
    effect.set("color [b]", b);
    effect.set("color [a]", a);
}

class SurfaceTest : public GlTest {
protected:
    void TearDown() override {
        glDisable(GL_LIGHT0);
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
        glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 0);
        glCullFace(GL_BACK);
        GlTest::TearDown();
    }

    // The state every renderer may leave differently from its fixed end,
    // switched on so that the end has something to undo.
    static void dirtyState() {
        glEnable(GL_BLEND);
        glEnable(GL_CULL_FACE);
        glDepthMask(GL_FALSE);
        glShadeModel(GL_FLAT);
        glEnable(GL_TEXTURE_2D);
    }

    // Every drawing ends with the client arrays off. (The GL state rows that
    // every renderer leaves are gl_end_state_test's.)
    static void expectClientArraysOff(const std::string& what) {
        EXPECT_FALSE(enabled(GL_VERTEX_ARRAY)) << what;
        EXPECT_FALSE(enabled(GL_NORMAL_ARRAY)) << what;
        EXPECT_FALSE(enabled(GL_TEXTURE_COORD_ARRAY)) << what;
    }

    fxhost::HostContext context;
};

class SurfaceRenderersTest : public SurfaceTest {};

// ---------------------------------------------------------------------------
// Without what they draw

// No mesh, or a mesh without what the renderer needs (MeshTexture: texture
// coordinates; MeshEnvmap: a normal per vertex): the frame is refused and
// the state the renderer would change is left as it was found; MeshTexture
// does not even upload the current image.
TEST_F(SurfaceRenderersTest, WithoutWhatTheyDrawReturnFalseAndTouchNoState) {
    auto bare = fxtest::makeMesh({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}}, {0, 1, 2});
    auto emptyUvs = fxtest::makeMesh({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}}, {0, 1, 2});
    emptyUvs->uvs = new std::vector<Vec2>;
    emptyUvs->uvFaces = new std::vector<int32_t>;
    auto shortNormals = fxtest::makeMesh({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}}, {0, 1, 2});
    shortNormals->normals = new std::vector<Vec3>(2, Vec3{0, 0, 1});
    auto image = makeTexture(2, 2, {kRed, kGreen, kBlue, kWhite});
    const struct {
        const char* className;
        std::vector<Mesh*> meshes;
        Texture* image;  // the current image
    } cases[] = {
        {"MeshColor", {nullptr}, nullptr},
        {"MeshTexture", {nullptr, bare.get(), emptyUvs.get()}, image.get()},
        {"MeshEnvmap", {nullptr, bare.get(), shortNormals.get()}, nullptr},
    };
    for (const auto& c : cases) {
        auto effect = fxtest::createEffect(c.className);
        ASSERT_NE(effect, nullptr);
        setColor(*effect, 1, 1, 1, 1);
        for (size_t m = 0; m < c.meshes.size(); ++m) {
            SCOPED_TRACE(std::string(c.className) + ", mesh case " + std::to_string(m));
            context.mesh = c.meshes[m];
            context.texture = c.image;
            dirtyState();
            EXPECT_FALSE((*effect)->process(&context));
            EXPECT_TRUE(enabled(GL_BLEND));
            EXPECT_TRUE(enabled(GL_CULL_FACE));
            EXPECT_TRUE(enabled(GL_TEXTURE_2D));
            EXPECT_FALSE(depthWritesOn());
            EXPECT_EQ(integer(GL_SHADE_MODEL), GL_FLAT);
            if (c.image) {
                EXPECT_EQ(c.image->glName, Texture::kNoName);  // not even uploaded
            }
        }
    }
    glDepthMask(GL_TRUE);
}

// ---------------------------------------------------------------------------
// Parameters, layout and texts

// A host may reach parameter fields by their place in the object: each lies
// at a fixed offset, whatever the order of declaration.
TEST_F(SurfaceRenderersTest, ParameterFieldsLieAtFixedOffsets) {
    const struct {
        const char* className;
        std::vector<std::pair<std::string, ptrdiff_t>> fields;  // name -> offset in the object
    } layouts[] = {
        {"MeshColor",
         {{"local viewer [b]", 16},
          {"blending mode", 20},
          {"color [r]", 24},
          {"color [a]", 36},
          {"specular [r]", 40},
          {"ambient [r]", 56},
          {"emission [r]", 72},
          {"shininess", 88},
          {"culling", 92},
          {"flat [b]", 96},
          {"receive lights [b]", 100}}},
        {"MeshTexture",
         {{"filtering [b]", 16},
          {"blending mode", 20},
          {"color [r]", 24},
          {"color [a]", 36},
          {"culling", 40},
          {"flat [b]", 44},
          {"receive lights [b]", 48},
          {"repeat [b]", 52}}},
        {"MeshEnvmap",
         {{"color [r]", 16},
          {"color [a]", 28},
          {"blending mode", 32},
          {"culling", 36},
          {"flat [b]", 40},
          {"receive lights [b]", 44},
          {"filtering [b]", 48}}},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.className);
        auto effect = fxtest::createEffect(layout.className);
        ASSERT_TRUE(effect);
        for (const auto& [name, offset] : layout.fields) EXPECT_EQ(offsetOf(*effect, name), offset) << name;
    }
}

// Modes 0 and 3 draw opaque: prepare() forces the colour's alpha to 1, in the
// parameter field itself; a value that rounds to 64 or more is left alone. A
// mode that is not a number leaves the field at its default: 0 (opaque) for
// MeshColor and MeshTexture, additive for MeshEnvmap.
TEST_F(SurfaceRenderersTest, PrepareForcesOpaqueAlphaInModesZeroAndThree) {
    const struct {
        float blendingMode;
        float alpha;
    } cases[] = {
        {0.0f, 1.0f},       {3.0f / 64, 1.0f},  {3.49f / 64, 1.0f}, {2.5f / 64, 1.0f}, {0.49f / 64, 1.0f},
        {0.5f / 64, 0.25f}, {2.0f / 64, 0.25f}, {3.5f / 64, 0.25f}, {1.0f, 0.25f},     {2.0f, 0.25f},
    };
    for (const char* name : {"MeshColor", "MeshTexture", "MeshEnvmap"})
        for (const auto& c : cases) {
            auto effect = fxtest::createEffect(name);
            effect->set("blending mode", c.blendingMode);
            effect->set("color [a]", 0.25f);
            (*effect)->prepare(0);
            EXPECT_EQ(effect->get("color [a]"), c.alpha) << name << " at " << c.blendingMode * 64;
        }
    for (const char* name : {"MeshColor", "MeshTexture", "MeshEnvmap"}) {
        auto effect = fxtest::createEffect(name);
        effect->set("blending mode", NAN);
        effect->set("color [a]", 0.25f);
        (*effect)->prepare(0);
        EXPECT_EQ(effect->get("color [a]"), std::string(name) == "MeshEnvmap" ? 0.25f : 1.0f) << name << " at NaN";
    }
}

// ---------------------------------------------------------------------------
// MeshColor

class MeshColorTest : public SurfaceTest {};

// Colour (0.8, 0.4, 0.2, 0.5) over grey 0.5, in each mode: the blend factors
// and equation show in the pixel, depth writes in the depth buffer.
TEST_F(MeshColorTest, BlendModesBlendAndWriteDepthAsTheirTableSays) {
    const struct {
        float value;
        std::vector<float> rgb;
        bool writesDepth;
    } cases[] = {
        {0.0f, {0.8f, 0.4f, 0.2f}, true},          // opaque
        {1.0f / 64, {0.9f, 0.7f, 0.6f}, false},    // s*a + d
        {2.0f / 64, {0.65f, 0.45f, 0.35f}, true},  // s*a + d*(1-a)
        {3.0f / 64, {0.4f, 0.2f, 0.1f}, false},    // s*d
        {4.0f / 64, {0.1f, 0.3f, 0.4f}, false},    // d - s*a
        {5.0f / 64, {0.55f, 0.15f, 0.0f}, false},  // s - d*a
        {6.0f / 64, {0.5f, 0.4f, 0.2f}, false},    // min
        {7.0f / 64, {0.8f, 0.5f, 0.5f}, false},    // max
        {9.0f / 64, {0.8f, 0.4f, 0.2f}, false},    // unblended, yet no depth writes
        {1.0f, {0.8f, 0.4f, 0.2f}, false},         // index 63
    };
    auto mesh = square();
    context.mesh = mesh.get();
    for (const auto& c : cases) {
        const std::string what = "mode " + std::to_string(c.value * 64);
        auto color = fxtest::createEffect("MeshColor");
        color->set("blending mode", c.value);
        setColor(*color, 0.8f, 0.4f, 0.2f, 0.5f);
        glClearColor(0.5f, 0.5f, 0.5f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        EXPECT_TRUE((*color)->process(&context)) << what;
        expectRgbNear(rgbAt(32, 32), c.rgb, what);
        EXPECT_FLOAT_EQ(depthAt(32, 32), c.writesDepth ? 0.5f : 1.0f) << what;
        expectClientArraysOff(what);
        glDisable(GL_DEPTH_TEST);
    }
}

// The cull-face mode is set only when culling, and the current colour stays
// as drawn; neither is part of the fixed end.
TEST_F(MeshColorTest, LeavesTheCullFaceModeAndColourAsDrawn) {
    const struct {
        float blendingMode, culling, flat;
        GLenum cullFace;
    } cases[] = {
        {0.0f, 0.0f, 0.0f, GL_FRONT},  // no culling: glCullFace untouched
        {2.0f / 64, 1.0f / 3, 1.0f, GL_BACK},
        {6.0f / 64, 0.5f, 0.0f, GL_FRONT},
        {5.0f / 64, 0.99f, 1.0f, GL_FRONT},
    };
    auto mesh = square();
    context.mesh = mesh.get();
    context.lighting = true;
    for (const auto& c : cases) {
        const std::string what =
            "mode " + std::to_string(c.blendingMode * 64) + " culling " + std::to_string(c.culling);
        auto color = fxtest::createEffect("MeshColor");
        color->set("blending mode", c.blendingMode);
        color->set("culling", c.culling);
        color->set("flat [b]", c.flat);
        glCullFace(GL_FRONT);
        EXPECT_TRUE((*color)->process(&context));
        expectClientArraysOff(what);
        EXPECT_EQ(GLenum(integer(GL_CULL_FACE_MODE)), c.cullFace) << what;
        EXPECT_EQ(floats(GL_CURRENT_COLOR), (std::vector<float>{1, 1, 1, 0.5f})) << what;
    }
}

// Culling picks the faces; two-sided lighting is on unless back faces are
// culled, so a back face drawn lit gets the material of the back side.
TEST_F(MeshColorTest, CullingChoosesFacesAndTwoSidedLighting) {
    // Seen from behind: the square's winding reversed.
    auto back = fxtest::makeMesh({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, {0, 2, 1, 0, 3, 2});
    back->normals = new std::vector<Vec3>(4, Vec3{0, 0, -1});  // away from the viewer
    context.mesh = back.get();
    context.lighting = true;
    halfLightFromViewer();
    const struct {
        float culling;
        float red;  // 0: culled
    } cases[] = {
        {0.0f, 0.5f},      // drawn, two-sided: the back side's normal faces the light
        {1.0f / 3, 0.0f},  // back faces culled
        {0.5f, 0.5f},      // front faces culled, two-sided
    };
    for (const auto& c : cases) {
        auto color = fxtest::createEffect("MeshColor");
        color->set("culling", c.culling);
        setColor(*color, 1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_TRUE((*color)->process(&context));
        EXPECT_NEAR(rgbAt(32, 32)[0], c.red, 2.5 / 255) << c.culling;
    }
}

// Red material under a half-intensity light from the viewer: lit drawing is
// half red plus the emission; unlit drawing is the plain colour.
TEST_F(MeshColorTest, LitMaterialOrPlainColour) {
    halfLightFromViewer();
    auto smoothMesh = square();
    auto flatMesh = square();
    delete flatMesh->normals;  // flat drawing makes its own normals
    flatMesh->normals = nullptr;
    const struct {
        bool sceneLit;
        float receiveLights, flat;
        Mesh* mesh;
        std::vector<float> rgb;
    } cases[] = {
        {true, 1, 0, smoothMesh.get(), {0.5f, 0, 0.25f}},
        {true, 1, 1, flatMesh.get(), {0.5f, 0, 0.25f}},
        {true, 0, 0, smoothMesh.get(), {1, 0, 0}},
        {false, 1, 0, smoothMesh.get(), {1, 0, 0}},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.sceneLit ? "lit scene" : "unlit scene") +
                                 (c.receiveLights ? ", receives lights" : "") + (c.flat ? ", flat" : "");
        auto color = fxtest::createEffect("MeshColor");
        setColor(*color, 1, 0, 0, 1);
        color->set("emission [b]", 0.25f);
        color->set("receive lights [b]", c.receiveLights);
        color->set("flat [b]", c.flat);
        context.mesh = c.mesh;
        context.lighting = c.sceneLit;
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_TRUE((*color)->process(&context));
        expectRgbNear(rgbAt(32, 32), c.rgb, what);
        EXPECT_FALSE(enabled(GL_LIGHTING)) << what;
    }
}

// Two overlapping squares, the near one listed first, depth test on, half
// transparent white over black. Drawn far to near both layers blend (0.75);
// in mesh order the far one is hidden by the near one (0.5).
TEST_F(MeshColorTest, ModeTwoDrawsFarToNearUnlessFlat) {
    auto mesh = fxtest::makeMesh({{-1, -1, -0.5f},
                                  {1, -1, -0.5f},
                                  {1, 1, -0.5f},
                                  {-1, 1, -0.5f},  // near
                                  {-1, -1, 0.5f},
                                  {1, -1, 0.5f},
                                  {1, 1, 0.5f},
                                  {-1, 1, 0.5f}},  // far
                                 {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7});
    mesh->computeNormals();
    context.mesh = mesh.get();
    for (float flat : {0.0f, 1.0f}) {
        auto color = fxtest::createEffect("MeshColor");
        color->set("blending mode", 2.0f / 64);
        color->set("flat [b]", flat);
        (*color)->prepare(0);  // mode 2 keeps the alpha
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        EXPECT_TRUE((*color)->process(&context));
        glDisable(GL_DEPTH_TEST);
        EXPECT_NEAR(rgbAt(32, 32)[0], flat ? 0.5f : 0.75f, 2.5 / 255) << "flat " << flat;
    }
}

// A mesh's display list is what gets drawn, except in sorted mode 2 and flat
// drawing, which draw the mesh itself. The list here draws nothing.
TEST_F(MeshColorTest, ReplaysTheDisplayListUnlessSortedOrFlat) {
    auto mesh = square();
    mesh->displayList = glGenLists(1);
    glNewList(mesh->displayList, GL_COMPILE);
    glEndList();
    context.mesh = mesh.get();
    const struct {
        float blendingMode, flat;
        bool drawn;
    } cases[] = {{0, 0, false}, {1.0f / 64, 0, false}, {2.0f / 64, 0, true}, {0, 1, true}};
    for (const auto& c : cases) {
        auto color = fxtest::createEffect("MeshColor");
        color->set("blending mode", c.blendingMode);
        color->set("flat [b]", c.flat);
        setColor(*color, 1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_TRUE((*color)->process(&context));
        EXPECT_EQ(fxtest::pixelsDifferentFrom(0, 0, 0) > 0, c.drawn) << c.blendingMode * 64 << " flat " << c.flat;
    }
}

// ---------------------------------------------------------------------------
// MeshTexture

class MeshTextureTest : public SurfaceTest {
protected:
    void SetUp() override {
        SurfaceTest::SetUp();
        // Red, green / blue, white: one texel per quarter of the square.
        image = makeTexture(2, 2, {kRed, kGreen, kBlue, kWhite});
        context.texture = image.get();
        context.mesh = mesh.get();
    }

    std::unique_ptr<fxhost::EffectInstance> opaque() {
        auto effect = fxtest::createEffect("MeshTexture");
        setColor(*effect, 1, 1, 1, 1);
        return effect;
    }

    std::unique_ptr<Texture> image;
    std::shared_ptr<Mesh> mesh = square();
};

// Nearest filtering shows each texel in its quarter; smooth filtering blends
// the texels at the centre. Both end with trilinear filters.
TEST_F(MeshTextureTest, ShowsTheTexelsOfTheCurrentImage) {
    for (float filtering : {0.0f, 1.0f}) {
        auto texture = opaque();
        texture->set("filtering [b]", filtering);
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_TRUE((*texture)->process(&context));
        // Texel centres: smooth filtering takes a little of the neighbours.
        const float tolerance = 10.0f / 255;
        expectRgbNear(rgbAt(16, 16), {1, 0, 0}, "bottom left", tolerance);
        expectRgbNear(rgbAt(48, 16), {0, 1, 0}, "bottom right", tolerance);
        expectRgbNear(rgbAt(16, 48), {0, 0, 1}, "top left", tolerance);
        expectRgbNear(rgbAt(48, 48), {1, 1, 1}, "top right", tolerance);
        const auto centre = fxtest::pixel(31, 31);
        if (filtering)
            EXPECT_TRUE(centre[0] > 40 && centre[1] > 40 && centre[2] > 40) << int(centre[0]) << " " << int(centre[1]);
        else
            EXPECT_EQ(centre, (std::array<uint8_t, 4>{255, 0, 0, 255}));
        EXPECT_FALSE(enabled(GL_TEXTURE_2D));
        EXPECT_EQ(textureParameter(image->glName, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
        EXPECT_EQ(textureParameter(image->glName, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    }
}

// The wrap mode is chosen per draw and stays on the texture: "repeat" off
// clamps to the edge exactly where this GL has the edge-clamp extension.
TEST_F(MeshTextureTest, RepeatOrClampWrapStaysOnTheTexture) {
    const std::string extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const bool edgeClamp = (" " + extensions + " ").find(" GL_EXT_texture_edge_clamp ") != std::string::npos;
    // The square's uvs doubled: the image repeats 2 x 2 times, or its edge
    // texels stretch over everything outside the first quarter.
    for (Vec2& uv : *mesh->uvs) uv = {uv.u * 2, uv.v * 2};
    for (float repeat : {0.0f, 1.0f, 0.0f}) {
        auto texture = opaque();
        texture->set("repeat [b]", repeat);
        texture->set("filtering [b]", 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_TRUE((*texture)->process(&context));
        const GLint expected = repeat ? GL_REPEAT : edgeClamp ? GL_CLAMP_TO_EDGE : GL_CLAMP;
        EXPECT_EQ(textureParameter(image->glName, GL_TEXTURE_WRAP_S), expected);
        EXPECT_EQ(textureParameter(image->glName, GL_TEXTURE_WRAP_T), expected);
        // The second red texel (of four along the diagonal) only exists when repeating.
        expectRgbNear(rgbAt(36, 36), repeat ? std::vector<float>{1, 0, 0} : std::vector<float>{1, 1, 1},
                      repeat ? "repeat" : "clamp");
    }
}

// Lit: the diffuse material is the colour, the current colour white with its
// alpha (the texture modulates the lit result). Unlit: the colour itself.
TEST_F(MeshTextureTest, ColourMultipliesTheImageAsMaterialOrColour) {
    halfLightFromViewer();
    image = makeTexture(1, 1, {kWhite});
    context.texture = image.get();
    for (bool sceneLit : {true, false}) {
        auto texture = fxtest::createEffect("MeshTexture");
        setColor(*texture, 1, 0.5f, 0, 0.75f);
        context.lighting = sceneLit;
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_TRUE((*texture)->process(&context));
        if (sceneLit) {
            // Half the light's diffuse plus the default ambient material (0.2)
            // under the default scene ambient (0.2).
            expectRgbNear(rgbAt(32, 32), {0.54f, 0.29f, 0.04f}, "lit");
            EXPECT_EQ(frontMaterial(GL_DIFFUSE), (std::vector<float>{1, 0.5f, 0, 0.75f}));
            EXPECT_EQ(floats(GL_CURRENT_COLOR), (std::vector<float>{1, 1, 1, 0.75f}));
        } else {
            expectRgbNear(rgbAt(32, 32), {1, 0.5f, 0}, "unlit");
            EXPECT_EQ(floats(GL_CURRENT_COLOR), (std::vector<float>{1, 0.5f, 0, 0.75f}));
        }
        EXPECT_FALSE(enabled(GL_LIGHTING));
    }
    const float defaultDiffuse[4] = {0.8f, 0.8f, 0.8f, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, defaultDiffuse);
}

TEST_F(MeshTextureTest, KeepsDepthWritesOnlyForModesZeroAndTwo) {
    context.lighting = true;
    for (int mode : {0, 1, 2, 3, 4, 5, 6, 7, 8}) {
        for (float flat : {0.0f, 1.0f}) {
            const std::string what = "mode " + std::to_string(mode) + (flat ? " flat" : "");
            auto texture = opaque();
            texture->set("blending mode", float(mode) / 64);
            texture->set("culling", 0.0f);
            texture->set("flat [b]", flat);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glEnable(GL_DEPTH_TEST);
            dirtyState();
            glDepthMask(GL_TRUE);  // for the depth check
            EXPECT_TRUE((*texture)->process(&context));
            EXPECT_FLOAT_EQ(depthAt(32, 32), mode == 0 || mode == 2 ? 0.5f : 1.0f) << what;
            expectClientArraysOff(what);
            glDisable(GL_DEPTH_TEST);
        }
    }
}

TEST_F(MeshTextureTest, WithoutCurrentTextureDrawsTheColour) {
    context.texture = nullptr;
    auto texture = fxtest::createEffect("MeshTexture");
    setColor(*texture, 0, 1, 0, 1);
    EXPECT_TRUE((*texture)->process(&context));
    expectRgbNear(rgbAt(32, 32), {0, 1, 0}, "untextured");
    EXPECT_FALSE(enabled(GL_TEXTURE_2D));
}

// ---------------------------------------------------------------------------
// MeshEnvmap

// Texture coordinates (s, t, s, t, ...) of the vertices GL received, read
// back through feedback.
std::vector<float> feedbackTexCoords(const std::function<void()>& draw) {
    std::vector<GLfloat> buffer(4096);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint used = glRenderMode(GL_RENDER);
    std::vector<float> coordinates;
    constexpr int kVertexFloats = 3 + 4 + 4;
    for (GLint i = 0; i < used;) {
        if (GLint(buffer[size_t(i)]) != GL_POLYGON_TOKEN) {
            ADD_FAILURE() << "unexpected feedback token " << buffer[size_t(i)];
            break;
        }
        const int corners = int(buffer[size_t(i) + 1]);
        for (int k = 0; k < corners; ++k) {
            const GLfloat* v = &buffer[size_t(i) + 2 + size_t(k) * kVertexFloats];
            coordinates.push_back(v[7]);
            coordinates.push_back(v[8]);
        }
        i += 2 + corners * kVertexFloats;
    }
    return coordinates;
}

class MeshEnvmapTest : public SurfaceTest {};

// Each vertex's coordinate is its eye-space unit normal's x and y mapped to
// 0..1; the normal turns with the modelview's rotation only.
TEST_F(MeshEnvmapTest, CoordinatesComeFromEyeSpaceNormals) {
    auto mesh = fxtest::makeMesh({{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0.5f, 0}, {0, 0, 0}}, {0, 1, 2});
    mesh->normals = new std::vector<Vec3>{{0, 0, 1}, {1, 0, 0}, {0, -1, 0}, {0, 0, 0}};
    context.mesh = mesh.get();
    auto envmap = fxtest::createEffect("MeshEnvmap");
    envmap->set("culling", 0.0f);
    const auto draw = [&] { EXPECT_TRUE((*envmap)->process(&context)); };

    EXPECT_EQ(feedbackTexCoords(draw), (std::vector<float>{0.5f, 0.5f, 1, 0.5f, 0.5f, 0}));

    // A quarter turn about z, scaled and moved: (1, 0, 0) now points up and
    // (0, -1, 0) right; neither the scale nor the move shows.
    glTranslatef(0.1f, 0, 0);
    glRotatef(90, 0, 0, 1);
    glScalef(0.5f, 0.5f, 0.5f);
    const auto turned = feedbackTexCoords(draw);
    const std::vector<float> expected = {0.5f, 0.5f, 0.5f, 1, 1, 0.5f};
    ASSERT_EQ(turned.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(turned[k], expected[k], 1e-6) << k;

    // Unnormalised and zero normals: the first unit length, the zero one the centre.
    *mesh->normals = {{0, 0, 5}, {0, 0, 0}, {-3, 0, 0}, {0, 0, 0}};
    glLoadIdentity();
    EXPECT_EQ(feedbackTexCoords(draw), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f, 0, 0.5f}));
}

// A square whose normals all lean to the upper right samples the white texel
// of a red/green/blue/white image; turned half round, the lower left (red).
TEST_F(MeshEnvmapTest, ImageTurnsWithTheView) {
    auto image = makeTexture(2, 2, {kRed, kGreen, kBlue, kWhite});
    auto mesh = square();
    const float lean = 0.6f;
    *mesh->normals = std::vector<Vec3>(4, Vec3{lean, lean, std::sqrt(1 - 2 * lean * lean)});
    context.mesh = mesh.get();
    context.texture = image.get();
    for (float angle : {0.0f, 180.0f}) {
        auto envmap = fxtest::createEffect("MeshEnvmap");
        envmap->set("blending mode", 0.0f);
        envmap->set("culling", 0.0f);
        envmap->set("filtering [b]", 0.0f);
        setColor(*envmap, 1, 1, 1, 1);
        glLoadIdentity();
        glRotatef(angle, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_TRUE((*envmap)->process(&context));
        expectRgbNear(rgbAt(32, 32), angle == 0 ? std::vector<float>{1, 1, 1} : std::vector<float>{1, 0, 0},
                      "angle " + std::to_string(angle));
        EXPECT_FALSE(enabled(GL_TEXTURE_2D));
        EXPECT_EQ(textureParameter(image->glName, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
        EXPECT_EQ(textureParameter(image->glName, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    }
}

// Behind everything (the depth buffer cleared to 0) the square still shows in
// the default additive mode, which switches the depth test off while drawing;
// mode 0 keeps it and is hidden.
TEST_F(MeshEnvmapTest, BlendedModesDrawWithoutTheDepthTest) {
    auto mesh = square();
    context.mesh = mesh.get();
    context.lighting = true;
    halfLightFromViewer();
    for (int mode : {1, 0, 2, 5, 7}) {
        const std::string what = "mode " + std::to_string(mode);
        auto envmap = fxtest::createEffect("MeshEnvmap");
        if (mode != 1) envmap->set("blending mode", float(mode) / 64);
        setColor(*envmap, 1, 1, 1, 1);
        glClearDepth(0.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glClearDepth(1.0);
        glEnable(GL_DEPTH_TEST);
        dirtyState();
        EXPECT_TRUE((*envmap)->process(&context));
        EXPECT_EQ(fxtest::pixelsDifferentFrom(0, 0, 0) > 0, mode != 0 && mode != 2) << what;
        expectClientArraysOff(what);
        glDisable(GL_DEPTH_TEST);
    }
}

TEST_F(MeshEnvmapTest, MeshWithoutFacesDrawsNothing) {
    auto mesh = fxtest::makeMesh({{0, 0, 0}, {1, 0, 0}}, {});
    mesh->normals = new std::vector<Vec3>(2, Vec3{0, 0, 1});
    context.mesh = mesh.get();
    auto envmap = fxtest::createEffect("MeshEnvmap");
    setColor(*envmap, 1, 1, 1, 1);
    EXPECT_TRUE((*envmap)->process(&context));
    EXPECT_EQ(fxtest::pixelsDifferentFrom(0, 0, 0), 0);
    expectClientArraysOff("no faces");
}

}  // namespace
