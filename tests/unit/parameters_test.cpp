/*
 * Tests the fx declaration helpers, which write each default into its field and register every
 * component with a ParameterList under the base name plus a bracketed kind suffix, along with
 * choiceIndex, Oscillator stepping and ExpCurve. RecordingList implements ParameterList and keeps,
 * for each addParameter call, the pointer it was given, a copy of that pointer's text and the
 * field pointer. The tests can then check registration order, which field goes with which name,
 * and that successive names share one buffer. The last test passes the same helpers a host
 * ParameterRegistry and reads back the kinds it derives from those suffixes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/param_declare.h"
#include "framework/param_values.h"
#include "framework/exp_curve.h"
#include "modifiers/oscillator.h"
#include "host/base/host_objects.h"

namespace {

// Records the name buffer address and its contents at each registration.
struct RecordingList final : ParameterList {
    // address is kept for pointer comparison across calls, while name copies the text at call
    // time, because the next declaration writes its name into the same buffer.
    struct Call {
        const char* address;
        std::string name;
        float* field;
    };
    std::vector<Call> calls;
    bool addParameter(const char* name, float* field) override {
        // The first name stores the pointer and the second builds a std::string, copying the text
        // before any later declaration overwrites it.
        calls.push_back({name, name, field});
        return true;
    }
    // Inputs are accepted and not recorded, since no test here checks them.
    bool addInput(int, const char*, const char*) override { return true; }
};

TEST(Parameters, ScalarStoresSignedDefaultInUnitRange) {
    RecordingList list;
    float field = -1;
    // The cases fit a default in -1..1 being stored as (given + 1) / 2: 0 gives 0.5, -1 gives 0
    // and 1 gives 1.
    const struct { float given, stored; } cases[] = {{0.0f, 0.5f}, {-1.0f, 0.0f}, {1.0f, 1.0f}};
    for (const auto& c : cases) {
        fx::declareScalar(&list, "speed", &field, c.given);
        EXPECT_EQ(field, c.stored) << c.given;
    }
    EXPECT_EQ(list.calls.back().name, "speed [s]");
}

TEST(Parameters, ToggleStoresExactlyOneAndReadsOnFromHalf) {
    RecordingList list;
    // The field starts at 0.3, so the check shows that true overwrites it with exactly 1.0.
    float field = 0.3f;
    fx::declareToggle(&list, "wire", &field, true);
    EXPECT_EQ(field, 1.0f);
    EXPECT_EQ(list.calls[0].name, "wire [b]");
    EXPECT_TRUE(fx::isOn(0.5f));
    EXPECT_FALSE(fx::isOn(0.49f));
}

TEST(Parameters, ColorAlphaRegistersAlphaFirst) {
    RecordingList list;
    float rgba[4] = {};
    const float def[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    fx::declareColorAlpha(&list, "color", rgba, def);
    ASSERT_EQ(list.calls.size(), 4u);
    const char* names[] = {"color [a]", "color [r]", "color [g]", "color [b]"};
    // Alpha is registered first, so the expected fields run rgba[3], rgba[0], rgba[1], rgba[2],
    // while the defaults are still copied index for index.
    float* fields[] = {&rgba[3], &rgba[0], &rgba[1], &rgba[2]};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list.calls[size_t(i)].name, names[i]);
        EXPECT_EQ(list.calls[size_t(i)].field, fields[i]);
        EXPECT_EQ(rgba[i], def[i]);
    }
}

TEST(Parameters, ColorAndPointCopyDefaultsAndRegisterComponents) {
    RecordingList list;
    float rgba[4] = {}, xyz[3] = {};
    const float color[4] = {1, 0.5f, 0.25f, 0.75f}, point[3] = {-3, 4, 5};
    fx::declareColor(&list, "ink", rgba, color);
    fx::declarePoint(&list, "origin", xyz, point);
    // A colour registers only r, g and b, and a point uses the p3x, p3y and p3z suffixes.
    const char* names[] = {"ink [r]", "ink [g]", "ink [b]", "origin [p3x]", "origin [p3y]", "origin [p3z]"};
    ASSERT_EQ(list.calls.size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(list.calls[size_t(i)].name, names[i]);
    EXPECT_EQ(rgba[3], 0.75f);  // alpha copied though not registered
    EXPECT_EQ(xyz[0], -3.0f);
}

TEST(Parameters, SuccessiveDeclarationsShareOneNameBuffer) {
    RecordingList list;
    float a = 0, b = 0;
    fx::declareScalar(&list, "first", &a, 0);
    fx::declareScalar(&list, "second", &b, 0);
    // Both calls got the same pointer, so a list that kept only the pointer would read "second
    // [s]" for both entries.
    EXPECT_EQ(list.calls[0].address, list.calls[1].address);
    EXPECT_EQ(list.calls[0].name, "first [s]");
    EXPECT_EQ(list.calls[1].name, "second [s]");
}

TEST(Parameters, ChoiceIndexRoundsAndClamps) {
    const struct {
        float value;
        int n, expected;
    } cases[] = {
        {0.015625f, 64, 1},
        {1.0f, 64, 63},
        {1.0f / 3.0f, 3, 1},
        {0.8f, 3, 2},
        {0.99f, 3, 2},
        {0.0f, 3, 0},
        {0.16f, 3, 0},
        {0.17f, 3, 1},
        // Out of the slider range: clamped, never an index outside 0..n-1.
        {-0.5f, 64, 0},
        {-1e30f, 3, 0},
        {7.0f, 64, 63},
        {1e30f, 3, 2},
        {std::nanf(""), 64, 0},
    };
    // The cases fit round(value * n) clamped to 0..n-1. For n = 3, 0.16 gives 0.48, which rounds
    // to 0, and 0.17 gives 0.51, which rounds to 1. For n = 3, 0.99 gives 2.97, which rounds to 3
    // and is clamped to 2. NaN gives 0.
    for (const auto& c : cases) EXPECT_EQ(fx::choiceIndex(c.value, c.n), c.expected) << c.value << " of " << c.n;
}

// Returns 1 for any phase, so value() depends only on the accumulator and its scale argument.
float unitWave(float) { return 1.0f; }

TEST(Parameters, OscillatorStandsAtZeroSpeedAndRunsBackwardsAtFullNegative) {
    fx::Oscillator o;
    o.wave = unitWave;
    o.speed = 0.5f;
    // At speed 0.5 the accumulator stays at 0 after advance(10, 1), and at speed 0 it moves back
    // by the full 2 after advance(2, 1).
    o.advance(10.0f, 1.0f);
    EXPECT_EQ(o.accumulator, 0.0f);
    o.speed = 0.0f;
    o.advance(2.0f, 1.0f);
    EXPECT_EQ(o.accumulator, -2.0f);
    o.phase = 1.0f;
    EXPECT_EQ(o.value(3.0f), 1.0f);  // (2 * 1 - 1) * 3 + (-2)
}

TEST(ExpCurve, FloatConstantsGiveTheDocumentedValues) {
    // The checks show the three arguments as the curve's values at 0, 0.5 and 1. int() truncates,
    // so results landing just under 32 or 512 read as 31 or 511.
    const fx::ExpCurve sphere(3, 32, 512), plan(2, 30, 200), intensity(0.01, 5, 500), scale(-2, 0, 500);
    EXPECT_EQ(int(sphere(0.0f)), 3);
    EXPECT_EQ(int(sphere(0.2f)), 6);
    EXPECT_EQ(int(sphere(0.5f)), 31);
    EXPECT_EQ(int(sphere(1.0f)), 511);
    EXPECT_EQ(int(plan(0.0f)), 2);
    EXPECT_EQ(int(plan(0.2f)), 7);
    EXPECT_EQ(int(plan(0.5f)), 30);
    EXPECT_EQ(int(plan(1.0f)), 200);
    EXPECT_FLOAT_EQ(intensity(0.5f), 4.999999f);
    EXPECT_FLOAT_EQ(intensity(1.0f), 499.9998f);
    EXPECT_GT(scale(0.5f), 0.5e-7f);
    EXPECT_LT(scale(0.5f), 2e-7f);
}

TEST(ExpCurve, InverseUndoesTheCurve) {
    const fx::ExpCurve plan(2, 30, 200);
    // The inverse must recover x to within 1e-5 at both ends and between them.
    for (float x : {0.0f, 0.2f, 0.5f, 0.9f, 1.0f}) EXPECT_NEAR(plan.inverse(plan(x)), x, 1e-5f);
}

// Sliders a host does not clamp stay between the ends of the curve.
TEST(ExpCurve, ClampedHoldsValuesToTheEnds) {
    const fx::ExpCurve plan(2, 30, 200);
    EXPECT_EQ(plan.clamped(0.5f), plan(0.5f));
    // NaN clamps to the low end, as values below 0 do, and infinity clamps to the high end.
    for (float below : {-1.0f, -1e30f, std::nanf("")}) EXPECT_EQ(plan.clamped(below), plan(0.0f)) << below;
    for (float above : {1.5f, 1e30f, INFINITY}) EXPECT_EQ(plan.clamped(above), plan(1.0f)) << above;
}

TEST(HostRegistry, KindsComeFromSuffixesAndBlueFollowsGreen) {
    fxhost::ParameterRegistry registry;
    float f[12] = {};
    const float color[4] = {}, point[3] = {};
    fx::declareToggle(&registry, "wire", &f[0], false);
    fx::declareColor(&registry, "color", &f[4], color);
    fx::declarePoint(&registry, "origin", &f[8], point);
    fx::declareScalar(&registry, "speed", &f[1], 0);
    fx::declarePlain(&registry, "culling", &f[2], 1.0f / 3.0f);
    using fxhost::ParamKind;
    // The kinds follow declaration order, not field order. A colour gives three entries and no
    // alpha, so five declarations produce nine entries, and declareScalar's "[s]" maps to Signed.
    const ParamKind expected[] = {ParamKind::Toggle, ParamKind::Red,    ParamKind::Green,
                                  ParamKind::Blue,   ParamKind::PointX, ParamKind::PointY,
                                  ParamKind::PointZ, ParamKind::Signed, ParamKind::Plain};
    ASSERT_EQ(registry.parameters().size(), 9u);
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(registry.parameters()[i].kind, expected[i]) << i;
    // The entry's base name has the " [r]" suffix removed.
    EXPECT_EQ(registry.parameters()[1].baseName, "color");
    EXPECT_FLOAT_EQ(registry.find("culling")->defaultValue, 1.0f / 3.0f);
}

}  // namespace
