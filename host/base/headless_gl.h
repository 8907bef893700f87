// A headless desktop-GL (compatibility profile) context on EGL: Mesa's
// surfaceless platform with a pbuffer as the default framebuffer.
#pragma once

#include <memory>
#include <string>

namespace fxhost {

class HeadlessGl {
public:
    // Creates the context and makes it current; on failure, ok() is false and
    // error() says why. With terminateDisplay false the display stays
    // initialised when the context goes: for code that is linked into several
    // shared objects of one process (the frei0r plug-ins), whose contexts share
    // the one display but not the count of its users kept here.
    HeadlessGl(int width, int height, bool terminateDisplay = true);
    ~HeadlessGl();
    HeadlessGl(const HeadlessGl&) = delete;
    HeadlessGl& operator=(const HeadlessGl&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    int width() const { return width_; }
    int height() const { return height_; }
    bool makeCurrent();
    // The renderer's name, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)".
    std::string renderer() const;

private:
    struct Egl;
    std::unique_ptr<Egl> egl_;
    int width_;
    int height_;
    bool terminateDisplay_;
    std::string error_;
};

// Keeps the calling thread's EGL state across a call into one of our contexts:
// takes note of the current API, display, surfaces and context when made, and
// at its end puts back whatever context the thread had, or (when it had none)
// releases ours and the thread's EGL state (eglReleaseThread) when it had
// none, so that the next call may come from another thread. An
// application that hosts us (a frei0r host) finds its own GL work as it was.
class EglCurrentScope {
public:
    EglCurrentScope();
    ~EglCurrentScope();
    EglCurrentScope(const EglCurrentScope&) = delete;
    EglCurrentScope& operator=(const EglCurrentScope&) = delete;

private:
    unsigned api_;  // EGLenum
    void* display_;
    void* draw_;
    void* read_;
    void* context_;
};

}  // namespace fxhost
