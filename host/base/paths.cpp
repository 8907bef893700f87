/*
 * Works out paths from the running executable's location, takes a path's folder apart, and probes
 * candidate files and the folders of PATH for the first that exists or runs.
 */
#include "host/base/paths.h"

#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace fxhost {

std::string programFolder() {
    char self[PATH_MAX] = {};
    // readlink writes no terminator; the length it returns builds the string exactly, and a
    // failure gives ".".
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string file = length > 0 ? std::string(self, size_t(length)) : std::string(".");
    // For "." there is no slash, find_last_of gives npos, and substr keeps the whole ".".
    return file.substr(0, file.find_last_of('/'));
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string firstExisting(const std::string& folder, std::initializer_list<const char*> relatives) {
    for (const char* relative : relatives) {
        const std::string candidate = folder + relative;
        if (std::ifstream(candidate).good()) return candidate;
    }
    return "";
}

std::string findOnPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // "<=" lets the text after the last colon be tried as well; the loop ends once start passes
    // the end.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        // An empty entry, as in "a::b" or a trailing colon, stands for the current folder.
        const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        const std::string candidate = dir + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

}  // namespace fxhost
