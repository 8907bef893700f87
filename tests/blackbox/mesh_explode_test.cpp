#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support.h"

namespace {

constexpr float kStep = 1.0f / 30.0f;
const Vec3 kDefaultGravity{0.0f, -0.05f, 0.0f};

// Two triangles, one with a corner on the default origin.
std::shared_ptr<Mesh> twoTriangles() {
    return fxtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 1, 0.5f}, {3, 1, 0}, {2, 2, 1}}, {0, 1, 2, 3, 4, 5},
                            {{0, 0}, {1, 0}, {0, 1}}, {0, 1, 2, 2, 1, 0});
}

struct Explode {
    std::unique_ptr<fxhost::EffectInstance> effect = fxtest::createEffect("MeshExplode");
    fxhost::HostContext context;

    // One host frame: prepare, then process on a context whose current mesh
    // is source (none when null). Returns the published mesh.
    Mesh* frame(float time, Mesh* source) {
        (*effect)->prepare(time);
        context.mesh = source;
        EXPECT_FALSE((*effect)->process(&context));
        return context.mesh == source ? nullptr : context.mesh;
    }
    Vec3 point(const char* name) const { return fxtest::point(*effect, name); }
    void setPoint(const char* name, Vec3 p) { fxtest::setPoint(*effect, name, p); }
};

// Vertical position of a particle at rest after n Verlet steps under g.
float fallen(float y, float g, int steps) {
    float previous = y;
    for (int s = 0; s < steps; ++s) {
        const float next = y + (y - previous) * 0.9998f + g * (kStep * kStep);
        previous = y;
        y = next;
    }
    return y;
}

Vec3 centroid(const Mesh& mesh, unsigned triangle) {
    return (mesh.corner(triangle, 0) + mesh.corner(triangle, 1) + mesh.corner(triangle, 2)) * (1.0f / 3.0f);
}

class MeshExplodeTest : public fxtest::GlTest {};

// Every triangle gets three vertices of its own and keeps its uv indices;
// the current mesh is read once, until clear().
TEST_F(MeshExplodeTest, SnapshotSplitsTrianglesAndIgnoresLaterMeshesUntilClear) {
    Explode e;
    auto source = twoTriangles();
    (*e.effect)->reset(0);
    Mesh* out = e.frame(0.0f, source.get());
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->vertexCount(), 6u);
    ASSERT_EQ(out->faceCount(), 2u);
    EXPECT_TRUE(out->validate());
    EXPECT_EQ(*out->faces, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(*out->uvFaces, *source->uvFaces);
    EXPECT_EQ(out->uvCount(), 3u);
    for (unsigned k = 0; k < 6; ++k) EXPECT_EQ((*out->positions)[k], (*source->positions)[k]);  // unexploded
    ASSERT_TRUE(out->hasNormals());
    EXPECT_EQ((*out->normals)[0], (Vec3{0, 0, 1}));

    // A shared-vertex grid: split into 3 vertices per triangle.
    auto grid = fxtest::makeGrid(3);  // 18 triangles, 16 vertices
    out = e.frame(0.0f, grid.get());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->faceCount(), 2u) << "the snapshot stays until clear";
    out = e.frame(0.0f, nullptr);
    ASSERT_NE(out, nullptr) << "an existing snapshot is published without a current mesh";
    EXPECT_EQ(out->faceCount(), 2u);

    (*e.effect)->clear(0);
    out = e.frame(0.0f, grid.get());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->faceCount(), 18u);
    EXPECT_EQ(out->vertexCount(), 54u);
    EXPECT_TRUE(out->validate());
    for (unsigned t = 0; t < 18; ++t)
        for (unsigned k = 0; k < 3; ++k) EXPECT_EQ(out->corner(t, k), grid->corner(t, k));
}

TEST_F(MeshExplodeTest, EmptyMeshPublishesNothingAndIsRetried) {
    Explode e;
    Mesh empty;
    EXPECT_EQ(e.frame(0.0f, &empty), nullptr);
    EXPECT_EQ(e.frame(0.0f, nullptr), nullptr);
    auto source = twoTriangles();
    Mesh* out = e.frame(0.0f, source.get());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->faceCount(), 2u);
}

// After time 2 there is no push: the fragments fall under gravity alone,
// rigidly, so every vertex follows the free-fall recurrence. A frame of 1.0
// runs 20 steps and carries 1/3 over: a following frame of 0.01 runs 10.
TEST_F(MeshExplodeTest, FixedStepsAreCappedPerFrameAndTheRestCarriesOver) {
    Explode e;
    auto source = twoTriangles();
    (*e.effect)->reset(0);
    ASSERT_NE(e.frame(3.0f, source.get()), nullptr);

    struct {
        float time;
        int totalSteps;
    } frames[] = {{4.0f, 20}, {4.01f, 30}, {4.01f, 30}};  // the last: a standing clock adds 1e-6
    for (const auto& f : frames) {
        Mesh* out = e.frame(f.time, source.get());
        ASSERT_NE(out, nullptr);
        for (unsigned k = 0; k < 6; ++k) {
            const Vec3 start = (*source->positions)[k], now = (*out->positions)[k];
            EXPECT_EQ(now.x, start.x);
            EXPECT_EQ(now.z, start.z);
            EXPECT_NEAR(now.y, fallen(start.y, kDefaultGravity.y, f.totalSteps), 1e-6f)
                << "vertex " << k << " at time " << f.time;
        }
    }
}

// The host's clock as the simulation sees it after the push (rigid free
// fall): a time that is not a number, infinite or beyond 1e7 runs no step and
// leaves the clock as it was; a jump of more than 2 seconds restarts the step
// accumulator instead of replaying the jump twenty steps a frame.
TEST_F(MeshExplodeTest, BadAndJumpingTimesNeitherFreezeNorReplayTheSimulation) {
    Explode e;
    auto source = twoTriangles();
    (*e.effect)->reset(0);
    ASSERT_NE(e.frame(3.0f, source.get()), nullptr);

    const float kNaN = std::nanf("");
    const float kInf = INFINITY;
    enum Clock { kRuns, kStands, kRestarts };
    const struct {
        float time;
        Clock clock;
    } frames[] = {{4.0f, kRuns},   {kNaN, kStands},  {4.1f, kRuns},   {1e30f, kStands},
                  {4.2f, kRuns},   {-kInf, kStands}, {4.3f, kRuns},   {500.0f, kRestarts},
                  {500.5f, kRuns}, {2e7f, kStands},  {500.55f, kRuns}};
    // The same float arithmetic as the simulation's.
    float lastTime = 3.0f, accumulator = 0.0f;
    int totalSteps = 0;
    for (const auto& f : frames) {
        if (f.clock != kStands) {
            accumulator = f.clock == kRestarts ? 0.0f : accumulator + (f.time - lastTime);
            lastTime = f.time;
        }
        for (int s = 0; f.clock == kRuns && s < 20 && accumulator >= kStep; ++s) {
            accumulator -= kStep;
            ++totalSteps;
        }
        Mesh* out = e.frame(f.time, source.get());
        ASSERT_NE(out, nullptr);
        for (unsigned k = 0; k < 6; ++k) {
            const Vec3 start = (*source->positions)[k], now = (*out->positions)[k];
            ASSERT_TRUE(std::isfinite(now.y)) << "time " << f.time;
            EXPECT_NEAR(now.y, fallen(start.y, kDefaultGravity.y, totalSteps), 1e-5f)
                << "vertex " << k << " at time " << f.time << " after " << totalSteps << " steps";
        }
    }
}

// The push of each particle, replayed from the same rand() draws: the edge
// relaxation moves the ends of an edge symmetrically, so after one step from
// rest every triangle's centroid has moved by its mean acceleration x step^2.
TEST_F(MeshExplodeTest, PushFollowsTheDrawsAndTheIntensity) {
    const struct {
        float intensity;
        float speed;
    } cases[] = {{0.75f, 4.999999f}, {0.5f, 0.01f}, {0.0f, -499.9998f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.intensity);
        Explode e;
        e.effect->set("intensity [s]", c.intensity);
        auto source = twoTriangles();
        (*e.effect)->reset(0);
        ASSERT_NE(e.frame(0.0f, source.get()), nullptr);

        const unsigned seed = 4711;
        std::srand(seed);
        Mesh* out = e.frame(0.05f, source.get());  // one step; push at 1 - 0.05/2
        ASSERT_NE(out, nullptr);

        std::srand(seed);
        const float amplitude = 10.0f;  // "random" 0.5
        const float f = 1.0f - 0.05f / 2.0f;
        for (unsigned t = 0; t < 2; ++t) {
            Vec3 sum{0, 0, 0};
            for (unsigned k = 0; k < 3; ++k) {
                Vec3 d = source->corner(t, k);
                const float len = length(d);
                if (len != 0.0f) d = d * (1.0f / len);
                float r[3];
                for (float& ri : r) ri = -amplitude + 2.0f * amplitude * (float(std::rand() % 32767) / 32767.0f);
                sum += Vec3{(c.speed + r[1]) * d.x * f, (c.speed + r[0]) * d.y * f, (c.speed + r[2]) * d.z * f};
            }
            const Vec3 expected = centroid(*source, t) + (sum * (1.0f / 3.0f) + kDefaultGravity) * (kStep * kStep);
            const Vec3 actual = centroid(*out, t);
            EXPECT_NEAR(actual.x, expected.x, 2e-5f) << "triangle " << t;
            EXPECT_NEAR(actual.y, expected.y, 2e-5f) << "triangle " << t;
            EXPECT_NEAR(actual.z, expected.z, 2e-5f) << "triangle " << t;
        }
        // The far triangle flies outwards, or through the origin when imploding.
        const float before = length(centroid(*source, 1)), after = length(centroid(*out, 1));
        if (c.speed > 1.0f) {
            EXPECT_GT(after, before);
        }
        if (c.speed < 0.0f) {
            EXPECT_LT(after, before);
        }
    }
}

// The published normals are those computeNormals() gives the published
// shape, also for a triangle whose short base gives it no area.
TEST_F(MeshExplodeTest, NormalsAreTheAreaWeightedOnesOfTheExplodedShape) {
    Explode e;
    auto source = fxtest::makeGrid(3);
    source->resize(source->vertexCount() + 3, source->faceCount() + 1, source->uvCount());
    const unsigned v = source->vertexCount() - 3;
    (*source->positions)[v] = {0, 0, 1};
    (*source->positions)[v + 1] = {1, 0, 1};
    (*source->positions)[v + 2] = {1, 0.0001f, 1};
    const unsigned t = source->faceCount() - 1;
    for (unsigned k = 0; k < 3; ++k) (*source->faces)[3 * t + k] = int32_t(v + k);
    const auto expectComputedNormals = [](const Mesh& out) {
        Mesh copy;
        copy.copyFrom(out, Mesh::kPositions | Mesh::kFaces | Mesh::kEdgeFlags);
        copy.computeNormals();
        ASSERT_TRUE(out.hasNormals());
        ASSERT_EQ(out.normals->size(), copy.normals->size());
        for (size_t i = 0; i < copy.normals->size(); ++i) {
            const Vec3 a = (*out.normals)[i], b = (*copy.normals)[i];
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "vertex " << i;
        }
    };
    (*e.effect)->reset(0);
    const Mesh* out = e.frame(0.0f, source.get());
    ASSERT_NE(out, nullptr);
    expectComputedNormals(*out);
    EXPECT_EQ((*out->normals)[3 * t], (Vec3{0, 0, 0}));  // no area yet
    for (int k = 1; k <= 4; ++k) out = e.frame(0.1f * float(k), source.get());
    ASSERT_NE(out, nullptr);
    expectComputedNormals(*out);
}

// The particle on the origin gets no push along any axis (only gravity),
// while draws are still taken for it.
TEST_F(MeshExplodeTest, ParticleOnTheOriginIsNotPushed) {
    Explode e;
    auto single = fxtest::makeMesh({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0, 1, 2});  // collapsed: no relaxation
    (*e.effect)->reset(0);
    ASSERT_NE(e.frame(0.0f, single.get()), nullptr);
    Mesh* out = e.frame(0.05f, single.get());
    ASSERT_NE(out, nullptr);
    for (unsigned k = 0; k < 3; ++k) {
        const Vec3 p = (*out->positions)[k];
        EXPECT_EQ(p.x, 0.0f);
        EXPECT_EQ(p.z, 0.0f);
        EXPECT_FLOAT_EQ(p.y, kDefaultGravity.y * kStep * kStep);
    }
}

// Moving the origin moves the arrow's tip with it when linked; otherwise the
// tip stays and the force (and so the fall) changes direction.
TEST_F(MeshExplodeTest, OriginMovesForcesOnlyWhenLinked) {
    for (bool linked : {true, false}) {
        SCOPED_TRACE(linked);
        Explode e;
        e.effect->set("linked to origin [b]", linked ? 1.0f : 0.0f);
        auto source = twoTriangles();
        (*e.effect)->reset(0);
        ASSERT_NE(e.frame(3.0f, source.get()), nullptr);
        e.setPoint("origin", {1, 2, 3});
        Mesh* out = e.frame(3.51f, source.get());  // 15 steps of free fall
        ASSERT_NE(out, nullptr);

        const Vec3 forces = e.point("forces");
        const Vec3 expectedForces = linked ? Vec3{1, -3, 3} : Vec3{0, -5, 0};
        EXPECT_EQ(forces, expectedForces);
        const Vec3 force = forces - Vec3{1, 2, 3};
        const Vec3 start = (*source->positions)[4], now = (*out->positions)[4];
        const Vec3 g = force * 0.01f;
        EXPECT_NEAR(now.x, fallen(start.x, g.x, 15), 1e-6f);
        EXPECT_NEAR(now.y, fallen(start.y, g.y, 15), 1e-6f);
        EXPECT_NEAR(now.z, fallen(start.z, g.z, 15), 1e-6f);

        e.frame(4.0f, source.get());  // the origin no longer moves: neither does the tip
        EXPECT_EQ(e.point("forces"), expectedForces);
    }
}

// The arrow from the origin to "forces", in the host's GL state: a red shaft
// and head, nothing elsewhere.
TEST_F(MeshExplodeTest, DrawsTheForceArrowInRed) {
    Explode e;
    e.setPoint("origin", {0.3f, 4.0f, 0.0f});
    e.setPoint("forces", {0.3f, -4.0f, 0.0f});
    glScalef(0.1f, 0.1f, 0.1f);  // the view spans -10..10
    EXPECT_TRUE((*e.effect)->drawEditionView());
    // Shaft: column x = 0.3 -> pixel 32, from y 4 down to the head's base.
    const auto isRed = [](std::array<uint8_t, 4> p) {
        return p[0] >= 228 && p[0] <= 230 && p[1] >= 25 && p[1] <= 26 && p[2] >= 25 && p[2] <= 26;
    };
    EXPECT_TRUE(isRed(fxtest::pixel(32, 40)));
    // The head (length 10/8, radius 10/15) spans rows 19..23 around the tip,
    // its base circle seen edge-on as a line 1.3 wide.
    int headPixels = 0;
    for (int x = 28; x <= 37; ++x)
        for (int y = 18; y <= 24; ++y)
            if (x != 32 && isRed(fxtest::pixel(x, y))) ++headPixels;
    EXPECT_GE(headPixels, 6);
    EXPECT_EQ(fxtest::pixel(8, 8)[0], 0);
    EXPECT_EQ(fxtest::pixel(32, 60)[0], 0);  // above the base
}

}  // namespace
