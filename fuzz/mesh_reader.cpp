// Fuzz target: the mesh reader. The first byte picks the file's extension
// among every extension the importer reads (and none, which leaves the format
// to the importer's guess), the rest is the file.
//
// Under libFuzzer the read runs in this process, as fxhost's reader process
// and fxhost together run it: the file check, the importer, the flat arrays
// and their stream, and the host's decoding and checks of the stream. Replayed
// in the test suites, each input goes the whole way fxhost takes: a file read
// through the reader process, where a fault of the importer becomes a refusal.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "host/io/mesh_import.h"
#include "host/base/host_error.h"

namespace {

// The formats of the first versions of this target keep their bytes, so that
// the inputs found then still mean the same file.
const std::vector<std::string>& extensions() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> out = {"obj", "off", "stl", "ply", "gltf", "glb", ""};
        for (const std::string& e : fxhost::importerExtensions())
            if (std::find(out.begin(), out.end(), e) == out.end()) out.push_back(e);
        return out;
    }();
    return list;
}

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
    if (size == 0) return 0;
    leaveTrail(data, size);
    const std::string& extension = extensions()[data[0] % extensions().size()];
    const std::string name = extension.empty() ? "fuzz" : "fuzz." + extension;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
#ifdef MESHFX_FUZZ_REPLAY
        static const std::string dir = [] {
            char pattern[] = "/tmp/meshfx-fuzz-XXXXXX";
            const char* made = ::mkdtemp(pattern);
            return std::string(made ? made : "/tmp");
        }();
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        struct Remove {
            const std::string& path;
            ~Remove() { ::unlink(path.c_str()); }
        } remove{path};
        fxhost::readMesh(path);
#else
        fxhost::decodeMesh(bytes, name);
#endif
    } catch (const fxhost::HostError&) {}
    return 0;
}
