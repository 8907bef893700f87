/*
 * Creates an off-screen desktop-GL context on EGL with a pbuffer as its default framebuffer, and
 * keeps a calling thread's own EGL state intact around calls into such contexts. HeadlessGl opens
 * the display, initialises it under a shared count, then picks a config, makes the surface, binds
 * the API, creates the context and makes it current; any failing step stops there with error_ set.
 * The destructor undoes whatever steps ran and terminates the display only for its last user.
 * EglCurrentScope snapshots the thread's API, display, surfaces and context when made and puts
 * them back when destroyed.
 */
#include "host/base/headless_gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <cstdio>
#include <mutex>

namespace fxhost {

// Keeps EGL types out of the header; the fields start at their none values so the destructor can
// tell which steps ran.
struct HeadlessGl::Egl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
};

namespace {

std::string eglFailure(const char* what) {
    char text[128];
    // Reports the calling thread's last EGL error; longer text is cut to fit 128 bytes.
    std::snprintf(text, sizeof text, "%s failed (EGL error 0x%04X)", what, unsigned(eglGetError()));
    return text;
}

// Every context of the process shares the one surfaceless display, and
// eglTerminate ends all of them: the display is terminated when the last
// HeadlessGl goes (several live side by side in the frei0r plug-ins).
std::mutex displayLock;
// Counts the HeadlessGl objects that initialised the display, guarded by displayLock.
int displayUsers = 0;

// Prefers Mesa's surfaceless platform through the extension and falls back to the default display
// when the extension is missing or gives no display.
EGLDisplay openDisplay() {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay) {
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display != EGL_NO_DISPLAY) return display;
    }
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

}  // namespace

HeadlessGl::HeadlessGl(int width, int height, bool terminateDisplay)
    : egl_(new Egl), width_(width), height_(height), terminateDisplay_(terminateDisplay) {
    Egl& e = *egl_;
    e.display = openDisplay();
    if (e.display == EGL_NO_DISPLAY) {
        // The display stays none, so the destructor does nothing.
        error_ = "no EGL display";
        return;
    }
    EGLint major = 0, minor = 0;
    {
        std::lock_guard<std::mutex> hold(displayLock);
        // Initialising and counting under one lock pairs each successful eglInitialize with a
        // decrement in the destructor. On failure the display is reset so the destructor does not
        // decrement a count that never rose.
        if (!eglInitialize(e.display, &major, &minor)) {
            error_ = eglFailure("eglInitialize");
            e.display = EGL_NO_DISPLAY;
            return;
        }
        ++displayUsers;
    }
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT,
                                       EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_BIT,
                                       EGL_RED_SIZE,
                                       8,
                                       EGL_GREEN_SIZE,
                                       8,
                                       EGL_BLUE_SIZE,
                                       8,
                                       EGL_ALPHA_SIZE,
                                       8,
                                       EGL_DEPTH_SIZE,
                                       24,
                                       EGL_STENCIL_SIZE,
                                       8,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    // Only the first matching configuration is taken.
    if (!eglChooseConfig(e.display, configAttributes, &config, 1, &configCount) || configCount < 1) {
        error_ = "no EGL configuration with a pbuffer, desktop GL, RGBA8 and a depth buffer";
        return;
    }
    const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    e.surface = eglCreatePbufferSurface(e.display, config, surfaceAttributes);
    if (e.surface == EGL_NO_SURFACE) {
        error_ = eglFailure("eglCreatePbufferSurface");
        return;
    }
    // Desktop GL must be bound before the context is created, since eglCreateContext makes a
    // context of the current API, and a thread starts with OpenGL ES.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error_ = eglFailure("eglBindAPI(EGL_OPENGL_API)");
        return;
    }
    e.context = eglCreateContext(e.display, config, EGL_NO_CONTEXT, nullptr);
    if (e.context == EGL_NO_CONTEXT) {
        error_ = eglFailure("eglCreateContext");
        return;
    }
    if (!makeCurrent()) {
        error_ = eglFailure("eglMakeCurrent");
        return;
    }
    glViewport(0, 0, width, height);
}

// Returns early only when the display was never initialised; after a later failed step it still
// frees what was made and drops its count.
HeadlessGl::~HeadlessGl() {
    Egl& e = *egl_;
    if (e.display == EGL_NO_DISPLAY) return;
    // Unbinds the context from this thread before destroying it and its surface.
    eglMakeCurrent(e.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (e.context != EGL_NO_CONTEXT) eglDestroyContext(e.display, e.context);
    if (e.surface != EGL_NO_SURFACE) eglDestroySurface(e.display, e.surface);
    std::lock_guard<std::mutex> hold(displayLock);
    // Only the last user terminates, and only when asked to, since terminating ends every context
    // on the display.
    if (--displayUsers == 0 && terminateDisplay_) eglTerminate(e.display);
    eglReleaseThread();
}

bool HeadlessGl::makeCurrent() {
    return eglMakeCurrent(egl_->display, egl_->surface, egl_->surface, egl_->context) == EGL_TRUE;
}

std::string HeadlessGl::renderer() const {
    const GLubyte* name = glGetString(GL_RENDERER);
    // Needs this context current; a null answer gives an empty string.
    return name ? reinterpret_cast<const char*>(name) : "";
}

// Snapshots the thread's EGL state before one of our contexts is made current.
EglCurrentScope::EglCurrentScope()
    : api_(eglQueryAPI()),
      display_(eglGetCurrentDisplay()),
      draw_(eglGetCurrentSurface(EGL_DRAW)),
      read_(eglGetCurrentSurface(EGL_READ)),
      context_(eglGetCurrentContext()) {}

EglCurrentScope::~EglCurrentScope() {
    if (context_ != EGL_NO_CONTEXT) {
        // The API is restored first because eglMakeCurrent acts on the current API.
        eglBindAPI(api_);
        eglMakeCurrent(display_, draw_, read_, context_);
        return;
    }
    // The thread had no context: whichever of ours is current is unbound. EGL_OPENGL_ES_API is
    // each thread's initial API, so the code takes it to mean a thread with no EGL state of its
    // own and releases that; any other API is bound back.
    const EGLDisplay ours = eglGetCurrentDisplay();
    if (ours != EGL_NO_DISPLAY) eglMakeCurrent(ours, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    // A thread that had no EGL state of its own is left with none of ours
    // either: the application's streaming threads end when it likes, also
    // while the process exits, and then nothing of EGL's is freed for them.
    if (api_ == EGL_OPENGL_ES_API)
        eglReleaseThread();
    else
        eglBindAPI(api_);
}

}  // namespace fxhost
