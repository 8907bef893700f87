// What a scene can say beyond its chain, tried through fxhost on real files:
// opaque frames and --alpha, single frames and ranges, choices by name, notes
// for values an effect replaced, a texture per entry, eased and looped keys,
// a background image and entry transforms.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/io/image_output.h"
#include "host/io/readers.h"
#include "host/io/json_reading.h"
#include "host/scene/scene_params.h"
#include "tests/support.h"

namespace {

using fxtest::CommandRun;
using fxtest::exists;
using fxtest::fxhost;
using fxtest::kAssets;
using fxtest::kSource;
using fxtest::scratchFolder;
using fxtest::writeScratch;

// A picture read back from a PNG, rows top first.
struct Picture {
    // Both sizes stay 0 until readPicture fills them. rgba then holds width × height × 4 bytes.
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    // Returns a pointer to the four bytes of pixel (x, y), with y counted from the top row. There
    // is no bounds check. For example, in a 64-wide picture, (3, 2) starts at byte (2 × 64 + 3) ×
    // 4 = 524.
    const uint8_t* at(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

Picture readPicture(const std::string& path) {
    const auto texture = fxhost::readImage(path);
    Picture p;
    p.width = int(texture->width);
    p.height = int(texture->height);
    p.rgba.resize(size_t(p.width) * size_t(p.height) * 4);
    // The texture's pixels are read as bytes, four per pixel, in the same order readPicture copies
    // them into rgba.
    const auto* bytes = reinterpret_cast<const uint8_t*>(texture->pixels);
    // Picture row y comes from stored row height − 1 − y. For example, with 64 rows, the top row 0
    // is copied from stored row 63.
    for (int y = 0; y < p.height; ++y)  // stored bottom row first
        std::copy_n(bytes + size_t(p.height - 1 - y) * size_t(p.width) * 4, size_t(p.width) * 4,
                    p.rgba.begin() + std::ptrdiff_t(size_t(y) * size_t(p.width) * 4));
    return p;
}

// Writes the scene under name in a folder of its own, renders it with the
// extra arguments and returns the run; frames go to <folder>/out.
struct Rendered {
    CommandRun run;
    std::string out;
    // The frame number is zero-padded to four digits, matching fxhost's file names. For example, 5
    // gives "/frame_0005.png".
    Picture frame(int n) const {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%04d.png", n);
        return readPicture(out + name);
    }
};

// Each name gets its own scratch folder, so cases never read each other's frames. The run's status
// and output are returned for the caller to check, not asserted here.
Rendered render(const std::string& name, const std::string& scene, const std::string& arguments = "") {
    const std::string folder = scratchFolder(name);
    const std::string file = folder + "/scene.json";
    writeScratch(name + "/scene.json", scene);
    Rendered r;
    r.out = folder + "/out";
    r.run = fxhost("render " + file + " -o " + r.out + " " + arguments);
    return r;
}

// A plane seen from straight above with a parallel camera, unlit: the
// picture shows colours as the chain gives them.
std::string topView(const std::string& chain, const std::string& extra = "") {
    // extra is spliced in just before "chain", so it must end with a comma. At 4 fps, frame n
    // shows time n / 4 s. With up set to −z, the −z side of the plane is the top of the picture.
    return R"({"size": [64, 64], "frames": 8, "fps": 4, "background": [0, 0, 0, 0],
      "camera": {"projection": "parallel", "height": 14, "eye": [0, 5, 0], "target": [0, 0, 0], "up": [0, 0, -1]},)" +
           extra + R"( "chain": )" + chain + "}";
}

const std::string kAsset = kAssets + "/";

// ---------------------------------------------------------------------------
TEST(SceneFeatures, FramesAreOpaqueUnlessAlphaIsAsked) {
    // A wireframe over a transparent background: the GL frame's alpha is 0
    // around the mesh and varies along the smoothed lines.
    const std::string scene = topView(R"([{"effect": "MeshPlan"},
        {"effect": "MeshWireframe", "params": {"blending mode": "alpha", "color": [1, 1, 1, 0.5]}}])");
    // "--frame 1" renders only frame 1. The two runs differ only in --alpha, so any alpha
    // difference comes from that option.
    const Rendered opaque = render("alpha_default", scene, "--frame 1 -q");
    ASSERT_EQ(opaque.run.status, 0) << opaque.run.err;
    const Rendered kept = render("alpha_kept", scene, "--frame 1 -q --alpha");
    ASSERT_EQ(kept.run.status, 0) << kept.run.err;
    const Picture a = opaque.frame(1), b = kept.frame(1);
    size_t below = 0;
    // i starts at 3, the first pixel's alpha byte, and steps one pixel at a time. i − 1 is that
    // pixel's blue byte, the only colour byte compared.
    for (size_t i = 3; i < a.rgba.size(); i += 4) {
        EXPECT_EQ(a.rgba[i], 255) << "pixel " << i / 4;
        below += b.rgba[i] < 255;
        EXPECT_EQ(a.rgba[i - 1], b.rgba[i - 1]);  // the colours are the same either way
    }
    // The bound is a.rgba.size() / 8, which is half the pixel count (64 × 64 × 4 / 8 = 2048 of
    // 4096 pixels). So more than half the pixels must keep an alpha below 255.
    EXPECT_GT(below, a.rgba.size() / 8) << "--alpha keeps the frame's alpha";
}

TEST(SceneFeatures, SingleFramesAndRanges) {
    const std::string scene = kSource + "/examples/mesh_wave.json";
    const std::string all = scratchFolder("frames_all"), one = scratchFolder("frames_one"),
                      range = scratchFolder("frames_range"), count = scratchFolder("frames_count");
    // This full run is the reference that the single frame and the range are compared against byte
    // for byte.
    ASSERT_EQ(fxhost("render " + scene + " -q --size 64x48 -o " + all).status, 0);
    const CommandRun single = fxhost("render " + scene + " --size 64x48 -o " + one + " --frame 5");
    ASSERT_EQ(single.status, 0) << single.err;
    // Without -q, the summary goes to standard output and names the one file written.
    EXPECT_NE(single.out.find("rendered 1 frame of 64x48 to " + one + "/frame_0005.png"), std::string::npos)
        << single.out;
    ASSERT_EQ(fxhost("render " + scene + " -q --size 64x48 -o " + range + " --frames 2:4").status, 0);
    ASSERT_EQ(fxhost("render " + scene + " -q --size 64x48 -o " + count + " --frames 3").status, 0);
    // Frames 0 to 7 cover every file the partial runs could write, so an extra file also fails the
    // check.
    for (int n = 0; n < 8; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%04d.png", n);
        SCOPED_TRACE(name);
        EXPECT_EQ(exists(one + name), n == 5);
        EXPECT_EQ(exists(range + name), n >= 2 && n <= 4);
        EXPECT_EQ(exists(count + name), n < 3);  // a plain number stays the frame count
    }
    // A frame alone is the frame the whole run makes: the frames before it run unwritten.
    EXPECT_EQ(fxtest::fileBytes(one + "/frame_0005.png"), fxtest::fileBytes(all + "/frame_0005.png"));
    // Frame 3 from the 2:4 range must match the full run too, so frame 2 must not change what
    // frame 3 draws.
    EXPECT_EQ(fxtest::fileBytes(range + "/frame_0003.png"), fxtest::fileBytes(all + "/frame_0003.png"));

    const struct {
        std::string option, expected;
    } refused[] = {
        {"--frames 4:2", "--frames 4:2: give A:B"},
        {"--frames 2:", "--frames 2:: give A:B"},
        {"--frames a:3", "--frames a:3: give A:B"},
        {"--frame -1", "--frame -1: give the number of the frame"},
        {"--frame 96", "has 96 frames (0 to 95): there is no frame 96"},
        {"--frames 90:100", "there is no frame 100"},
        {"--frame 2 --frames 3", "--frame and --frames: give one"},
    };
    for (const auto& c : refused) {
        // All refusals share one folder. A missing frame_0000 there shows that nothing was
        // rendered before the refusal.
        const std::string out = scratchFolder("frames_refused");
        const CommandRun run = fxhost("render " + scene + " -o " + out + " " + c.option);
        SCOPED_TRACE(c.option);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err;
        // Exactly one newline per refusal, so each message is a single line.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(exists(out + "/frame_0000.png"));
    }
}

TEST(SceneFeatures, ChoicesByName) {
    // Names and the numbers they stand for give the same picture.
    const std::string byName = topView(
        R"([{"effect": "MeshPlan"}, {"effect": "MeshColor", "params": {"blending mode": "max", "culling": "front faces",
            "color": [0.2, 0.7, 0.4, 1]}}])",
        R"("lights": [{"direction": [0, -1, 0]}],)");
    std::string byNumber = byName;
    // The lengths 5 and 13 are those of "max" and "front faces" with their quotes. 0.6666667 is
    // 2/3, culling entry 2 under the k/3 rule that "fxhost params" prints below.
    byNumber.replace(byNumber.find("\"max\""), 5, "0.109375");
    byNumber.replace(byNumber.find("\"front faces\""), 13, "0.6666667");
    const Rendered a = render("choice_names", byName, "--frame 0 -q"),
                   b = render("choice_numbers", byNumber, "--frame 0 -q");
    ASSERT_EQ(a.run.status, 0) << a.run.err;
    ASSERT_EQ(b.run.status, 0) << b.run.err;
    EXPECT_EQ(fxtest::fileBytes(a.out + "/frame_0000.png"), fxtest::fileBytes(b.out + "/frame_0000.png"));

    // Seen from above the plane shows its front: culling front faces leaves the background.
    const Picture culled = a.frame(0);
    // A green byte of 0 at the centre means the transparent black background shows through where
    // the plane was culled.
    EXPECT_EQ(culled.at(32, 32)[1], 0);
    std::string back = byName;
    back.replace(back.find("\"front faces\""), 13, "\"back faces\"");
    const Rendered shown = render("choice_back", back, "--frame 0 -q");
    ASSERT_EQ(shown.run.status, 0) << shown.run.err;
    // Culling back faces keeps the front, which faces the camera. The 0.7 green, lit from straight
    // above, then reads well over 100.
    EXPECT_GT(shown.frame(0).at(32, 32)[1], 100);

    // An unknown name: one line naming the file, the place and the valid names.
    std::string wrong = byName;
    wrong.replace(wrong.find("\"max\""), 5, "\"maximum\"");
    const Rendered bad = render("choice_unknown", wrong);
    EXPECT_EQ(bad.run.status, 1);
    // The message names the file, chain index 1 with its effect, the parameter, the bad name and
    // all eight valid names.
    EXPECT_NE(bad.run.err.find("scene.json: chain[1] (MeshColor): params.\"blending mode\": unknown blending mode "
                               "\"maximum\" (valid: none, add, alpha, multiply, reverse-subtract, subtract, min, max)"),
              std::string::npos)
        << bad.run.err;
    EXPECT_EQ(std::count(bad.run.err.begin(), bad.run.err.end(), '\n'), 1);
    std::string index = byName;
    // A bare number such as 7 is refused for a choice parameter, even though numbers of the k/3
    // form are accepted.
    index.replace(index.find("\"max\""), 5, "7");
    const Rendered number = render("choice_index", index);
    EXPECT_EQ(number.run.status, 1);
    EXPECT_NE(number.run.err.find("is a choice: give its name (none, add, alpha"), std::string::npos) << number.run.err;

    // fxhost params lists the names.
    const CommandRun params = fxhost("params MeshTexture");
    EXPECT_NE(params.out.find("\"culling\": \"back faces\""), std::string::npos) << "the default by name";
    EXPECT_NE(params.out.find("Choices, by name or as the value k/3 for entry k: 0 none, 1 back faces, 2 front faces"),
              std::string::npos)
        << params.out;
    const CommandRun json = fxhost("params MeshTexture --json");
    const auto doc = fxhost::Json::parse(json.out);
    // Only the "blending mode" row is checked. Its eight named choices are the eight names listed
    // in the refusal above.
    for (const auto& row : doc["parameters"])
        if (row["name"] == "blending mode") {
            EXPECT_EQ(row["default"], "none");
            EXPECT_EQ(row["choices"]["named"].size(), 8u);
        }
}

TEST(SceneFeatures, NotesForValuesTheEffectReplaced) {
    const std::string chain = R"([{"effect": "MeshPlan", "params": {"width precision": 0.5%s}},
        {"effect": "MeshColor"}])";
    auto scene = [&](const std::string& more) {
        std::string c = chain;
        // Replacing %s with an empty string leaves only "width precision", so "uniform precision"
        // keeps its default and couples the widths.
        c.replace(c.find("%s"), 2, more);
        return topView(c);
    };
    // Two frames are rendered, but the note appears once. The single newline checked below shows
    // it is not repeated per frame.
    const Rendered coupled = render("notes_coupled", scene(""), "--frames 0:1");
    ASSERT_EQ(coupled.run.status, 0) << coupled.run.err;
    EXPECT_NE(coupled.run.err.find("fxhost: note: "), std::string::npos);
    EXPECT_NE(coupled.run.err.find("scene.json: chain[0] (MeshPlan): \"width precision\" set to 0.5 is now 0.2: "
                                   "follows \"length precision\" while \"uniform precision\" is on"),
              std::string::npos)
        << coupled.run.err;
    EXPECT_EQ(std::count(coupled.run.err.begin(), coupled.run.err.end(), '\n'), 1) << coupled.run.err;

    // Not coupled, the value stays and nothing is said.
    const Rendered free = render("notes_free", scene(R"(, "uniform precision": false)"), "--frames 0:1");
    ASSERT_EQ(free.run.status, 0);
    // Empty standard error shows there is no note and no summary line.
    EXPECT_EQ(free.run.err, "");
    // -q silences notes.
    const Rendered quiet = render("notes_quiet", scene(""), "--frames 0:1 -q");
    ASSERT_EQ(quiet.run.status, 0);
    // -q silences both the summary line and the note, so standard error is empty.
    EXPECT_EQ(quiet.run.err, "");
}

TEST(SceneFeatures, ATexturePerEntry) {
    // The height map displaces, the flag colours: the shape is the height
    // map's (as with a plain colour), not the flag's (one texture for both).
    const std::string camera = R"({"size": [96, 72], "frames": 2, "background": [0, 0, 0],
        "camera": {"eye": [0, 4, 14], "target": [0, 0, 0], "fov": 40},)";
    const std::string displace = R"({"effect": "MeshPlan", "params": {"length precision": 0.5}},
        {"effect": "MeshDisplace", "params": {"use faces": false, "intensity": 0.9}})";
    // In "two", the height map is the scene texture and the flag is the texture of the MeshTexture
    // entry. In "one", the flag is the only texture and serves both entries. In "shape", the
    // height map displaces and a plain colour draws the mesh.
    const Rendered two = render("texture_two",
                                camera + R"("texture": ")" + kAsset + R"(heights.png", "chain": [)" + displace +
                                    R"(, {"effect": "MeshTexture", "texture": ")" + kAsset +
                                    R"(flag.png", "params": {"culling": "none"}}]})",
                                "--frame 1 -q");
    const Rendered one = render("texture_one",
                                camera + R"("texture": ")" + kAsset + R"(flag.png", "chain": [)" + displace +
                                    R"(, {"effect": "MeshTexture", "params": {"culling": "none"}}]})",
                                "--frame 1 -q");
    const Rendered shape = render("texture_shape",
                                  camera + R"("texture": ")" + kAsset + R"(heights.png", "chain": [)" + displace +
                                      R"(, {"effect": "MeshColor", "params": {"culling": "none"}}]})",
                                  "--frame 1 -q");
    for (const Rendered* r : {&two, &one, &shape}) ASSERT_EQ(r->run.status, 0) << r->run.err;
    const Picture a = two.frame(1), b = one.frame(1), c = shape.frame(1);
    // A pixel is covered when any of its colour bytes is non-zero, because the background is
    // black.
    auto covered = [](const Picture& p, size_t i) { return p.rgba[i] || p.rgba[i + 1] || p.rgba[i + 2]; };
    size_t differentFromOne = 0, differentFromShape = 0, coloured = 0, count = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
        differentFromOne += covered(a, i) != covered(b, i);
        differentFromShape += covered(a, i) != covered(c, i);
        if (!covered(a, i)) continue;
        ++count;
        const int lo = std::min({a.rgba[i], a.rgba[i + 1], a.rgba[i + 2]});
        const int hi = std::max({a.rgba[i], a.rgba[i + 1], a.rgba[i + 2]});
        // A spread of more than 40 between the largest and smallest colour byte marks the flag's
        // colours, since a grey pixel has all three bytes equal.
        coloured += hi - lo > 40;  // the flag's colours, not the grey height map
    }
    EXPECT_EQ(differentFromShape, 0u) << "the silhouette is the height map's";
    // The bound is a.rgba.size() / 4 / 50, a fiftieth of the pixels: 96 × 72 / 50 = 138.
    EXPECT_GT(differentFromOne, a.rgba.size() / 4 / 50) << "displacing by the flag gives another shape";
    EXPECT_GT(coloured, count / 2);
}

TEST(SceneFeatures, KeySetsEaseAndLoop) {
    using fxhost::Ease;
    fxhost::ParamTrack track;
    float field = -1.0f;
    // apply writes component 0 of the eased key values through fields[0], so field shows the
    // result. The keys at 0, 1 and 2 s go 0 → 1 → 0.
    track.fields[0] = &field;
    track.componentCount = 1;
    track.keys = {{0.0f, {0, 0, 0, 0}}, {1.0f, {1, 0, 0, 0}}, {2.0f, {0, 0, 0, 0}}};
    // The smooth values fit 3t² − 2t³. For example, t = 0.25 gives 0.1875 − 0.03125 = 0.15625, and
    // 1.75 mirrors that on the falling segment. Hold keeps the earlier key until the next key's
    // time. Without a loop, times outside the keys take the end values. With loop 2, time is
    // wrapped into 0..2 first, so 5.0 → 1.0 → 1 and −0.5 → 1.5 → 0.5.
    const struct {
        Ease ease;
        float loop, time, expected;
    } cases[] = {
        {Ease::Linear, 0, 0.25f, 0.25f},   {Ease::Smooth, 0, 0.25f, 0.15625f}, {Ease::Smooth, 0, 0.5f, 0.5f},
        {Ease::Smooth, 0, 1.5f, 0.5f},     {Ease::Smooth, 0, 1.75f, 0.15625f}, {Ease::Hold, 0, 0.99f, 0.0f},
        {Ease::Hold, 0, 1.5f, 1.0f},       {Ease::Linear, 0, -1.0f, 0.0f},     {Ease::Linear, 0, 9.0f, 0.0f},
        {Ease::Linear, 2, 2.25f, 0.25f},   {Ease::Linear, 2, 5.0f, 1.0f},      {Ease::Smooth, 2, 4.25f, 0.15625f},
        {Ease::Linear, 2.5f, 2.25f, 0.0f},  // past the last key, before the loop's end: held
        {Ease::Linear, 2, -0.5f, 0.5f},
    };
    for (const auto& c : cases) {
        track.ease = c.ease;
        track.loop = c.loop;
        track.apply(c.time);
        EXPECT_NEAR(field, c.expected, 1e-6f) << "ease " << int(c.ease) << " loop " << c.loop << " at " << c.time;
    }

    // Through fxhost: an unlit colour eased from black to white over one
    // second, and one that loops linearly every second; four frames a second.
    const std::string eased = topView(R"([{"effect": "MeshPlan"}, {"effect": "MeshColor", "animate": {"color":
        {"keys": [[0, [0, 0, 0, 1]], [1, [1, 1, 1, 1]]], "ease": "smooth"}}}])");
    const std::string looped = topView(R"([{"effect": "MeshPlan"}, {"effect": "MeshColor", "animate": {"color":
        {"keys": [[0, [0, 0, 0, 1]], [1, [1, 1, 1, 1]]], "loop": 1}}}])");
    // Frames 0 to 6 at 4 fps are the times 0 to 1.5 s.
    const Rendered e = render("keys_eased", eased, "--frames 0:6 -q"),
                   l = render("keys_looped", looped, "--frames 0:6 -q");
    ASSERT_EQ(e.run.status, 0) << e.run.err;
    ASSERT_EQ(l.run.status, 0) << l.run.err;
    // The eased colour follows 3t² − 2t³ up to 1 s and then holds white. The looped colour
    // restarts every second, so frame 4 (1 s) is black again.
    const struct {
        int frame;
        double eased, looped;
    } frames[] = {{0, 0, 0}, {1, 0.15625, 0.25}, {2, 0.5, 0.5}, {3, 0.84375, 0.75},
                  {4, 1, 0}, {5, 1, 0.25},       {6, 1, 0.5}};
    for (const auto& f : frames) {
        SCOPED_TRACE(f.frame);
        // The check reads the red byte at the centre, within 1.5 of the value scaled to 255.
        EXPECT_NEAR(e.frame(f.frame).at(32, 32)[0], f.eased * 255.0, 1.5);
        EXPECT_NEAR(l.frame(f.frame).at(32, 32)[0], f.looped * 255.0, 1.5);
    }
}

TEST(SceneFeatures, BackgroundImageCoversThePicture) {
    // Left half red, right half blue, twice as wide as high: on a 4:3 frame
    // it is cropped at the sides and fills the height.
    std::vector<uint8_t> image(40 * 20 * 4);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            // Columns 0 to 19 are red and 20 to 39 are blue. Alpha 128 is half of 255.
            uint8_t* p = &image[(size_t(y) * 40 + size_t(x)) * 4];
            p[0] = x < 20 ? 255 : 0, p[1] = 0, p[2] = x < 20 ? 0 : 255, p[3] = 128;  // half transparent, shown opaque
        }
    const std::string folder = scratchFolder("background_image");
    fxhost::writePng(folder + "/halves.png", image.data(), 40, 20);
    const std::string scene = R"({"size": [64, 48], "frames": 1, "background": ")" + folder + R"(/halves.png",
        "camera": {"eye": [0, 0, 40], "target": [0, 0, 0], "fov": 30},
        "chain": [{"effect": "_MeshSphere"}, {"effect": "MeshColor", "params": {"color": [0, 1, 0, 1]}}]})";
    // --alpha is given, yet every pixel is later checked to be opaque. So the half-transparent
    // image is blended over the background, not written through as transparency.
    const Rendered r = render("background", scene, "-q --alpha");
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    const Picture p = r.frame(0);
    // Half transparent over the default dark grey: about half red, half blue.
    for (const auto& corner : {std::array<int, 2>{0, 0}, {0, 47}}) {
        // The corners (0, 0) and (0, 47) lie in the cropped red half. Their red byte sits near
        // 138, between the grey and full red.
        EXPECT_NEAR(p.at(corner[0], corner[1])[0], 138, 4);
        EXPECT_LT(p.at(corner[0], corner[1])[2], 40);
    }
    for (const auto& corner : {std::array<int, 2>{63, 0}, {63, 47}}) {
        EXPECT_NEAR(p.at(corner[0], corner[1])[2], 141, 4);
        EXPECT_LT(p.at(corner[0], corner[1])[0], 40);
    }
    // The green sphere sits at the centre, so its pixels hide the background there.
    EXPECT_GT(p.at(32, 24)[1], 200) << "the mesh in front of it";
    for (size_t i = 3; i < p.rgba.size(); i += 4) EXPECT_EQ(p.rgba[i], 255);

    // With an empty chain, only the missing background image can make this run fail.
    const Rendered missing = render("background_missing", topView("[]", R"("background": "nowhere.png",)"));
    EXPECT_EQ(missing.run.status, 1);
    EXPECT_NE(missing.run.err.find("nowhere.png"), std::string::npos) << missing.run.err;
}

TEST(SceneFeatures, ATransformTurnsThePicture) {
    // A plane half as deep as wide, textured with the checker (its red
    // corner shows the orientation), seen from above; turned 90 degrees about
    // the view axis, its picture is the first one turned a quarter.
    const std::string plane = R"({"effect": "MeshPlan", "params": {"uniform precision": false}, "transform": %s},
        {"effect": "MeshTexture", "params": {"culling": "none", "filtering": false}})";
    auto scene = [&](const std::string& transform) {
        std::string c = plane;
        c.replace(c.find("%s"), 2, transform);
        return topView("[" + c + "]", R"("texture": ")" + kAsset + R"(checker.png",)");
    };
    // The z scale of 0.5 halves the plane's depth, so a quarter turn cannot give back the same
    // outline. "rotate" [0, 90, 0] turns about y, the axis the camera looks along.
    const Rendered flat = render("transform_flat", scene(R"({"scale": [1, 1, 0.5]})"), "--frame 0 -q");
    const Rendered turned =
        render("transform_turned", scene(R"({"rotate": [0, 90, 0], "scale": [1, 1, 0.5]})"), "--frame 0 -q");
    ASSERT_EQ(flat.run.status, 0) << flat.run.err;
    ASSERT_EQ(turned.run.status, 0) << turned.run.err;
    const Picture a = flat.frame(0), b = turned.frame(0);
    size_t mismatched = 0, covered = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Counter-clockwise seen from above (+y): (x, y) goes to (y, 63 - x).
            const uint8_t* p = a.at(x, y);
            const uint8_t* q = b.at(y, 63 - x);
            covered += p[0] || p[1] || p[2];
            // A pixel counts as mismatched when its three colour differences add up to more than
            // 60.
            mismatched += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60;
        }
    // At least 64 × 64 / 5 = 819 pixels must be covered, and fewer than 64 × 64 / 50 = 81 may
    // mismatch.
    EXPECT_GT(covered, 64u * 64u / 5);
    EXPECT_LT(mismatched, 64u * 64u / 50) << "the turned picture is the flat one turned";
    size_t unchanged = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i) unchanged += a.rgba[i] == b.rgba[i];
    // Fewer than 90% of the bytes may be equal, so an unchanged picture cannot pass as turned.
    EXPECT_LT(unchanged, a.rgba.size() * 9 / 10) << "the turn changed the picture";

    // Animated: rotate keys reach the same picture at their time.
    const Rendered animated =
        render("transform_animated",
               scene(R"({"scale": [1, 1, 0.5]}, "animate": {"transform.rotate": [[0, [0, 0, 0]], [1, [0, 90, 0]]]})"),
               "--frame 4 -q");
    ASSERT_EQ(animated.run.status, 0) << animated.run.err;
    // At 4 fps, frame 4 is 1 s, the key that reaches 90 degrees. So it must equal the statically
    // turned frame byte for byte.
    EXPECT_EQ(fxtest::fileBytes(animated.out + "/frame_0004.png"), fxtest::fileBytes(turned.out + "/frame_0000.png"));
}

TEST(SceneFeatures, BadAdditionsGiveOneLine) {
    const struct {
        std::string chain, expected;
    } cases[] = {
        {R"([{"effect": "MeshPlan", "transform": {"turn": [0, 0, 0]}}])",
         "chain[0] (MeshPlan): transform: unknown key \"turn\" (valid: translate, rotate, scale)"},
        {R"([{"effect": "MeshPlan", "transform": {"rotate": [0, 0]}}])",
         "chain[0] (MeshPlan): transform.rotate: must be an array of 3 numbers"},
        {R"([{"effect": "MeshPlan", "transform": {"scale": "big"}}])",
         "transform.scale: must be a number or an array of 3 numbers"},
        {R"([{"effect": "MeshPlan", "texture": "nowhere.png"}])", "/nowhere.png: cannot open"},
        {R"([{"effect": "MeshPlan", "animate": {"transform.spin": [[0, [0, 0, 0]]]}}])",
         "animate.\"transform.spin\": unknown transform part"},
        {R"([{"effect": "MeshColor", "animate": {"shininess": {"keys": [[0, 0], [1, 1]], "ease": "bouncy"}}}])",
         "animate.\"shininess\".ease: unknown ease \"bouncy\" (valid: linear, smooth, hold)"},
        {R"([{"effect": "MeshColor", "animate": {"shininess": {"keys": [[0, 0], [2, 1]], "loop": 1}}}])",
         "animate.\"shininess\".keys[1][0]: a looped key's time lies in 0..1"},
        {R"([{"effect": "MeshColor", "animate": {"shininess": {"keys": [[0, 0]], "loop": 0}}}])",
         "animate.\"shininess\".loop: must be between"},
        {R"([{"effect": "MeshColor", "animate": {"shininess": {"ease": "smooth"}}}])",
         "animate.\"shininess\": needs \"keys\""},
        {R"([{"effect": "MeshColor", "animate": {"flat": {"keys": [[0, true]], "ease": "smooth"}}}])",
         "the ease can only be \"hold\""},
        {R"([{"effect": "MeshColor", "animate": {"culling": [[0, "none"], [1, "sideways"]]}}])",
         "animate.\"culling\"[1][1]: unknown culling \"sideways\" (valid: none, back faces, front faces)"},
        {R"([{"effect": "SplineLoft", "children": [{"effect": "MeshColor", "transform": {}}]}])",
         "\"texture\" and \"transform\" go on entries of the chain, not on child effects"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // n gives each case its own folder, bad_0, bad_1 and so on.
        const Rendered r = render("bad_" + std::to_string(n++), topView(c.chain));
        SCOPED_TRACE(c.chain);
        EXPECT_EQ(r.run.status, 1);
        // The scene names the place; an image file that cannot be read names itself.
        EXPECT_NE(r.run.err.find(c.expected[0] == '/' ? ".png" : "scene.json: "), std::string::npos) << r.run.err;
        EXPECT_NE(r.run.err.find(c.expected), std::string::npos) << r.run.err;
        EXPECT_EQ(std::count(r.run.err.begin(), r.run.err.end(), '\n'), 1) << r.run.err;
    }
}

}  // namespace
