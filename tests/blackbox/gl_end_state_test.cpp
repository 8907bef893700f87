// The GL state every effect leaves behind, through the module as a host sees
// it: each of the sixteen effects runs against a host whose state is the
// opposite of the end-state table (gl/end_state.h) in every row, and each row
// is read back with glGet* after process, after drawEditionView and after a
// frame that fails for want of a mesh, texture and spline.
//
// One table says, for each effect (and the parameter choices that change its
// contract), how each row ends after process:
//   F  reset to the fixed value: the effect drew and ended its state;
//   .  as the host had it: the effect did not touch it (generators and
//      modifiers everywhere; a renderer where its choices left it alone);
//   x  left as the drawing set it, not part of the contract (the lit
//      material of textures and lines, the filters of the textures that the
//      hatching effects bind).
// drawEditionView and a failed frame leave every row as the host had it.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "gl/end_state.h"
#include "tests/support.h"

#include <meshfx/catalogue.h>

namespace {

using fx::EndState;
using fxtest::GlTest;
using fxtest::integer;

constexpr size_t kRows = size_t(EndState::kCount);

// ---------------------------------------------------------------------------
// The rows as the test reads them: the fixed end value, the host's opposite
// value, how to set the latter and how to read either back.

using Material = std::array<float, 17>;  // ambient, diffuse, specular, emission, shininess

Material materialOf(GLenum face) {
    Material m{};
    glGetMaterialfv(face, GL_AMBIENT, &m[0]);
    glGetMaterialfv(face, GL_DIFFUSE, &m[4]);
    glGetMaterialfv(face, GL_SPECULAR, &m[8]);
    glGetMaterialfv(face, GL_EMISSION, &m[12]);
    glGetMaterialfv(face, GL_SHININESS, &m[16]);
    return m;
}

void setMaterial(const Material& m) {
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &m[0]);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &m[4]);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, &m[8]);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, &m[12]);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, m[16]);
}

const Material kDefaultMaterial = {0.2f, 0.2f, 0.2f, 1, 0.8f, 0.8f, 0.8f, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
const Material kHostMaterial = {0.1f, 0.2f, 0.3f, 1, 0.4f, 0.5f, 0.6f, 1, 0.7f, 0.1f, 0.2f, 1, 0.3f, 0.3f, 0.1f, 1, 32};

// The matrices and clip planes have no fixed value: they end as found.
const std::array<float, 16> kHostProjection = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.25f, 0, 0, 1};
const std::array<float, 16> kHostModelview = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.125f, 0.25f, -0.5f, 1};

std::array<float, 16> matrix(GLenum which) {
    std::array<float, 16> m{};
    glGetFloatv(which, m.data());
    return m;
}

// A row's value, as a vector of numbers to compare.
using Value = std::vector<double>;

struct Probe {
    EndState row;
    Value fixed, host;
    void (*setHost)();
    Value (*read)(GLuint hostTexture);
};

Value enabled(GLenum cap) { return {double(glIsEnabled(cap))}; }

// The texture the host has bound, with filters opposite to the fixed ones.
GLuint makeHostTexture() {
    const uint8_t texel[4] = {255, 255, 255, 255};
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return name;
}

const Probe kProbes[] = {
    {EndState::kBlend, {0}, {1}, [] { glEnable(GL_BLEND); }, [](GLuint) { return enabled(GL_BLEND); }},
    {EndState::kBlendEquation,
     {GL_FUNC_ADD},
     {GL_FUNC_SUBTRACT},
     [] { glBlendEquation(GL_FUNC_SUBTRACT); },
     [](GLuint) { return Value{double(integer(GL_BLEND_EQUATION))}; }},
    {EndState::kCullFace, {0}, {1}, [] { glEnable(GL_CULL_FACE); }, [](GLuint) { return enabled(GL_CULL_FACE); }},
    {EndState::kTwoSidedLighting,
     {0},
     {1},
     [] { glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1); },
     [](GLuint) { return Value{double(integer(GL_LIGHT_MODEL_TWO_SIDE))}; }},
    {EndState::kLocalViewer,
     {0},
     {1},
     [] { glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1); },
     [](GLuint) { return Value{double(integer(GL_LIGHT_MODEL_LOCAL_VIEWER))}; }},
    {EndState::kLighting, {0}, {1}, [] { glEnable(GL_LIGHTING); }, [](GLuint) { return enabled(GL_LIGHTING); }},
    {EndState::kNormalize, {0}, {1}, [] { glEnable(GL_NORMALIZE); }, [](GLuint) { return enabled(GL_NORMALIZE); }},
    {EndState::kDepthWrites,
     {1},
     {0},
     [] { glDepthMask(GL_FALSE); },
     [](GLuint) { return Value{double(integer(GL_DEPTH_WRITEMASK))}; }},
    {EndState::kDepthTest, {1}, {0}, [] { glDisable(GL_DEPTH_TEST); }, [](GLuint) { return enabled(GL_DEPTH_TEST); }},
    {EndState::kShadeModel,
     {GL_SMOOTH},
     {GL_FLAT},
     [] { glShadeModel(GL_FLAT); },
     [](GLuint) { return Value{double(integer(GL_SHADE_MODEL))}; }},
    {EndState::kTexturing, {0}, {1}, [] { glEnable(GL_TEXTURE_2D); }, [](GLuint) { return enabled(GL_TEXTURE_2D); }},
    // The filters of the texture bound at the end; as the host had them only
    // when that is still the host's texture.
    {EndState::kTextureFilters,
     {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 0},
     {GL_NEAREST, GL_NEAREST, 1},
     [] {},  // makeHostTexture() binds it
     [](GLuint hostTexture) {
         GLint min = 0, mag = 0;
         glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
         glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
         const bool hosts = integer(GL_TEXTURE_BINDING_2D) == GLint(hostTexture);
         return Value{double(min), double(mag), double(hosts ? 1 : 0)};
     }},
    {EndState::kLineSmooth, {0}, {1}, [] { glEnable(GL_LINE_SMOOTH); }, [](GLuint) { return enabled(GL_LINE_SMOOTH); }},
    {EndState::kLineWidth,
     {1},
     {5},
     [] { glLineWidth(5); },
     [](GLuint) {
         float width = 0;
         glGetFloatv(GL_LINE_WIDTH, &width);
         return Value{double(width)};
     }},
    {EndState::kMaterial, Value(kDefaultMaterial.begin(), kDefaultMaterial.end()),
     Value(kHostMaterial.begin(), kHostMaterial.end()), [] { setMaterial(kHostMaterial); },
     [](GLuint) {
         const Material front = materialOf(GL_FRONT), back = materialOf(GL_BACK);
         Value v(front.begin(), front.end());
         if (back != front) v.push_back(-1);  // both faces always change together
         return v;
     }},
    {EndState::kClipPlanes,
     {},
     {1, 1, 0},
     [] {
         glEnable(GL_CLIP_PLANE0);
         glEnable(GL_CLIP_PLANE1);
     },
     [](GLuint) {
         return Value{double(glIsEnabled(GL_CLIP_PLANE0)), double(glIsEnabled(GL_CLIP_PLANE1)),
                      double(glIsEnabled(GL_CLIP_PLANE2))};
     }},
    {EndState::kMatrices,
     {},
     Value(kHostProjection.begin(), kHostProjection.end()),
     [] {
         glMatrixMode(GL_PROJECTION);
         glLoadMatrixf(kHostProjection.data());
         glMatrixMode(GL_MODELVIEW);
         glLoadMatrixf(kHostModelview.data());
     },
     [](GLuint) {
         const auto p = matrix(GL_PROJECTION_MATRIX);
         Value v(p.begin(), p.end());
         if (matrix(GL_MODELVIEW_MATRIX) != kHostModelview) v.push_back(-1);
         return v;
     }},
    // Set last: the matrices above are loaded in their own modes.
    {EndState::kMatrixMode,
     {GL_MODELVIEW},
     {GL_PROJECTION},
     [] { glMatrixMode(GL_PROJECTION); },
     [](GLuint) { return Value{double(integer(GL_MATRIX_MODE))}; }},
};

static_assert(sizeof kProbes / sizeof kProbes[0] == kRows, "a probe for every row of the end-state table");

TEST(GlEndStateTable, ProbesFollowTheTableAndAgreeWithItsFixedValues) {
    for (size_t i = 0; i < kRows; ++i) {
        const fx::EndStateRow& row = fx::kEndStateTable[i];
        SCOPED_TRACE(row.what);
        ASSERT_EQ(kProbes[i].row, row.row);
        EXPECT_EQ(kProbes[i].fixed.empty(), row.action == fx::EndAction::kRestore);
        if (row.action == fx::EndAction::kRestore) continue;
        Value fixed{double(row.fixed[0])};
        if (row.kind == fx::GlKind::kTextureFilters) fixed = {double(row.fixed[0]), double(row.fixed[1]), 0};
        if (row.kind == fx::GlKind::kMaterial) {
            using D = fx::DefaultMaterial;
            fixed.clear();
            for (const float* colour : {D::kAmbient, D::kDiffuse, D::kSpecular, D::kEmission})
                fixed.insert(fixed.end(), colour, colour + 4);
            fixed.push_back(double(D::kShininess));
        }
        EXPECT_EQ(kProbes[i].fixed, fixed);
    }
}

// ---------------------------------------------------------------------------
// The contract, one line per effect and choice. Columns in table order:
//   B blending          E blend equation   C culling         T two-sided lighting
//   V local viewer      L lighting         N normalising     W depth writes
//   D depth test        S shade model      X texturing       F texture filters
//   M line smoothing    w line width       m material        P clip planes
//   R matrices          O matrix mode

struct Setting {
    const char* name;
    float value;
};

struct Case {
    const char* effect;
    std::vector<Setting> settings;
    const char* unlit;  // after process in a scene without lights
    const char* lit;    // and with lights
};

constexpr const char* kUntouched = "..................";

// clang-format off
const Case kCases[] = {
    //                                                                   "BECTVLNWDSXFMwmPRO"  "BECTVLNWDSXFMwmPRO"
    {"MeshLoader",           {},                                          kUntouched,           kUntouched},
    {"MeshPlan",             {},                                          kUntouched,           kUntouched},
    {"_MeshSphere",          {},                                          kUntouched,           kUntouched},
    {"MeshExplode",          {},                                          kUntouched,           kUntouched},
    {"MeshDisplace",         {},                                          kUntouched,           kUntouched},
    {"MeshMappingTransform", {},                                          kUntouched,           kUntouched},
    {"MeshFaces",            {},                                          kUntouched,           kUntouched},
    {"_MeshWave",            {},                                          kUntouched,           kUntouched},
    {"SplineLoft",           {},                                          kUntouched,           kUntouched},
    // Surfaces: kSurfaceEnd whatever the choices, and what the choices switch.
    {"MeshColor",            {},                                          "FFF.FFFF.F........", "FFF.FFFF.F....F..."},
    {"MeshColor",            {{"culling", 0}, {"local viewer [b]", 0}},   "FFFF.FFF.F........", "FFFF.FFF.F....F..."},
    {"MeshTexture",          {},                                          "FFF..FFF.FFF......", "FFF..FFF.FFF..x..."},
    {"MeshEnvmap",           {},                                          "FFF..FFFFFFF......", "FFF..FFFFFFF..x..."},
    {"MeshEnvmap",           {{"blending mode", 0}},                      "FFF..FFF.FFF......", "FFF..FFF.FFF..x..."},
    // Lines: blending whatever the mode, the width; the rest when switched.
    {"MeshWireframe",        {},                                          "FF..........FF....", "FF...FF.....FFx..."},
    {"MeshWireframe",        {{"blending mode", 1 / 64.0f},
                              {"anti aliasing [b]", 0}},                  "FF.....F.....F....", "FF...FFF.....Fx..."},
    {"MeshContour",          {},                                          "FF..........FF....", "FF...FF.....FFx..."},
    {"MeshContour",          {{"blending mode", 1 / 64.0f},
                              {"anti aliasing [b]", 0}},                  "FF.....F.....F....", "FF...FFF.....Fx..."},
    // Hatching: the overlay (matrices and clip planes restored), additive
    // strokes, texturing; the drawing of the mesh blends except when flat.
    {"_HatchingGenerator",   {},                                          "FF.....FF.Fx.....F", "FF.....FF.Fx.....F"},
    {"_MeshHatching",        {},                                          "FF.....FF.Fx.....F", "FF.....FF.Fx.....F"},
    {"_MeshHatching",        {{"edition view", 0}},                       "FF.....FF.Fx.....F", "FF.....FF.Fx.....F"},
    {"_MeshHatching",        {{"edition mode [b]", 0}},                   "FF........Fx......", "FF........Fx......"},
    {"_MeshHatching",        {{"edition mode [b]", 0}, {"gouraud [b]", 1}}, "FF........Fx......", "FF........Fx......"},
    {"_MeshHatching",        {{"edition mode [b]", 0}, {"flat [b]", 1}},  "..........Fx......", "..........Fx......"},
};
// clang-format on

class GlEndStateTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        // The blend equation is reset only once the module has looked its
        // entry point up (in this process, whatever ran before): do that here.
        auto subtractive = fxtest::createEffect("MeshColor");
        ASSERT_TRUE(subtractive);
        subtractive->set("blending mode", 5 / 64.0f);
        fxhost::HostContext context;
        auto mesh = fxtest::makeGrid(1);
        context.mesh = mesh.get();
        (*subtractive)->process(&context);
        fxtest::resetGl();
    }
    void TearDown() override {
        restoreDefaults();
        GlTest::TearDown();
    }

    // The host's state: every row opposite to its fixed value.
    void dirty() {
        restoreDefaults();
        hostTexture_ = makeHostTexture();
        for (const Probe& p : kProbes) p.setHost();
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    // What each row must read, given the expected endings.
    void expectRows(const char* endings, const std::string& when) {
        ASSERT_EQ(std::string(endings).size(), kRows) << when;
        for (size_t i = 0; i < kRows; ++i) {
            const char ending = endings[i];
            if (ending == 'x') continue;
            const Probe& p = kProbes[i];
            const bool restored = p.fixed.empty();
            const Value& expected = ending == 'F' && !restored ? p.fixed : p.host;
            EXPECT_EQ(p.read(hostTexture_), expected) << when << ": " << fx::kEndStateTable[i].what << " should be "
                                                      << (ending == 'F' && !restored ? "reset" : "as the host had it");
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << when;
    }

    // GL's initial state in every row, and no host texture.
    void restoreDefaults() {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        for (GLenum cap : {GL_BLEND, GL_CULL_FACE, GL_LIGHTING, GL_NORMALIZE, GL_DEPTH_TEST, GL_TEXTURE_2D,
                           GL_LINE_SMOOTH, GL_CLIP_PLANE0, GL_CLIP_PLANE1})
            glDisable(cap);
        glBlendEquation(GL_FUNC_ADD);
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
        glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 0);
        glDepthMask(GL_TRUE);
        glShadeModel(GL_SMOOTH);
        glLineWidth(1);
        setMaterial(kDefaultMaterial);
        glCullFace(GL_BACK);
        glBindTexture(GL_TEXTURE_2D, 0);
        if (hostTexture_) glDeleteTextures(1, &hostTexture_);
        hostTexture_ = 0;
    }

    GLuint hostTexture_ = 0;
};

// The current channels of a frame that draws: a grid with normals and
// texture coordinates, a small image, a path spline; lights as asked.
struct Channels {
    std::shared_ptr<Mesh> mesh = fxtest::makeGrid(3);
    Texture image;
    std::vector<SplineCurve> curves;
    Spline spline{&curves};

    Channels() {
        mesh->computeNormals();
        testbed::setImage(image, 4, 4, [](unsigned x, unsigned y) { return (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u; });
        SplineCurve path{};
        path.points = {{0, 0, 0}, {0, 0, 1}, {1, 0, 2}};
        curves.push_back(path);
    }
    void fill(fxhost::HostContext& context, bool lit) {
        context.mesh = mesh.get();
        context.texture = &image;
        context.spline = &spline;
        context.lighting = lit;
    }
};

TEST_F(GlEndStateTest, EveryEffectEndsInItsRowOfTheTable) {
    // Each class of the module's catalogue has its case here.
    for (const meshfx::EffectClassInfo& info : meshfx::kEffectClasses) {
        bool found = false;
        for (const Case& c : kCases) found = found || std::string(c.effect) == info.name;
        EXPECT_TRUE(found) << info.name << " has no case in kCases";
    }
    for (const Case& c : kCases) {
        for (bool lit : {false, true}) {
            std::string what = std::string(c.effect) + (lit ? ", lit" : ", unlit");
            for (const Setting& s : c.settings) what += std::string(", ") + s.name + " " + std::to_string(s.value);
            SCOPED_TRACE(what);
            auto effect = fxtest::createEffect(c.effect);
            ASSERT_TRUE(effect);
            for (const Setting& s : c.settings) ASSERT_TRUE(effect->set(s.name, s.value)) << s.name;
            // Few strokes, as large as the square: the hatching effects draw
            // quickly, and the state they leave does not depend on it.
            if (c.effect[0] == '_' && std::string(c.effect) != "_MeshSphere" && std::string(c.effect) != "_MeshWave") {
                ASSERT_TRUE(effect->set("size", 1.0f));
            }
            Channels channels;
            if (std::string(c.effect) == "MeshLoader") {
                fxhost::HostInputReader reader;
                reader.setMesh(0, channels.mesh);
                ASSERT_TRUE((*effect)->setInput(0, &reader));
            }

            // A first frame, in GL's initial state, makes what the effect
            // keeps between frames (display lists, hatching's tone textures,
            // drawn through the overlay): the frame checked is a later one.
            fxhost::HostContext context;
            channels.fill(context, lit);
            (*effect)->prepare(0.0f);
            (*effect)->process(&context);
            channels.fill(context, lit);
            dirty();
            (*effect)->prepare(0.0f);
            (*effect)->process(&context);
            expectRows(lit ? c.lit : c.unlit, "after process");

            dirty();
            (*effect)->drawEditionView();
            expectRows(kUntouched, "after drawEditionView");

            fxhost::HostContext empty;
            empty.lighting = lit;
            dirty();
            const bool drew = (*effect)->process(&empty);
            expectRows(kUntouched, "after a frame without channels");
            if (std::string(c.effect) != "MeshMappingTransform") {
                EXPECT_FALSE(drew);
            }
        }
    }
}

}  // namespace
