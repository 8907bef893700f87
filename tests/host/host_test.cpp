// The reference host: its readers against good and bad files, scene files
// against mistakes, every example scene rendered for a few frames, and the
// fxhost command's exit codes and messages.
#define GL_GLEXT_PROTOTYPES 1
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/io/readers.h"
#include "host/base/host_error.h"
#include "host/io/json_reading.h"
#include "host/render/scene_renderer.h"
#include "host/scene/scene.h"
#include "tests/host/scratch.h"
#include "tests/support.h"

namespace {

using fxtest::CommandRun;
using fxtest::errorOf;
using fxtest::fileBytes;
using fxtest::fxhost;
using fxtest::kAssets;
using fxtest::kSource;
using fxtest::scratch;
using fxtest::scratchFolder;
using fxtest::writeScratch;

// A PNG header declaring the given size, and nothing after it.
std::string pngHeader(uint32_t width, uint32_t height) {
    // The length 16 is passed because the bytes hold NULs; built from the bare literal, the string
    // would stop at the first one.
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) bytes += char((v >> shift) & 0xFF);
    // The length is given again because of the embedded NULs, which would otherwise cut the string
    // short.
    bytes += std::string("\x08\x06\0\0\0", 5);
    bytes += std::string("\0\0\0\0", 4);  // CRC, not checked by the size probe
    return bytes;
}

// ---------------------------------------------------------------------------
TEST(Readers, ReadTheExampleAssets) {
    // The readers return pointers, so every check below goes through ->.
    auto cube = fxhost::readMesh(kAssets + "/cube.obj");
    EXPECT_EQ(cube->vertexCount(), 8u);  // corners shared across the uv seams
    EXPECT_EQ(cube->faceCount(), 12u);
    EXPECT_EQ(cube->uvCount(), 4u);
    EXPECT_FALSE(cube->hasNormals());
    EXPECT_TRUE(cube->validate());
    EXPECT_TRUE(cube->edgeVisible(11, 2));

    auto torus = fxhost::readMesh(kAssets + "/torus.obj");
    // The torus counts come from a 32 by 16 grid: 512 vertices and two triangles per cell, 1024
    // faces. The uv count expects one more in each direction, 33x17 = 561.
    EXPECT_EQ(torus->vertexCount(), 32u * 16u);
    EXPECT_EQ(torus->faceCount(), 2u * 32u * 16u);
    ASSERT_TRUE(torus->hasNormals());
    EXPECT_EQ(torus->uvCount(), 33u * 17u);
    EXPECT_TRUE(torus->validate());

    auto checker = fxhost::readImage(kAssets + "/checker.png");
    ASSERT_EQ(checker->width, 256u);
    ASSERT_EQ(checker->height, 256u);
    EXPECT_TRUE(checker->pixelsValid);
    // The red square is the picture's top left: GL's last row.
    const uint32_t topLeft = checker->pixels[255 * 256], bottomLeft = checker->pixels[0];
    EXPECT_EQ(topLeft & 0xFF, 230u);
    EXPECT_EQ((topLeft >> 8) & 0xFF, 40u);
    EXPECT_EQ(topLeft >> 24, 255u);
    EXPECT_NE(bottomLeft, topLeft);

    // star.json must hold one closed curve of eight points, tagged 2. closed is compared as the
    // integer 1, and tag as a float.
    auto shape = fxhost::readSpline(kAssets + "/star.json");
    ASSERT_EQ(shape->curves->size(), 1u);
    EXPECT_EQ((*shape->curves)[0].points.size(), 8u);
    EXPECT_EQ((*shape->curves)[0].closed, 1);
    EXPECT_EQ((*shape->curves)[0].tag, 2.0f);
}

// One malformed input for a reader: the file name written in scratch, its bytes (a std::string, so
// NULs and binary copies of other files fit) and a fragment the error line must hold.
struct BadFile {
    const char* name;
    std::string bytes;
    const char* problem;  // part of the expected line
};

TEST(Readers, RejectBadMeshesWithOneLine) {
    const std::string cube = fileBytes(kAssets + "/cube.obj");
    // The 80 bytes of spaces are the binary STL header, and the four-byte triangle count follows.
    // The file ends there, so the declared triangles cannot be present.
    std::string binaryStl(80, ' ');
    binaryStl += std::string("\xff\xff\xff\x7f", 4);  // 2^31 triangles declared, none there
    // A case with an empty problem only checks the path prefix and the single line, since find("")
    // always returns 0.
    const BadFile cases[] = {
        {"empty.obj", "", "not a readable mesh"},
        {"truncated.obj", cube.substr(0, cube.find("vt")), "no faces"},
        {"out_of_range.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n", ""},
        {"nan.obj", "v nan 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "non-finite"},
        {"inf.obj", "v 1e999 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "non-finite"},
        {"image.obj", fileBytes(kAssets + "/checker.png"), ""},
        {"huge.ply",
         "ply\nformat ascii 1.0\nelement vertex 4000000000\nproperty float x\nproperty float y\n"
         "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n",
         "declares 4000000000 vertex elements"},
        {"short.ply", "ply\nformat binary_little_endian 1.0\nelement vertex 1000\nproperty float x\nend_header\n",
         "the file can hold"},
        {"huge.stl", binaryStl, ""},
    };
    // Each case writes its file and calls the reader through errorOf. The line must start with the
    // path and ": " (rfind at 0 is a starts-with test), hold the problem, and contain no newline.
    for (const BadFile& c : cases) {
        const std::string path = writeScratch(c.name, c.bytes);
        const std::string line = errorOf([&] { fxhost::readMesh(path); });
        EXPECT_EQ(line.rfind(path + ": ", 0), 0u) << c.name << ": " << line;
        EXPECT_NE(line.find(c.problem), std::string::npos) << c.name << ": " << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << c.name << ": " << line;
    }
    EXPECT_NE(errorOf([] { fxhost::readMesh(scratch("missing.obj")); }).find("cannot open"), std::string::npos);
    // /tmp is a directory, so the mesh reader has to say so rather than fail to parse it.
    EXPECT_NE(errorOf([] { fxhost::readMesh("/tmp"); }).find("directory"), std::string::npos);
}

// The header-only files (huge, wide, zero) are refused on their declared size, so only the path
// prefix is checked for them.
TEST(Readers, RejectBadImagesWithOneLine) {
    const std::string checker = fileBytes(kAssets + "/checker.png");
    const BadFile cases[] = {
        {"empty.png", "", "not a readable image"},
        {"truncated.png", checker.substr(0, 120), "not a readable image"},
        {"text.png", "this is not an image\n", "not a readable image"},
        {"huge.png", pngHeader(100000, 100000), ""},
        {"wide.png", pngHeader(16385, 1), ""},
        {"zero.png", pngHeader(0, 10), ""},
    };
    for (const BadFile& c : cases) {
        const std::string path = writeScratch(c.name, c.bytes);
        const std::string line = errorOf([&] { fxhost::readImage(path); });
        EXPECT_EQ(line.rfind(path + ": ", 0), 0u) << c.name << ": " << line;
        EXPECT_NE(line.find(c.problem), std::string::npos) << c.name << ": " << line;
    }
}

// These cases check the prefix and the problem but not the absence of a newline, unlike the mesh
// cases.
TEST(Readers, RejectBadSplinesWithOneLine) {
    const BadFile cases[] = {
        {"truncated.json", "{\"curves\": [{\"points\": [[0, 0", "malformed JSON"},
        {"wrong.json", "[1, 2, 3]", "expected an object with \"curves\""},
        {"inf.json", "{\"curves\": [{\"points\": [[0, 0, 1e999]]}]}", "malformed JSON: number overflow"},
        {"short.json", "{\"curves\": [{\"points\": [[0, 0]]}]}", "curves[0].points[0] must be [x, y, z]"},
        {"kind.json", "{\"curves\": [{\"points\": [], \"closed\": 1}]}", "closed must be true or false"},
        {"key.json", "{\"curves\": [{\"points\": [], \"colour\": 1}]}", "unknown key \"colour\""},
    };
    for (const BadFile& c : cases) {
        const std::string path = writeScratch(c.name, c.bytes);
        const std::string line = errorOf([&] { fxhost::readSpline(path); });
        EXPECT_EQ(line.rfind(path + ": ", 0), 0u) << c.name << ": " << line;
        EXPECT_NE(line.find(c.problem), std::string::npos) << c.name << ": " << line;
    }
}

// ---------------------------------------------------------------------------
std::string sceneError(const std::string& chain, const std::string& extra = "") {
    // The object is assembled as extra, then chain. With extra "\"fps\": \"fast\"" and chain "[]"
    // it is {"fps": "fast", "chain": []}; with an empty extra no comma is added.
    const std::string text = "{" + extra + (extra.empty() ? "" : ", ") + "\"chain\": " + chain + "}";
    // The examples folder is passed as the base. A relative path in a case such as
    // assets/torus.obj is found and refused as an image, not reported as missing.
    return errorOf([&] { fxhost::parseScene(text, "test.json", kSource + "/examples", fxtest::module()); });
}

TEST(Scenes, MistakesGiveOneClearLine) {
    const struct {
        std::string chain, extra, expected;
    } cases[] = {
        {"[{\"effect\": \"MeshColr\"}]", "",
         "test.json: chain[0]: unknown effect \"MeshColr\"; valid names: MeshLoader,"},
        {"[{\"effect\": \"MeshFaces\", \"params\": {\"invert\": true}}]", "",
         "unknown parameter \"invert\" of MeshFaces; valid names: invert faces, double sided"},
        {"[{\"effect\": \"MeshFaces\", \"params\": {\"invert faces\": 1}}]", "",
         "params.\"invert faces\": must be true or false, not a number"},
        {"[{\"effect\": \"MeshFaces\", \"animate\": {\"invert faces\": [[1, true], [0, false]]}}]", "",
         "key times must increase"},
        {"[{\"effect\": \"MeshLoader\", \"mesh\": \"assets/missing.obj\"}]", "", "assets/missing.obj: cannot open"},
        {"[{\"effect\": \"MeshFaces\", \"mesh\": \"assets/cube.obj\"}]", "", "MeshFaces takes no mesh file"},
        {"[{\"effect\": \"MeshFaces\", \"paramz\": {}}]", "", "unknown key \"paramz\""},
        {"[{\"effect\": \"MeshFaces\", \"optional\": true}]", "", "unknown key \"optional\""},
        {"[{\"effect\": \"MeshColr\", \"enabled\": false}]", "", "chain[0]: unknown effect \"MeshColr\""},
        {"[]", "\"size\": [0, 10]", "test.json: size[0]: must be between 1 and 8192, not 0"},
        {"[]", "\"fps\": \"fast\"", "fps must be a number, not a string"},
        {"[]", "\"camera\": {\"projection\": \"fisheye\"}", "must be \"perspective\" or \"parallel\""},
        {"[]", "\"lights\": [{\"type\": \"positional\"}]", "a positional light needs a \"position\""},
        {"[]", "\"texture\": \"assets/torus.obj\"", "assets/torus.obj: not a readable image"},
        {"[{\"spline\": \"assets/checker.png\"}]", "", "assets/checker.png: malformed JSON"},
        {"[{\"shape\": \"triangle\"}]", "", "chain[0].shape: unknown shape \"triangle\" (valid: circle, square, star)"},
        {"[{\"shape\": \"circle\", \"points\": 2}]", "", "chain[0].points: must be between 3 and 4096, not 2"},
        {"[{\"shape\": \"square\", \"points\": 8}]", "", "a square has its four corners"},
        {"[{\"shape\": \"circle\", \"inner\": 0.5}]", "", "only a star has inner corners"},
        {"{}", "", "chain: must be an array of effects"},
        {"[{\"effect\": \"MeshLoader\", \"mesh\": \"assets/cube.obj\", \"uv\": \"cone\"}]", "",
         "chain[0] (MeshLoader): uv: unknown projection \"cone\" (valid: planar, box, cylinder, sphere)"},
        {"[{\"effect\": \"MeshLoader\", \"mesh\": \"assets/cube.obj\", \"uv\": \"sphere\", \"uv axis\": \"w\"}]", "",
         "uv axis: must be \"x\", \"y\" or \"z\", not \"w\""},
        {"[{\"effect\": \"MeshLoader\", \"mesh\": \"assets/cube.obj\", \"uv\": \"box\", \"uv axis\": \"x\"}]", "",
         "a box projection uses all three axes"},
        {"[{\"effect\": \"MeshLoader\", \"uv\": \"box\"}]", "", "this entry gives none"},
        {"[{\"effect\": \"MeshLoader\", \"weld\": false}]", "", "chain[0] (MeshLoader): \"weld\" says how a \"mesh\""},
        {"[{\"effect\": \"MeshLoader\", \"mesh\": \"assets/cube.obj\", \"weld\": \"no\"}]", "",
         "chain[0] (MeshLoader): weld: must be true or false, not a string"},
        {"[]", "\"post\": [\"sepia\"]", "test.json: post[0]: unknown step \"sepia\" (valid: negative)"},
        {"[]", "\"post\": \"negative\"", "post: must be an array of steps"},
        {"[]", "\"camera\": {\"fit\": 1}", "camera.fit: must be true or false, not a number"},
        {"[]", "\"camera\": {\"direction\": [0, 0, 0]}", "camera.direction: must not be zero"},
        {"[]", "\"camera\": {\"direction\": [0, 1, 0]}", "camera.up: must not be parallel to the view direction"},
        {"[]", "\"camera\": {\"eye\": [0, 0, 5], \"direction\": [0, 0, -1]}",
         "give \"fit\": true or leave out \"eye\""},
    };
    // Each mistake must produce a line containing the expected fragment and no newline, so the
    // command can print it as one line.
    for (const auto& c : cases) {
        const std::string line = sceneError(c.chain, c.extra);
        EXPECT_NE(line.find(c.expected), std::string::npos) << c.chain << " " << c.extra << "\n  got: " << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
    // The truncated text "{\"chain\": [" must be reported as malformed JSON under the given name
    // broken.json.
    EXPECT_NE(errorOf([] {
                  fxhost::parseScene("{\"chain\": [", "broken.json", ".", fxtest::module());
              }).find("broken.json: malformed JSON"),
              std::string::npos);
}

TEST(Scenes, ValuesAndKeyframesReachTheFields) {
    auto scene = fxhost::parseScene(
        R"({"chain": [{"effect": "MeshFaces", "params": {"double sided": true},
                       "animate": {"invert faces": [[0, false], [1, true]]}}]})",
        "test.json", ".", fxtest::module());
    ASSERT_EQ(scene->chain.size(), 1u);
    fxhost::ChainNode& node = *scene->chain[0];
    // Boolean parameters are read back as floats, 1 for true and 0 for false, under names carrying
    // a " [b]" suffix.
    EXPECT_EQ(node.instance->get("double sided [b]"), 1.0f);
    EXPECT_EQ(node.effect->hostValue, 1.0f);
    ASSERT_EQ(node.tracks.size(), 1u);
    node.tracks[0].apply(0.99f);  // toggles step, they do not blend
    EXPECT_EQ(node.instance->get("invert faces [b]"), 0.0f);
    // The keys are at 0 (false) and 1 (true). At 0.99 the value is still the earlier key's 0, and
    // it becomes 1 only at time 1.
    node.tracks[0].apply(1.0f);
    EXPECT_EQ(node.instance->get("invert faces [b]"), 1.0f);
}

// ---------------------------------------------------------------------------
// Renders a scene at 64x48 for three frames.
std::vector<std::vector<uint8_t>> renderScene(const std::function<std::unique_ptr<fxhost::Scene>()>& load,
                                              std::array<float, 4>* background = nullptr) {
    std::vector<std::vector<uint8_t>> frames;
    std::unique_ptr<fxhost::Scene> scene = load();
    // The scene's own size is overridden to 64x48, so every scene renders small and all frames
    // compare at one size.
    scene->width = 64;
    scene->height = 48;
    // The background is copied out before the scene is released at the end of the block.
    if (background) *background = scene->background;
    {
        // The renderer lives in an inner block, so it is destroyed before the framebuffer binding
        // is reset below.
        fxhost::SceneRenderer renderer(*scene);
        renderer.start();
        for (int frame = 0; frame < 3; ++frame) {
            // The three frames rendered are 0, 4 and 8, so animated scenes get a chance to change
            // between them.
            renderer.renderFrame(frame * 4);
            frames.push_back(renderer.readPixels());
        }
        scene.reset();
    }
    // Binding framebuffer 0 leaves the default framebuffer bound for whatever GL work the process
    // does next.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return frames;
}

// Counts the pixels whose red, green or blue differs by more than 2 from the background scaled to
// 0–255; alpha is ignored. A channel of 0.5 gives lround(127.5) = 128, so 125 is counted and 126
// is not.
int differentFrom(const std::vector<uint8_t>& rgba, const std::array<float, 4>& background) {
    int count = 0;
    for (size_t i = 0; i < rgba.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(rgba[i + size_t(c)]) - int(std::lround(background[size_t(c)] * 255.0f))) > 2) {
                ++count;
                // The break stops at the first differing channel, so each pixel counts at most
                // once.
                break;
            }
    return count;
}

// Collects the names ending in ".json" that are longer than five characters, so a bare ".json" is
// skipped. They are sorted because readdir gives no order. A folder that cannot be opened yields
// an empty list and so no instantiated tests.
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

// Combines the fxtest::GlTest fixture with a string parameter, the example scene's file name.
class ExampleScene : public fxtest::GlTest, public ::testing::WithParamInterface<std::string> {};

// Each scene is rendered twice from a fresh load, and the frames must match byte for byte. The
// last frame must differ from the background in more than 30 of its 64x48 = 3072 pixels.
TEST_P(ExampleScene, RendersSomethingAndTheSameTwice) {
    const std::string path = kSource + "/examples/" + GetParam();
    auto load = [&] { return fxhost::loadScene(path, fxtest::module()); };
    std::array<float, 4> background{};
    const auto first = renderScene(load, &background);
    const auto second = renderScene(load);
    ASSERT_EQ(first.size(), second.size());
    for (size_t f = 0; f < first.size(); ++f) EXPECT_TRUE(first[f] == second[f]) << GetParam() << " frame " << f;
    EXPECT_GT(differentFrom(first.back(), background), 30) << GetParam() << " draws nothing";
}

// Test names are the file names less ".json", so mesh_color.json runs as
// Examples/ExampleScene.RendersSomethingAndTheSameTwice/mesh_color.
INSTANTIATE_TEST_SUITE_P(Examples, ExampleScene, ::testing::ValuesIn(exampleScenes()),
                         [](const ::testing::TestParamInfo<std::string>& p) {
                             return p.param.substr(0, p.param.size() - 5);
                         });

class DemoScene : public fxtest::GlTest {};

// The built-in demo must cover more than 200 pixels of the last frame, and its frames 0 and 2
// (times 0 and 8) must differ.
TEST_F(DemoScene, RendersAndMoves) {
    std::array<float, 4> background{};
    const auto frames = renderScene(
        [] { return fxhost::parseScene(fxhost::kDemoScene, "demo scene", ".", fxtest::module()); }, &background);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_GT(differentFrom(frames.back(), background), 200);
    EXPECT_FALSE(frames[0] == frames[2]) << "the demo is animated";
}

// ---------------------------------------------------------------------------
TEST(Command, RendersFramesAndASheet) {
    const std::string dir = scratch("render");
    // --frames 2 must produce frame_0000.png and frame_0001.png in the folder, plus the sheet at
    // the given path.
    const CommandRun run = fxhost("render " + kSource + "/examples/mesh_loader.json -o " + dir +
                                  " --size 48x32 --frames 2 --sheet " + dir + "/sheet.png");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("rendered 2 frames of 48x32"), std::string::npos) << run.out;
    for (const char* name : {"/frame_0000.png", "/frame_0001.png", "/sheet.png"}) {
        auto image = fxhost::readImage(dir + name);
        EXPECT_GT(image->width, 0u) << name;
    }
    // The frames keep the --size width of 48.
    EXPECT_EQ(fxhost::readImage(dir + "/frame_0001.png")->width, 48u);
}

TEST(Command, FailuresExitNonZeroWithOneLine) {
    const std::string badScene = writeScratch("bad_scene.json", "{\"chain\": [{\"effect\": \"Nope\"}]}");
    const std::string badMesh =
        writeScratch("bad_mesh.json", "{\"chain\": [{\"effect\": \"MeshLoader\", \"mesh\": \"nan.obj\"}]}");
    // nan.obj is written beside bad_mesh.json before any case runs, so the mesh case reaches the
    // non-finite vertex rather than a missing file.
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
    // Every failure exits with status 1 and writes exactly one line to stderr, containing the
    // expected fragment.
    for (const auto& c : cases) {
        const CommandRun run = fxhost(c.arguments);
        EXPECT_EQ(run.status, 1) << c.arguments;
        EXPECT_NE(run.err.find(c.expected), std::string::npos) << c.arguments << "\n  got: " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    // stat fails on the output folder named in the first two cases, which shows a scene that fails
    // to load creates no folder.
    struct stat info {};
    EXPECT_NE(stat(scratch("never").c_str(), &info), 0) << "no output folder for a scene that failed to load";
}

TEST(Command, GalleryMakesOneSheetOfAFoldersScenes) {
    const std::string folder = scratchFolder("gallery");
    const std::string scene = fileBytes(kSource + "/examples/mesh_sphere.json");
    writeScratch("gallery/a.json", scene);
    writeScratch("gallery/b.json", scene);
    // notes.txt is not a .json file, and the sheet size below shows it is left out of the gallery:
    // only two tiles.
    writeScratch("gallery/notes.txt", "not a scene");
    const std::string sheet = scratch("gallery.png");
    CommandRun run = fxhost("gallery -o " + sheet + " " + folder + " --tile 40x30 --frame 1 --columns 5");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("gallery of " + folder), std::string::npos) << run.out;
    auto image = fxhost::readImage(sheet);
    EXPECT_EQ(image->width, 2u * 44u + 4u);  // two tiles in a row: the row is as wide as it needs
    // The sheet's height is one row of tiles, 30 + 14 + 4 + 4 = 52 pixels.
    EXPECT_EQ(image->height, 30u + 14u + 4u + 4u);

    scratchFolder("empty");
    // Adding a scene that cannot load makes the whole gallery fail, with the bad file named in its
    // one line.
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

TEST(Command, NegativeFlagAndTheMissingUvNotice) {
    const std::string dir = scratch("negative");
    const std::string scene = writeScratch(
        "plain_texture.json",
        "{\"frames\": 1, \"background\": [0, 0, 0], \"chain\": [{\"effect\": \"MeshLoader\", \"mesh\": \"" + kAssets +
            "/scan.obj\"}, {\"effect\": \"MeshTexture\"}, {\"effect\": \"MeshDisplace\"}]}");
    // The scene uses a black background, and --negative is expected to turn it white in the
    // written frame.
    const CommandRun run = fxhost("render " + scene + " -o " + dir + " --size 32x24 --negative");
    ASSERT_EQ(run.status, 0) << run.err;
    // The run succeeds but writes exactly one note line naming the effects that need uv
    // coordinates and suggesting "uv": "box".
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find("fxhost: note: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("MeshTexture, MeshDisplace"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\"uv\": \"box\""), std::string::npos) << run.err;
    auto image = fxhost::readImage(dir + "/frame_0000.png");
    // The 0xFFFFFF mask keeps the three low bytes and ignores the top (alpha) byte.
    EXPECT_EQ(image->pixels[0] & 0xFFFFFFu, 0xFFFFFFu) << "the black background came out white";
}

TEST(Command, ListsSixteenEffectsAsJson) {
    const CommandRun run = fxhost("list --json");
    ASSERT_EQ(run.status, 0) << run.err;
    // The stdout of list --json must parse as JSON, with an "effects" array of 16 entries.
    const fxhost::Json doc = fxhost::parseJson(run.out, "list output");
    ASSERT_EQ(doc["effects"].size(), 16u);
    // The order of entries is fixed: index 5 must be MeshMappingTransform and index 0 must carry
    // the loader's description.
    EXPECT_EQ(doc["effects"][5]["class"], "MeshMappingTransform");
    EXPECT_EQ(doc["effects"][0]["description"], "Loads mesh from a file.");
}

}  // namespace
