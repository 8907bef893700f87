#include <gtest/gtest.h>

#include <cmath>

#include "tests/support.h"

namespace {

// A 2 x 2 grid: uvs on 0, 0.5, 1 in both directions.
struct MeshMappingTransformTest : ::testing::Test {
    void SetUp() override {
        effect = fxtest::createEffect("MeshMappingTransform");
        ASSERT_TRUE(effect);
        source = fxtest::makeGrid(2);
        context.mesh = source.get();
    }

    // One frame at time t; the mapped uvs, or none when process() failed.
    std::vector<Vec2> frame(float t) {
        (*effect)->prepare(t);
        context.mesh = source.get();
        if (!(*effect)->process(&context) || context.mesh == source.get()) return {};
        return *context.mesh->uvs;
    }

    // u offset seen at uv (0.5, 0.5), where no scale or squeeze reaches.
    float xOffset(float t) {
        const auto uvs = frame(t);
        return uvs.empty() ? NAN : uvs[4].u - 0.5f;
    }

    std::unique_ptr<fxhost::EffectInstance> effect;
    std::shared_ptr<Mesh> source;
    fxhost::HostContext context;
};

TEST_F(MeshMappingTransformTest, DefaultsKeepEveryCoordinateWhateverTheTime) {
    for (float t : {0.0f, 0.5f, 3.0f, 1000.0f}) {
        const auto uvs = frame(t);
        ASSERT_EQ(uvs.size(), source->uvs->size());
        for (size_t i = 0; i < uvs.size(); ++i) {
            const Vec2 before = (*source->uvs)[i];
            EXPECT_NEAR(uvs[i].u, before.u, 1.2e-7f * std::fabs(before.u - 0.5f) + 1e-7f);
            EXPECT_NEAR(uvs[i].v, before.v, 1.2e-7f * std::fabs(before.v - 0.5f) + 1e-7f);
        }
    }
    // The copy is the effect's own; the source keeps its coordinates.
    EXPECT_EQ((*source->uvs)[8].u, 1.0f);
    EXPECT_EQ(*context.mesh->faces, *source->faces);
}

TEST_F(MeshMappingTransformTest, FullSpeedScrollsAQuarterPerQuarterAndWraps) {
    effect->set("x speed [s]", 1.0f);
    (*effect)->reset(0);
    const float expected[] = {0.25f, 0.5f, 0.75f, 1.0f, 0.25f, 0.5f};
    for (int i = 0; i < 6; ++i) {
        const float offset = xOffset(0.25f * float(i + 1));
        ASSERT_GE(offset, 0.0f);
        ASSERT_LE(offset, 1.0f);
        // Frame 4 lands on 1 give or take a rounding, which may wrap it to 0.
        const float error = std::fabs(offset - expected[i]);
        EXPECT_LT(std::min(error, 1.0f - error), 1e-5f) << "frame " << i + 1;
    }
    // Backwards at full negative speed, still inside 0..1.
    effect->set("x speed [s]", 0.0f);
    EXPECT_NEAR(xOffset(1.75f), 0.25f, 1e-5f);
}

TEST_F(MeshMappingTransformTest, OffsetSliderShiftsByHalfItsSignedValue) {
    effect->set("x offset [s]", 1.0f);   // +1: half a texture
    effect->set("y offset [s]", 0.25f);  // -0.5: a quarter back, wrapped to 0.75
    const auto uvs = frame(1.0f);
    ASSERT_FALSE(uvs.empty());
    EXPECT_NEAR(uvs[0].u, 0.5f, 1e-6f);
    EXPECT_NEAR(uvs[0].v, 0.75f, 1e-6f);
}

TEST_F(MeshMappingTransformTest, StandingOrRewoundClockBarelyMoves) {
    effect->set("x speed [s]", 1.0f);
    (*effect)->reset(0);
    const float start = xOffset(0.5f);
    EXPECT_NEAR(start, 0.5f, 1e-5f);
    const float standing = xOffset(0.5f);  // same time: a step of 1e-6
    EXPECT_GT(standing, start);
    EXPECT_NEAR(standing, start, 2e-6f);
    const float rewound = xOffset(0.25f);  // earlier time: forward by 1e-6 as well
    EXPECT_GT(rewound, standing);
    EXPECT_NEAR(rewound, standing, 2e-6f);
    // Time runs on from the rewound clock.
    EXPECT_NEAR(xOffset(0.5f), 0.75f, 1e-5f);
}

TEST_F(MeshMappingTransformTest, UniformScaleCouplesTheSliders) {
    struct Case {
        float uniform, x, y;     // slider values written before the frame
        float expectX, expectY;  // after the time update
    } const cases[] = {
        {1.0f, 0.3f, 0.5f, 0.3f, 0.3f},  // only x moved: y follows
        {1.0f, 0.5f, 0.7f, 0.7f, 0.7f},  // only y moved: x follows
        {1.0f, 0.2f, 0.9f, 0.9f, 0.9f},  // both moved: y wins
        {0.0f, 0.2f, 0.9f, 0.2f, 0.9f},  // not uniform: independent
    };
    for (const Case& c : cases) {
        SetUp();
        frame(0.1f);  // derive from the defaults first
        effect->set("scale uniform [b]", c.uniform);
        effect->set("x scale", c.x);
        effect->set("y scale", c.y);
        frame(0.2f);
        EXPECT_EQ(effect->get("x scale"), c.expectX) << c.x << ", " << c.y;
        EXPECT_EQ(effect->get("y scale"), c.expectY) << c.x << ", " << c.y;
    }
}

TEST_F(MeshMappingTransformTest, ScaleZeroMirrorsAboutTheCentre) {
    effect->set("scale uniform [b]", 0.0f);
    effect->set("x scale", 0.0f);
    effect->set("x scale center", 0.25f);
    const auto uvs = frame(1.0f);
    ASSERT_FALSE(uvs.empty());
    for (size_t i = 0; i < uvs.size(); ++i) {
        const Vec2 before = (*source->uvs)[i];
        EXPECT_NEAR(uvs[i].u, 0.5f - before.u, 1e-6f);  // 0.25 - (u - 0.25)
        EXPECT_NEAR(uvs[i].v, before.v, 1e-6f);
    }
    // Moving the slider back to 0.5 restores the identity at the next update.
    effect->set("x scale", 0.5f);
    EXPECT_NEAR(frame(2.0f)[2].u, 1.0f, 1e-6f);
}

TEST_F(MeshMappingTransformTest, ScaleOneMagnifiesAboutFiveHundredTimes) {
    frame(0.5f);
    effect->set("x scale", 1.0f);  // uniform: y follows
    const auto uvs = frame(1.0f);
    ASSERT_FALSE(uvs.empty());
    EXPECT_NEAR(uvs[8].u, 0.5f + 0.5f * 501.0f, 0.01f);
    EXPECT_NEAR(uvs[8].v, 0.5f + 0.5f * 501.0f, 0.01f);
}

// Squeeze sliders at 0 give factors of exactly -2. With offset ox = 0.25 the
// pair (0.5, 1) maps to u = 0.5 + (1 - 0.5)(-2) + 0.25 = -0.25 and then
// v = 1 + (-0.25 - 0.5)(-2) = 2.5: the v shear sees the u already sheared and
// offset (with the original u it would be 1).
TEST_F(MeshMappingTransformTest, VerticalSqueezeUsesTheMappedU) {
    effect->set("x squeeze [s]", 0.0f);
    effect->set("y squeeze [s]", 0.0f);
    effect->set("x offset [s]", 0.75f);
    const auto uvs = frame(1.0f);
    ASSERT_FALSE(uvs.empty());
    const Vec2 top = uvs[7];  // source uv (0.5, 1)
    EXPECT_NEAR(top.u, -0.25f, 1e-5f);
    EXPECT_NEAR(top.v, 2.5f, 1e-5f);
    // The coordinates themselves are not wrapped.
    EXPECT_LT(top.u, 0.0f);
}

TEST_F(MeshMappingTransformTest, MeshWithoutTextureCoordinatesIsNotHandedOn) {
    source->resize(source->vertexCount(), source->faceCount(), 0);
    (*effect)->prepare(1.0f);
    EXPECT_FALSE((*effect)->process(&context));
    EXPECT_EQ(context.mesh, source.get());

    fxhost::HostContext empty;
    EXPECT_TRUE((*effect)->process(&empty));
    EXPECT_EQ(empty.mesh, nullptr);
}

}  // namespace
