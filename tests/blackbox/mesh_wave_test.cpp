#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support.h"

namespace {

// The ramp's injector per unit of clock: 3 s of ramp stay within 0..1.
constexpr float kRampSlope = 0.3f;

// Delay per unit distance at the default "frequence" 0.7: 3 e^(3 (0.3 - 0.7)).
const float kDefaultDelay = 3.0f * std::exp(-1.2f);

// A flat grid in the plane z = 0 (normals +z), rows at y = -1, -0.5 .. 1.
std::shared_ptr<Mesh> flatGrid(bool withNormals = true) {
    auto grid = fxtest::makeGrid(4);
    if (withNormals) grid->computeNormals();
    return grid;
}

struct Wave {
    std::unique_ptr<fxhost::EffectInstance> effect = fxtest::createEffect("_MeshWave");
    fxhost::HostContext context;

    Wave() { (*effect)->reset(0); }

    // One frame at the given time with the given injector; the published mesh.
    Mesh* frame(float time, float injector, Mesh* source) {
        effect->set("injector", injector);
        (*effect)->prepare(time);
        context.mesh = source;
        EXPECT_FALSE((*effect)->process(&context));  // also when it publishes
        return context.mesh == source ? nullptr : context.mesh;
    }
    // Frames every 0.1 up to time 3, the injector following the time within
    // its 0..1 range: with the default speed the clock runs at 1, so the
    // value recorded at clock q is about kRampSlope q (and 0 before the first
    // record).
    Mesh* ramp(Mesh* source) {
        Mesh* out = nullptr;
        for (int k = 1; k <= 30; ++k) out = frame(0.1f * float(k), kRampSlope * 0.1f * float(k), source);
        return out;
    }
    void setPoint(const char* name, Vec3 p) { fxtest::setPoint(*effect, name, p); }
};

// How far each vertex moved along the source's normals.
std::vector<float> heights(const Mesh& out, const Mesh& source) {
    std::vector<float> h;
    for (unsigned v = 0; v < source.vertexCount(); ++v)
        h.push_back(dot((*out.positions)[v] - (*source.positions)[v], (*source.normals)[v]));
    return h;
}

TEST(MeshWaveTest, PublishesNothingWithoutAMeshOrWithoutTriangles) {
    Wave w;
    EXPECT_EQ(w.frame(0.1f, 0.1f, nullptr), nullptr);
    Mesh empty;
    EXPECT_EQ(w.frame(0.2f, 0.1f, &empty), nullptr);
    auto pointsOnly = fxtest::makeMesh({{0, 0, 0}, {1, 0, 0}}, {});
    EXPECT_EQ(w.frame(0.3f, 0.1f, pointsOnly.get()), nullptr);
}

// The wave leaves the plane y = 0 and reaches a vertex at distance d after a
// delay of K d on the wave clock; a vertex on the plane moves by
// 4 x amplitude x the current injector.
TEST(MeshWaveTest, ValueTravelsFromThePlaneWithItsDelay) {
    Wave w;
    auto source = flatGrid();
    const Mesh* out = w.ramp(source.get());
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->vertexCount(), source->vertexCount());
    const std::vector<float> h = heights(*out, *source);
    for (unsigned v = 0; v < source->vertexCount(); ++v) {
        const float y = (*source->positions)[v].y;
        const float expected = 4.0f * 0.1f * kRampSlope * (3.0f - kDefaultDelay * std::fabs(y));
        EXPECT_NEAR(h[v], expected, 1e-4f) << "vertex " << v << " at y " << y;
        EXPECT_EQ((*out->positions)[v].x, (*source->positions)[v].x);
    }
    EXPECT_NEAR(h[10], 4.0f * 0.1f * kRampSlope * 3.0f, 1e-4f);  // the centre, on the source
}

// Sources by "cylindrik" and "axis": a unit line source measures the distance
// from the line; a zero axis is kept as it is, so the plane source puts every
// vertex at distance 0 and the line source measures |p|.
TEST(MeshWaveTest, SourceShapesSetTheDistances) {
    const struct {
        const char* what;
        bool line;
        Vec3 axis;
        float (*distance)(Vec3);
    } cases[] = {
        {"plane along x", false, {1, 0, 0}, [](Vec3 p) { return std::fabs(p.x); }},
        {"line along y, normalised", true, {0, 2, 0}, [](Vec3 p) { return std::fabs(p.x); }},
        {"line along z", true, {0, 0, 1}, [](Vec3 p) { return std::hypot(p.x, p.y); }},
        {"zero axis, plane", false, {0, 0, 0}, [](Vec3) { return 0.0f; }},
        {"zero axis, line", true, {0, 0, 0}, [](Vec3 p) { return length(p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Wave w;
        w.effect->set("cylindrik [b]", c.line ? 1.0f : 0.0f);
        w.setPoint("axis", c.axis);
        auto source = flatGrid();
        const Mesh* out = w.ramp(source.get());
        ASSERT_NE(out, nullptr);
        const std::vector<float> h = heights(*out, *source);
        for (unsigned v = 0; v < source->vertexCount(); ++v) {
            const float q = 3.0f - kDefaultDelay * c.distance((*source->positions)[v]);
            EXPECT_NEAR(h[v], 0.4f * kRampSlope * q, 1e-4f) << "vertex " << v;
        }
    }
}

// A constant injector, long settled: the attenuation alone shapes the wave.
// "decay" 1 leaves it whole; "decay" 0 fades it linearly to nothing at the
// delay L = 0.1 + 4.9 x "decay-length", and it stays 0 beyond.
TEST(MeshWaveTest, DecayFadesLinearlyToItsFactor) {
    const struct {
        float decay, decayLength, frequence;
    } cases[] = {{1.0f, 0.5f, 0.7f}, {0.0f, 0.05f, 1.0f}, {0.0f, 0.5f, 0.7f}, {0.5f, 0.0f, 0.7f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "decay " << c.decay << " length " << c.decayLength);
        Wave w;
        w.effect->set("decay", c.decay);
        w.effect->set("decay-length", c.decayLength);
        w.effect->set("frequence", c.frequence);
        auto source = flatGrid();
        const Mesh* out = nullptr;
        for (int k = 1; k <= 30; ++k) out = w.frame(0.1f * float(k), 0.25f, source.get());
        ASSERT_NE(out, nullptr);
        const float delayPerUnit = 3.0f * std::exp(3.0f * (0.3f - c.frequence));
        const float limit = 0.1f + 4.9f * c.decayLength;
        const std::vector<float> h = heights(*out, *source);
        for (unsigned v = 0; v < source->vertexCount(); ++v) {
            const float delay = delayPerUnit * std::fabs((*source->positions)[v].y);
            const float f = delay < limit ? 1.0f + (c.decay - 1.0f) * delay / limit : c.decay;
            EXPECT_NEAR(h[v], 4.0f * 0.1f * 0.25f * f, 1e-6f) << "vertex " << v;
            if (c.decay == 0.0f && delay >= limit) {
                EXPECT_EQ(h[v], 0.0f);
            }
        }
    }
}

// "speed" at its midpoint: the clock stands, every record carries the same
// clock value, and every vertex off the source reads the oldest record, which
// is an unwritten one (value 0) until the ring has been filled.
TEST(MeshWaveTest, StandingClockReadsTheOldestRecordOffTheSource) {
    Wave w;
    w.effect->set("speed [s]", 0.5f);
    auto source = flatGrid();
    const Mesh* out = nullptr;
    const int frames = 1030;
    for (int k = 0; k < frames; ++k) {
        out = w.frame(0.1f * float(k + 1), 0.0005f * float(k), source.get());
        ASSERT_NE(out, nullptr);
        if (k == 1022) {  // 1023 records: the oldest slot is still unwritten
            const std::vector<float> h = heights(*out, *source);
            EXPECT_NEAR(h[10], 0.4f * 0.511f, 1e-6f);
            EXPECT_EQ(h[0], 0.0f);
        }
    }
    // Records 6 .. 1029 remain; the oldest holds 0.003.
    const std::vector<float> h = heights(*out, *source);
    for (unsigned v = 0; v < source->vertexCount(); ++v) {
        const bool onSource = (*source->positions)[v].y == 0.0f;
        EXPECT_NEAR(h[v], 0.4f * (onSource ? 0.5145f : 0.003f), 1e-6f) << "vertex " << v;
    }
}

// A source without normals is displaced along the normals of its own shape;
// faces, hidden edges and texture coordinates follow the source.
TEST(MeshWaveTest, OutputFollowsTheSourcesTopologyAndMendsMissingNormals) {
    auto withNormals = flatGrid(true);
    auto without = flatGrid(false);
    without->setEdgeVisible(5, 1, false);
    Wave a, b;
    const Mesh* expected = a.ramp(withNormals.get());
    const Mesh* out = b.ramp(without.get());
    ASSERT_NE(out, nullptr);
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(without->normals, nullptr) << "the source is not changed";
    EXPECT_EQ(*out->positions, *expected->positions);
    ASSERT_TRUE(out->hasNormals());
    EXPECT_TRUE(out->validate());
    EXPECT_EQ(*out->faces, *without->faces);
    EXPECT_FALSE(out->edgeVisible(5, 1));
    EXPECT_TRUE(out->edgeVisible(5, 0));
    ASSERT_EQ(out->uvCount(), without->uvCount());
    for (unsigned i = 0; i < out->uvCount(); ++i) {
        EXPECT_EQ((*out->uvs)[i].u, (*without->uvs)[i].u);
        EXPECT_EQ((*out->uvs)[i].v, (*without->uvs)[i].v);
    }
    EXPECT_EQ(*out->uvFaces, *without->uvFaces);

    // Texture coordinates changed upstream reach the output the next frame;
    // a new shape of the same size keeps the faces already copied.
    (*without->uvs)[0] = {0.5f, 0.25f};
    out = b.frame(3.1f, 0.1f, without.get());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ((*out->uvs)[0].u, 0.5f);
    EXPECT_EQ((*out->uvs)[0].v, 0.25f);

    // Another vertex count: the topology is copied again.
    auto bigger = fxtest::makeGrid(6);
    out = b.frame(3.2f, 0.1f, bigger.get());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->vertexCount(), bigger->vertexCount());
    EXPECT_EQ(*out->faces, *bigger->faces);
    EXPECT_TRUE(out->validate());
}

}  // namespace
