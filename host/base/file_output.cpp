/*
 * Writes a whole file through a temporary beside it that is renamed over the target only after
 * every byte is written and the file is closed.
 */
#include "host/base/file_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/base/host_error.h"

namespace fxhost {

void writeFileAtomically(const std::string& path, const void* data, size_t size, const char* temporarySuffix) {
    const std::string temporary = path + temporarySuffix;
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) throw HostError(path + ": cannot write: " + std::strerror(errno));
    const bool written = std::fwrite(data, 1, size, file) == size;
    // Close runs even after a short write so the handle is never leaked; a failing close can also
    // report buffered data that never reached the file.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        // errno is kept before remove(), which may change it.
        const int error = errno;
        std::remove(temporary.c_str());
        throw HostError(path + ": cannot write: " + std::strerror(error));
    }
}

}  // namespace fxhost
