// Files written whole or not at all: into a temporary file beside the target,
// renamed over it once complete, so that a reader (an application watching
// the folder, the viewer reloading a scene) never sees half a file and a
// failed write leaves the old one in place.
#pragma once

#include <cstddef>
#include <string>

namespace fxhost {

// Writes size bytes to path through path + temporarySuffix; on failure
// removes the temporary file and throws HostError "<path>: cannot write: <why>".
void writeFileAtomically(const std::string& path, const void* data, size_t size, const char* temporarySuffix = ".part");

}  // namespace fxhost
