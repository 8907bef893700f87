// SplineLoft through the module: a test host with a spline channel and a list
// of small child effects written here.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support.h"

namespace {

SplineCurve curve(std::vector<Vec3> points, bool closed, float tag = 2.0f) {
    SplineCurve c{};
    c.points = std::move(points);
    c.closed = closed ? 1 : 0;
    c.tag = tag;
    return c;
}

// A host-owned spline record with its curves.
struct OwnedSpline {
    std::vector<SplineCurve> curves;
    Spline record{&curves};
    OwnedSpline() = default;
    explicit OwnedSpline(std::vector<SplineCurve> c) : curves(std::move(c)) {}
    OwnedSpline(const OwnedSpline&) = delete;
};

// The closed square of half-size 0.5 in the xy plane.
SplineCurve square() { return curve({{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}}, true); }

// Open arc of radius 1 in the xy plane, from 0 to 120 degrees in 30-degree steps.
SplineCurve arc() {
    std::vector<Vec3> points;
    for (int i = 0; i < 5; ++i) {
        const float a = float(i) * float(M_PI) / 6.0f;
        points.push_back({std::cos(a), std::sin(a), 0});
    }
    return curve(points, false);
}

// Records the context calls the loft makes (children's calls included).
struct RecordingContext : fxhost::HostContext {
    std::vector<std::string> calls;
    void pushState() override { calls.push_back("pushState"), HostContext::pushState(); }
    void popState() override { calls.push_back("popState"), HostContext::popState(); }
    bool hasSpline(int c) override { return calls.push_back("hasSpline"), HostContext::hasSpline(c); }
    Spline* getSpline() override { return calls.push_back("getSpline"), HostContext::getSpline(); }
    void setMesh(Mesh* m) override { calls.push_back("setMesh"), HostContext::setMesh(m); }
    void enterChild(Effect* e) override { calls.push_back("enterChild"), HostContext::enterChild(e); }
    void leaveChild(Effect* e) override { calls.push_back("leaveChild"), HostContext::leaveChild(e); }
};

// A child that publishes its own spline (or none) as the current one.
struct SplineChild : Effect {
    OwnedSpline spline;
    bool publishNothing = false;
    int processed = 0;
    explicit SplineChild(std::vector<SplineCurve> curves = {}) : spline(std::move(curves)) { hostValue = 0.0f; }
    bool process(Context* context) override {
        ++processed;
        auto* host = static_cast<fxhost::HostContext*>(context);
        if (auto* recording = dynamic_cast<RecordingContext*>(host)) recording->calls.push_back("child");
        host->spline = publishNothing ? nullptr : &spline.record;
        return true;
    }
    const char* getDescription() override { return "test child"; }
    const char* getAuthor() override { return "test"; }
    int getCategory() override { return 0; }
};

// A child list that counts how often it is asked for its size.
struct CountingList final : EffectList {
    std::vector<Effect*> effects;
    int countCalls = 0;
    unsigned count() override { return ++countCalls, unsigned(effects.size()); }
    Effect* at(unsigned i) override { return i < effects.size() ? effects[i] : nullptr; }
};

// The loft with its child list installed through the reader, as a host does it.
struct Loft {
    std::unique_ptr<fxhost::EffectInstance> effect = fxtest::createEffect("SplineLoft");
    CountingList children;
    fxhost::HostInputReader reader;

    Loft() {
        reader.setEffectList(0, &children);
        EXPECT_TRUE((*effect)->setInput(0, &reader));
    }
    bool process(fxhost::HostContext& context, Spline* current) {
        context.spline = current;
        (*effect)->prepare(0);
        return (*effect)->process(&context);
    }
};

void expectNear(Vec3 actual, Vec3 expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

class SplineLoftTest : public fxtest::GlTest {};

// Closed square (S = 4, cs = 1) along an open path of 5 points: 5 rings of 4
// vertices, a 5 x 5 grid of texture coordinates, 2 * 4 * 4 faces.
TEST_F(SplineLoftTest, ClosedSquareAlongOpenPath) {
    Loft loft;
    SplineChild shape({square()});
    loft.children.effects = {&shape};
    OwnedSpline paths({curve({{0, 0, 0}, {0, 0, 1}, {0.5f, 0, 2}, {1.5f, 0, 2.5f}, {3, 0, 2.5f}}, false)});
    RecordingContext context;
    ASSERT_TRUE(loft.process(context, &paths.record));

    EXPECT_EQ(context.calls, (std::vector<std::string>{"hasSpline", "getSpline", "pushState", "enterChild", "child",
                                                       "leaveChild", "hasSpline", "getSpline", "popState", "setMesh"}));
    EXPECT_EQ(context.spline, &paths.record) << "popState restores the spline before the children";
    const Mesh& mesh = *context.mesh;
    EXPECT_EQ(mesh.vertexCount(), 20u);
    EXPECT_EQ(mesh.uvCount(), 25u);
    ASSERT_EQ(mesh.faceCount(), 32u);
    EXPECT_TRUE(mesh.validate());
    ASSERT_TRUE(mesh.hasNormals());
    EXPECT_NE(mesh.displayList, Mesh::kNoList);

    // Row k = 1 holds cells j = 1 .. 4 (faces 0 .. 7); the last column's
    // corners a = V(1, 4) and d = V(0, 4) wrap to shape point 0.
    const std::vector<int32_t> lastColumn(mesh.faces->begin() + 18, mesh.faces->begin() + 24);
    EXPECT_EQ(lastColumn, (std::vector<int32_t>{4, 7, 3, 4, 3, 0}));
    const std::vector<int32_t> lastColumnUvs(mesh.uvFaces->begin() + 18, mesh.uvFaces->begin() + 24);
    EXPECT_EQ(lastColumnUvs, (std::vector<int32_t>{9, 8, 3, 9, 3, 4}));
    // The first cell of row 2: a = V(2, 1) = 9, b = 8, c = 4, d = 5.
    const std::vector<int32_t> firstOfRow2(mesh.faces->begin() + 24, mesh.faces->begin() + 30);
    EXPECT_EQ(firstOfRow2, (std::vector<int32_t>{9, 8, 4, 9, 4, 5}));
    for (int k = 0; k < 5; ++k)
        for (int j = 0; j < 5; ++j) {
            const Vec2 uv = (*mesh.uvs)[size_t(k * 5 + j)];
            EXPECT_EQ(uv.u, float(j) / 4.0f);
            EXPECT_EQ(uv.v, float(k) / 4.0f);
        }
    // A bent path keeps every ring square around its path point.
    for (int k = 0; k < 5; ++k) {
        Vec3 centre{0, 0, 0};
        for (int j = 0; j < 4; ++j) {
            const Vec3 v = (*mesh.positions)[size_t(k * 4 + j)];
            centre += v * 0.25f;
            EXPECT_NEAR(length(v - paths.curves[0].points[size_t(k)]), std::sqrt(0.5f), 1e-5f);
        }
        expectNear(centre, paths.curves[0].points[size_t(k)], "ring centre");
    }
}

// A closed path of 4 points: 4 rings, 5 rows of texture coordinates, and the
// closing row of faces joins ring 3 to ring 0.
TEST_F(SplineLoftTest, ClosedPathJoinsLastRingToFirst) {
    Loft loft;
    SplineChild shape({curve({{0, 0, 0}, {0.2f, 0, 0}}, false)});
    loft.children.effects = {&shape};
    OwnedSpline paths({curve({{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}}, true)});
    fxhost::HostContext context;
    ASSERT_TRUE(loft.process(context, &paths.record));
    const Mesh& mesh = *context.mesh;
    EXPECT_EQ(mesh.vertexCount(), 8u);
    EXPECT_EQ(mesh.uvCount(), 10u);
    ASSERT_EQ(mesh.faceCount(), 8u);
    const std::vector<int32_t> closing(mesh.faces->end() - 6, mesh.faces->end());
    EXPECT_EQ(closing, (std::vector<int32_t>{1, 0, 6, 1, 6, 7}));
    const std::vector<int32_t> closingUvs(mesh.uvFaces->end() - 6, mesh.uvFaces->end());
    EXPECT_EQ(closingUvs, (std::vector<int32_t>{9, 8, 6, 9, 6, 7}));
    EXPECT_EQ((*mesh.uvs)[9].v, 1.0f);
    EXPECT_EQ((*mesh.uvs)[6].v, 0.75f);
}

// The shape's axes map to the frame's columns: x to N, y to U (toward the
// inside of the bend), z to T (from the point behind).
TEST_F(SplineLoftTest, FrameFollowsTangentAndBend) {
    Loft loft;
    SplineChild shape({curve({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, false)});
    loft.children.effects = {&shape};
    OwnedSpline paths({arc()});
    fxhost::HostContext context;
    ASSERT_TRUE(loft.process(context, &paths.record));
    const auto& v = *context.mesh->positions;
    const Vec3 p = paths.curves[0].points[2];  // at 60 degrees
    const float h = std::sqrt(0.5f);
    expectNear(v[6] - p, {0, 0, 1}, "N");    // binormal of a bend in the xy plane
    expectNear(v[7] - p, {-h, -h, 0}, "U");  // chord 30..60 degrees turned a quarter inward
    expectNear(v[8] - p, {-h, h, 0}, "T");   // chord from the point behind
}

// On an open path the point behind point 0 is the last point and the point
// ahead of the last point is point 0.
TEST_F(SplineLoftTest, PointLookupWrapsAtBothEnds) {
    Loft loft;
    SplineChild shape({curve({{0, 1, 0}, {0, 0, 1}}, false)});
    loft.children.effects = {&shape};
    OwnedSpline paths({curve({{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {1, 0, 3}}, false)});
    fxhost::HostContext context;
    ASSERT_TRUE(loft.process(context, &paths.record));
    const auto& v = *context.mesh->positions;
    // Ring 0: T from point 3 to point 0.
    const float r10 = 1.0f / std::sqrt(10.0f);
    expectNear(v[1], {-r10, 0, -3 * r10}, "T at the first point");
    // Ring 3: the bend toward point 0 puts U at (1, 0, -1) / sqrt 2.
    const float h = std::sqrt(0.5f);
    expectNear(v[6] - Vec3{1, 0, 3}, {h, 0, -h}, "U at the last point");
}

// Three equally spaced collinear points have no bend: N and U vanish and each
// ring collapses onto the path, keeping only the shape's z. Nothing is NaN.
TEST_F(SplineLoftTest, CollinearPathCollapsesRingsWithoutNaN) {
    Loft loft;
    SplineChild shape({curve({{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0.5f}}, true)});
    loft.children.effects = {&shape};
    OwnedSpline paths({curve({{0, 0, 0}, {0, 0, 1}, {0, 0, 2}}, false)});
    fxhost::HostContext context;
    ASSERT_TRUE(loft.process(context, &paths.record));
    const Mesh& mesh = *context.mesh;
    ASSERT_EQ(mesh.vertexCount(), 9u);
    expectNear((*mesh.positions)[3], {0, 0, 1}, "middle ring, z = 0");
    expectNear((*mesh.positions)[5], {0, 0, 1.5f}, "middle ring, z = 0.5");
    for (unsigned i = 0; i < mesh.vertexCount(); ++i) {
        EXPECT_TRUE(finite((*mesh.positions)[i])) << i;
        EXPECT_TRUE(finite((*mesh.normals)[i])) << i;
    }
}

// An open shape of one point: one column, no faces; its texture coordinate s
// is 0 rather than 0 / 0.
TEST_F(SplineLoftTest, SinglePointShapeGivesFiniteCoordinatesAndNoFaces) {
    Loft loft;
    SplineChild shape({curve({{0, 0, 0}}, false)});
    loft.children.effects = {&shape};
    OwnedSpline paths({arc()});
    fxhost::HostContext context;
    ASSERT_TRUE(loft.process(context, &paths.record));
    const Mesh& mesh = *context.mesh;
    EXPECT_EQ(mesh.vertexCount(), 5u);
    EXPECT_EQ(mesh.faceCount(), 0u);
    ASSERT_EQ(mesh.uvCount(), 5u);
    for (unsigned k = 0; k < 5; ++k) {
        EXPECT_EQ((*mesh.uvs)[k].u, 0.0f);
        EXPECT_EQ((*mesh.uvs)[k].v, float(k) / 4.0f);
    }
}

// Shapes and paths that contribute nothing leave an empty, valid mesh.
TEST_F(SplineLoftTest, EmptyShapeAndShortPathsContributeNothing) {
    struct Case {
        const char* name;
        SplineCurve shape;
        std::vector<SplineCurve> paths;
        unsigned vertices, faces;
    };
    const Case cases[] = {
        {"empty open shape", curve({}, false), {arc()}, 0, 0},
        {"empty closed shape", curve({}, true), {arc()}, 0, 0},
        {"one-point path", square(), {curve({{0, 0, 0}}, true)}, 0, 0},
        {"short path skipped", square(), {curve({{0, 0, 0}}, false), arc()}, 20, 32},
    };
    for (const Case& c : cases) {
        Loft loft;
        SplineChild shape({c.shape});
        loft.children.effects = {&shape};
        OwnedSpline paths(c.paths);
        fxhost::HostContext context;
        ASSERT_TRUE(loft.process(context, &paths.record)) << c.name;
        EXPECT_EQ(context.mesh->vertexCount(), c.vertices) << c.name;
        EXPECT_EQ(context.mesh->faceCount(), c.faces) << c.name;
        EXPECT_TRUE(context.mesh->validate()) << c.name;
    }
}

// "smooth" 0.1 gives 5 steps: six points on each side enter the frame. On a
// straight path with points k - 6 and k + 6 pushed aside, the frame at k bends
// only once those points are averaged in (MA = (1, 0, k - 3.5) for 6 points).
TEST_F(SplineLoftTest, SmoothWidensTheFrameNeighbourhood) {
    std::vector<Vec3> points;
    for (int i = 0; i < 20; ++i) points.push_back({0, 0, float(i)});
    points[4].x = points[16].x = 6.0f;  // k = 10
    OwnedSpline paths({curve(points, false)});
    SplineChild shape({curve({{0, 1, 0}}, false)});

    struct Case {
        float smooth;
        Vec3 expectedU;
    };
    const float r = 1.0f / std::sqrt(3.5f * 3.5f + 1.0f);
    const Case cases[] = {
        {0.09f, {0, 0, 0}},        // 4 steps: straight, the ring collapses
        {0.1f, {3.5f * r, 0, r}},  // 5 steps: U perpendicular to T = (-1, 0, 3.5)
    };
    for (const Case& c : cases) {
        Loft loft;
        loft.children.effects = {&shape};
        loft.effect->set("smooth", c.smooth);
        fxhost::HostContext context;
        ASSERT_TRUE(loft.process(context, &paths.record));
        expectNear((*context.mesh->positions)[10] - points[10], c.expectedU, "U at point 10");
    }
    // The ends of the slider, and values outside it, stay finite.
    for (float smooth : {1.0f, -1.0f, 1e30f, NAN}) {
        Loft loft;
        loft.children.effects = {&shape};
        loft.effect->set("smooth", smooth);
        fxhost::HostContext context;
        ASSERT_TRUE(loft.process(context, &paths.record));
        for (const Vec3& v : *context.mesh->positions) EXPECT_TRUE(finite(v)) << smooth;
    }
}

// All three bits of every face are written: flags left by an earlier build
// with other toggles do not survive.
TEST_F(SplineLoftTest, WireTogglesSetEdgeFlags) {
    Loft loft;
    SplineChild shape({square()});
    loft.children.effects = {&shape};
    OwnedSpline paths({arc()});
    struct Case {
        float pathWire, shapeWire;
        unsigned first, second;  // bits of faces (a, b, c) and (a, c, d)
    };
    const Case cases[] = {{1, 1, 3, 6}, {0, 1, 1, 2}, {1, 0, 2, 4}, {0, 0, 0, 0}, {1, 1, 3, 6}};
    for (const Case& c : cases) {
        loft.effect->set("path wire [b]", c.pathWire);
        loft.effect->set("shape wire [b]", c.shapeWire);
        fxhost::HostContext context;
        ASSERT_TRUE(loft.process(context, &paths.record));
        const Mesh& mesh = *context.mesh;
        ASSERT_EQ(mesh.faceCount(), 32u);
        for (unsigned f = 0; f < 32; ++f) {
            const unsigned bits = (mesh.edgeFlags[f / 10] >> ((f % 10) * 3)) & 7u;
            EXPECT_EQ(bits, f % 2 ? c.second : c.first)
                << "face " << f << " path " << c.pathWire << " shape " << c.shapeWire;
        }
    }
}

// "inverse splines": the first curve before the children is the shape, every
// curve after them a path.
TEST_F(SplineLoftTest, InverseSplinesSwapsShapeAndPaths) {
    Loft loft;
    SplineChild child({curve({{0, 0, 0}, {0, 0, 1}, {0, 1, 2}}, false), curve({{0, 0, 0}, {1, 0, 0}}, false)});
    loft.children.effects = {&child};
    OwnedSpline before({square()});
    loft.effect->set("inverse splines [b]", 1.0f);
    fxhost::HostContext context;
    ASSERT_TRUE(loft.process(context, &before.record));
    // Square (4 points, closed) along 3 + 2 points: 12 + 8 vertices, 16 + 8 faces.
    EXPECT_EQ(context.mesh->vertexCount(), 20u);
    EXPECT_EQ(context.mesh->faceCount(), 24u);
    EXPECT_EQ(context.mesh->uvCount(), 25u);
    EXPECT_TRUE(context.mesh->validate());
}

// A new path between frames shows whether the loft ran.
TEST_F(SplineLoftTest, PauseKeepsTheMeshUntilInvalidateOrReset) {
    Loft loft;
    SplineChild shape({square()});
    loft.children.effects = {&shape};
    OwnedSpline twoPoints({curve({{0, 0, 0}, {0, 1, 0}}, false)});
    OwnedSpline threePoints({curve({{0, 0, 0}, {0, 1, 0}, {1, 2, 0}}, false)});
    fxhost::HostContext context;
    ASSERT_TRUE(loft.process(context, &twoPoints.record));
    EXPECT_EQ(context.mesh->vertexCount(), 8u);

    loft.effect->set("pause [b]", 1.0f);
    RecordingContext paused;
    EXPECT_TRUE(loft.process(paused, &threePoints.record));
    EXPECT_EQ(paused.calls, (std::vector<std::string>{"setMesh"})) << "paused: no children, no spline";
    EXPECT_EQ(paused.mesh->vertexCount(), 8u);

    loft.effect->set("invalidate [b]", 1.0f);
    EXPECT_TRUE(loft.process(context, &threePoints.record));
    EXPECT_EQ(context.mesh->vertexCount(), 12u);
    EXPECT_EQ(loft.effect->get("invalidate [b]"), 0.0f);
    EXPECT_EQ(shape.processed, 2);

    EXPECT_TRUE(loft.process(context, &twoPoints.record));
    EXPECT_EQ(context.mesh->vertexCount(), 12u) << "one rebuild only";

    EXPECT_TRUE((*loft.effect)->reset(0));
    EXPECT_TRUE(loft.process(context, &twoPoints.record));
    EXPECT_EQ(context.mesh->vertexCount(), 8u) << "reset rebuilds once";
    EXPECT_TRUE(loft.process(context, &threePoints.record));
    EXPECT_EQ(context.mesh->vertexCount(), 8u);
}

// Children still at hostValue -1 are skipped without enterChild/leaveChild;
// the count is asked again after each child, so a child appended by another
// one runs in the same frame.
TEST_F(SplineLoftTest, SkipsUnsetChildrenAndRereadsTheCount) {
    Loft loft;
    SplineChild unset({square()});
    unset.hostValue = -1.0f;
    SplineChild appended({square()});
    struct Appender : SplineChild {
        CountingList* list = nullptr;
        Effect* next = nullptr;
        bool process(Context* context) override {
            if (next) list->effects.push_back(next), next = nullptr;
            return SplineChild::process(context);
        }
    } appender;
    appender.spline.curves = {curve({{0, 0, 0}}, false)};
    appender.list = &loft.children;
    appender.next = &appended;
    loft.children.effects = {&unset, &appender};

    OwnedSpline paths({arc()});
    RecordingContext context;
    ASSERT_TRUE(loft.process(context, &paths.record));
    EXPECT_EQ(unset.processed, 0);
    EXPECT_EQ(appender.processed, 1);
    EXPECT_EQ(appended.processed, 1);
    EXPECT_EQ(loft.children.countCalls, 4);  // before children 0, 1, 2 and the end
    EXPECT_EQ(context.childrenRun, 2);
    EXPECT_EQ(context.childDepth, 0);
    EXPECT_EQ(context.mesh->vertexCount(), 20u) << "the last child's square is the shape";
}

// Every way of having no spline: the result is false and nothing is
// published; the mesh of an earlier frame survives.
TEST_F(SplineLoftTest, NoSplineReturnsFalse) {
    Loft loft;
    SplineChild shape({square()});
    loft.children.effects = {&shape};
    OwnedSpline paths({arc()});
    fxhost::HostContext first;
    ASSERT_TRUE(loft.process(first, &paths.record));
    const Mesh* published = first.mesh;

    RecordingContext none;
    EXPECT_FALSE(loft.process(none, nullptr));
    EXPECT_EQ(none.calls, (std::vector<std::string>{"hasSpline"}));
    EXPECT_EQ(none.mesh, nullptr);

    shape.publishNothing = true;
    RecordingContext cleared;
    EXPECT_FALSE(loft.process(cleared, &paths.record));
    EXPECT_EQ(cleared.calls.back(), "popState");
    EXPECT_EQ(cleared.mesh, nullptr);
    shape.publishNothing = false;

    // A shape spline whose first curve is tagged below 2.
    shape.spline.curves[0].tag = 1.5f;
    RecordingContext untagged;
    EXPECT_FALSE(loft.process(untagged, &paths.record));
    EXPECT_EQ(untagged.calls.back(), "popState");
    EXPECT_EQ(untagged.mesh, nullptr);
    shape.spline.curves[0].tag = 2.0f;

    EXPECT_EQ(published->vertexCount(), 20u);
    EXPECT_EQ(published->faceCount(), 32u);
}

// A spline without curves is no reason to fail: the last mesh is published
// unchanged. Without a child list the spline before is also the one after.
TEST_F(SplineLoftTest, SplinesWithoutCurvesPublishTheLastMesh) {
    auto effect = fxtest::createEffect("SplineLoft");
    OwnedSpline both({square(), arc()});
    fxhost::HostContext context;
    context.spline = &both.record;
    ASSERT_TRUE((*effect)->process(&context));
    EXPECT_EQ(context.mesh->vertexCount(), 4u * 4 + 4 * 5) << "the square along itself and the arc";

    Spline noArray{nullptr};
    OwnedSpline empty;
    for (Spline* spline : {&noArray, &empty.record}) {
        context.mesh = nullptr;
        context.spline = spline;
        EXPECT_TRUE((*effect)->process(&context));
        ASSERT_NE(context.mesh, nullptr);
        EXPECT_EQ(context.mesh->vertexCount(), 36u);
    }
}

// The compiled surface draws, and the state bracket around the children
// leaves the matrix stacks as they were.
TEST_F(SplineLoftTest, CompiledTubeDrawsAndStateIsBalanced) {
    Loft loft;
    std::vector<Vec3> ring;
    for (int i = 0; i < 12; ++i) {
        const float a = float(i) * float(M_PI) / 6.0f;
        ring.push_back({0.2f * std::cos(a), 0.2f * std::sin(a), 0});
    }
    SplineChild shape({curve(ring, true)});
    loft.children.effects = {&shape};
    OwnedSpline paths({arc()});
    GLint depthBefore = 0, depthAfter = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
    fxhost::HostContext context;
    ASSERT_TRUE(loft.process(context, &paths.record));
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
    EXPECT_EQ(depthAfter, depthBefore);

    ASSERT_NE(context.mesh->displayList, Mesh::kNoList);
    glColor3f(1, 1, 1);
    glCallList(context.mesh->displayList);
    EXPECT_EQ(fxtest::pixel(54, 54)[0], 255) << "the tube passes through (0.71, 0.71)";
    EXPECT_EQ(fxtest::pixel(8, 8)[0], 0);
}

}  // namespace
