// A shared library opened when it is first used instead of linked. aubio
// comes with ffmpeg's codec libraries (over a hundred) and libpulse with its
// client stack: linked, every fxhost run and every frei0r instance would map
// them (start-up time, address space) whether or not it touches sound.
#pragma once

#include <mutex>
#include <string>

namespace fxhost {

class LazyLibrary {
public:
    // soname: the file opened, e.g. "libaubio.so.5"; what: its name in messages.
    LazyLibrary(const char* soname, const char* what) : soname_(soname), what_(what) {}
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    // The address of a function of the library, which is opened on the first
    // call (once, from whichever thread comes first) and stays open for the
    // life of the process. Throws HostError "cannot load <what>
    // (<soname>): <why>" when the library or the function is missing.
    template <class Function>
    Function* function(const char* name) {
        return reinterpret_cast<Function*>(symbol(name));
    }

private:
    void* symbol(const char* name);

    const char* soname_;
    const char* what_;
    std::once_flag opened_;
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace fxhost
