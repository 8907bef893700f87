// The effects reference works as written: every recipe is a scene that
// renders something without a value being replaced, and a sweep says when its
// tiles do not change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/io/readers.h"
#include "tests/support.h"

#include <meshfx/catalogue.h>

namespace {

using fxtest::CommandRun;
using fxtest::fileBytes;
using fxtest::fxhost;
using fxtest::kSource;
using fxtest::scratch;
using fxtest::writeScratch;

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The scenes the reference's recipes name, in the order they appear.
std::vector<std::string> recipeScenes() {
    // Only the text from the "## Recipes" heading onward is searched, so example files named
    // earlier in the reference are not counted. Every section after that heading is searched too.
    const std::string doc = fileText(kSource + "/docs/effects.md");
    const size_t recipes = doc.find("\n## Recipes");
    std::vector<std::string> scenes;
    // Without the heading the list comes back empty, and the recipe test's size check then fails.
    if (recipes == std::string::npos) return scenes;
    const std::string section = doc.substr(recipes);
    // Group 1 captures just the file name, made of lowercase letters and underscores after
    // "recipe_". For example, "examples/recipe_tube.json" yields "recipe_tube.json".
    const std::regex named("examples/(recipe_[a-z_]+\\.json)");
    // A scene named more than once keeps only its first place, so each recipe is rendered once and
    // in the order the reference gives.
    for (auto m = std::sregex_iterator(section.begin(), section.end(), named); m != std::sregex_iterator(); ++m)
        if (std::find(scenes.begin(), scenes.end(), (*m)[1].str()) == scenes.end()) scenes.push_back((*m)[1].str());
    return scenes;
}

// Pixels unlike the frame's corner (the background, or its negative).
int unlikeTheCorner(const Texture& image) {
    // The alpha byte is never compared, because the shifts 0, 8 and 16 cover only the low 24 bits.
    // A pixel counts once, as soon as any of its three bytes differs from the corner's by more
    // than 8.
    const uint32_t corner = image.pixels[0];
    int count = 0;
    for (size_t i = 0; i < size_t(image.width) * image.height; ++i) {
        const uint32_t p = image.pixels[i];
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((p >> shift) & 255u) - int((corner >> shift) & 255u)) > 8) {
                ++count;
                break;
            }
    }
    return count;
}

TEST(Reference, EveryRecipeRendersAsWritten) {
    const std::vector<std::string> scenes = recipeScenes();
    // Terrain, pen and ink, exploding logo, tube.
    ASSERT_GE(scenes.size(), 4u) << "the recipes of docs/effects.md each name their scene";
    for (const std::string& name : scenes) {
        // Each recipe gets its own scratch folder, so one scene's frames never stand in for
        // another's.
        const std::string dir = scratch("recipe_" + name);
        const CommandRun run = fxhost("render " + kSource + "/examples/" + name + " --frame 12 -o " + dir);
        ASSERT_EQ(run.status, 0) << name << ": " << run.err;
        // A "note:" line means the effect replaced a value the recipe set, so the recipe would not
        // render as written.
        EXPECT_EQ(run.err.find("note:"), std::string::npos) << name << " as written gives a note:\n" << run.err;
        const auto frame = fxhost::readImage(dir + "/frame_0012.png");
        // The threshold is a fiftieth of the frame, using integer division. At 64x48 that is 3072
        // / 50 = 61, so at least 62 pixels must differ from the corner.
        EXPECT_GT(unlikeTheCorner(*frame), int(frame->width * frame->height / 50)) << name << " is blank";
    }
}

TEST(Reference, SweepSaysWhenTilesDoNotChange) {
    const std::string sheet = scratch("unchanged.png");
    // A torus is closed: culling none and back faces draw the same picture.
    const std::string torus = kSource + "/examples/mesh_color.json";
    const CommandRun loose =
        fxhost("sweep " + torus + " --effect MeshColor --param culling --values 0,0.333333 --tile 64x48 -o " + sheet);
    EXPECT_EQ(loose.status, 0) << loose.err;
    // Without --strict, identical tiles are only reported on standard error, and the run still
    // exits 0.
    EXPECT_NE(loose.err.find("tiles 1 and 2 look the same"), std::string::npos) << loose.err;
    const CommandRun strict = fxhost(
        "sweep " + torus + " --effect MeshColor --param culling --values 0,0.333333 --tile 64x48 --strict -o " + sheet);
    // --strict turns the same report into exit status 1.
    EXPECT_EQ(strict.status, 1);
    EXPECT_NE(strict.err.find("look the same"), std::string::npos) << strict.err;

    // A value the effect replaces is said so under the tile, with the value
    // that won: the same pictures are explained, and no failure.
    const CommandRun replaced = fxhost("sweep " + kSource +
                                       "/examples/mesh_plan.json --effect MeshPlan --param width --values 0.3,0.4 "
                                       "--tile 64x48 --strict -o " +
                                       sheet);
    // MeshPlan replaces the width here, so the tiles match. That match is explained by a note
    // under the tile, so even --strict exits 0.
    EXPECT_EQ(replaced.status, 0) << replaced.err;

    // Every reference sweep changes from tile to tile.
    std::istringstream list(fileText(kSource + "/docs/effects-pictures.txt"));
    std::string line;
    int sweeps = 0;
    while (std::getline(list, line)) {
        // Blank lines and lines starting with '#' are not sweeps.
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::istringstream fields(line);
        // The fields are split on tabs and used in this order: effect, parameter, scene path
        // relative to the source, from, to and steps.
        for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
        ASSERT_EQ(f.size(), 6u) << line;
        const CommandRun run =
            fxhost("sweep " + kSource + "/" + f[2] + " --effect '" + f[0] + "' --param '" + f[1] + "' --from " + f[3] +
                   " --to " + f[4] + " --steps " + f[5] + " --tile 96x72 --strict -q -o " + sheet);
        EXPECT_EQ(run.status, 0) << line << ": " << run.err;
        ++sweeps;
    }
    // A missing or emptied list gives 0 sweeps, and this check fails on that.
    EXPECT_GT(sweeps, 20);
}

const meshfx::ParamMeaning& row(const char* effect, const char* param) {
    // The sizeof ratio is the array's element count. The matching index i is what findParamMeaning
    // takes. An effect name not in the catalogue throws instead of returning.
    for (int i = 0; i < int(sizeof meshfx::kEffectClasses / sizeof meshfx::kEffectClasses[0]); ++i)
        if (std::string(meshfx::kEffectClasses[i].name) == effect) return *meshfx::findParamMeaning(i, param);
    throw std::runtime_error(std::string("no ") + effect);
}

// A curved slider given in its unit renders as the slider value the curve's
// inverse gives; a unit outside what the slider reaches, or on a slider
// without a curve, is refused with one line.
TEST(Reference, UnitsGiveTheSliderValueTheirCurveInverts) {
    // Each chain is a printf format. Its %s receives either a {"units": x} object or the slider
    // number, so both scenes differ only in how that one value is given.
    const struct {
        const char* effect;
        const char* param;
        double units;
        const char* chain;  // %s: the parameter's value
    } cases[] = {
        {"MeshMappingTransform", "x scale", -0.5,
         R"([{"effect": "MeshPlan"}, {"effect": "MeshMappingTransform", "params": {"scale uniform": false,
             "x scale": %s}}, {"effect": "MeshTexture", "params": {"culling": 0}}])"},
        {"MeshMappingTransform", "x squeeze", 1.0,
         R"([{"effect": "MeshPlan"}, {"effect": "MeshMappingTransform", "params": {"x squeeze": %s}},
             {"effect": "MeshTexture", "params": {"culling": 0}}])"},
        {"MeshExplode", "intensity", -20.0,
         R"([{"effect": "_MeshSphere"}, {"effect": "MeshExplode", "params": {"intensity": %s}},
             {"effect": "MeshColor"}])"},
    };
    auto scene = [](const std::string& name, const char* chain, const std::string& value) {
        // The filled chain must fit in 4096 bytes, because snprintf cuts off anything longer.
        std::vector<char> text(4096);
        std::snprintf(text.data(), text.size(), chain, value.c_str());
        // The chain is wrapped in a 64x48, four-frame scene with the checker texture and one
        // directional light.
        return writeScratch(name, R"({"size": [64, 48], "frames": 4, "texture": ")" + fxtest::kAssets +
                                      R"(/checker.png", "lights": [{"direction": [-1, -1, -1]}], "chain": )" +
                                      text.data() + "}");
    };
    for (const auto& c : cases) {
        // sliderFor runs the curve backwards from the unit to the slider value. A non-finite
        // result means the curve could not be inverted at that unit.
        const double slider = row(c.effect, c.param).sliderFor(c.units);
        ASSERT_TRUE(std::isfinite(slider)) << c.param;
        char written[64];
        // Nine significant digits keep the written slider value close enough to the inverted one
        // that both frames come out byte for byte equal.
        std::snprintf(written, sizeof written, "%.9g", slider);
        char units[64];
        std::snprintf(units, sizeof units, "{\"units\": %g}", c.units);
        const std::string byUnits = scene("units.json", c.chain, units);
        const std::string bySlider = scene("slider.json", c.chain, written);
        const std::string a = scratch("by_units"), b = scratch("by_slider");
        const CommandRun ra = fxhost("render " + byUnits + " --frame 3 -o " + a);
        const CommandRun rb = fxhost("render " + bySlider + " --frame 3 -o " + b);
        ASSERT_EQ(ra.status, 0) << ra.err;
        ASSERT_EQ(rb.status, 0) << rb.err;
        // The frames are compared as PNG file bytes, so any difference in the rendered pixels
        // fails the check.
        EXPECT_EQ(fileBytes(a + "/frame_0003.png"), fileBytes(b + "/frame_0003.png"))
            << c.param << " " << c.units << " against " << written;
    }

    const struct {
        std::string value, expected;
    } refused[] = {
        {R"({"units": -3})", "params.\"x scale\".units: -3 is outside what the slider reaches (-2 to 500)"},
        {R"({"units": 501})", "is outside what the slider reaches"},
        {R"({"unit": 1})", "unknown key \"unit\""},
    };
    for (const auto& r : refused) {
        const std::string path = scene("refused.json", cases[0].chain, r.value);
        const CommandRun run = fxhost("render " + path + " --frame 0 -o " + scratch("refused"));
        EXPECT_EQ(run.status, 1) << r.value;
        EXPECT_NE(run.err.find(r.expected), std::string::npos) << run.err;
        // Exactly one newline on standard error means the refusal is a single line.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    const std::string offset =
        writeScratch("offset.json", R"({"chain": [{"effect": "MeshPlan"}, {"effect": "MeshMappingTransform",
                        "params": {"x offset": {"units": 1}}}, {"effect": "MeshColor"}]})");
    const CommandRun run = fxhost("render " + offset + " --frame 0 -o " + scratch("refused"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("\"x offset\": has no curve to a unit"), std::string::npos) << run.err;
}

}  // namespace
