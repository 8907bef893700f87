// Scene files against mistakes: each refused with one clear line, points
// far outside any scene among them; and the values and keyframes that a good
// file gives reach the effects' fields.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "host/base/host_error.h"
#include "host/scene/scene.h"
#include "tests/support.h"

namespace {

using fxtest::errorOf;
using fxtest::expectRefused;
using fxtest::kSource;
using fxtest::scratch;

// Builds a scene object from a chain's JSON text and optional extra top-level members, then
// returns what errorOf gives for parsing it. The comma is added only when extra is non-empty, so
// the object stays valid JSON: for example, chain "[]" with extra "\"fps\": \"fast\"" becomes
// {"fps": "fast", "chain": []}. Relative paths such as assets/cube.obj are resolved against
// kSource + "/examples", and the file is reported as test.json.
std::string sceneError(const std::string& chain, const std::string& extra = "") {
    const std::string text = "{" + extra + (extra.empty() ? "" : ", ") + "\"chain\": " + chain + "}";
    return errorOf([&] { fxhost::parseScene(text, "test.json", kSource + "/examples", fxtest::module()); });
}

// Each case pairs a chain, and extra top-level members, with a fragment the error must contain.
// Because matching is by substring, a fragment only needs a distinctive part of the line. For
// example, "valid names: MeshLoader," checks that the list of names starts with MeshLoader without
// spelling out the whole list.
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
    // Each case makes two checks: the fragment must appear somewhere in the error, and the error
    // must contain no newline, so every mistake is reported on exactly one line.
    for (const auto& c : cases) {
        const std::string line = sceneError(c.chain, c.extra);
        EXPECT_NE(line.find(c.expected), std::string::npos) << c.chain << " " << c.extra << "\n  got: " << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
    // A disabled entry is checked as an enabled one is, with the same line.
    for (const char* fields : {"\"transform\": {\"scale\": \"big\"}", "\"transform\": {\"spin\": [0, 0, 1]}",
                               "\"transform\": [1, 2, 3]", "\"texture\": \"assets/torus.obj\"",
                               "\"texture\": \"assets/missing.png\"", "\"animate\": {\"transform.spin\": [[0, 1]]}"}) {
        // Each field set is a mistake on a MeshColor entry. The enabled error must be non-empty,
        // and the error with "enabled": false must be identical to it, so disabling an entry does
        // not silence these checks.
        const std::string enabled = sceneError(std::string("[{\"effect\": \"MeshColor\", ") + fields + "}]");
        EXPECT_NE(enabled, "") << fields;
        EXPECT_EQ(sceneError(std::string("[{\"effect\": \"MeshColor\", \"enabled\": false, ") + fields + "}]"),
                  enabled);
    }
    // The JSON is cut off after "[". The error must name the file passed as the second argument,
    // broken.json, rather than test.json.
    EXPECT_NE(errorOf([] {
                  fxhost::parseScene("{\"chain\": [", "broken.json", ".", fxtest::module());
              }).find("broken.json: malformed JSON"),
              std::string::npos);
}

// A single MeshFaces entry has one plain parameter and one keyed toggle. Plain values must reach
// both the instance and the effect, and each animated parameter must produce one track.
TEST(Scenes, ValuesAndKeyframesReachTheFields) {
    auto scene = fxhost::parseScene(
        R"({"chain": [{"effect": "MeshFaces", "params": {"double sided": true},
                       "animate": {"invert faces": [[0, false], [1, true]]}}]})",
        "test.json", ".", fxtest::module());
    ASSERT_EQ(scene->chain.size(), 1u);
    fxhost::ChainNode& node = *scene->chain[0];
    // Values are read back by the parameter's name followed by " [b]", the form get is called with
    // here; true arrives as 1.0.
    EXPECT_EQ(node.instance->get("double sided [b]"), 1.0f);
    EXPECT_EQ(node.effect->hostValue, 1.0f);
    // Only "invert faces" is animated, so exactly one track is expected.
    ASSERT_EQ(node.tracks.size(), 1u);
    node.tracks[0].apply(0.99f);  // toggles step, they do not blend
    // At 0.99 s the key at 0 (false) still holds, so the value is 0.0. At 1.0 s the key at 1
    // (true) takes over, so the value becomes 1.0, with no value in between.
    EXPECT_EQ(node.instance->get("invert faces [b]"), 0.0f);
    node.tracks[0].apply(1.0f);
    EXPECT_EQ(node.instance->get("invert faces [b]"), 1.0f);
}

TEST(Scenes, PointsFarOutsideAnySceneAreRefusedWithOneLine) {
    // Returns e.what() for a HostError and an empty string when parsing succeeds, so "" means the
    // scene was accepted. Other exception types are not caught and reach the test framework.
    auto sceneError = [](const std::string& text) {
        try {
            fxhost::parseScene(text, "points.json", kSource + "/examples", fxtest::module());
        } catch (const fxhost::HostError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    // Each value is past the ±1000000 bound: 1e30, -1e7, 1e30 and -3e38. In "axis x"[1][1][1], the
    // indices select key 1, then its value (index 1 of the [time, value] pair), then the y
    // component.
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
        // When the error says "is not available in this build", the case is skipped rather than
        // failed.
        if (line.find("is not available in this build") != std::string::npos) continue;
        EXPECT_NE(line.find(c.expected), std::string::npos) << c.text << "\n  got: " << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
    // At the bound a point is taken as it is.
    EXPECT_EQ(sceneError(R"({"chain": [{"effect": "MeshPlan", "params": {"center": [1e6, -1e6, 0]}}]})"), "");

    // Through fxhost: refused with exit 1 where the render used to publish NaN and exit 0.
    const std::string scene = scratch("far_point.json");
    // The temporary ofstream is destroyed at the end of this statement, which writes and closes
    // the file before fxhost reads it.
    std::ofstream(scene) << R"({"chain": [{"effect": "MeshPlan", "params": {"center": [0, 1e30, 0]}},
                                          {"effect": "MeshColor"}]})";
    const std::string out = scratch("far_point_frames");
    // Index [1] is the y component, whose value is 1e30. The refusal comes from the first entry,
    // even though a MeshColor follows it.
    expectRefused("render " + scene + " -o " + out + " --frames 1", "params.\"center\"[1]: must be between", out);
}

}  // namespace
