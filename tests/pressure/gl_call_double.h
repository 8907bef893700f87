// A stand-in for the GL driver running out of memory inside a call. Under a
// tight address space Mesa's JIT throws std::bad_alloc out of a draw call;
// no real driver can be made to do that on demand, so this program defines
// the draw calls the module makes (glDrawArrays, the vertex batch's, and
// glDrawElements, the indexed mesh drawing's) itself. The module binds to
// them (the program exports its symbols, and a module's undefined symbols
// are looked up in the program first); each forwards to the driver's own
// entry point, or throws while armed.
#pragma once

#include <atomic>

namespace gl_call_double {

// While set, every interposed draw call throws std::bad_alloc before it
// reaches the driver.
extern std::atomic<bool> armed;
// The calls that threw.
extern std::atomic<unsigned long> thrown;

}  // namespace gl_call_double
