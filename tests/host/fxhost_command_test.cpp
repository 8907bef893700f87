// The fxhost command: render, gallery, list and params with their outputs,
// exit codes and messages, and its command line taken as a hostile script
// would give it (numbers that wrap, NaN, zero frames, outputs that cannot be
// written).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>

#include "host/io/json_reading.h"
#include "host/io/readers.h"
#include "tests/support.h"

#include <meshfx/catalogue.h>

namespace {

using fxtest::CommandRun;
using fxtest::exists;
using fxtest::expectRefused;
using fxtest::fileBytes;
using fxtest::fxhost;
using fxtest::kAssets;
using fxtest::kSource;
using fxtest::scratch;
using fxtest::scratchFolder;
using fxtest::writeScratch;

// The --size and --frames options replace the scene's own values, and the frames are written as
// frame_NNNN.png beside the sheet.
TEST(FxhostCommand, RendersFramesAndASheet) {
    const std::string dir = scratch("render");
    const CommandRun run = fxhost("render " + kSource + "/examples/mesh_loader.json -o " + dir +
                                  " --size 48x32 --frames 2 --sheet " + dir + "/sheet.png");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("rendered 2 frames of 48x32"), std::string::npos) << run.out;
    for (const char* name : {"/frame_0000.png", "/frame_0001.png", "/sheet.png"}) {
        auto image = fxhost::readImage(dir + name);
        EXPECT_GT(image->width, 0u) << name;
    }
    EXPECT_EQ(fxhost::readImage(dir + "/frame_0001.png")->width, 48u);
}

// Every case must exit with status 1 and print exactly one line on stderr that contains its
// expected text.
TEST(FxhostCommand, FailuresExitNonZeroWithOneLine) {
    const std::string badScene = writeScratch("bad_scene.json", "{\"chain\": [{\"effect\": \"Nope\"}]}");
    const std::string badMesh =
        writeScratch("bad_mesh.json", "{\"chain\": [{\"effect\": \"MeshLoader\", \"mesh\": \"nan.obj\"}]}");
    // nan.obj is written before any case runs; the badMesh scene loads it, and it also serves as a
    // --module file that is not a loadable module.
    writeScratch("nan.obj", "v nan 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const struct {
        std::string arguments, expected;
    } cases[] = {
        {"render " + badScene + " -o " + scratch("never"),
         "fxhost: " + badScene + ": chain[0]: unknown effect \"Nope\""},
        {"render " + badMesh + " -o " + scratch("never"), "nan.obj: mesh 0: vertex 0 has a non-finite coordinate"},
        {"render " + scratch("absent.json"), "absent.json: cannot open"},
        {"render --size 10y10", "--size 10y10: give WIDTHxHEIGHT"},
        {"gallery -o " + scratch("never.png") + " --tile 0x10", "--tile 0x10: give WIDTHxHEIGHT"},
        {"params NoSuchEffect", "unknown effect \"NoSuchEffect\"; valid names:"},
        {"--module " + scratch("nan.obj") + " list", "not a loadable module"},
        {"--module " OTHER_MODULE_DIR "/other1.fx list",
         "other1.fx: not a mesh.fx module of this host's contract: its fx_libinfo text is another library's"},
        {"--module " OTHER_MODULE_DIR "/other2.fx list",
         "other2.fx: not a mesh.fx module of this host's contract: "
         "its class 3 is \"MeshImplode\", not \"MeshExplode\""},
        {"--module " OTHER_MODULE_DIR "/other3.fx render " + scratch("never.json"),
         "other3.fx: not a mesh.fx module of this host's contract: its effects speak interface version 101, not 100"},
        {"--module " OTHER_MODULE_DIR "/other4.fx params MeshColor",
         "other4.fx: not a mesh.fx module of this host's contract: its factory has more than 16 classes"},
    };
    for (const auto& c : cases) {
        const CommandRun run = fxhost(c.arguments);
        EXPECT_EQ(run.status, 1) << c.arguments;
        EXPECT_NE(run.err.find(c.expected), std::string::npos) << c.arguments << "\n  got: " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    // After all the cases the "never" path must not exist: a scene that fails to load leaves no
    // output folder behind.
    struct stat info {};
    EXPECT_NE(stat(scratch("never").c_str(), &info), 0) << "no output folder for a scene that failed to load";
}

TEST(FxhostCommand, GalleryMakesOneSheetOfAFoldersScenes) {
    const std::string folder = scratchFolder("gallery");
    const std::string scene = fileBytes(kSource + "/examples/mesh_sphere.json");
    writeScratch("gallery/a.json", scene);
    writeScratch("gallery/b.json", scene);
    writeScratch("gallery/notes.txt", "not a scene");
    const std::string sheet = scratch("gallery.png");
    // notes.txt is in the folder too, and the gallery must pass over it without failing.
    CommandRun run = fxhost("gallery -o " + sheet + " " + folder + " --tile 40x30 --frame 1 --columns 5");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("gallery of " + folder), std::string::npos) << run.out;
    auto image = fxhost::readImage(sheet);
    // Two scenes give 2 × 44 + 4 = 92, even though --columns 5 allows up to five tiles in a row.
    EXPECT_EQ(image->width, 2u * 44u + 4u);  // two tiles in a row: the row is as wide as it needs
    // 30 + 14 + 4 + 4 = 52 is the height of a single row of 30-pixel tiles.
    EXPECT_EQ(image->height, 30u + 14u + 4u + 4u);

    // A folder with nothing in it, for the "no scene files" case.
    scratchFolder("empty");
    // Adding one broken scene makes the whole gallery fail, and the error names that file.
    writeScratch("gallery/c.json", "{\"chain\": [{\"effect\": \"Nope\"}]}");
    for (const auto& c :
         {std::make_pair("gallery -o " + sheet + " " + folder, "c.json: chain[0]: unknown effect \"Nope\""),
          std::make_pair("gallery -o " + sheet + " " + scratch("absent"), "cannot read the folder"),
          std::make_pair("gallery -o " + sheet + " " + scratch("empty"), "no scene files")}) {
        run = fxhost(c.first);
        EXPECT_EQ(run.status, 1) << c.first;
        EXPECT_NE(run.err.find(c.second), std::string::npos) << c.first << "\n  got: " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

TEST(FxhostCommand, NegativeFlagAndTheMissingUvNotice) {
    const std::string dir = scratch("negative");
    const std::string scene = writeScratch(
        "plain_texture.json",
        "{\"frames\": 1, \"background\": [0, 0, 0], \"chain\": [{\"effect\": \"MeshLoader\", \"mesh\": \"" + kAssets +
            "/scan.obj\"}, {\"effect\": \"MeshTexture\"}, {\"effect\": \"MeshDisplace\"}]}");
    // The scene gives no texture, yet MeshTexture and MeshDisplace both read one; --negative
    // inverts the picture.
    const CommandRun run = fxhost("render " + scene + " -o " + dir + " --size 32x24 --negative");
    ASSERT_EQ(run.status, 0) << run.err;
    // The uvs' note, and one for each entry that reads the texture the scene does not give.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 3) << run.err;
    EXPECT_NE(run.err.find("fxhost: note: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("MeshTexture, MeshDisplace"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("chain[1] (MeshTexture): MeshTexture has no texture"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("chain[2] (MeshDisplace): MeshDisplace has no height map"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\"uv\": \"box\""), std::string::npos) << run.err;
    auto image = fxhost::readImage(dir + "/frame_0000.png");
    // The low three bytes of the first pixel must all be set: the black background inverted to
    // white.
    EXPECT_EQ(image->pixels[0] & 0xFFFFFFu, 0xFFFFFFu) << "the black background came out white";
}

TEST(FxhostCommand, ListsSixteenEffectsAsJson) {
    const CommandRun run = fxhost("list --json");
    ASSERT_EQ(run.status, 0) << run.err;
    const fxhost::Json doc = fxhost::parseJson(run.out, "list output");
    // Index 5 and index 0 are checked by their position in the catalogue order.
    ASSERT_EQ(doc["effects"].size(), 16u);
    EXPECT_EQ(doc["effects"][5]["class"], "MeshMappingTransform");
    EXPECT_EQ(doc["effects"][0]["description"], "Loads mesh from a file.");
}

TEST(FxhostCommand, NumbersAreParsedStrictly) {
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
    // Each case gets its own output path, so an output left behind by one case cannot stand in for
    // another.
    int n = 0;
    for (const auto& c : cases) {
        const std::string out = scratch("numbers_" + std::to_string(n++));
        expectRefused("render " + scene + " -o " + out + " " + c.option, c.expected, out);
    }
}

// Each bad output path must be refused before any frame is written.
TEST(FxhostCommand, OutputPathsAreCheckedBeforeTheFirstFrame) {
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
    // Here -o itself names an existing file rather than a folder.
    expectRefused("render " + scene + " -o " + aFile + " --frames 2", aFile + ": not a folder", aFile);

    // The sheet may go into the frames' folder, which is made for it.
    const std::string fresh = scratch("fresh/frames");
    const CommandRun run =
        fxhost("render " + scene + " -o " + fresh + " --size 32x24 --frames 2 -q --sheet " + fresh + "/sheet.png");
    // The test is skipped when the run reports that something is not available.
    if (run.status != 0 && run.err.find("is not available") != std::string::npos) GTEST_SKIP() << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(exists(fresh + "/sheet.png"));
    // No ".part" file may remain once the sheet is in place.
    EXPECT_FALSE(exists(fresh + "/sheet.png.part"));
}

// `fxhost params` prints the same texts, and its JSON carries them.
TEST(FxhostCommand, ParamsShowsTheMeanings) {
    // The text run names the effect and the JSON run uses index 1; the checks below compare both
    // against catalogue entry 1.
    const CommandRun text = fxhost("params MeshPlan");
    ASSERT_EQ(text.status, 0) << text.err;
    const CommandRun json = fxhost("params 1 --json");
    ASSERT_EQ(json.status, 0) << json.err;
    const fxhost::Json doc = fxhost::Json::parse(json.out);
    EXPECT_EQ(doc["about"], meshfx::kEffectClasses[1].about);
    // Every parameter in the JSON must have a catalogue meaning, and its "meaning" text must match
    // that entry exactly.
    for (const fxhost::Json& param : doc["parameters"]) {
        const std::string name = param["name"];
        const meshfx::ParamMeaning* meaning = meshfx::findParamMeaning(1, name.c_str());
        ASSERT_NE(meaning, nullptr) << name;
        EXPECT_EQ(param["meaning"], meaning->meaning);
        // The text output wraps lines: its first words are there as written.
        const std::string start = std::string(meaning->meaning).substr(0, 30);
        EXPECT_NE(text.out.find(start), std::string::npos) << start;
        // "overrides" is checked only for meanings in the catalogue that have one.
        if (meaning->overrides) {
            EXPECT_EQ(param["overrides"], meaning->overrides);
        }
    }
}

}  // namespace
