/*
 * Reads a scene's finish settings and checks its chain for entries that need a texture. readFinish
 * validates "samples" and "motion blur" into the Scene. useHostSamples later settles the final
 * sample count from a command-line value, the scene's own, or kHostSamples. missingTextureNotices
 * walks the chain tree, carrying whether a texture is already in the channel, and matches each
 * instance's class name against a fixed table to build advisory lines.
 */
#include "host/scene/scene_finish.h"

#include <cstdint>
#include <string>

namespace fxhost {

namespace {

// The upper bound on "motion blur": "samples"; integerIn checks it inclusively.
constexpr int kMaxBlurSamples = 64;

// What an entry of this class does without a texture, and the texture that
// mends it; null for classes that do not read the texture channel.
struct TextureNeed {
    const char* className;
    const char* without;
    const char* fix;
};
// Matched by exact class name only, so an instance of any class not listed here is never reported.
constexpr TextureNeed kTextureNeeds[] = {
    {"MeshTexture", "has no texture to lay on the mesh and draws it plain", "an image, such as \"assets/checker.png\""},
    {"MeshEnvmap", "has no environment image and draws the mesh plain",
     "an environment image, such as \"assets/envmap.png\""},
    {"_MeshHatching", "has no brush texture and draws nothing",
     "a brush of white strokes on black, such as \"assets/stroke.png\""},
    {"_HatchingGenerator", "has no brush texture and draws nothing",
     "a brush of white strokes on black, such as \"assets/stroke.png\""},
    {"MeshDisplace", "has no height map in the texture channel and moves nothing",
     "a height map, such as \"assets/heights.png\""},
};

}  // namespace

void readFinish(const Json& doc, const SceneFields& f, Scene& scene) {
    if (doc.contains("samples")) {
        const Json& v = doc["samples"];
        // Only JSON integers count. A float such as 4.0 leaves n at 0, which then fails the range
        // test with the same message.
        const bool whole = v.is_number_integer() || v.is_number_unsigned();
        const int64_t n = whole ? v.get<int64_t>() : 0;
        // n & (n - 1) is zero only for powers of two: for 8, 8 & 7 is 0 and passes; for 6, 6 & 5
        // is 4 and fails.
        if (!whole || n < 1 || n > 16 || (n & (n - 1)))
            f.fail("samples", "must be 1, 2, 4, 8 or 16 (samples per pixel), not " + v.dump());
        scene.samples = int(n);
    }
    if (doc.contains("motion blur")) {
        const Json& v = doc["motion blur"];
        if (!v.is_object()) f.fail("motion blur", "must be an object such as {\"samples\": 4, \"shutter\": 0.5}");
        f.onlyKeys(v, "motion blur", {"samples", "shutter"});
        if (v.contains("samples"))
            scene.motionBlur.samples = f.integerIn(v["samples"], "motion blur: samples", 1, kMaxBlurSamples);
        if (v.contains("shutter")) {
            const float shutter = f.number(v["shutter"], "motion blur: shutter");
            // Written as !(shutter > 0.0f) so that zero and negative shutters fail; the upper
            // bound of 1 is inclusive.
            if (!(shutter > 0.0f) || shutter > 1.0f)
                f.fail("motion blur: shutter",
                       "must be above 0 and at most 1 (a fraction of a frame's time), not " + Json(shutter).dump());
            scene.motionBlur.shutter = shutter;
        }
    }
}

void useHostSamples(Scene& scene, int given) {
    // A positive given value wins. Otherwise the scene's own count stays, and kHostSamples fills
    // in only when the scene set none (0).
    if (given > 0)
        scene.samples = given;
    else if (scene.samples == 0)
        scene.samples = kHostSamples;
}

std::vector<std::string> missingTextureNotices(const Scene& scene) {
    std::vector<std::string> lines;
    // The generic lambda takes itself as self so that it can recurse. An instance is checked only
    // when no texture has reached it, and its children receive the same textured flag unchanged.
    auto walk = [&](auto& self, const ChainNode& n, bool textured) -> void {
        if (n.instance && !textured)
            for (const TextureNeed& need : kTextureNeeds)
                if (n.instance->className() == need.className)
                    lines.push_back(scene.file + ": " + n.label + ": " + need.className + " " + need.without +
                                    "; give the scene (or an entry before it) a \"texture\": " + need.fix);
        for (const auto& child : n.children) self(self, *child, textured);
    };
    // An entry's "texture" is the channel's from that entry on.
    bool textured = scene.texture != nullptr;
    for (const auto& n : scene.chain) {
        // textured is never reset. Once the scene or a top-level entry has a texture, every later
        // top-level entry and its whole subtree count as textured.
        textured = textured || n->texture != nullptr;
        walk(walk, *n, textured);
    }
    return lines;
}

}  // namespace fxhost
