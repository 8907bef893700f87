/*
 * Interposes glDrawArrays and glDrawElements for the module. Each one looks up the driver's real
 * entry point once through dlsym(RTLD_NEXT) and keeps it in a function-local static. While armed
 * is set, it adds one to thrown and throws std::bad_alloc before the driver is reached; otherwise
 * it forwards the call unchanged.
 */
#include "tests/pressure/gl_call_double.h"

#include <GL/gl.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace gl_call_double {

std::atomic<bool> armed{false};
std::atomic<unsigned long> thrown{0};

namespace {

// The driver's definition: the next one after this program's.
template <class Fn>
Fn driver(const char* name) {
    // RTLD_NEXT skips this program's own definition, so the lookup returns the driver's function
    // rather than the wrapper, which would call itself forever.
    void* entry = dlsym(RTLD_NEXT, name);
    if (!entry) {
        std::fprintf(stderr, "gl_call_double: the driver has no %s\n", name);
        std::abort();
    }
    return reinterpret_cast<Fn>(entry);
}

void failIfArmed() {
    if (!armed.load()) return;
    thrown.fetch_add(1);
    throw std::bad_alloc();
}

}  // namespace
}  // namespace gl_call_double

extern "C" void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    using Fn = void (*)(GLenum, GLint, GLsizei);
    static const Fn real = gl_call_double::driver<Fn>("glDrawArrays");
    gl_call_double::failIfArmed();
    real(mode, first, count);
}

extern "C" void glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices) {
    using Fn = void (*)(GLenum, GLsizei, GLenum, const GLvoid*);
    static const Fn real = gl_call_double::driver<Fn>("glDrawElements");
    gl_call_double::failIfArmed();
    real(mode, count, type, indices);
}
