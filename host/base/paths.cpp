#include "host/base/paths.h"

#include <limits.h>
#include <unistd.h>

#include <fstream>

namespace fxhost {

std::string programFolder() {
    char self[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string file = length > 0 ? std::string(self, size_t(length)) : std::string(".");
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

}  // namespace fxhost
