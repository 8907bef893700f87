/*
 * Black-box tests of the MeshWireframe effect, plus a line-style check it shares with MeshContour,
 * run against a live GL context from the GlTest fixture. Each test builds a small mesh, hands it
 * to the effect through a HostContext, and runs prepare (which applies the parameters) before
 * process (which draws). The tests then read back GL state, pixels, depth or captured line lists.
 * Those results show how blending mode, edge flags, width, colour, lighting and normals shape the
 * drawing. They also show that a missing or faceless mesh leaves GL untouched.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support.h"

namespace {

using fxtest::GlTest;
using fxtest::LineSegment;

class MeshWireframeTest : public GlTest {};
class LineStyleTest : public GlTest {};

// Both renderers go through the same opaque-mode cases below.
constexpr const char* kLineRenderers[] = {"MeshWireframe", "MeshContour"};

// Two triangles of a quad, corners listed so that every edge is distinct on
// screen:
//   3 ---- 2
//   |  1 / |
//   |  / 0 |
//   0 ---- 1      triangle 0 = (0, 1, 2), triangle 1 = (0, 2, 3)
std::shared_ptr<Mesh> quad() {
    // The corner order matches the diagram above, so an edge index names a fixed pair of corners.
    return fxtest::makeMesh({{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}},
                            {0, 1, 2, 0, 2, 3});
}

float currentLineWidth() {
    float width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    return width;
}

std::array<float, 4> currentColor() {
    std::array<float, 4> c{};
    glGetFloatv(GL_CURRENT_COLOR, c.data());
    return c;
}

// Opaque modes (none, and the multiplying mode 3) draw with alpha 1.
TEST_F(LineStyleTest, PrepareForcesAlphaToOneInOpaqueModes) {
    // Blending modes are stored as mode / 64. For example, 3 / 64 is mode 3 and must force alpha
    // 1, while 1 / 64 keeps the fresh effect's alpha of 0.5.
    const struct {
        float blendingMode;
        float alpha;
    } cases[] = {{0.0f, 1.0f},      {3 / 64.0f, 1.0f}, {1 / 64.0f, 0.5f},
                 {2 / 64.0f, 0.5f}, {8 / 64.0f, 0.5f}, {1.0f, 0.5f}};
    for (const char* name : kLineRenderers)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(name) + " mode " + std::to_string(c.blendingMode * 64));
            // A fresh effect per case, because prepare writes the forced alpha back into "color
            // [a]" and that 1 would carry into the next case.
            auto effect = fxtest::createEffect(name);
            effect->set("blending mode", c.blendingMode);
            (*effect)->prepare(0.0f);
            EXPECT_EQ(effect->get("color [a]"), c.alpha);
        }
}

TEST_F(MeshWireframeTest, EdgeFlagsDecideExactlyWhichLinesAreDrawn) {
    const Vec3 corner[4] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    // Visible edges as bits (triangle * 3 + edge); expected lines as corners.
    const struct {
        // Bit triangle * 3 + e is edge e of that triangle, from its corner e to corner e + 1 (mod
        // 3). For example, bit 4 is triangle 1's edge from 2 to 3.
        uint32_t visible;
        // Edge 0-2 is listed once from each triangle, so the effect is expected not to merge
        // shared edges.
        std::vector<std::pair<int, int>> lines;
    } cases[] = {
        {0x3F, {{0, 1}, {1, 2}, {2, 0}, {0, 2}, {2, 3}, {3, 0}}},  // shared edge 0-2 twice
        {0x00, {}},
        {1u << 2 | 1u << 3, {{2, 0}, {0, 2}}},
        {1u << 1 | 1u << 5, {{1, 2}, {3, 0}}},
        {1u << 4, {{2, 3}}},
    };
    auto wireframe = fxtest::createEffect("MeshWireframe");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.visible);
        // A new mesh per case, so no flag from the previous case survives.
        auto mesh = quad();
        for (unsigned bit = 0; bit < 6; ++bit) mesh->setEdgeVisible(bit / 3, bit % 3, (c.visible >> bit) & 1);
        fxhost::HostContext context;
        context.mesh = mesh.get();
        bool drawn = false;
        // Process must report success even when every edge is hidden (case 0x00).
        const auto lines = fxtest::captureLines([&] { drawn = (*wireframe)->process(&context); });
        EXPECT_TRUE(drawn);
        EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));  // the arrays end off
        // The reference lines are drawn in immediate mode and captured the same way, so the two
        // lists compare like for like.
        const auto expected = fxtest::captureLines([&] {
            glBegin(GL_LINES);
            for (const auto& [from, to] : c.lines) {
                glVertex3fv(&corner[from].x);
                glVertex3fv(&corner[to].x);
            }
            glEnd();
        });
        EXPECT_EQ(lines, expected);
    }
}

// Lines at window depth 0.5 over a depth buffer cleared to 1: only modes 0
// and 2 leave their depth behind.
TEST_F(MeshWireframeTest, DepthWritesFollowTheBlendingMode) {
    const float row = 1 / 64.0f;  // the centre of pixel row 32
    auto mesh = fxtest::makeMesh({{-1, row, 0}, {1, row, 0}, {0, 0.5f, 0}}, {0, 1, 2});
    // Hiding edges 1 and 2 leaves only the horizontal edge 0-1, which crosses pixel (20, 32).
    mesh->setEdgeVisible(0, 1, false);
    mesh->setEdgeVisible(0, 2, false);
    const struct {
        int mode;
        bool writesDepth;
    } cases[] = {{0, true}, {1, false}, {2, true}, {3, false}, {5, false}, {7, false}, {8, false}, {63, false}};
    auto wireframe = fxtest::createEffect("MeshWireframe");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Resetting per case clears the depth left by the previous mode.
        fxtest::resetGl();
        glEnable(GL_DEPTH_TEST);
        wireframe->set("blending mode", float(c.mode) / 64.0f);
        (*wireframe)->prepare(0.0f);
        fxhost::HostContext context;
        context.mesh = mesh.get();
        EXPECT_TRUE((*wireframe)->process(&context));
        float depth = 0;
        glReadPixels(20, 32, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        EXPECT_NEAR(depth, c.writesDepth ? 0.5f : 1.0f, 1e-3f);
        if (c.mode != 3) {  // drawn either way (3 multiplies the black background)
            EXPECT_NE(fxtest::pixel(20, 32)[0], 0);
        }
    }
}

// A vertical line one pixel wide at the default width, ten at the slider's top.
TEST_F(MeshWireframeTest, LineWidthFollowsTheSlider) {
    // The same half-pixel offset as the depth test, centring the line on one pixel column.
    const float column = 1 / 64.0f;
    auto mesh = fxtest::makeMesh({{column, -1, 0}, {column, 1, 0}, {0.5f, 0, 0}}, {0, 1, 2});
    mesh->setEdgeVisible(0, 1, false);
    mesh->setEdgeVisible(0, 2, false);
    // Counts the non-black pixels after one frame at the given slider value, with a fresh effect
    // each time.
    auto covered = [&](float width) {
        fxtest::resetGl();
        auto wireframe = fxtest::createEffect("MeshWireframe");
        wireframe->set("line width", width);
        // With anti-aliasing off, the line covers whole pixels only, so the count is an exact
        // multiple of the column height.
        wireframe->set("anti aliasing [b]", 0.0f);
        fxhost::HostContext context;
        context.mesh = mesh.get();
        EXPECT_TRUE((*wireframe)->process(&context));
        return fxtest::pixelsDifferentFrom(0, 0, 0);
    };
    // Slider 0.1 gives one full column and 1.0 gives ten columns.
    EXPECT_EQ(covered(0.1f), fxtest::kViewSize);
    EXPECT_EQ(covered(1.0f), 10 * fxtest::kViewSize);
}

TEST_F(MeshWireframeTest, LitLinesTakeTheColourAsMaterial) {
    const float color[4] = {0.25f, 0.5f, 0.75f, 0.5f};
    auto mesh = quad();
    for (bool lit : {true, false}) {
        SCOPED_TRACE(lit);
        fxtest::resetGl();
        auto wireframe = fxtest::createEffect("MeshWireframe");
        // Mode 2 is not opaque, so the style's alpha of 0.5 reaches GL unchanged.
        wireframe->set("blending mode", 2 / 64.0f);
        wireframe->set("color [r]", color[0]);
        wireframe->set("color [g]", color[1]);
        wireframe->set("color [b]", color[2]);
        wireframe->set("color [a]", color[3]);
        (*wireframe)->prepare(0.0f);
        fxhost::HostContext context;
        context.mesh = mesh.get();
        context.lighting = lit;
        EXPECT_TRUE((*wireframe)->process(&context));
        // The material and the colour are left as the frame set them.
        std::array<float, 4> diffuse{}, ambient{};
        // Diffuse is read from the back face and ambient from the front, so a material set on only
        // one side fails one check.
        glGetMaterialfv(GL_BACK, GL_DIFFUSE, diffuse.data());
        glGetMaterialfv(GL_FRONT, GL_AMBIENT, ambient.data());
        const std::array<float, 4> style = {color[0], color[1], color[2], color[3]};
        if (lit) {
            EXPECT_EQ(diffuse, style);
            EXPECT_EQ(ambient, style);
            // When lit, the vertex colour becomes white with the style's alpha, and the hue comes
            // from the material alone.
            EXPECT_EQ(currentColor(), (std::array<float, 4>{1, 1, 1, 0.5f}));
        } else {
            EXPECT_EQ(currentColor(), style);
        }
    }
}

// The current normal after drawing tells whether any normal was sent.
TEST_F(MeshWireframeTest, NormalsAreSentOnlyWhenTheMeshHasThem) {
    auto mesh = fxtest::makeMesh({{0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}}, {0, 1, 2});
    auto wireframe = fxtest::createEffect("MeshWireframe");
    fxhost::HostContext context;
    context.mesh = mesh.get();
    context.lighting = true;
    std::array<float, 3> normal{};

    // A sentinel normal: if it is still current after drawing, no normal was sent.
    glNormal3f(0.25f, 0.5f, 2.0f);
    EXPECT_TRUE((*wireframe)->process(&context));
    glGetFloatv(GL_CURRENT_NORMAL, normal.data());
    EXPECT_EQ(normal, (std::array<float, 3>{0.25f, 0.5f, 2.0f}));

    mesh->computeNormals();
    glNormal3f(0.25f, 0.5f, 2.0f);
    EXPECT_TRUE((*wireframe)->process(&context));
    glGetFloatv(GL_CURRENT_NORMAL, normal.data());
    // The counter-clockwise triangle (0,0), (0.5,0), (0,0.5) lies in the xy plane, so its computed
    // normal is +z.
    EXPECT_EQ(normal, (std::array<float, 3>{0, 0, 1}));
}

TEST_F(MeshWireframeTest, WithoutADrawableMeshNothingIsTouched) {
    Mesh positionsOnly;
    // This mesh has positions but no faces, so it cannot be drawn.
    positionsOnly.positions = new std::vector<Vec3>(3);
    auto wireframe = fxtest::createEffect("MeshWireframe");
    wireframe->set("blending mode", 1 / 64.0f);
    for (Mesh* current : {static_cast<Mesh*>(nullptr), &positionsOnly}) {
        fxhost::HostContext context;
        context.mesh = current;
        // Sentinel width and colour, which must still be current after a refused frame.
        glLineWidth(5.0f);
        glColor4f(0.5f, 0.5f, 0.5f, 0.5f);
        EXPECT_FALSE((*wireframe)->process(&context));
        EXPECT_EQ(currentLineWidth(), 5.0f);
        EXPECT_EQ(currentColor(), (std::array<float, 4>{0.5f, 0.5f, 0.5f, 0.5f}));
        EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
    }
    // Puts back GL's default width of 1, which this test changed.
    glLineWidth(1.0f);
}

// An empty face array still runs the whole frame.
TEST_F(MeshWireframeTest, NoTrianglesDrawsNothingButSucceeds) {
    // A single vertex with an empty face array.
    auto mesh = fxtest::makeMesh({{0, 0, 0}}, {});
    auto wireframe = fxtest::createEffect("MeshWireframe");
    fxhost::HostContext context;
    context.mesh = mesh.get();
    bool drawn = false;
    EXPECT_TRUE(fxtest::captureLines([&] { drawn = (*wireframe)->process(&context); }).empty());
    EXPECT_TRUE(drawn);
    // The colour set by the frame (white, alpha 0.5 from the defaults) shows that the frame ran
    // even though no line was drawn.
    EXPECT_EQ(currentColor(), (std::array<float, 4>{1, 1, 1, 0.5f}));
}

}  // namespace
