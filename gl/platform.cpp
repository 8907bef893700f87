#include "gl/platform.h"

// GLEW must come before any other GL header.
#include <GL/glew.h>

#include <EGL/egl.h>
#include <GL/glx.h>

namespace fx {

void* glProcAddress(const char* name) {
    if (eglGetCurrentContext() != EGL_NO_CONTEXT) return reinterpret_cast<void*>(eglGetProcAddress(name));
    return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

bool ensureGlew() {
    static bool initialised = false;
    if (initialised) return true;
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    // Under EGL there is no GLX display: GLEW then reports that after it has
    // already loaded the context's entry points and extension flags.
    initialised = result == GLEW_OK || result == GLEW_ERROR_NO_GLX_DISPLAY;
    return initialised;
}

bool glExtensionSupported(const char* name) { return ensureGlew() && glewIsSupported(name); }

}  // namespace fx
