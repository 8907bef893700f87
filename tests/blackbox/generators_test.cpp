// MeshPlan and MeshSphere through the module: the generator frame, the
// coupled sliders, the generated meshes and their drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support.h"

namespace {

using fxtest::GlTest;

// The extent curve in double precision, from its definition: lo = 1e-5,
// mid - lo = 9.99999, hi - lo = 10000.
double inverseExtent(double length) {
    const double lo = 1e-5, m = 9.99999, h = 10000.0;
    const double k = (h + std::sqrt(h * h - 4 * m * (h - m))) / (2 * m);
    return std::log((length - lo) * (k - 1) / m + 1) / (2 * std::log(k));
}

using fxtest::near;

// One generator driven as a host drives it: parameters by name, then
// prepare and process each frame.
class Generator {
public:
    explicit Generator(const char* className) : effect_(fxtest::createEffect(className)) {}

    bool ok() const { return effect_ != nullptr; }
    Effect* operator->() const { return effect_->get(); }

    void set(const std::string& name, float value) { ASSERT_TRUE(effect_->set(name, value)) << name; }
    float get(const std::string& name) const { return effect_->get(name); }
    void setPoint(const std::string& name, Vec3 p) { fxtest::setPoint(*effect_, name, p); }
    Vec3 point(const std::string& name) const { return fxtest::point(*effect_, name); }
    Vec3 axis(const char* name) const { return point(name) - point("center"); }

    // One frame: prepare, then process; the published mesh.
    const Mesh& frame() {
        (*effect_)->prepare(0.0f);
        EXPECT_FALSE((*effect_)->process(&context_));
        EXPECT_NE(context_.mesh, nullptr);
        return *context_.mesh;
    }

private:
    std::unique_ptr<fxhost::EffectInstance> effect_;
    fxhost::HostContext context_;
};

class GeneratorTest : public GlTest {};

// ---------------------------------------------------------------------------
// The frame update (through MeshPlan, which declares every toggle).

struct FrameCase {
    const char* name;
    // Before: toggles (orthogonal, enable scale, uniform scale) and points
    // (centre, x, y, z), settled by reset and one frame.
    float toggles[3];
    Vec3 points[4];
    // Then in one frame: these toggles and points.
    float newToggles[3];
    Vec3 newPoints[4];
    // The points after that frame.
    Vec3 expected[4];
};

const FrameCase kFrameCases[] = {
    {"default frame stays as it is",
     {1, 1, 1},
     {{0, 0, 0}, {5, 0, 0}, {0, 5, 0}, {0, 0, 5}},
     {1, 1, 1},
     {{0, 0, 0}, {5, 0, 0}, {0, 5, 0}, {0, 0, 5}},
     {{0, 0, 0}, {5, 0, 0}, {0, 5, 0}, {0, 0, 5}}},
    {"centre move carries the handles and skips the uniform switch",
     {1, 1, 0},
     {{0, 0, 0}, {2, 0, 0}, {0, 4, 0}, {0, 0, 6}},
     {1, 1, 1},
     {{1, 2, 3}, {2, 0, 0}, {0, 4, 0}, {0, 0, 6}},
     {{1, 2, 3}, {3, 2, 3}, {1, 6, 3}, {1, 2, 9}}},
    {"uniform: dragged axis length goes to all",
     {1, 1, 1},
     {{0, 0, 0}, {5, 0, 0}, {0, 5, 0}, {0, 0, 5}},
     {1, 1, 1},
     {{0, 0, 0}, {8, 0, 0}, {0, 5, 0}, {0, 0, 5}},
     {{0, 0, 0}, {8, 0, 0}, {0, 8, 0}, {0, 0, 8}}},
    {"uniform switched on: mean of all lengths",
     {1, 1, 0},
     {{0, 0, 0}, {2, 0, 0}, {0, 4, 0}, {0, 0, 6}},
     {1, 1, 1},
     {{0, 0, 0}, {2, 0, 0}, {0, 4, 0}, {0, 0, 6}},
     {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, 4}}},
    {"uniform: two dragged axes give their mean",
     {0, 1, 1},
     {{0, 0, 0}, {5, 0, 0}, {0, 5, 0}, {0, 0, 5}},
     {0, 1, 1},
     {{0, 0, 0}, {2, 0, 0}, {0, 8, 0}, {0, 0, 5}},
     {{0, 0, 0}, {5, 0, 0}, {0, 5, 0}, {0, 0, 5}}},
    {"orthogonal: quarter-turn drag of x turns y, keeps z",
     {1, 1, 1},
     {{0, 0, 0}, {5, 0, 0}, {0, 5, 0}, {0, 0, 5}},
     {1, 1, 1},
     {{0, 0, 0}, {0, 5, 0}, {0, 5, 0}, {0, 0, 5}},
     {{0, 0, 0}, {0, 5, 0}, {-5, 0, 0}, {0, 0, 5}}},
    {"orthogonal: drag about an offset centre keeps the other lengths",
     {1, 1, 0},
     {{1, 1, 1}, {3, 1, 1}, {1, 4, 1}, {1, 1, 5}},
     {1, 1, 0},
     {{1, 1, 1}, {1, 1, -5}, {1, 4, 1}, {1, 1, 5}},
     {{1, 1, 1}, {1, 1, -5}, {1, 4, 1}, {5, 1, 1}}},
    {"orthogonal switched on squares the frame, x keeps its direction",
     {0, 1, 0},
     {{0, 0, 0}, {2, 0, 0}, {3, 4, 0}, {0, 3, 4}},
     {1, 1, 0},
     {{0, 0, 0}, {2, 0, 0}, {3, 4, 0}, {0, 3, 4}},
     {{0, 0, 0}, {2, 0, 0}, {0, 5, 0}, {0, 0, 5}}},
    {"enable scale off: every handle at distance 5",
     {0, 1, 0},
     {{1, 0, 0}, {6, 0, 0}, {1, 5, 0}, {1, 0, 5}},
     {0, 0, 0},
     {{1, 0, 0}, {1.3f, 0.4f, 0}, {1, 7, 0}, {1, 0, -20}},
     {{1, 0, 0}, {4, 4, 0}, {1, 5, 0}, {1, 0, -5}}},
    {"enable scale off also holds in a centre-move frame",
     {0, 0, 0},
     {{0, 0, 0}, {5, 0, 0}, {0, 5, 0}, {0, 0, 5}},
     {0, 0, 0},
     {{0, 0, 1}, {9, 0, 0}, {0, 5, 0}, {0, 0, 5}},
     {{0, 0, 1}, {5, 0, 1}, {0, 5, 1}, {0, 0, 6}}},
};

TEST_F(GeneratorTest, FrameUpdateCases) {
    const char* const pointNames[4] = {"center", "axis x", "axis y", "axis z"};
    const char* const toggleNames[3] = {"orthogonal [b]", "enable scale [b]", "uniform scale [b]"};
    for (const FrameCase& c : kFrameCases) {
        SCOPED_TRACE(c.name);
        Generator plan("MeshPlan");
        ASSERT_TRUE(plan.ok());
        for (int i = 0; i < 3; ++i) plan.set(toggleNames[i], c.toggles[i]);
        for (int i = 0; i < 4; ++i) plan.setPoint(pointNames[i], c.points[i]);
        EXPECT_TRUE(plan->reset(0));
        plan.frame();
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(near(plan.point(pointNames[i]), c.points[i], 1e-5f)) << "settled";

        for (int i = 0; i < 3; ++i) plan.set(toggleNames[i], c.newToggles[i]);
        for (int i = 0; i < 4; ++i) plan.setPoint(pointNames[i], c.newPoints[i]);
        plan.frame();
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(near(plan.point(pointNames[i]), c.expected[i], 1e-5f)) << pointNames[i];
        // A change is acted on exactly once: the next frame keeps the result.
        plan.frame();
        plan.frame();
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(near(plan.point(pointNames[i]), c.expected[i], 1e-5f)) << "later";
    }
}

// Squaring follows its three passes literally: an axis parallel to x
// collapses to the centre, and everything stays finite.
TEST_F(GeneratorTest, SquaringWithAParallelAxisCollapsesIt) {
    Generator plan("MeshPlan");
    plan.set("orthogonal [b]", 0.0f);
    plan->reset(0);
    plan.frame();
    plan.setPoint("axis y", {3, 0, 0});
    plan.set("orthogonal [b]", 1.0f);
    const Mesh& mesh = plan.frame();
    EXPECT_EQ(plan.point("axis y"), (Vec3{0, 0, 0}));
    for (const char* name : {"axis x", "axis z"}) {
        const Vec3 p = plan.point(name);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << name;
    }
    for (const Vec3& p : *mesh.positions) ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_TRUE(std::isfinite(plan.get("width")));
}

// A reset takes the current handles as settled and arms the switches: a
// handle the host wrote before the reset is not a drag (which would give all
// axes its length 2), the whole frame is equalised instead.
TEST_F(GeneratorTest, ResetTreatsTogglesThatAreOnAsSwitchedOn) {
    Generator plan("MeshPlan");
    plan->reset(0);
    plan.frame();
    plan.setPoint("axis y", {0, 2, 0});
    plan->reset(0);
    plan.frame();
    for (const char* axis : {"axis x", "axis y", "axis z"}) EXPECT_NEAR(length(plan.axis(axis)), 4.0f, 1e-5f);
}

TEST_F(GeneratorTest, EditionViewDrawsTheThreeAxesInTheirColours) {
    Generator plan("MeshPlan");
    // Handles off the pixel boundaries, z pointing down so it shows.
    plan.setPoint("center", {0.1f, 0.1f, 0});
    plan.setPoint("axis x", {5.1f, 0.1f, 0});
    plan.setPoint("axis y", {0.1f, 5.1f, 0});
    plan.setPoint("axis z", {0.1f, -4.9f, 0});
    glMatrixMode(GL_PROJECTION);
    glOrtho(-6, 6, -6, 6, -6, 6);
    glMatrixMode(GL_MODELVIEW);
    EXPECT_FALSE(plan->drawEditionView());
    const struct {
        int x, y;
        float r, g, b;
    } samples[] = {{50, 32, 0.9f, 0.1f, 0.1f}, {32, 50, 0.1f, 0.9f, 0.1f}, {32, 14, 0.1f, 0.1f, 0.9f}};
    for (const auto& s : samples) {
        const auto rgba = fxtest::pixel(s.x, s.y);
        EXPECT_NEAR(rgba[0], s.r * 255, 1) << s.x << ", " << s.y;
        EXPECT_NEAR(rgba[1], s.g * 255, 1) << s.x << ", " << s.y;
        EXPECT_NEAR(rgba[2], s.b * 255, 1) << s.x << ", " << s.y;
    }
    EXPECT_EQ(fxtest::pixel(50, 50)[0], 0);
    // Three segments of about 27 pixels, nothing else.
    EXPECT_GT(fxtest::pixelsDifferentFrom(0, 0, 0), 3 * 24);
    EXPECT_LT(fxtest::pixelsDifferentFrom(0, 0, 0), 3 * 30);
}

// ---------------------------------------------------------------------------
// MeshPlan

// Defaults: 7 x 7 vertices over a 10 x 10 square in the x-z plane, facing +y.
TEST_F(GeneratorTest, PlanDefaultGrid) {
    Generator plan("MeshPlan");
    plan->reset(0);
    const Mesh& mesh = plan.frame();
    ASSERT_EQ(mesh.vertexCount(), 49u);
    ASSERT_EQ(mesh.faceCount(), 72u);
    ASSERT_EQ(mesh.uvCount(), 49u);
    EXPECT_TRUE(mesh.validate());
    EXPECT_EQ(*mesh.uvFaces, *mesh.faces);
    for (unsigned i = 0; i < 7; ++i)
        for (unsigned j = 0; j < 7; ++j) {
            const unsigned v = i * 7 + j;
            EXPECT_TRUE(near((*mesh.positions)[v], (Vec3{5 * (j / 3.0f - 1), 0, 5 * (i / 3.0f - 1)}), 1e-5f));
            EXPECT_NEAR((*mesh.uvs)[v].u, 1 - j / 6.0f, 1e-6f);
            EXPECT_NEAR((*mesh.uvs)[v].v, i / 6.0f, 1e-6f);
            EXPECT_TRUE(near((*mesh.normals)[v], (Vec3{0, 1, 0}), 1e-6f));
        }
    // Cell (i, j) = (1, 2): a = 9, b = 16, c = 10, d = 17; its diagonal hidden.
    const unsigned f = 2 * (1 * 6 + 2);
    EXPECT_EQ(std::vector<int32_t>(mesh.faces->begin() + 3 * f, mesh.faces->begin() + 3 * f + 6),
              (std::vector<int32_t>{9, 16, 10, 10, 16, 17}));
    for (unsigned face = 0; face < 72; face += 2) {
        EXPECT_TRUE(mesh.edgeVisible(face, 0) && mesh.edgeVisible(face, 2) && !mesh.edgeVisible(face, 1));
        EXPECT_TRUE(!mesh.edgeVisible(face + 1, 0) && mesh.edgeVisible(face + 1, 1) && mesh.edgeVisible(face + 1, 2));
    }
    EXPECT_NE(mesh.displayList, Mesh::kNoList);
    EXPECT_NEAR(plan.get("width"), 0.4499f, 1e-4f);
    EXPECT_NEAR(plan.get("length"), inverseExtent(5), 1e-6);
}

TEST_F(GeneratorTest, PlanSmallestGridFromPrecisionZero) {
    Generator plan("MeshPlan");
    plan.set("width precision", 0.0f);
    plan.set("length precision", 0.0f);
    plan->reset(0);
    const Mesh& mesh = plan.frame();
    ASSERT_EQ(mesh.vertexCount(), 4u);
    const std::vector<Vec3> positions = {{-5, 0, -5}, {5, 0, -5}, {-5, 0, 5}, {5, 0, 5}};
    for (unsigned v = 0; v < 4; ++v) EXPECT_EQ((*mesh.positions)[v], positions[v]) << v;
    EXPECT_EQ(*mesh.faces, (std::vector<int32_t>{0, 2, 1, 1, 2, 3}));
    const float uvs[4][2] = {{1, 0}, {0, 0}, {1, 1}, {0, 1}};
    for (unsigned v = 0; v < 4; ++v) {
        EXPECT_EQ((*mesh.uvs)[v].u, uvs[v][0]);
        EXPECT_EQ((*mesh.uvs)[v].v, uvs[v][1]);
    }
    EXPECT_EQ(mesh.edgeFlags[0] & 0x3Fu, 0x3Fu & ~(1u << 1) & ~(1u << 3));
}

// Counts through the precision curve; values a host failed to clamp stay
// within the grid's supported range (2 to 200 per direction), and one that
// is not a number leaves the field as it was (its default here).
TEST_F(GeneratorTest, PlanGridSizeFollowsPrecision) {
    const struct {
        float width, length;
        unsigned nW, nL;
    } cases[] = {{1, 1, 200, 200},   {0.5f, 0.2f, 30, 7}, {-0.5f, 0.2f, 2, 7},
                 {-1e30f, -3, 2, 2}, {NAN, 0, 7, 2},      {3, 1.5f, 200, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.length);
        Generator plan("MeshPlan");
        plan.set("uniform precision [b]", 0.0f);
        plan.set("width precision", c.width);
        plan.set("length precision", c.length);
        plan->reset(0);
        const Mesh& mesh = plan.frame();
        ASSERT_EQ(mesh.vertexCount(), c.nW * c.nL);
        EXPECT_EQ(mesh.faceCount(), 2 * (c.nW - 1) * (c.nL - 1));
        EXPECT_TRUE(mesh.validate());
        // The far corner is always (5, 0, 5), vertex nW * nL - 1.
        EXPECT_TRUE(near(mesh.positions->back(), (Vec3{5, 0, 5}), 1e-5f));
        EXPECT_TRUE(near((*mesh.positions)[c.nW - 1], (Vec3{5, 0, -5}), 1e-5f));
    }
}

TEST_F(GeneratorTest, PlanUniformPrecision) {
    Generator plan("MeshPlan");
    plan->reset(0);
    plan.frame();
    plan.set("length precision", 0.5f);
    const Mesh& mesh = plan.frame();
    EXPECT_EQ(plan.get("width precision"), 0.5f);
    EXPECT_EQ(mesh.vertexCount(), 30u * 30u);

    // Switched on with 0.2 and 0.6: both take the mean.
    plan.set("uniform precision [b]", 0.0f);
    plan.set("width precision", 0.2f);
    plan.set("length precision", 0.6f);
    plan.frame();
    plan.set("uniform precision [b]", 1.0f);
    plan.frame();
    EXPECT_FLOAT_EQ(plan.get("width precision"), 0.4f);
    EXPECT_FLOAT_EQ(plan.get("length precision"), 0.4f);
}

// "width" moves the x handle at once; the next frame equalises the axes and
// reads the sliders back, and the grid follows.
TEST_F(GeneratorTest, PlanWidthSliderDrivesTheFrame) {
    Generator plan("MeshPlan");
    plan->reset(0);
    plan.frame();
    plan.set("width", 0.5f);
    plan.frame();
    EXPECT_TRUE(near(plan.point("axis x"), (Vec3{10, 0, 0}), 1e-4f));
    EXPECT_TRUE(near(plan.point("axis z"), (Vec3{0, 0, 5}), 0));
    const Mesh& mesh = plan.frame();
    for (const char* axis : {"axis x", "axis y", "axis z"}) EXPECT_NEAR(length(plan.axis(axis)), 10.0f, 1e-4f);
    EXPECT_NEAR(plan.get("length"), 0.5f, 1e-6f);
    EXPECT_NEAR(plan.get("width"), 0.5f, 1e-6f);
    EXPECT_TRUE(near((*mesh.positions)[0], (Vec3{-10, 0, -10}), 1e-4f));
    EXPECT_TRUE(near(mesh.positions->back(), (Vec3{10, 0, 10}), 1e-4f));
}

TEST_F(GeneratorTest, PlanDraggedHandleWritesItsSliderBack) {
    Generator plan("MeshPlan");
    plan.set("uniform scale [b]", 0.0f);
    plan->reset(0);
    plan.frame();
    const float width = plan.get("width");
    plan.setPoint("axis z", {0, 0, 20});
    const Mesh& mesh = plan.frame();
    EXPECT_NEAR(plan.get("length"), inverseExtent(20), 1e-6);
    EXPECT_EQ(plan.get("width"), width);
    EXPECT_TRUE(near(mesh.positions->back(), (Vec3{5, 0, 20}), 1e-5f));
}

// Between changes the same mesh is published and not rebuilt.
TEST_F(GeneratorTest, PlanRebuildsOnlyWhenSomethingChanged) {
    Generator plan("MeshPlan");
    plan->reset(0);
    Mesh& mesh = const_cast<Mesh&>(plan.frame());
    const uint32_t list = mesh.displayList;
    (*mesh.positions)[0] = {99, 99, 99};  // a marker the next rebuild removes
    plan.frame();
    plan.frame();
    EXPECT_EQ((*mesh.positions)[0], (Vec3{99, 99, 99}));
    plan.set("width precision", 0.3f);
    const Mesh& rebuilt = plan.frame();
    EXPECT_EQ(&rebuilt, &mesh);
    EXPECT_NE((*mesh.positions)[0], (Vec3{99, 99, 99}));
    EXPECT_EQ(mesh.displayList, list);  // recompiled in place
    (*mesh.positions)[0] = {99, 99, 99};
    plan.setPoint("center", {0, 1, 0});
    plan.frame();
    EXPECT_TRUE(near((*mesh.positions)[0], (Vec3{-5, 1, -5}), 1e-5f));
}

// ---------------------------------------------------------------------------
// MeshSphere

// A host that processes before any prepare gets a valid mesh: the default
// grid, and an empty sphere (its counts come from prepare).
TEST_F(GeneratorTest, ProcessBeforePrepareIsSafe) {
    fxhost::HostContext context;
    auto plan = fxtest::createEffect("MeshPlan");
    EXPECT_FALSE((*plan)->process(&context));
    EXPECT_EQ(context.mesh->vertexCount(), 49u);
    auto sphere = fxtest::createEffect("_MeshSphere");
    EXPECT_FALSE((*sphere)->process(&context));
    EXPECT_EQ(context.mesh->vertexCount(), 0u);
    (*sphere)->prepare(0);
    (*sphere)->process(&context);
    EXPECT_EQ(context.mesh->vertexCount(), 26u);
}

// Every face of a sphere about the origin turns its front outwards.
void expectOutwardFaces(const Mesh& mesh, Vec3 center) {
    for (unsigned f = 0; f < mesh.faceCount(); ++f) {
        const Vec3 centroid = (mesh.corner(f, 0) + mesh.corner(f, 1) + mesh.corner(f, 2)) * (1.0f / 3.0f);
        ASSERT_GT(dot(mesh.faceNormal(f, true), centroid - center), 0.0f) << "face " << f;
    }
}

// Defaults: 6 rows, 6 segments, radius 5.
TEST_F(GeneratorTest, SphereDefaultMesh) {
    Generator sphere("_MeshSphere");
    sphere->reset(0);
    const Mesh& mesh = sphere.frame();
    ASSERT_EQ(mesh.vertexCount(), 26u);
    ASSERT_EQ(mesh.faceCount(), 48u);
    ASSERT_EQ(mesh.uvCount(), 42u);
    EXPECT_TRUE(mesh.validate());
    const float pi = 3.1415927f;
    EXPECT_TRUE(near((*mesh.positions)[0], (Vec3{0, -5, 0}), 0));
    EXPECT_TRUE(near((*mesh.positions)[25], (Vec3{0, 5, 0}), 0));
    EXPECT_TRUE(
        near((*mesh.positions)[1], (Vec3{5 * std::cos(-pi / 2 + pi / 5), 5 * std::sin(-pi / 2 + pi / 5), 0}), 1e-5f));
    for (unsigned i = 1; i <= 4; ++i)
        for (unsigned j = 0; j < 6; ++j) {
            const double phi = i * M_PI / 5 - M_PI / 2, theta = j * M_PI / 3;
            const Vec3 expected{float(5 * std::cos(theta) * std::cos(phi)), float(5 * std::sin(phi)),
                                float(5 * std::sin(theta) * std::cos(phi))};
            EXPECT_TRUE(near((*mesh.positions)[1 + (i - 1) * 6 + j], expected, 2e-5f)) << i << ", " << j;
        }
    for (unsigned i = 0; i < 6; ++i)
        for (unsigned j = 0; j <= 6; ++j) {
            EXPECT_FLOAT_EQ((*mesh.uvs)[i * 7 + j].u, 1 - j / 6.0f);
            EXPECT_FLOAT_EQ((*mesh.uvs)[i * 7 + j].v, i / 5.0f);
        }
    const auto face = [&](unsigned f) {
        return std::vector<int32_t>(mesh.faces->begin() + 3 * f, mesh.faces->begin() + 3 * f + 3);
    };
    const auto uvFace = [&](unsigned f) {
        return std::vector<int32_t>(mesh.uvFaces->begin() + 3 * f, mesh.uvFaces->begin() + 3 * f + 3);
    };
    // South cap, wrapping at the seam for vertices but not for uvs.
    EXPECT_EQ(face(0), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(uvFace(0), (std::vector<int32_t>{1, 7, 8}));
    EXPECT_EQ(face(5), (std::vector<int32_t>{0, 6, 1}));
    EXPECT_EQ(uvFace(5), (std::vector<int32_t>{6, 12, 13}));
    // First cell of row 1: two faces sharing the hidden diagonal.
    EXPECT_EQ(face(6), (std::vector<int32_t>{1, 7, 2}));
    EXPECT_EQ(uvFace(6), (std::vector<int32_t>{7, 14, 8}));
    EXPECT_EQ(face(7), (std::vector<int32_t>{2, 7, 8}));
    EXPECT_EQ(uvFace(7), (std::vector<int32_t>{8, 14, 15}));
    // Last face: north cap of the seam cell.
    EXPECT_EQ(face(47), (std::vector<int32_t>{24, 25, 19}));
    EXPECT_EQ(uvFace(47), (std::vector<int32_t>{33, 40, 34}));
    for (unsigned f = 0; f < 48; ++f) {
        const bool cap = f < 6 || f >= 42, first = !cap && f % 2 == 0;
        EXPECT_EQ(mesh.edgeVisible(f, 0), cap || first) << f;
        EXPECT_EQ(mesh.edgeVisible(f, 1), cap || !first) << f;
        EXPECT_TRUE(mesh.edgeVisible(f, 2)) << f;
    }
    expectOutwardFaces(mesh, {0, 0, 0});
    for (unsigned v = 0; v < 26; ++v) EXPECT_GT(dot((*mesh.normals)[v], normalized((*mesh.positions)[v])), 0.9f) << v;
    for (const char* slider : {"width", "height", "length"}) EXPECT_NEAR(sphere.get(slider), 0.4499f, 1e-4f);
}

// Counts through the precision curve (0.5 gives 31, not 32); values a host
// failed to clamp stay within 3 to 511, and one that is not a number leaves
// the field as it was (its default here).
TEST_F(GeneratorTest, SphereSizeFollowsPrecision) {
    const struct {
        float lat, lon;
        unsigned rows, segments;
    } cases[] = {{0.5f, 0.5f, 31, 31}, {0, 0.2f, 3, 6}, {1, 0, 511, 3},
                 {-0.5f, -2, 3, 3},    {NAN, 0, 6, 3},  {2, 7, 511, 511}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lat << " x " << c.lon);
        Generator sphere("_MeshSphere");
        sphere.set("uniform precision [b]", 0.0f);
        sphere.set("lat. precision", c.lat);
        sphere.set("long. precision", c.lon);
        sphere->reset(0);
        const Mesh& mesh = sphere.frame();
        ASSERT_EQ(mesh.vertexCount(), (c.rows - 2) * c.segments + 2);
        EXPECT_EQ(mesh.faceCount(), 2 * c.segments * (c.rows - 2));
        EXPECT_EQ(mesh.uvCount(), (c.segments + 1) * c.rows);
        EXPECT_TRUE(mesh.validate());
        if (c.rows == 3) {
            // One ring: every face is a cap face with all edges visible.
            for (unsigned f = 0; f < mesh.faceCount(); ++f)
                for (unsigned k = 0; k < 3; ++k) EXPECT_TRUE(mesh.edgeVisible(f, k));
            EXPECT_TRUE(near((*mesh.positions)[1], (Vec3{5, 0, 0}), 1e-5f));
        }
        if (mesh.vertexCount() < 5000) expectOutwardFaces(mesh, {0, 0, 0});
    }
}

TEST_F(GeneratorTest, SphereUniformPrecisionCopiesOnlyCountChanges) {
    Generator sphere("_MeshSphere");
    sphere->reset(0);
    sphere.frame();
    sphere.set("lat. precision", 0.202f);  // still 6 rows: ignored
    sphere.frame();
    EXPECT_EQ(sphere.get("long. precision"), 0.2f);
    sphere.set("lat. precision", 0.3f);  // 11 rows
    const Mesh& mesh = sphere.frame();
    EXPECT_EQ(sphere.get("long. precision"), 0.3f);
    EXPECT_EQ(mesh.vertexCount(), 9u * 11u + 2u);
}

// The averaging happens at the first switch-on only.
TEST_F(GeneratorTest, SphereUniformPrecisionAveragesOnce) {
    Generator sphere("_MeshSphere");
    sphere.set("uniform precision [b]", 0.0f);
    sphere.set("long. precision", 0.4f);
    sphere->reset(0);
    sphere.frame();
    EXPECT_EQ(sphere.get("long. precision"), 0.4f);
    sphere.set("uniform precision [b]", 1.0f);
    sphere.frame();
    EXPECT_FLOAT_EQ(sphere.get("lat. precision"), 0.3f);
    EXPECT_FLOAT_EQ(sphere.get("long. precision"), 0.3f);

    sphere.set("uniform precision [b]", 0.0f);
    sphere.set("lat. precision", 0.6f);
    sphere.frame();
    sphere.set("uniform precision [b]", 1.0f);
    sphere.frame();
    EXPECT_EQ(sphere.get("lat. precision"), 0.6f);
    EXPECT_FLOAT_EQ(sphere.get("long. precision"), 0.3f);

    // On from the start: spent on the first frame (0.2 and 0.6 give 0.4).
    Generator fresh("_MeshSphere");
    fresh.set("lat. precision", 0.6f);
    fresh->reset(0);
    fresh.frame();
    EXPECT_FLOAT_EQ(fresh.get("lat. precision"), 0.4f);
    EXPECT_FLOAT_EQ(fresh.get("long. precision"), 0.4f);
}

// "height" moves the pole handle, and the frame update of the same prepare
// equalises the axes: the sphere is built at radius 10 at once, and the
// sliders read back a frame later.
TEST_F(GeneratorTest, SphereHeightSliderDrivesTheFrame) {
    Generator sphere("_MeshSphere");
    sphere->reset(0);
    sphere.frame();
    sphere.set("height", 0.5f);
    const Mesh& mesh = sphere.frame();
    for (const char* axis : {"axis x", "axis y", "axis z"}) EXPECT_NEAR(length(sphere.axis(axis)), 10.0f, 1e-4f);
    EXPECT_TRUE(near(sphere.point("axis y"), (Vec3{0, 10, 0}), 1e-4f));
    EXPECT_TRUE(near(mesh.positions->back(), (Vec3{0, 10, 0}), 1e-4f));
    EXPECT_TRUE(near((*mesh.positions)[0], (Vec3{0, -10, 0}), 1e-4f));
    sphere.frame();
    for (const char* slider : {"width", "height", "length"}) EXPECT_NEAR(sphere.get(slider), 0.5f, 1e-6f) << slider;
}

// An ellipsoid through a turned, offset frame: every vertex lies on it.
TEST_F(GeneratorTest, SphereFollowsItsFrame) {
    Generator sphere("_MeshSphere");
    sphere.set("uniform [b]", 0.0f);
    sphere->reset(0);
    sphere.frame();
    sphere.setPoint("axis x", {0, 0, -2});  // a quarter turn about y, length 2
    sphere.frame();
    sphere.setPoint("center", {1, 2, 3});
    const Mesh& mesh = sphere.frame();
    EXPECT_TRUE(near(sphere.axis("axis x"), (Vec3{0, 0, -2}), 1e-5f));
    EXPECT_TRUE(near(sphere.axis("axis z"), (Vec3{5, 0, 0}), 1e-5f));
    sphere.frame();  // the sliders are read back before the frame follows its centre
    EXPECT_NEAR(sphere.get("width"), inverseExtent(2), 1e-6);
    for (const Vec3& p : *mesh.positions) {
        const Vec3 d = p - Vec3{1, 2, 3};
        EXPECT_NEAR(d.z * d.z / 4 + d.y * d.y / 25 + d.x * d.x / 25, 1.0f, 1e-5f);
    }
    expectOutwardFaces(mesh, {1, 2, 3});
}

// ---------------------------------------------------------------------------
// Drawn by the host: the default plane seen from above covers its square,
// the default sphere its disc.

class GeneratorDrawTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        glMatrixMode(GL_PROJECTION);
        glOrtho(-6, 6, -6, 6, -6, 6);
        glMatrixMode(GL_MODELVIEW);
        glRotatef(90, 1, 0, 0);  // +y towards the viewer
        glEnable(GL_CULL_FACE);  // only front faces
    }
    void TearDown() override {
        glDisable(GL_CULL_FACE);
        GlTest::TearDown();
    }
};

TEST_F(GeneratorDrawTest, DefaultPlaneCoversItsSquare) {
    Generator plan("MeshPlan");
    plan->reset(0);
    const Mesh& mesh = plan.frame();
    glCallList(mesh.displayList);
    // x and z in -5..5 of -6..6: window 5.33 .. 58.67, pixel centres 5.5 .. 58.5.
    EXPECT_EQ(fxtest::pixelsDifferentFrom(0, 0, 0), 54 * 54);
    EXPECT_EQ(fxtest::pixel(5, 5)[0], 255);
    EXPECT_EQ(fxtest::pixel(58, 58)[0], 255);
    EXPECT_EQ(fxtest::pixel(4, 32)[0], 0);
    EXPECT_EQ(fxtest::pixel(32, 59)[0], 0);
}

TEST_F(GeneratorDrawTest, DefaultSphereCoversItsDisc) {
    Generator sphere("_MeshSphere");
    sphere.set("lat. precision", 0.5f);  // 31 x 31: close to a disc
    sphere.set("long. precision", 0.5f);
    sphere->reset(0);
    const Mesh& mesh = sphere.frame();
    glCallList(mesh.displayList);
    const double radius = 5.0 / 12.0 * 64.0;
    const int covered = fxtest::pixelsDifferentFrom(0, 0, 0);
    EXPECT_NEAR(covered, M_PI * radius * radius, 0.03 * M_PI * radius * radius);
    EXPECT_EQ(fxtest::pixel(32, 32)[0], 255);
    EXPECT_EQ(fxtest::pixel(32 + 25, 32)[0], 255);
    EXPECT_EQ(fxtest::pixel(32 + 28, 32)[0], 0);
    EXPECT_EQ(fxtest::pixel(32 + 19, 32 + 19)[0], 0);
}

}  // namespace
