// The modifiers' animated base, white-box.
#include <gtest/gtest.h>

#include "modifiers/animated_effect.h"

namespace {

// AnimatedEffect's clock: a non-positive step becomes 1e-6.
struct Clock final : AnimatedEffect {
    const char* getDescription() override { return ""; }
    const char* getAuthor() override { return ""; }
    int getCategory() override { return 1; }
};

TEST(AnimatedEffect, StepIsPositiveEvenForStandingOrRewoundClock) {
    Clock clock;
    clock.reset(0);
    clock.prepare(5.0f);
    EXPECT_EQ(clock.deltaTime, 5.0f);
    clock.prepare(5.0f);
    EXPECT_EQ(clock.deltaTime, 1e-6f);
    clock.prepare(4.0f);
    EXPECT_EQ(clock.deltaTime, 1e-6f);
    EXPECT_EQ(clock.lastTime, 4.0f);
}

}  // namespace
