// Watches a render for frames that hold nothing but the background: a chain
// that draws nothing at all (a mesh behind the camera, a renderer missing,
// colours equal to the background's) is told once, at the render's end,
// instead of leaving a folder of blank pictures unexplained.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fxhost {

class SceneRenderer;
struct Scene;

class BlankFrames {
public:
    // Draws a frame of the background alone to compare with (call after
    // start(), before the frames; the picture is overwritten). opaque as the
    // frames are read.
    BlankFrames(SceneRenderer& renderer, bool opaque);

    // A frame as readPixels gave it.
    void look(const std::vector<uint8_t>& pixels);
    // The note when every frame looked at showed only the background, else "".
    std::string notice(const Scene& scene) const;

private:
    uint64_t background_;
    bool blank_ = true;
    int frames_ = 0;
};

}  // namespace fxhost
