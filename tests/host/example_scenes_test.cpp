// Every example scene, and the built-in demo, rendered for a few frames:
// each draws something, the same twice.
#define GL_GLEXT_PROTOTYPES 1
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <dirent.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/render/scene_renderer.h"
#include "host/scene/scene.h"
#include "tests/support.h"

namespace {

using fxtest::kSource;

// Renders a scene at 64x48 for three frames.
std::vector<std::vector<uint8_t>> renderScene(const std::function<std::unique_ptr<fxhost::Scene>()>& load,
                                              std::array<float, 4>* background = nullptr) {
    // Holds one readPixels result per rendered frame, in render order.
    std::vector<std::vector<uint8_t>> frames;
    std::unique_ptr<fxhost::Scene> scene = load();
    scene->width = 64;
    scene->height = 48;
    // The background is copied out before the scene is released, so the caller can compare pixels
    // against it afterwards.
    if (background) *background = scene->background;
    {
        fxhost::SceneRenderer renderer(*scene);
        renderer.start();
        for (int frame = 0; frame < 3; ++frame) {
            // The three frames are taken at times 0, 4 and 8, so an animated scene has room to
            // change between the first and last.
            renderer.renderFrame(frame * 4);
            frames.push_back(renderer.readPixels());
        }
        // The scene is released inside the block, before the renderer goes out of scope at its
        // closing brace.
        scene.reset();
    }
    // Leaves the default framebuffer bound for whatever renders next in the same GL context.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return frames;
}

// Counts the pixels whose red, green or blue differs by more than 2 from the background scaled to
// 0–255; alpha is ignored. For example, a channel of 0.5 gives lround(127.5) = 128, so 131 counts
// and 130 does not.
int differentFrom(const std::vector<uint8_t>& rgba, const std::array<float, 4>& background) {
    int count = 0;
    for (size_t i = 0; i < rgba.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(rgba[i + size_t(c)]) - int(std::lround(background[size_t(c)] * 255.0f))) > 2) {
                ++count;
                break;
            }
    return count;
}

// Only names longer than ".json" itself are kept, and sorting fixes the order of the parameters; a
// folder that cannot be opened gives an empty list.
std::vector<std::string> exampleScenes() {
    std::vector<std::string> names;
    if (DIR* dir = opendir((kSource + "/examples").c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0) names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class ExampleScene : public fxtest::GlTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(ExampleScene, RendersSomethingAndTheSameTwice) {
    const std::string path = kSource + "/examples/" + GetParam();
    // Each call loads a fresh scene from the file, so the two renders below start from separate
    // scenes.
    auto load = [&] { return fxhost::loadScene(path, fxtest::module()); };
    std::array<float, 4> background{};
    const auto first = renderScene(load, &background);
    const auto second = renderScene(load);
    ASSERT_EQ(first.size(), second.size());
    // The frames must match byte for byte between the two runs.
    for (size_t f = 0; f < first.size(); ++f) EXPECT_TRUE(first[f] == second[f]) << GetParam() << " frame " << f;
    EXPECT_GT(differentFrom(first.back(), background), 30) << GetParam() << " draws nothing";
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleScene, ::testing::ValuesIn(exampleScenes()),
                         [](const ::testing::TestParamInfo<std::string>& p) {
                             // The test name is the file name without its five-character ".json"
                             // ending.
                             return p.param.substr(0, p.param.size() - 5);
                         });

class DemoScene : public fxtest::GlTest {};

TEST_F(DemoScene, RendersAndMoves) {
    std::array<float, 4> background{};
    const auto frames = renderScene(
        [] { return fxhost::parseScene(fxhost::kDemoScene, "demo scene", ".", fxtest::module()); }, &background);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_GT(differentFrom(frames.back(), background), 200);
    // Frames 0 and 2 are the renders at times 0 and 8.
    EXPECT_FALSE(frames[0] == frames[2]) << "the demo is animated";
}

}  // namespace
