// What a host sees of each of the sixteen effects before running one: class
// name, category, author, description, parameters in declaration order with
// their kinds and defaults, and declared inputs. One table, read through the
// module loaded with dlopen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support.h"

#include <meshfx/catalogue.h>

namespace {

using K = fxhost::ParamKind;

// One expected parameter: the name as registered, including any bracket suffix, its kind, and its
// default. The test compares these in declaration order against the registry's entries.
struct Param {
    const char* name;
    K kind;
    // Compared with exact float equality, with no tolerance.
    float value;  // stored default
};

// One expected declared input. Each field is compared for equality only, in declaration order.
struct Input {
    int type;
    const char* label;
    const char* name;
};

// Everything the tests expect of one factory index. A row's position in catalogue() is the index
// passed to the module.
struct Entry {
    const char* className;
    int category;
    const char* author;
    const char* description;
    std::vector<Param> params;
    std::vector<Input> inputs;
};

// Compared with EXPECT_STREQ against getAuthor, so these must match the module's text byte for
// byte.
const char* const kOstrin = "Ostrin";
const char* const kArdis = "Ardis KOVELT";

// The five line-style parameters MeshWireframe and MeshContour share.
const std::vector<Param> kLineStyle = {
    {"blending mode", K::Plain, 0},      {"color [a]", K::Alpha, 0.5f},       {"color [r]", K::Red, 1},
    {"color [g]", K::Green, 1},          {"color [b]", K::Blue, 1},           {"line width", K::Plain, 0.1f},
    {"anti aliasing [b]", K::Toggle, 1}, {"receive lights [b]", K::Toggle, 1}};

// The stroke parameters of both hatching effects.
const std::vector<Param> kStrokes = {{"seed", K::Plain, 0},           {"luminosity", K::Plain, 0.5f},
                                     {"cross hatch", K::Plain, 0},    {"alpha min", K::Plain, 1},
                                     {"alpha max", K::Plain, 1},      {"size", K::Plain, 0.5f},
                                     {"ratio [s]", K::Signed, 0.5f},  {"ratio rand", K::Plain, 0},
                                     {"rotate [s]", K::Signed, 0.5f}, {"rotate rand", K::Plain, 0}};

// The generators' frame: the centre and the three axes, as points.
const std::vector<Param> kGeneratorFrame = {
    {"center [p3x]", K::PointX, 0}, {"center [p3y]", K::PointY, 0}, {"center [p3z]", K::PointZ, 0},
    {"axis x [p3x]", K::PointX, 5}, {"axis x [p3y]", K::PointY, 0}, {"axis x [p3z]", K::PointZ, 0},
    {"axis y [p3x]", K::PointX, 0}, {"axis y [p3y]", K::PointY, 5}, {"axis y [p3z]", K::PointZ, 0},
    {"axis z [p3x]", K::PointX, 0}, {"axis z [p3y]", K::PointY, 0}, {"axis z [p3z]", K::PointZ, 5}};

// Concatenates parameter lists, so an effect's own parameters can be followed by a shared block.
// It takes a by value and appends b. For example, MeshPlan's 8 own parameters plus the 12 of
// kGeneratorFrame give 20, in that order.
std::vector<Param> operator+(std::vector<Param> a, const std::vector<Param>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Written as 1.0f / 3 so the expected value is a float computed the same way each time. It is
// shared by the three rows with a culling parameter.
const float kBackFaces = 1.0f / 3;  // "culling": back faces

// Index order.
const std::vector<Entry>& catalogue() {
    // Built on the first call. By then kLineStyle, kStrokes and kGeneratorFrame, defined earlier
    // in this file, are initialised. Every later call reuses the same sixteen rows, running from
    // index 0 to index 15.
    static const std::vector<Entry> entries = {
        {"MeshLoader", 0, kOstrin, "Loads mesh from a file.", {}, {{6, "the mesh file", " --- "}}},
        {"MeshPlan",
         0,
         kOstrin,
         "Generates a simple plan mesh.",
         std::vector<Param>{{"width precision", K::Plain, 0.2f},
                            {"length precision", K::Plain, 0.2f},
                            {"uniform precision [b]", K::Toggle, 1},
                            {"width", K::Plain, 0.5f},
                            {"length", K::Plain, 0.5f},
                            {"orthogonal [b]", K::Toggle, 1},
                            {"enable scale [b]", K::Toggle, 1},
                            {"uniform scale [b]", K::Toggle, 1}} +
             kGeneratorFrame,
         {}},
        {"_MeshSphere",
         0,
         kOstrin,
         "Generates a sphere mesh.",
         std::vector<Param>{{"lat. precision", K::Plain, 0.2f},
                            {"long. precision", K::Plain, 0.2f},
                            {"uniform precision [b]", K::Toggle, 1},
                            {"width", K::Plain, 0.5f},
                            {"height", K::Plain, 0.5f},
                            {"length", K::Plain, 0.5f},
                            {"uniform [b]", K::Toggle, 1}} +
             kGeneratorFrame,
         {}},
        {"MeshExplode",
         1,
         kOstrin,
         "Explodes a mesh in triangles.",
         {{"intensity [s]", K::Signed, 0.75f},
          {"random", K::Plain, 0.5f},
          {"origin [p3x]", K::PointX, 0},
          {"origin [p3y]", K::PointY, 0},
          {"origin [p3z]", K::PointZ, 0},
          {"forces [p3x]", K::PointX, 0},
          {"forces [p3y]", K::PointY, -5},
          {"forces [p3z]", K::PointZ, 0},
          {"linked to origin [b]", K::Toggle, 1}},
         {}},
        {"MeshDisplace",
         1,
         kOstrin,
         "Displaces current mesh's points/faces according to current texture.",
         {{"use faces [b]", K::Toggle, 1},
          {"use alpha [b]", K::Toggle, 0},
          {"use luminance [b]", K::Toggle, 1},
          {"reference [a]", K::Alpha, 0},
          {"reference [r]", K::Red, 0.299f},
          {"reference [g]", K::Green, 0.587f},
          {"reference [b]", K::Blue, 0.114f},
          {"aliasing", K::Plain, 0},
          {"intensity [s]", K::Signed, 0.5f}},
         {}},
        {"MeshMappingTransform",
         1,
         kOstrin,
         "Modifies current mesh's texture coordinates.",
         {{"x speed [s]", K::Signed, 0.5f},
          {"y speed [s]", K::Signed, 0.5f},
          {"x offset [s]", K::Signed, 0.5f},
          {"y offset [s]", K::Signed, 0.5f},
          {"x scale", K::Plain, 0.5f},
          {"y scale", K::Plain, 0.5f},
          {"scale uniform [b]", K::Toggle, 1},
          {"x scale center", K::Plain, 0.5f},
          {"y scale center", K::Plain, 0.5f},
          {"x squeeze [s]", K::Signed, 0.5f},
          {"y squeeze [s]", K::Signed, 0.5f}},
         {}},
        {"MeshFaces",
         1,
         kOstrin,
         "Changes current mesh's faces orientation.",
         {{"invert faces [b]", K::Toggle, 0}, {"double sided [b]", K::Toggle, 0}},
         {}},
        {"_MeshWave",
         1,
         kOstrin,
         "wave your mesh",
         {{"speed [s]", K::Signed, 0.75f},
          {"phase [s]", K::Signed, 0.5f},
          {"injector", K::Plain, 0.1f},
          {"frequence", K::Plain, 0.7f},
          {"amplitude", K::Plain, 0.1f},
          {"cylindrik [b]", K::Toggle, 0},
          {"axis [p3x]", K::PointX, 0},
          {"axis [p3y]", K::PointY, 1},
          {"axis [p3z]", K::PointZ, 0},
          {"decay", K::Plain, 1},
          {"decay-length", K::Plain, 0.5f}},
         {}},
        {"MeshEnvmap",
         2,
         kOstrin,
         "Renders the current mesh using a texture as spherical environment mapping.",
         {{"blending mode", K::Plain, 0.015625f},
          {"color [a]", K::Alpha, 0.5f},
          {"color [r]", K::Red, 1},
          {"color [g]", K::Green, 1},
          {"color [b]", K::Blue, 1},
          {"flat [b]", K::Toggle, 0},
          {"culling", K::Plain, kBackFaces},
          {"filtering [b]", K::Toggle, 1},
          {"receive lights [b]", K::Toggle, 1}},
         {}},
        {"MeshColor",
         2,
         kOstrin,
         "Renders the current mesh using the specified color.",
         {{"blending mode", K::Plain, 0},
          {"color [a]", K::Alpha, 0.5f},
          {"color [r]", K::Red, 1},
          {"color [g]", K::Green, 1},
          {"color [b]", K::Blue, 1},
          {"ambient [r]", K::Red, 0},
          {"ambient [g]", K::Green, 0},
          {"ambient [b]", K::Blue, 0},
          {"specular [r]", K::Red, 0},
          {"specular [g]", K::Green, 0},
          {"specular [b]", K::Blue, 0},
          {"shininess", K::Plain, 0},
          {"emission [r]", K::Red, 0},
          {"emission [g]", K::Green, 0},
          {"emission [b]", K::Blue, 0},
          {"flat [b]", K::Toggle, 0},
          {"culling", K::Plain, kBackFaces},
          {"receive lights [b]", K::Toggle, 1},
          {"local viewer [b]", K::Toggle, 1}},
         {}},
        {"MeshWireframe", 2, kOstrin, "Renders the current mesh's edges using the given color.", kLineStyle, {}},
        {"MeshTexture",
         2,
         kOstrin,
         "Renders the given image as texture on the current mesh.\nThe mesh needs texture coordinates (UV) to "
         "display it.",
         {{"blending mode", K::Plain, 0},
          {"color [a]", K::Alpha, 0.5f},
          {"color [r]", K::Red, 1},
          {"color [g]", K::Green, 1},
          {"color [b]", K::Blue, 1},
          {"flat [b]", K::Toggle, 0},
          {"culling", K::Plain, kBackFaces},
          {"filtering [b]", K::Toggle, 1},
          {"receive lights [b]", K::Toggle, 1},
          {"repeat [b]", K::Toggle, 1}},
         {}},
        {"MeshContour", 2, kOstrin, "Draws current meshs contour.", kLineStyle, {}},
        {"_MeshHatching",
         2,
         kArdis,
         "FIXME",
         std::vector<Param>{{"edition mode [b]", K::Toggle, 1},
                            {"edition view", K::Plain, 1},
                            {"offset [s]", K::Signed, 0.5f},
                            {"color [r]", K::Red, 1},
                            {"color [g]", K::Green, 1},
                            {"color [b]", K::Blue, 1},
                            {"flat [b]", K::Toggle, 0},
                            {"gouraud [b]", K::Toggle, 0},
                            {"smooth [b]", K::Toggle, 1}} +
             kStrokes,
         {{0, "mipmap count", "1"}}},
        {"_HatchingGenerator", 2, kArdis, "FIXME", kStrokes, {}},
        {"SplineLoft",
         3,
         kOstrin,
         "Generates a mesh by lofing a spline on another.",
         {{"inverse splines [b]", K::Toggle, 0},
          {"smooth", K::Plain, 0},
          {"path wire [b]", K::Toggle, 1},
          {"shape wire [b]", K::Toggle, 1},
          {"pause [b]", K::Toggle, 0},
          {"invalidate [b]", K::Toggle, 0}},
         {{7, "list of effect", "childs"}}},
    };
    return entries;
}

// The fixture from fxtest. The tests below draw nothing; they only create effects and compare what
// they report.
class Catalogue : public fxtest::GlTest {};

TEST_F(Catalogue, EveryIndexDescribesItselfAndDeclaresItsParametersAndInputs) {
    // The loop visits sixteen indexes, so the table must hold exactly sixteen rows. A shorter
    // table would be read past its end.
    ASSERT_EQ(catalogue().size(), 16u);
    // The loop variable is the factory index and the table row at the same time.
    for (int index = 0; index < 16; ++index) {
        const Entry& expected = catalogue()[size_t(index)];
        SCOPED_TRACE(expected.className);
        // A fresh instance per index, built through the loaded module's factory. ASSERT_TRUE
        // returns from the whole test, so the first index that fails to build stops every later
        // index from being checked.
        fxhost::EffectInstance effect(fxtest::module(), index);
        ASSERT_TRUE(effect.valid());
        EXPECT_EQ(effect.className(), expected.className);
        EXPECT_EQ(effect->getCategory(), expected.category);
        EXPECT_STREQ(effect->getAuthor(), expected.author);
        EXPECT_STREQ(effect->getDescription(), expected.description);

        // The registry holds the parameters in the order the effect declared them, and the
        // comparison below is positional. An inserted or reordered parameter fails at the first
        // shifted name.
        const auto& params = effect.registry().parameters();
        // A count mismatch ends the test before the loop could read past the shorter list.
        ASSERT_EQ(params.size(), expected.params.size());
        for (size_t i = 0; i < params.size(); ++i) {
            const Param& want = expected.params[i];
            EXPECT_EQ(params[i].name, want.name) << "parameter " << i;
            EXPECT_EQ(params[i].kind, want.kind) << want.name;
            // defaultValue is the value recorded when the parameter was declared.
            EXPECT_EQ(params[i].defaultValue, want.value) << want.name;
            // field points at the live member. If it no longer equals the declared default,
            // something wrote the member after registration, for instance later in the
            // constructor.
            EXPECT_EQ(*params[i].field, want.value) << want.name << " changed after its declaration";
        }

        // Inputs are checked the same way: count first, then type, label and name, position by
        // position.
        const auto& inputs = effect.registry().inputs();
        ASSERT_EQ(inputs.size(), expected.inputs.size());
        for (size_t i = 0; i < inputs.size(); ++i) {
            EXPECT_EQ(inputs[i].type, expected.inputs[i].type);
            EXPECT_EQ(inputs[i].label, expected.inputs[i].label);
            EXPECT_EQ(inputs[i].name, expected.inputs[i].name);
        }
    }
}

// The SDK's class list is written from the module's own table: it must name
// and classify each index as the loaded module does.
TEST_F(Catalogue, SdkCatalogueMatchesTheModule) {
    // Compares the SDK header's library text with what the loaded module returns at run time, so
    // the two must agree exactly.
    EXPECT_STREQ(fxtest::module().libraryInfo(), meshfx::kLibInfo);
    // std::size gives the array's compile-time length. It must cover the same sixteen indexes the
    // factory accepts.
    ASSERT_EQ(std::size(meshfx::kEffectClasses), 16u);
    for (int index = 0; index < 16; ++index) {
        // Row index and factory index are the same number, so row i must name and classify the
        // effect that create(i) builds.
        const meshfx::EffectClassInfo& row = meshfx::kEffectClasses[index];
        SCOPED_TRACE(row.name);
        // Each index is built fresh and destroyed at the end of the iteration through
        // EffectInstance.
        fxhost::EffectInstance effect(fxtest::module(), index);
        ASSERT_TRUE(effect.valid());
        EXPECT_EQ(effect.className(), row.name);
        EXPECT_EQ(effect->getCategory(), row.category);
    }
}

// Every parameter the module registers, for every effect, has its text in the
// SDK catalogue under the name a scene sets (the registry's base name), and no
// text names a parameter the effect does not have; a choice's default picks a
// named entry. A new parameter without its text fails here.
TEST_F(Catalogue, EveryParameterHasItsMeaning) {
    // Checks both directions for each index: every registered base name has a text, and every text
    // names a registered base name.
    for (int index = 0; index < 16; ++index) {
        const meshfx::EffectClassInfo& row = meshfx::kEffectClasses[index];
        SCOPED_TRACE(row.name);
        fxhost::EffectInstance effect(fxtest::module(), index);
        ASSERT_TRUE(effect.valid());
        // A text of 40 characters or fewer fails, so a placeholder sentence is caught.
        EXPECT_GT(std::string(row.about).size(), 40u) << "what the effect does, in a sentence or more";
        // Held by value, because both the lookup loop and the reverse search below use it.
        const std::vector<std::string> names = effect.registry().baseNames();
        for (const std::string& name : names) {
            // The text is looked up by factory index and base name. ASSERT_NE ends the whole test
            // at the first missing text, so later effects go unchecked in that run.
            const meshfx::ParamMeaning* meaning = meshfx::findParamMeaning(index, name.c_str());
            ASSERT_NE(meaning, nullptr) << "no meaning for \"" << name << "\"";
            // A meaning must be longer than 20 characters, so a one-word placeholder fails.
            EXPECT_GT(std::string(meaning->meaning).size(), 20u) << name;
        }
        // The reverse direction: each of the row's paramCount meanings must name something
        // baseNames returned.
        for (int i = 0; i < row.paramCount; ++i) {
            const meshfx::ParamMeaning& meaning = row.params[i];
            EXPECT_NE(std::find(names.begin(), names.end(), meaning.name), names.end())
                << "a meaning for \"" << meaning.name << "\", which the effect does not register";
            // A meaning with choiceCount zero is not a choice and skips the default checks below.
            if (meaning.choiceCount == 0) continue;
            // namedChoices counts how many entries have names. It must be at least one and no more
            // than the number of entries.
            EXPECT_TRUE(meaning.namedChoices >= 1 && meaning.namedChoices <= meaning.choiceCount) << meaning.name;
            const std::vector<const fxhost::Parameter*> group = effect.registry().group(meaning.name);
            // A choice is stored as one plain float, so its group must hold exactly one parameter.
            // A grouped name would stop the test here.
            ASSERT_EQ(group.size(), 1u) << meaning.name << " is a choice: one plain value";
            // The default times the entry count gives the entry index. With 4 entries, a default
            // of 0.5 gives 2.0, which is entry 2. A default of 0.3 would give 1.2 and fail the
            // next check.
            const float entry = group[0]->defaultValue * float(meaning.choiceCount);
            // EXPECT_FLOAT_EQ allows a few units of float rounding, so a product such as 1.9999999
            // still counts as exact.
            EXPECT_FLOAT_EQ(entry, std::round(entry)) << meaning.name << ": the default picks an entry exactly";
            // lround maps the product to its nearest integer, and that entry must fall among the
            // named ones. For example, entry 2 needs at least 3 named entries.
            EXPECT_LT(std::lround(entry), meaning.namedChoices) << meaning.name << ": the default entry has a name";
        }
    }
}

}  // namespace
