// The generator frame's building blocks and the mesh builders, linked in.
#include <gtest/gtest.h>

#include <cmath>

#include "generators/mesh_plan.h"
#include "generators/mesh_sphere.h"
#include "tests/support.h"

namespace {

using fxtest::GlTest;

using fxtest::near;

TEST(GeneratorFrame, ExtentCurve) {
    EXPECT_FLOAT_EQ(GeneratorEffect::extent(0.0f), 0.00001f);
    EXPECT_NEAR(GeneratorEffect::extent(0.5f), 10.0f, 1e-4f);
    EXPECT_NEAR(GeneratorEffect::extent(1.0f), 10000.0f, 0.1f);
    EXPECT_NEAR(GeneratorEffect::inverseExtent(5.0f), 0.4499f, 1e-4f);
    for (float x : {0.0f, 0.25f, 0.4499f, 0.5f, 1.0f})
        EXPECT_NEAR(GeneratorEffect::inverseExtent(GeneratorEffect::extent(x)), x, 1e-6f);
}

// Two axes dragged at once: the frame turns by the entry-wise mean of their
// two rotations, so neither dragged axis keeps exactly its new direction.
TEST(GeneratorFrame, FollowRotationAveragesTheDraggedAxes) {
    const Vec3 previous[3] = {{5, 0, 0}, {0, 5, 0}, {0, 0, 5}};
    // x a quarter turn about z, z a quarter turn about x.
    Vec3 axes[3] = {{0, 5, 0}, {0, 5, 0}, {0, -5, 0}};
    const bool dragged[3] = {true, false, true};
    fx::followRotation(axes, previous, dragged);
    const float h = 5.0f / std::sqrt(2.0f);
    EXPECT_TRUE(near(axes[0], {h, h, 0}, 1e-5f));
    EXPECT_TRUE(near(axes[1], {-h, 0, h}, 1e-5f));
    EXPECT_TRUE(near(axes[2], {0, -h, h}, 1e-5f));

    Vec3 untouched[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    const bool none[3] = {false, false, false};
    fx::followRotation(untouched, previous, none);
    EXPECT_EQ(untouched[1], (Vec3{4, 5, 6}));
}

// An axis dragged onto the centre (zero vector) turns nothing.
TEST(GeneratorFrame, FollowRotationOfAZeroAxisKeepsTheOthers) {
    const Vec3 previous[3] = {{5, 0, 0}, {0, 5, 0}, {0, 0, 5}};
    Vec3 axes[3] = {{0, 0, 0}, {0, 5, 0}, {0, 0, 5}};
    const bool dragged[3] = {true, false, false};
    fx::followRotation(axes, previous, dragged);
    EXPECT_EQ(axes[0], (Vec3{0, 0, 0}));
    EXPECT_EQ(axes[1], (Vec3{0, 5, 0}));
    EXPECT_EQ(axes[2], (Vec3{0, 0, 5}));
}

class MeshBuildTest : public GlTest {};

// Every cap face has all edges visible; a middle cell's two faces hide only
// their shared diagonal.
void expectSphereEdges(const Mesh& mesh, unsigned rows, unsigned segments) {
    const unsigned caps = segments, faces = mesh.faceCount();
    for (unsigned f = 0; f < faces; ++f) {
        const bool cap = f < caps || f >= faces - caps;
        const bool first = !cap && (f - caps) % 2 == 0;
        EXPECT_EQ(mesh.edgeVisible(f, 0), cap || first) << rows << "x" << segments << " face " << f;
        EXPECT_EQ(mesh.edgeVisible(f, 1), cap || !first) << rows << "x" << segments << " face " << f;
        EXPECT_TRUE(mesh.edgeVisible(f, 2)) << rows << "x" << segments << " face " << f;
    }
}

// 5 x 4 and 4 x 6 both have 24 faces, so the mesh keeps its edge-flag words
// across the rebuild; the flags must still be those of the new layout.
TEST_F(MeshBuildTest, SphereRebuildOfEqualFaceCountRewritesEveryEdgeFlag) {
    Mesh mesh;
    std::vector<Vec2> ring;
    const Matrix4 frame = Matrix4::identity();
    MeshSphere::buildSphere(mesh, frame, 5, 4, ring);
    ASSERT_EQ(mesh.faceCount(), 24u);
    expectSphereEdges(mesh, 5, 4);
    MeshSphere::buildSphere(mesh, frame, 4, 6, ring);
    ASSERT_EQ(mesh.faceCount(), 24u);
    expectSphereEdges(mesh, 4, 6);
    EXPECT_TRUE(mesh.validate());
    EXPECT_EQ(mesh.normals->size(), mesh.vertexCount());
}

TEST_F(MeshBuildTest, PlanRebuildOfEqualFaceCountKeepsOnlyDiagonalsHidden) {
    Mesh mesh;
    MeshPlan::buildGrid(mesh, Matrix4::identity(), 3, 5);
    mesh.setEdgeVisible(0, 0, false);  // as a stale flag would be
    MeshPlan::buildGrid(mesh, Matrix4::identity(), 5, 3);
    ASSERT_EQ(mesh.faceCount(), 16u);
    for (unsigned f = 0; f < 16; f += 2) {
        EXPECT_TRUE(mesh.edgeVisible(f, 0) && !mesh.edgeVisible(f, 1) && mesh.edgeVisible(f, 2)) << f;
        EXPECT_TRUE(!mesh.edgeVisible(f + 1, 0) && mesh.edgeVisible(f + 1, 1) && mesh.edgeVisible(f + 1, 2)) << f;
    }
}

TEST(GeneratorCounts, PrecisionCurvesWithinSupportedRange) {
    const struct {
        float precision;
        unsigned plan;
        int sphere;
    } cases[] = {{0, 2, 3},    {0.2f, 7, 6},      {0.5f, 30, 31},       {1, 200, 511}, {-0.01f, 2, 3},
                 {-100, 2, 3}, {1.01f, 200, 511}, {INFINITY, 200, 511}, {NAN, 2, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(MeshPlan::vertexCount(c.precision), c.plan) << c.precision;
        EXPECT_EQ(MeshSphere::count(c.precision), c.sphere) << c.precision;
    }
}

}  // namespace
