// Fuzz target: the scene parser, through parseScene, with the module loaded
// as fxhost loads it. Relative paths in a scene resolve against examples/, so
// scenes can name the example assets.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/base/host_error.h"
#include "host/base/module_loader.h"
#include "host/scene/scene.h"

namespace {

const fxhost::Module& module() {
    static const fxhost::Module* loaded = [] {
        auto* m = new fxhost::Module;
        if (!m->load(MESHFX_MODULE_PATH)) {
            std::fprintf(stderr, "fuzz_scene_parser: %s\n", m->error().c_str());
            std::abort();
        }
        return m;
    }();
    return *loaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        fxhost::parseScene(std::string(reinterpret_cast<const char*>(data), size), "fuzz.json",
                           MESHFX_SOURCE_DIR "/examples", module());
    } catch (const fxhost::HostError&) {}
    return 0;
}
