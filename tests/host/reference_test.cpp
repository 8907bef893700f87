// The effects reference works as written: every recipe is a scene that
// renders something without a value being replaced, and a sweep says when its
// tiles do not change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/io/readers.h"
#include "tests/support.h"

namespace {

using fxtest::CommandRun;
using fxtest::fxhost;
using fxtest::kSource;
using fxtest::scratch;

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The scenes the reference's recipes name, in the order they appear.
std::vector<std::string> recipeScenes() {
    const std::string doc = fileText(kSource + "/docs/effects.md");
    const size_t recipes = doc.find("\n## Recipes");
    std::vector<std::string> scenes;
    if (recipes == std::string::npos) return scenes;
    const std::string section = doc.substr(recipes);
    const std::regex named("examples/(recipe_[a-z_]+\\.json)");
    for (auto m = std::sregex_iterator(section.begin(), section.end(), named); m != std::sregex_iterator(); ++m)
        if (std::find(scenes.begin(), scenes.end(), (*m)[1].str()) == scenes.end()) scenes.push_back((*m)[1].str());
    return scenes;
}

// Pixels unlike the frame's corner (the background, or its negative).
int unlikeTheCorner(const Texture& image) {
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
        const std::string dir = scratch("recipe_" + name);
        const CommandRun run = fxhost("render " + kSource + "/examples/" + name + " --frame 12 -o " + dir);
        ASSERT_EQ(run.status, 0) << name << ": " << run.err;
        EXPECT_EQ(run.err.find("note:"), std::string::npos) << name << " as written gives a note:\n" << run.err;
        const auto frame = fxhost::readImage(dir + "/frame_0012.png");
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
    EXPECT_NE(loose.err.find("tiles 1 and 2 look the same"), std::string::npos) << loose.err;
    const CommandRun strict = fxhost(
        "sweep " + torus + " --effect MeshColor --param culling --values 0,0.333333 --tile 64x48 --strict -o " + sheet);
    EXPECT_EQ(strict.status, 1);
    EXPECT_NE(strict.err.find("look the same"), std::string::npos) << strict.err;

    // A value the effect replaces is said so under the tile, with the value
    // that won: the same pictures are explained, and no failure.
    const CommandRun replaced = fxhost("sweep " + kSource +
                                       "/examples/mesh_plan.json --effect MeshPlan --param width --values 0.3,0.4 "
                                       "--tile 64x48 --strict -o " +
                                       sheet);
    EXPECT_EQ(replaced.status, 0) << replaced.err;

    // Every reference sweep changes from tile to tile.
    std::istringstream list(fileText(kSource + "/docs/effects-pictures.txt"));
    std::string line;
    int sweeps = 0;
    while (std::getline(list, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
        ASSERT_EQ(f.size(), 6u) << line;
        const CommandRun run =
            fxhost("sweep " + kSource + "/" + f[2] + " --effect '" + f[0] + "' --param '" + f[1] + "' --from " + f[3] +
                   " --to " + f[4] + " --steps " + f[5] + " --tile 96x72 --strict -q -o " + sheet);
        EXPECT_EQ(run.status, 0) << line << ": " << run.err;
        ++sweeps;
    }
    EXPECT_GT(sweeps, 20);
}

}  // namespace
