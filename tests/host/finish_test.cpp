// How frames are finished, tried through fxhost on real files: several
// samples per pixel smooth a silhouette and one sample draws as before,
// motion blur averages a moving frame and leaves a still one, and a chain
// that cannot draw what it was asked for gets one note (the render still
// succeeds); bad values get one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "host/io/readers.h"
#include "tests/support.h"

namespace {

using fxtest::CommandRun;
using fxtest::fxhost;
using fxtest::kAssets;
using fxtest::scratchFolder;
using fxtest::writeScratch;

struct Rendered {
    CommandRun run;
    std::vector<uint8_t> rgba;  // the frame written, empty when none was
};

// Renders one frame of the scene (written under name) with the extra
// arguments and reads the frame back.
Rendered render(const std::string& name, const std::string& scene, const std::string& arguments = "", int frame = 0) {
    const std::string folder = scratchFolder(name);
    writeScratch(name + "/scene.json", scene);
    Rendered r;
    r.run = fxhost("render " + folder + "/scene.json -o " + folder + "/out --frame " + std::to_string(frame) + " " +
                   arguments);
    char file[32];
    std::snprintf(file, sizeof file, "/out/frame_%04d.png", frame);
    if (r.run.status == 0) {
        const auto texture = fxhost::readImage(folder + file);
        const auto* bytes = reinterpret_cast<const uint8_t*>(texture->pixels);
        r.rgba.assign(bytes, bytes + size_t(texture->width) * texture->height * 4);
    }
    return r;
}

size_t distinctColours(const std::vector<uint8_t>& rgba) {
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        colours.insert(uint32_t(rgba[i]) | uint32_t(rgba[i + 1]) << 8 | uint32_t(rgba[i + 2]) << 16);
    return colours.size();
}

// An unlit white sphere on black: one sample per pixel gives exactly two
// colours, every other colour lies on its silhouette.
std::string sphere(const std::string& extra = "") {
    return R"({"size": [96, 72], "frames": 4, "background": [0, 0, 0], )" + extra +
           R"( "chain": [{"effect": "_MeshSphere"}, {"effect": "MeshColor", "params": {"color": [1, 1, 1, 1]}}]})";
}

// The same sphere seen by a camera that orbits around the target fast, off
// centre so that its silhouette moves.
std::string movingSphere(const std::string& extra) {
    return R"({"size": [96, 72], "frames": 4, "background": [0, 0, 0], )" + extra +
           R"( "camera": {"eye": [4, 0, 24], "target": [4, 0, 0], "orbit": 360},
           "chain": [{"effect": "_MeshSphere"}, {"effect": "MeshColor", "params": {"color": [1, 1, 1, 1]}}]})";
}

TEST(Finish, SamplesSmoothTheSilhouetteAndOneSampleDrawsEachPixelOnce) {
    const Rendered one = render("finish_samples_1", sphere(R"("samples": 1,)"));
    ASSERT_EQ(one.run.status, 0) << one.run.err;
    EXPECT_EQ(distinctColours(one.rgba), 2u);

    const Rendered four = render("finish_samples_4", sphere(R"("samples": 4,)"));
    ASSERT_EQ(four.run.status, 0) << four.run.err;
    EXPECT_GT(distinctColours(four.rgba), 2u);
    // Inside and outside stay as they are: the samples differ only on edges.
    ASSERT_EQ(four.rgba.size(), one.rgba.size());
    size_t changed = 0, grey = 0;
    for (size_t i = 0; i < one.rgba.size(); i += 4) {
        if (one.rgba[i] != four.rgba[i]) ++changed;
        if (four.rgba[i] != 0 && four.rgba[i] != 255) ++grey;
    }
    EXPECT_GT(grey, 20u);
    EXPECT_LT(changed, one.rgba.size() / 4 / 10);

    // fxhost's default is four, and --samples overrides the scene either way.
    const Rendered byDefault = render("finish_samples_default", sphere());
    EXPECT_EQ(byDefault.rgba, four.rgba);
    const Rendered overridden = render("finish_samples_override", sphere(R"("samples": 4,)"), "--samples 1");
    EXPECT_EQ(overridden.rgba, one.rgba);

    // More than the GL draws is noted and drawn with its most.
    const Rendered most = render("finish_samples_16", sphere(R"("samples": 16,)"));
    ASSERT_EQ(most.run.status, 0) << most.run.err;
    EXPECT_GT(distinctColours(most.rgba), 2u);
    const bool clamped = most.run.err.find("\"samples\": 16 is more than this GL draws") != std::string::npos;
    EXPECT_EQ(std::count(most.run.err.begin(), most.run.err.end(), '\n'), clamped ? 1 : 0) << most.run.err;
}

TEST(Finish, MotionBlurAveragesAMovingFrameAndLeavesAStillOne) {
    const std::string blur = R"("samples": 1, "motion blur": {"samples": 4, "shutter": 1},)";
    const Rendered still = render("finish_blur_still_sharp", sphere(R"("samples": 1,)"), "", 2);
    const Rendered stillBlurred = render("finish_blur_still", sphere(blur), "", 2);
    ASSERT_EQ(stillBlurred.run.status, 0) << stillBlurred.run.err;
    EXPECT_EQ(stillBlurred.rgba, still.rgba);

    const Rendered moving = render("finish_blur_moving_sharp", movingSphere(R"("samples": 1,)"), "", 2);
    const Rendered movingBlurred = render("finish_blur_moving", movingSphere(blur), "", 2);
    ASSERT_EQ(movingBlurred.run.status, 0) << movingBlurred.run.err;
    EXPECT_NE(movingBlurred.rgba, moving.rgba);
    EXPECT_EQ(distinctColours(moving.rgba), 2u);
    EXPECT_GT(distinctColours(movingBlurred.rgba), 2u);  // the silhouette's sweep, averaged
}

TEST(Finish, AChainThatCannotDrawWhatItWasAskedForIsNotedOnce) {
    const std::string torus = R"({"effect": "MeshLoader", "mesh": ")" + kAssets + R"(/torus.obj"})";
    struct Case {
        const char* name;
        std::string scene;
        const char* note;  // "" for none
    };
    const Case cases[] = {
        {"hatching",
         R"({"size": [64, 48], "frames": 3, "chain": [)" + torus +
             R"(, {"effect": "_MeshHatching", "params": {"edition mode": false}}]})",
         R"(chain[1] (_MeshHatching): _MeshHatching has no brush texture and draws nothing; give the scene (or an entry before it) a "texture")"},
        {"texture", R"({"size": [64, 48], "frames": 3, "chain": [)" + torus + R"(, {"effect": "MeshTexture"}]})",
         R"(chain[1] (MeshTexture): MeshTexture has no texture)"},
        {"envmap", R"({"size": [64, 48], "frames": 3, "chain": [)" + torus + R"(, {"effect": "MeshEnvmap"}]})",
         R"(chain[1] (MeshEnvmap): MeshEnvmap has no environment image)"},
        {"textured",
         R"({"size": [64, 48], "frames": 3, "chain": [)" + torus + R"(, {"effect": "MeshTexture", "texture": ")" +
             kAssets + R"(/checker.png"}]})",
         ""},
        {"looking_away",
         R"({"size": [64, 48], "frames": 3, "camera": {"eye": [0, 0, 4], "target": [0, 0, 8]}, "chain": [)" + torus +
             R"(, {"effect": "MeshColor"}]})",
         "every frame shows only the background: nothing the chain drew is in the picture (its last entry is chain[1] "
         "(MeshColor))"},
        {"empty", R"({"size": [64, 48], "frames": 3, "chain": []})",
         "every frame shows only the background: the chain has no enabled entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = scratchFolder(std::string("finish_blank_") + c.name);
        writeScratch(std::string("finish_blank_") + c.name + "/scene.json", c.scene);
        const CommandRun run = fxhost("render " + folder + "/scene.json -o " + folder + "/out");
        EXPECT_EQ(run.status, 0) << run.err;
        const size_t notes = size_t(std::count(run.err.begin(), run.err.end(), '\n'));
        if (*c.note) {
            EXPECT_NE(run.err.find(std::string("fxhost: note: ") + folder + "/scene.json: " + c.note),
                      std::string::npos)
                << run.err;
            EXPECT_EQ(notes, 1u) << run.err;  // once for the render, not per frame
        } else {
            EXPECT_EQ(notes, 0u) << run.err;
        }
        EXPECT_EQ(fxhost("render " + folder + "/scene.json -q -o " + folder + "/out").err, "");
    }
}

TEST(Finish, BadValuesGetOneLine) {
    const std::pair<std::string, std::string> cases[] = {
        {R"("samples": 3)", "samples: must be 1, 2, 4, 8 or 16 (samples per pixel), not 3"},
        {R"("samples": 0)", "samples: must be 1, 2, 4, 8 or 16 (samples per pixel), not 0"},
        {R"("samples": "many")", "samples: must be 1, 2, 4, 8 or 16 (samples per pixel), not \"many\""},
        {R"("motion blur": 4)", "motion blur: must be an object"},
        {R"("motion blur": {"samples": 0})", "motion blur: samples: must be between 1 and 64, not 0"},
        {R"("motion blur": {"samples": 2.5})", "motion blur: samples: must be a whole number"},
        {R"("motion blur": {"shutter": 0})", "motion blur: shutter: must be above 0 and at most 1"},
        {R"("motion blur": {"shutter": 1.5})", "motion blur: shutter: must be above 0 and at most 1"},
        {R"("motion blur": {"shuter": 0.5})", "motion blur: unknown key \"shuter\""},
    };
    for (const auto& [value, line] : cases) {
        SCOPED_TRACE(value);
        const std::string folder = scratchFolder("finish_bad");
        writeScratch("finish_bad/scene.json", "{" + value + R"(, "chain": []})");
        const CommandRun run = fxhost("render " + folder + "/scene.json -o " + folder + "/out");
        EXPECT_NE(run.status, 0);
        EXPECT_EQ(run.err.rfind("fxhost: " + folder + "/scene.json: " + line, 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    const CommandRun option = fxhost("render --samples 3 -o " + scratchFolder("finish_bad") + "/out");
    EXPECT_NE(option.status, 0);
    EXPECT_NE(option.err.find("--samples: 3 not in {1,2,4,8,16}"), std::string::npos) << option.err;
}

}  // namespace
