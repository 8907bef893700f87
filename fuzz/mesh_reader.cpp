// Fuzz target: the mesh reader. The first byte picks the file's extension,
// and so the format the importer takes it for; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/host_error.h"
#include "host/readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const kNames[] = {"fuzz.obj",  "fuzz.off", "fuzz.stl", "fuzz.ply",
                                         "fuzz.gltf", "fuzz.glb", "fuzz"};
    if (size == 0) return 0;
    const std::string name = kNames[data[0] % (sizeof kNames / sizeof kNames[0])];
    try {
        fxhost::decodeMesh(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), name);
    } catch (const fxhost::HostError&) {}
    return 0;
}
