// Fuzz target: the mesh reader. The first byte picks the file's extension,
// and so the format the importer takes it for; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "host/io/readers.h"
#include "host/plugin/host_error.h"

namespace {

// With MESHFX_FUZZ_TRAIL=DIR each input is also written to DIR/trail-N (N
// cycling through 0..63) before it runs. The importer is not built with the
// sanitizers, so a heap it corrupts may fail only some inputs later, in code
// that did nothing wrong; valgrind over the trail names the input at fault.
void leaveTrail(const uint8_t* data, size_t size) {
    static const char* const dir = std::getenv("MESHFX_FUZZ_TRAIL");
    static unsigned next = 0;
    if (!dir) return;
    std::ofstream(std::string(dir) + "/trail-" + std::to_string(next++ % 64), std::ios::binary)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const kNames[] = {"fuzz.obj",  "fuzz.off", "fuzz.stl", "fuzz.ply",
                                         "fuzz.gltf", "fuzz.glb", "fuzz"};
    if (size == 0) return 0;
    leaveTrail(data, size);
    const std::string name = kNames[data[0] % (sizeof kNames / sizeof kNames[0])];
    try {
        fxhost::decodeMesh(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), name);
    } catch (const fxhost::HostError&) {}
    return 0;
}
