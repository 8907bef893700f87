#include <gtest/gtest.h>

#include "modifiers/mesh_mapping_transform.h"
#include "modifiers/texcoord_wrap.h"

namespace {

// The extra operation behind the interface switches to the curve that reaches
// 5 at full speed.
TEST(MeshMappingTransformTest, FastSpeedCurveRunsFiveTimesFaster) {
    MeshMappingTransform effect;
    effect.xMotion.speed = 1.0f;
    effect.prepare(0.1f);
    EXPECT_NEAR(effect.xOffsetValue, 0.1f, 1e-6f);
    EXPECT_TRUE(effect.useFastSpeedCurve(0, 0));
    effect.prepare(0.2f);
    EXPECT_NEAR(effect.xOffsetValue, 0.6f, 1e-5f);
}

// The one-step wrap against the loop it stands for.
TEST(MeshMappingTransformTest, TexcoordWrapMatchesWholeStepsAndEndsOnHugeValues) {
    auto loop = [](float c) {
        while (c < 0.0f) c += 1.0f;
        while (c > 1.0f) c -= 1.0f;
        return c;
    };
    for (float c : {0.0f, 1.0f, 2.0f, -1.0f, -0.25f, 1.75f, -3.3f, 7.9f, 0.1f, -1e-9f, 1.0000001f, -1234.567f,
                    65537.25f, 4194303.5f, -4194303.5f})
        EXPECT_EQ(fx::wrapUnit(c), loop(c)) << c;
    EXPECT_EQ(fx::wrapUnit(1e30f), 1.0f);
    EXPECT_EQ(fx::wrapUnit(-1e30f), 0.0f);
    EXPECT_EQ(fx::wrapUnit(INFINITY), 0.0f);
    EXPECT_EQ(fx::wrapUnit(NAN), 0.0f);
}

}  // namespace
