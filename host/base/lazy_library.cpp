#include "host/base/lazy_library.h"

#include <dlfcn.h>

#include "host/base/host_error.h"

namespace fxhost {

void* LazyLibrary::symbol(const char* name) {
    std::call_once(opened_, [this] {
        // Local: its symbols stay out of the module's and the host's way.
        handle_ = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            const char* why = dlerror();
            error_ = why ? why : "not found";
        }
    });
    const std::string cannot = std::string("cannot load ") + what_ + " (" + soname_ + "): ";
    if (!handle_) throw HostError(cannot + error_);
    dlerror();
    void* address = dlsym(handle_, name);
    if (!address) throw HostError(cannot + "it has no " + name);
    return address;
}

}  // namespace fxhost
