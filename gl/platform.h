// The small platform layer: GL entry points and the capabilities of the
// current context, under GLX or EGL alike.
#pragma once

namespace fx {

// Looks up a GL entry point through whichever window-system binding owns the
// current context (EGL when an EGL context is current, GLX otherwise).
void* glProcAddress(const char* name);

// Whether the current context clamps texture coordinates to the edge texels
// (GL_CLAMP_TO_EDGE): core from GL 1.2, an extension before. Asked of the
// context current now, on every call. False while no context is current.
bool edgeClampSupported();

// The parts of that answer, for a GL_VERSION string ("major.minor[.release]
// [vendor text]") and a GL_EXTENSIONS list (names separated by blanks).
bool glVersionAtLeast(const char* version, int major, int minor);
bool extensionListed(const char* extensions, const char* name);

}  // namespace fx
