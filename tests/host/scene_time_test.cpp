// Effects placed in time and a camera that moves, tried through fxhost on
// real files: "start" and "end" on an entry, "enabled" keyed in "animate",
// the scene's "preroll", camera keys, and the fitted camera's margin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/io/readers.h"
#include "tests/support.h"

namespace {

using fxtest::CommandRun;
using fxtest::fileBytes;
using fxtest::fxhost;
using fxtest::scratchFolder;
using fxtest::writeScratch;

// Renders a scene written under name (frames to <folder>/out) and keeps the run.
struct Rendered {
    // The finished command; its status and err are what the tests inspect.
    CommandRun run;
    // The folder the frames are written to, <scratch folder>/out.
    std::string out;

    // Builds a zero-padded, four-digit file name: n = 7 gives out + "/frame_0007.png". The 32-byte
    // buffer holds this name for any int n.
    std::string frameFile(int n) const {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%04d.png", n);
        return out + name;
    }
    // Compares raw file bytes, so frame equality is byte-for-byte equality of the PNG files.
    std::string frame(int n) const { return fileBytes(frameFile(n)); }
};

// Writes the scene to <name>/scene.json and runs "render <folder>/scene.json -q -o <folder>/out
// <arguments>". A non-zero status fails the test through EXPECT rather than ASSERT, so the
// Rendered is still returned and the later comparisons still run and report.
Rendered render(const std::string& name, const std::string& scene, const std::string& arguments = "") {
    const std::string folder = scratchFolder(name);
    writeScratch(name + "/scene.json", scene);
    Rendered r;
    r.out = folder + "/out";
    r.run = fxhost("render " + folder + "/scene.json -q -o " + r.out + " " + arguments);
    EXPECT_EQ(r.run.status, 0) << name << ": " << r.run.err;
    return r;
}

// A lit plane seen from the front and above by a fixed camera, 4 frames a
// second; chain is the entries between the plane and its colour.
std::string planeScene(const std::string& chain, const std::string& top = "", int frames = 12) {
    // Both top and chain are spliced into the JSON as they are, so each must end with a comma: top
    // goes before "camera", and chain goes before the closing MeshColor, as in "\"preroll\": 1,"
    // or kExplode + "},". The default 12 frames at 4 fps span 3 s, so frame n is at n/4 s.
    return R"({"size": [64, 48], "frames": )" + std::to_string(frames) + R"(, "fps": 4, "seed": 3, )" + top +
           R"( "camera": {"eye": [0, 6, 9], "target": [0, 0, 0], "fov": 45},
      "lights": [{"direction": [-0.5, -0.7, -0.6], "ambient": [0.2, 0.2, 0.2]}],
      "chain": [{"effect": "MeshPlan", "params": {"width precision": 0.6, "length precision": 0.6}}, )" +
           chain + R"( {"effect": "MeshColor", "params": {"color": [1, 0.8, 0.3, 1], "culling": "none"}}]})";
}

// The entry has no closing brace, so callers append "}," or their own members followed by "},".
const std::string kExplode = R"({"effect": "MeshExplode", "params": {"intensity": 0.8, "forces": [0, -2, 0]})";

// The bounding box of the pixels that differ from the top-left one (the
// background): its width and height.
std::pair<int, int> meshExtent(const std::string& png) {
    // The arithmetic below shows that pixels are stored row by row, with a row length of width.
    const auto texture = fxhost::readImage(png);
    const int w = int(texture->width), h = int(texture->height);
    // The background is the pixel at index (h - 1) * w, the first pixel of the last stored row.
    const uint32_t background = texture->pixels[size_t(h - 1) * size_t(w)];
    // x0 and y0 start past the image and x1 and y1 start before it, so that the first differing
    // pixel sets all four values.
    int x0 = w, x1 = -1, y0 = h, y1 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (texture->pixels[size_t(y) * size_t(w) + size_t(x)] != background) {
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    // When no pixel differs, x1 - x0 + 1 is -1 - w + 1 = -w, and the max with 0 clamps the result
    // to {0, 0}.
    return {std::max(0, x1 - x0 + 1), std::max(0, y1 - y0 + 1)};
}

// ---------------------------------------------------------------------------
TEST(SceneTime, AnExplosionWaitsForItsStartAndBurstsFresh) {
    // Three renders are compared: no explosion, an explosion starting at 1 s, and an explosion
    // starting at 0.
    const Rendered without = render("explode_none", planeScene(""));
    const Rendered later = render("explode_later", planeScene(kExplode + R"(, "start": 1},)"));
    const Rendered atZero = render("explode_zero", planeScene(kExplode + "},"));
    // Frames 0 to 3 fall at 0 to 0.75 s, before the start. Frame 4 lies exactly on the start and
    // is left to the burst check below.
    for (int n = 0; n < 4; ++n) EXPECT_EQ(later.frame(n), without.frame(n)) << "frame " << n << ", before 1 s";
    for (int n = 5; n < 12; ++n) EXPECT_NE(later.frame(n), without.frame(n)) << "frame " << n << ", after 1 s";
    // Started at 1 s it bursts as one started with the scene: its clock reads
    // 0 at its start, at full push.
    for (int n = 0; n < 8; ++n) EXPECT_EQ(later.frame(n + 4), atZero.frame(n)) << "frame " << n << " of the burst";

    // A range begins where a full render is at that frame.
    const Rendered range = render("explode_range", planeScene(kExplode + R"(, "start": 1},)"), "--frames 6:7");
    // Only frames 6 and 7 are rendered, yet they must match the full render byte for byte, so the
    // earlier frames that were skipped must not change the output.
    EXPECT_EQ(range.frame(6), later.frame(6));
    EXPECT_EQ(range.frame(7), later.frame(7));
}

TEST(SceneTime, AnEndSkipsTheEntryAndEnabledKeysSwitchIt) {
    const Rendered without = render("end_none", planeScene(""));
    // The entry is active from 0.5 s to 1.5 s, which is frames 2 to 5 at 4 fps. Frame 4 (1 s) must
    // differ from the plain render, and from frame 6 (1.5 s) onwards every frame matches the
    // render without the explosion.
    const Rendered ended = render("end_explode", planeScene(kExplode + R"(, "start": 0.5, "end": 1.5},)"));
    EXPECT_NE(ended.frame(4), without.frame(4));
    for (int n = 6; n < 12; ++n) EXPECT_EQ(ended.frame(n), without.frame(n)) << "frame " << n << ", past the end";

    // A wireframe over the plane, keyed on from 1 s to 2 s.
    const std::string wire = R"({"effect": "MeshWireframe", "params": {"color": [0, 0, 1, 1]}})";
    // With "hold", the keys give false from 0 s, true from 1 s, and false again from 2 s. At 4 fps
    // that shows the wireframe on frames 4 to 7, which matches the condition checked below.
    const std::string keyed = R"({"effect": "MeshWireframe", "params": {"color": [0, 0, 1, 1]},
        "animate": {"enabled": {"keys": [[0, false], [1, true], [2, false]], "ease": "hold"}}})";
    // rfind finds the last "]}" in the text, which closes the chain and then the scene. Inserting
    // there places last after the MeshColor entry.
    auto scene = [](const std::string& last) {  // the plane's chain with last after its colour
        std::string s = planeScene("");
        s.insert(s.rfind("]}"), ", " + last);
        return s;
    };
    const Rendered& always = without;
    const Rendered on = render("enabled_on", scene(wire));
    const Rendered switched = render("enabled_keyed", scene(keyed));
    // ASSERT is used here because, if the wireframe left the image unchanged, the per-frame
    // comparison below could not tell the two cases apart.
    ASSERT_NE(on.frame(0), always.frame(0)) << "the wireframe shows";
    for (int n = 0; n < 12; ++n) {
        SCOPED_TRACE("frame " + std::to_string(n));
        EXPECT_EQ(switched.frame(n), (n >= 4 && n < 8) ? on.frame(n) : always.frame(n));
    }
}

TEST(SceneTime, PrerollRunsTheWaveBeforeFrameZero) {
    // A looped injector, so that the keys run through the preroll as through
    // the frames.
    const std::string wave = R"({"effect": "_MeshWave", "params": {"amplitude": 0.3, "speed": 0.6, "cylindrik": true},
        "animate": {"injector": {"keys": [[0, 0], [0.5, 1], [1, 0]], "loop": 1}}},)";
    const Rendered plain = render("preroll_none", planeScene(wave));
    const Rendered prerolled = render("preroll_one", planeScene(wave, R"("preroll": 1,)"));
    EXPECT_NE(prerolled.frame(0), plain.frame(0));
    // One second of preroll at 4 frames a second: frame 0 is where frame 4
    // was, and so on.
    for (int n = 0; n < 8; ++n) EXPECT_EQ(prerolled.frame(n), plain.frame(n + 4)) << "frame " << n;
    // Only frame 5 is rendered. It must still match frame 5 of the full prerolled run, so the
    // preroll applies when rendering starts at a later frame.
    const Rendered single = render("preroll_single", planeScene(wave, R"("preroll": 1,)"), "--frame 5");
    EXPECT_EQ(single.frame(5), prerolled.frame(5));

    // A gallery's tile is the render's frame too: the prerolled scene at
    // frame 2 is the plain one at frame 6.
    const std::string a = scratchFolder("preroll_gallery_a"), b = scratchFolder("preroll_gallery_b");
    writeScratch("preroll_gallery_a/wave.json", planeScene(wave, R"("preroll": 1,)"));
    writeScratch("preroll_gallery_b/wave.json", planeScene(wave));
    const CommandRun sheetA = fxhost("gallery " + a + " -q --frame 2 --tile 64x48 -o " + a + "/sheet.png");
    const CommandRun sheetB = fxhost("gallery " + b + " -q --frame 6 --tile 64x48 -o " + b + "/sheet.png");
    ASSERT_EQ(sheetA.status, 0) << sheetA.err;
    ASSERT_EQ(sheetB.status, 0) << sheetB.err;
    EXPECT_EQ(fileBytes(a + "/sheet.png"), fileBytes(b + "/sheet.png"));
}

TEST(SceneTime, AKeyedCameraMovesAndAStillOneDoesNot) {
    // With no camera keys, all 12 frames must be identical to frame 0.
    const Rendered still = render("camera_still", planeScene(""));
    for (int n = 1; n < 12; ++n) EXPECT_EQ(still.frame(n), still.frame(0)) << "frame " << n;

    // Each move keys one camera field. Its first key equals the still camera's value, so only the
    // time after that key may differ. The moves use several key forms: an object with "ease", a
    // bare list of keys, a list with "loop", and a scalar fov.
    const struct {
        const char* name;
        const char* animate;
    } moves[] = {
        {"eye", R"("eye": {"keys": [[0, [0, 6, 9]], [2, [6, 6, 6]]], "ease": "smooth"})"},
        {"target", R"("target": [[0, [0, 0, 0]], [2, [1, 0, 0]]])"},
        {"up", R"("up": {"keys": [[0, [0, 1, 0]], [1, [1, 1, 0]]], "loop": 2})"},
        {"fov", R"("fov": [[0, 45], [2, 20]])"},
    };
    for (const auto& move : moves) {
        SCOPED_TRACE(move.name);
        std::string scene = planeScene("");
        const std::string camera = R"("fov": 45})";
        // "\"fov\": 45}" ends the camera object in planeScene and appears only there. Replacing it
        // adds the animate object and closes both objects again.
        scene.replace(scene.find(camera), camera.size(),
                      R"("fov": 45, "animate": {)" + std::string(move.animate) + "}}");
        const Rendered moving = render(std::string("camera_") + move.name, scene);
        EXPECT_EQ(moving.frame(0), still.frame(0)) << "the first key is the still camera";
        // Frames 4 and 8, at 1 s and 2 s, must each differ from the frame checked before them.
        EXPECT_NE(moving.frame(4), moving.frame(0));
        EXPECT_NE(moving.frame(8), moving.frame(4));
    }
}

TEST(SceneTime, AFittedCameraLeavesItsMargin) {
    // A fitted camera straight above a plane: the margin sets how much of
    // the picture the plane fills.
    auto fitted = [](const std::string& extra) {
        // The camera looks straight down -y with up along -z, using a parallel projection. The
        // background is black and the plane is white with culling "none", so any pixel that is not
        // the background belongs to the plane.
        return R"({"size": [96, 96], "frames": 1, "background": [0, 0, 0],
          "camera": {"projection": "parallel", "direction": [0, -1, 0], "up": [0, 0, -1])" +
               extra + R"(},
          "chain": [{"effect": "MeshPlan"}, {"effect": "MeshColor", "params": {"color": [1, 1, 1, 1], "culling": "none"}}]})";
    };
    const Rendered byDefault = render("margin_default", fitted(""));
    const Rendered given = render("margin_given", fitted(R"(, "margin": 0.2)"));
    const Rendered wide = render("margin_wide", fitted(R"(, "margin": 0.6)"));
    const Rendered none = render("margin_none", fitted(R"(, "margin": 0)"));
    // Byte equality between no margin given and 0.2 shows that 0.2 is the default margin.
    EXPECT_EQ(byDefault.frame(0), given.frame(0)) << "0.2 is the default";
    const auto a = meshExtent(byDefault.frameFile(0)), b = meshExtent(wide.frameFile(0)),
               c = meshExtent(none.frameFile(0));
    // The plane's bounding circle spans (1 - margin) of the side; the square
    // inside it 1/sqrt(2) of that.
    EXPECT_NEAR(a.first, 96 * 0.8 / 1.4142, 3) << a.first << "x" << a.second;
    EXPECT_NEAR(b.first, 96 * 0.4 / 1.4142, 3) << b.first << "x" << b.second;
    EXPECT_NEAR(c.first, 96 * 1.0 / 1.4142, 3) << c.first << "x" << c.second;
    // The plane seen from above is square, so its height must match its width within 2 pixels.
    EXPECT_NEAR(b.second, b.first, 2);
}

TEST(SceneTime, BadTimesAndCameraKeysGiveOneLine) {
    const std::string out = scratchFolder("time_refused");
    // The entry follows MeshPlan, so errors about it are reported as chain[1].
    auto withEntry = [](const std::string& entry) { return planeScene(entry); };
    // Replaces the whole still camera object with the given one.
    auto withCamera = [](const std::string& camera) {
        std::string s = planeScene("");
        const std::string still = R"({"eye": [0, 6, 9], "target": [0, 0, 0], "fov": 45})";
        s.replace(s.find(still), still.size(), camera);
        return s;
    };
    // Where the message includes a number, it is worked from the input. For example, a preroll of
    // 3000 s at 1000 fps is 3000000 frames. In the nested case, "start" is refused on a SplineLoft
    // child because it is allowed only on entries of the chain itself.
    const struct {
        std::string scene, expected;
    } cases[] = {
        {withEntry(kExplode + R"(, "start": -1},)"), "chain[1] (MeshExplode): start: must be between 0.0"},
        {withEntry(kExplode + R"(, "start": "soon"},)"), "chain[1] (MeshExplode): start must be a number"},
        {withEntry(kExplode + R"(, "start": 2, "end": 1},)"),
         "chain[1] (MeshExplode): end: must be later than \"start\" (2.0 s)"},
        {withEntry(kExplode + R"(, "end": 0},)"), "chain[1] (MeshExplode): end: must be later"},
        {withEntry(kExplode + R"(, "start": 1e300},)"), "chain[1] (MeshExplode): start must be a finite number"},
        {withEntry(kExplode + R"(, "animate": {"enabled": {"keys": [[0, true]], "ease": "linear"}}},)"),
         "animate.\"enabled\".ease: a toggle or a choice switches at its keys"},
        {withEntry(kExplode + R"(, "animate": {"enabled": [[0, 1]]}},)"),
         "animate.\"enabled\"[0][1]: must be true or false"},
        {withEntry(kExplode + R"(, "enabled": true, "animate": {"enabled": [[0, false]]}},)"),
         "leave out the plain \"enabled\""},
        {withEntry(R"({"effect": "SplineLoft", "children": [{"effect": "MeshPlan", "start": 1}]},)"),
         "children[0] (MeshPlan): \"start\", \"end\" and keyed \"enabled\" go on entries of the chain"},
        {planeScene("", R"("preroll": -1,)"), "preroll: must be between 0.0 and 3600.0"},
        {planeScene("", R"("preroll": [1],)"), "preroll must be a number"},
        {R"({"fps": 1000, "preroll": 3000, "chain": []})", "preroll: runs 3000000.0 frames at 1000.0 fps"},
        {withCamera(R"({"animate": {"eye": [[0, [0, 0, 4]]]}, "fit": true})"),
         "camera.animate: a fitted camera places eye and target itself"},
        {withCamera(R"({"eye": [0, 0, 4], "animate": {"zoom": [[0, 1]]}})"), "camera.animate.\"zoom\": unknown"},
        {withCamera(R"({"eye": [0, 0, 4], "animate": {"eye": [[0, [0, 0, 4]], [1, [0, 0, 0]]]}})"),
         "camera.animate.\"eye\": at 1.0 s eye and target meet"},
        {withCamera(R"({"eye": [0, 0, 4], "animate": {"up": [[0, [0, 1, 0]], [1, [0, 0, 2]]]}})"),
         "camera.animate.\"up\": at 1.0 s up lies along the viewing direction"},
        {withCamera(R"({"eye": [0, 0, 4], "animate": {"fov": [[0, 45], [1, 200]]}})"),
         "camera.animate.\"fov\"[1][1]: must be between 1.0 and 179.0"},
        {withCamera(R"({"projection": "parallel", "eye": [0, 0, 4], "animate": {"fov": [[0, 45]]}})"),
         "a parallel camera has no fov"},
        {withCamera(R"({"animate": "eye"})"), "camera.animate: must be an object"},
        {withCamera(R"({"margin": 1})"), "camera.margin: is the fraction of the picture left around the mesh"},
        {withCamera(R"({"direction": [0, 1, 0]})"), "camera.up: must not be parallel to the view direction"},
        {withCamera(R"({"eye": [0, 0, 4], "margin": 0.1})"), "camera.margin: is the space a fitted camera leaves"},
    };
    // Every case overwrites the same scene.json and renders into the same out folder. Each must be
    // refused with its fragment.
    for (const auto& c : cases) {
        const std::string file = writeScratch("time_refused/scene.json", c.scene);
        fxtest::expectRefused("render " + file + " -o " + out, c.expected, out);
    }
}

}  // namespace
