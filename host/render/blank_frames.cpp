/*
 * Decides whether a whole render showed only the background by comparing each frame's fingerprint
 * with that of a background-only frame drawn when the watcher is built. look is called with every
 * frame in turn; once one frame's fingerprint differs, blank_ stays false and later frames are no
 * longer hashed. notice then turns an all-blank render into one explanation shaped by the scene's
 * chain.
 */
#include "host/render/blank_frames.h"

#include "host/render/scene_renderer.h"

namespace fxhost {

namespace {

// FNV-1a over the bytes, eight at a time (a frame's fingerprint).
uint64_t fingerprint(const std::vector<uint8_t>& pixels) {
    uint64_t hash = 1469598103934665603ull;
    size_t i = 0;
    // Eight bytes at a time are packed little-endian into one word, and a tail of fewer than eight
    // is mixed byte by byte; equal fingerprints are taken as equal frames.
    for (; i + 8 <= pixels.size(); i += 8) {
        uint64_t word = 0;
        for (size_t b = 0; b < 8; ++b) word |= uint64_t(pixels[i + b]) << (8 * b);
        hash = (hash ^ word) * 1099511628211ull;
    }
    for (; i < pixels.size(); ++i) hash = (hash ^ pixels[i]) * 1099511628211ull;
    return hash;
}

}  // namespace

BlankFrames::BlankFrames(SceneRenderer& renderer, bool opaque)
    : background_(fingerprint(renderer.backgroundPixels(opaque))) {}

void BlankFrames::look(const std::vector<uint8_t>& pixels) {
    ++frames_;
    if (blank_) blank_ = fingerprint(pixels) == background_;
}

std::string BlankFrames::notice(const Scene& scene) const {
    // Empty when any frame differed or when no frame was looked at.
    if (!blank_ || frames_ == 0) return "";
    std::string line = scene.file + ": every frame shows only the background: ";
    // An empty chain gets its own advice, and only a non-empty one is read for its last entry.
    if (scene.chain.empty()) return line + "the chain has no enabled entry; add a generator and a renderer";
    const ChainNode& last = *scene.chain.back();
    return line + "nothing the chain drew is in the picture (its last entry is " + last.label +
           "); check that a renderer such as MeshColor comes after the mesh, that the camera looks at it " +
           "(leave out \"eye\" to frame it) and that its colour differs from the background";
}

}  // namespace fxhost
