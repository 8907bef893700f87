// The small platform layer: GL entry points and GLEW, under GLX or EGL.
#pragma once

namespace fx {

// Looks up a GL entry point through whichever window-system binding owns the
// current context (EGL when an EGL context is current, GLX otherwise).
void* glProcAddress(const char* name);

// Initialises GLEW once, lazily, for the current context. False while no GL
// context is current (it is then tried again on the next call).
bool ensureGlew();

// GLEW's extension query, initialising GLEW first when needed.
bool glExtensionSupported(const char* name);

}  // namespace fx
