// fxhost's command line taken as a hostile script would give it: numbers that
// wrap, NaN, zero frames, outputs that cannot be written, a contact sheet for
// a hundred thousand frames, and scene points far outside any scene.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "host/io/image_output.h"
#include "host/io/readers.h"
#include "host/base/host_error.h"
#include "host/scene/scene.h"
#include "tests/host/scratch.h"
#include "tests/support.h"

#include <meshfx/catalogue.h>

namespace {

using fxtest::CommandRun;
using fxtest::fileBytes;
using fxtest::fxhost;
using fxtest::kSource;
using fxtest::scratch;
using fxtest::scratchFolder;

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Refused with exit 1, one line on stderr that holds `expected`, and no frame
// written.
void expectRefused(const std::string& arguments, const std::string& expected, const std::string& outDir) {
    const CommandRun run = fxhost(arguments);
    SCOPED_TRACE(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(expected), std::string::npos) << "got: " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(exists(outDir + "/frame_0000.png")) << "a frame was rendered before the refusal";
}

TEST(CommandLine, NumbersAreParsedStrictly) {
    const std::string scene = kSource + "/examples/mesh_loader.json";
    const struct {
        std::string option, expected;
    } cases[] = {
        {"--size 4294967360x48", "--size 4294967360x48: give WIDTHxHEIGHT, each 1 to 8192"},  // wrapped to 64x48
        {"--size 64x-48", "--size 64x-48: give WIDTHxHEIGHT"},
        {"--size 64x48x2", "--size 64x48x2: give WIDTHxHEIGHT"},
        {"--size ' 64x48'", "give WIDTHxHEIGHT"},
        {"--fps nan", "--fps nan: give frames per second, a number above 0 and at most 1000"},  // was ignored
        {"--fps inf", "--fps inf: give frames per second"},
        {"--fps 0", "--fps 0: give frames per second"},
        {"--fps 1e400", "--fps 1e400: give frames per second"},
        {"--fps 24fps", "--fps 24fps: give frames per second"},
        {"--fps 0x18", "--fps 0x18: give frames per second"},
        {"--frames 0", "--frames 0: give a whole number of frames, 1 to 100000"},  // was two lines, exit 105
        {"--frames 4294967297", "--frames 4294967297: give a whole number of frames"},
        {"--frames -1", "--frames -1: give a whole number of frames"},
        {"--frames 2.5", "--frames 2.5: give a whole number of frames"},
        {"--frames 100001", "--frames 100001: give a whole number of frames"},
        {"--bogus", "--bogus"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string out = scratch("numbers_" + std::to_string(n++));
        expectRefused("render " + scene + " -o " + out + " " + c.option, c.expected, out);
    }
}

TEST(CommandLine, OutputPathsAreCheckedBeforeTheFirstFrame) {
    const std::string scene = kSource + "/examples/mesh_loader.json";
    const std::string out = scratch("outputs");
    const std::string aFile = scratch("a_file.txt");
    std::ofstream(aFile) << "x";
    scratchFolder("a_folder");
    // Before: every frame was written, then the sheet failed.
    expectRefused("render " + scene + " -o " + out + " --frames 2 --sheet " + scratch("missing/sheet.png"),
                  scratch("missing/sheet.png") + ": cannot write: folder " + scratch("missing"), out);
    expectRefused("render " + scene + " -o " + out + " --frames 2 --sheet " + aFile + "/sheet.png",
                  aFile + " is not a folder", out);
    expectRefused("render " + scene + " -o " + out + " --frames 2 --sheet " + scratch("a_folder"),
                  scratch("a_folder") + ": is a folder; --sheet needs a file name", out);
    expectRefused("render " + scene + " -o " + aFile + " --frames 2", aFile + ": not a folder", aFile);

    // The sheet may go into the frames' folder, which is made for it.
    const std::string fresh = scratch("fresh/frames");
    const CommandRun run =
        fxhost("render " + scene + " -o " + fresh + " --size 32x24 --frames 2 -q --sheet " + fresh + "/sheet.png");
    if (run.status != 0 && run.err.find("is not available") != std::string::npos) GTEST_SKIP() << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(exists(fresh + "/sheet.png"));
    EXPECT_FALSE(exists(fresh + "/sheet.png.part"));
}

TEST(ContactSheet, StaysUnderItsCapForAnyFrameCount) {
    // As before for short runs: 160-pixel thumbnails in rows of six.
    const fxhost::ContactSheet short1(320, 240, 48);
    EXPECT_EQ(short1.sheetWidth(), 960);
    EXPECT_EQ(short1.sheetHeight(), 960);
    const fxhost::ContactSheet single(64, 48, 1);
    EXPECT_EQ(single.sheetWidth(), 64);
    EXPECT_EQ(single.sheetHeight(), 48);

    // 100000 frames asked for 7.7 GB before; now the sheet stays within
    // kMaxSide both ways, for every shape of frame, with room for every frame.
    const struct {
        int width, height, count;
    } cases[] = {{320, 240, 100000}, {8192, 8192, 100000}, {8192, 1, 100000}, {1, 8192, 100000},
                 {1, 1, 100000},     {640, 360, 5000},     {64, 48, 205}};
    for (const auto& c : cases) {
        const fxhost::ContactSheet sheet(c.width, c.height, c.count);
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " x " + std::to_string(c.count));
        EXPECT_LE(sheet.sheetWidth(), fxhost::ContactSheet::kMaxSide);
        EXPECT_LE(sheet.sheetHeight(), fxhost::ContactSheet::kMaxSide);
        EXPECT_GT(sheet.sheetWidth(), 0);
        EXPECT_GT(sheet.sheetHeight(), 0);
    }

    // Filled and written, it reads back at its size.
    fxhost::ContactSheet sheet(64, 48, 100000);
    const std::vector<uint8_t> frame(64 * 48 * 4, 200);
    for (int i = 0; i < 300; ++i) sheet.add(frame.data());
    const std::string path = scratch("sheet.png");
    sheet.write(path);
    auto image = fxhost::readImage(path);
    EXPECT_EQ(int(image->width), sheet.sheetWidth());
    EXPECT_EQ(int(image->height), sheet.sheetHeight());
}

TEST(ScenePoints, FarOutsideAnySceneAreRefusedWithOneLine) {
    auto sceneError = [](const std::string& text) {
        try {
            fxhost::parseScene(text, "points.json", kSource + "/examples", fxtest::module());
        } catch (const fxhost::HostError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    const struct {
        std::string text, expected;
    } cases[] = {
        {R"({"chain": [{"effect": "MeshPlan", "params": {"center": [1e30, 0, 0]}}]})",
         "points.json: chain[0] (MeshPlan): params.\"center\"[0]: must be between -1000000"},
        {R"({"chain": [{"effect": "MeshPlan", "animate": {"axis x": [[0, [1, 0, 0]], [1, [0, -1e7, 0]]]}}]})",
         "animate.\"axis x\"[1][1][1]: must be between -1000000"},
        {R"({"camera": {"eye": [0, 0, 1e30]}, "chain": []})", "points.json: camera.eye[2]: must be between -1000000"},
        {R"({"lights": [{"direction": [-3e38, 0, 0]}], "chain": []})", "lights[0].direction[0]: must be between"},
    };
    for (const auto& c : cases) {
        const std::string line = sceneError(c.text);
        if (line.find("is not available in this build") != std::string::npos) continue;
        EXPECT_NE(line.find(c.expected), std::string::npos) << c.text << "\n  got: " << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
    // At the bound a point is taken as it is.
    EXPECT_EQ(sceneError(R"({"chain": [{"effect": "MeshPlan", "params": {"center": [1e6, -1e6, 0]}}]})"), "");

    // Through fxhost: refused with exit 1 where the render used to publish NaN and exit 0.
    const std::string scene = scratch("far_point.json");
    std::ofstream(scene) << R"({"chain": [{"effect": "MeshPlan", "params": {"center": [0, 1e30, 0]}},
                                          {"effect": "MeshColor"}]})";
    const std::string out = scratch("far_point_frames");
    expectRefused("render " + scene + " -o " + out + " --frames 1", "params.\"center\"[1]: must be between", out);
}

// `fxhost params` prints the same texts, and its JSON carries them.
TEST(CommandLine, ParamsShowsTheMeanings) {
    const CommandRun text = fxhost("params MeshPlan");
    ASSERT_EQ(text.status, 0) << text.err;
    const CommandRun json = fxhost("params 1 --json");
    ASSERT_EQ(json.status, 0) << json.err;
    const fxhost::Json doc = fxhost::Json::parse(json.out);
    EXPECT_EQ(doc["about"], meshfx::kEffectClasses[1].about);
    for (const fxhost::Json& param : doc["parameters"]) {
        const std::string name = param["name"];
        const meshfx::ParamMeaning* meaning = meshfx::findParamMeaning(1, name.c_str());
        ASSERT_NE(meaning, nullptr) << name;
        EXPECT_EQ(param["meaning"], meaning->meaning);
        // The text output wraps lines: its first words are there as written.
        const std::string start = std::string(meaning->meaning).substr(0, 30);
        EXPECT_NE(text.out.find(start), std::string::npos) << start;
        if (meaning->overrides) {
            EXPECT_EQ(param["overrides"], meaning->overrides);
        }
    }
}

}  // namespace
