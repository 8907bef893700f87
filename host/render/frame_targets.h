// The framebuffers a scene's frames are drawn into and read from.
//
// The picture: an RGBA8 colour texture with a depth buffer, what readPixels
// and the viewer take. With more than one sample per pixel the chain draws
// into a multisampled framebuffer of the same size instead, resolved into the
// picture after each frame. With motion blur, each resolved sub-frame is
// added, weighted, into a float sum, which is written back into the picture
// once all sub-frames are in.
#pragma once

#include <cstdint>
#include <string>

namespace fxhost {

// GL_MAX_SAMPLES of the current context (1 when it has none).
int maxSamples();

class FrameTargets {
public:
    // Needs a current GL context. samples: per pixel (1: no multisampled
    // framebuffer); accumulate: a float sum for motion blur. On failure ok()
    // is false and error() says what could not be made.
    FrameTargets(int width, int height, int samples, bool accumulate);
    ~FrameTargets();
    FrameTargets(const FrameTargets&) = delete;
    FrameTargets& operator=(const FrameTargets&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    int samples() const { return samples_; }

    // Binds the framebuffer the chain draws into, with the viewport.
    void bindDraw();
    // Binds the picture (read and draw), with the viewport.
    void bindPicture();
    // The drawn frame into the picture; leaves the picture bound.
    void resolve();

    // Motion blur: clears the sum, adds the picture weighted by weight, and
    // writes the sum into the picture (left bound). Every GL state these
    // touch is put back.
    void clearSum();
    void addToSum(float weight);
    void putSum();

private:
    int width_;
    int height_;
    int samples_;
    std::string error_;
    uint32_t picture_ = 0, pictureColour_ = 0, pictureDepth_ = 0;
    uint32_t multi_ = 0, multiColour_ = 0, multiDepth_ = 0;
    uint32_t sum_ = 0, sumColour_ = 0;
};

}  // namespace fxhost
