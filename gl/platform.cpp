/*
 * Answers questions about the GL context current at the time of the call. edgeClampSupported reads
 * GL_VERSION and, only for contexts older than 1.2, searches GL_EXTENSIONS for either edge-clamp
 * extension. glProcAddress looks entry points up through EGL when an EGL context is current,
 * otherwise through GLX.
 */
#include "gl/platform.h"

#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glx.h>

#include <cstring>

namespace fx {

// Reads the leading digits as the major number and the digits after the first dot as the minor
// number. For example, "2.10 Mesa" gives 2 and 10, so it passes for (2, 2). Without a digit first,
// or a digit right after the dot, the answer is false.
bool glVersionAtLeast(const char* version, int major, int minor) {
    int m = 0, n = 0;
    const char* c = version;
    if (*c < '0' || *c > '9') return false;
    while (*c >= '0' && *c <= '9') m = m * 10 + (*c++ - '0');
    if (*c++ != '.' || *c < '0' || *c > '9') return false;
    while (*c >= '0' && *c <= '9') n = n * 10 + (*c++ - '0');
    return m > major || (m == major && n >= minor);
}

// A name that merely begins another one does not count.
bool extensionListed(const char* extensions, const char* name) {
    const size_t length = std::strlen(name);
    // When a match fails the boundary test, the search resumes one name length past it. For
    // example, for "GL_EXT_a" in "GL_EXT_ab GL_EXT_a", the match at 0 ends at 'b', and the next
    // one succeeds.
    for (const char* at = extensions; (at = std::strstr(at, name)) != nullptr; at += length) {
        const bool starts = at == extensions || at[-1] == ' ';
        const bool ends = at[length] == ' ' || at[length] == '\0';
        if (starts && ends) return true;
    }
    return false;
}

void* glProcAddress(const char* name) {
    if (eglGetCurrentContext() != EGL_NO_CONTEXT) return reinterpret_cast<void*>(eglGetProcAddress(name));
    return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

bool edgeClampSupported() {
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version) return false;  // no current context
    if (glVersionAtLeast(version, 1, 2)) return true;
    const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return extensions && (extensionListed(extensions, "GL_EXT_texture_edge_clamp") ||
                          extensionListed(extensions, "GL_SGIS_texture_edge_clamp"));
}

}  // namespace fx
