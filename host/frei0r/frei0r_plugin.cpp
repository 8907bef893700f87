// The frei0r entry points of one plug-in type, chosen by MESHFX_FREI0R_KIND
// (0 filter meshfx.so, 1 source meshfx_src.so, 2 transition meshfx_mix.so):
// the same source is built once per type, as frei0r finds each plug-in as a
// file of its own. Parameter 1 is the scene file, parameters 2 to 9 the
// scene's exposed parameters (doubles 0..1).
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

// The frei0r API header declares C functions without saying so.
extern "C" {
#include <frei0r.h>
}

#include "host/base/paths.h"
#include "host/frei0r/frei0r_instance.h"
#include "host/io/mesh_reader_process.h"

#ifndef MESHFX_FREI0R_KIND
#error "MESHFX_FREI0R_KIND must be 0 (filter), 1 (source) or 2 (transition)"
#endif

#define MESHFX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using fxhost::Frei0rInstance;
using fxhost::Frei0rKind;

constexpr Frei0rKind kKind = Frei0rKind(MESHFX_FREI0R_KIND);
// The transition's last parameter is the mix's progress.
constexpr int kProgressIndex = 1 + Frei0rInstance::kExposedCount;
constexpr int kParamCount = kProgressIndex + (kKind == Frei0rKind::Mixer ? 1 : 0);
constexpr int kTextCount = 1 + Frei0rInstance::kExposedCount;

#ifndef MESHFX_FREI0R_PREFIX
#define MESHFX_FREI0R_PREFIX ""
#endif

// Where this plug-in file lies.
std::string ownFile() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ownFile), &info) && info.dli_fname) return info.dli_fname;
    return "";
}

}  // namespace

// The lock of every plug-in call in the process: each of the three plug-in
// files asks the filter meshfx.so beside it for this one, so that they share
// it (their own copy when that file is missing).
MESHFX_EXPORT std::mutex* meshfx_frei0r_lock() {
    static std::mutex lock;
    return &lock;
}

namespace {

std::mutex& processLock() {
    static std::mutex* shared = [] {
        const std::string file = ownFile();
        if (file.find('/') != std::string::npos) {
            // Kept open for the life of the process.
            void* filter = dlopen((fxhost::folderOf(file) + "/meshfx.so").c_str(), RTLD_NOW | RTLD_LOCAL);
            if (filter) {
                using LockFn = std::mutex* (*)();
                auto fn = reinterpret_cast<LockFn>(dlsym(filter, "meshfx_frei0r_lock"));
                if (fn) return fn();
            }
        }
        return meshfx_frei0r_lock();
    }();
    return *shared;
}

// The names and explanations of parameters 2 to 9: those of the scene last
// loaded by an instance of this plug-in, or generic ones. Fixed buffers, so
// that the pointers handed out stay valid.
struct ParamTexts {
    char name[kTextCount][64];
    char explanation[kTextCount][192];
    ParamTexts() {
        for (int i = 1; i < kTextCount; ++i) set(i, "", "");
    }
    void set(int index, const std::string& n, const std::string& e) {
        if (n.empty()) {
            std::snprintf(name[index], sizeof name[index], "param %d", index);
            std::snprintf(explanation[index], sizeof explanation[index],
                          "the scene's exposed parameter %d (its \"expose\" list names it), 0..1; left at its "
                          "default it keeps the scene's value",
                          index);
        } else {
            std::snprintf(name[index], sizeof name[index], "%s", n.c_str());
            std::snprintf(explanation[index], sizeof explanation[index], "%s", e.c_str());
        }
    }
};

ParamTexts& paramTexts() {
    static ParamTexts texts;
    return texts;
}

void noteNames(const Frei0rInstance& instance) {
    if (instance.exposedName(0).empty()) return;
    for (int i = 0; i < Frei0rInstance::kExposedCount; ++i)
        paramTexts().set(i + 1, instance.exposedName(i), instance.exposedExplanation(i));
}

// ffmpeg's frei0r filters hand the time in milliseconds, where frei0r says
// seconds: a call from libavfilter is told by the library it comes from.
double secondsFrom(double time, void* caller) {
    Dl_info info{};
    if (dladdr(caller, &info) && info.dli_fname) {
        const char* base = std::strrchr(info.dli_fname, '/');
        base = base ? base + 1 : info.dli_fname;
        if (std::strncmp(base, "libavfilter.so", 14) == 0) return time / 1000.0;
    }
    return time;
}

void update(f0r_instance_t instance, double time, const uint32_t* in1, const uint32_t* in2, uint32_t* out) {
    if (!instance) return;
    auto* self = static_cast<Frei0rInstance*>(instance);
    // A new scene's files are read before the lock: a slow one stalls this
    // instance alone, not every instance in the process.
    self->readSceneFiles();
    std::lock_guard<std::mutex> hold(processLock());
    self->update(time, in1, in2, out);
    if (self->takeNewScene()) noteNames(*self);
}

}  // namespace

MESHFX_EXPORT int f0r_init() { return 1; }

MESHFX_EXPORT void f0r_deinit() {}

MESHFX_EXPORT void f0r_get_plugin_info(f0r_plugin_info_t* info) {
    if (!info) return;
    info->author = "mesh.fx developers";
    info->color_model = F0R_COLOR_MODEL_RGBA8888;
    info->frei0r_version = FREI0R_MAJOR_VERSION;
    info->major_version = 1;
    info->minor_version = 0;
    info->num_params = kParamCount;
    switch (kKind) {
        case Frei0rKind::Filter:
            info->name = "meshfx";
            info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
            info->explanation =
                "mesh.fx scene over the frame: the frame is the scene's texture and may be its "
                "background";
            break;
        case Frei0rKind::Source:
            info->name = "meshfx_src";
            info->plugin_type = F0R_PLUGIN_TYPE_SOURCE;
            info->explanation = "mesh.fx scene rendered at the frame's size and time";
            break;
        case Frei0rKind::Mixer:
            info->name = "meshfx_mix";
            info->plugin_type = F0R_PLUGIN_TYPE_MIXER2;
            info->explanation =
                "mesh.fx transition: the first input is the scene's texture, the second the "
                "background it reveals";
            break;
    }
}

MESHFX_EXPORT void f0r_get_param_info(f0r_param_info_t* info, int index) {
    if (!info || index < 0 || index >= kParamCount) return;
    std::lock_guard<std::mutex> hold(processLock());
    if (index == 0) {
        info->name = "scene";
        info->type = F0R_PARAM_STRING;
        info->explanation = "the scene file (.json) to render";
        return;
    }
    if (index == kProgressIndex) {
        info->name = "progress";
        info->type = F0R_PARAM_DOUBLE;
        info->explanation =
            "the mix's progress, 0 (the first clip) to 1 (the second): the scene's whole length over the mix; "
            "left at its default the application's time runs the scene";
        return;
    }
    info->name = paramTexts().name[index];
    info->type = F0R_PARAM_DOUBLE;
    info->explanation = paramTexts().explanation[index];
}

MESHFX_EXPORT f0r_instance_t f0r_construct(unsigned int width, unsigned int height) {
    try {
        std::lock_guard<std::mutex> hold(processLock());
        // (the host application is the running executable: the mesh reader
        // lies beside the plug-in instead)
        fxhost::setMeshReaderProgram(fxhost::meshReaderFor(ownFile(), MESHFX_FREI0R_PREFIX));
        return new Frei0rInstance(kKind, width, height, fxhost::modulePathFor(ownFile(), MESHFX_FREI0R_PREFIX));
    } catch (...) {
        return nullptr;
    }
}

MESHFX_EXPORT void f0r_destruct(f0r_instance_t instance) {
    std::lock_guard<std::mutex> hold(processLock());
    delete static_cast<Frei0rInstance*>(instance);
}

MESHFX_EXPORT void f0r_set_param_value(f0r_instance_t instance, f0r_param_t param, int index) {
    if (!instance || !param) return;
    std::lock_guard<std::mutex> hold(processLock());
    auto* self = static_cast<Frei0rInstance*>(instance);
    try {
        if (index == 0)
            self->setScenePath(*static_cast<f0r_param_string*>(param));
        else if (index == kProgressIndex && kKind == Frei0rKind::Mixer)
            self->setProgress(*static_cast<f0r_param_double*>(param));
        else if (index > 0 && index < kParamCount)
            self->setExposed(index - 1, *static_cast<f0r_param_double*>(param));
    } catch (...) {
        // Out of memory for the name: the scene stays as it was.
    }
}

MESHFX_EXPORT void f0r_get_param_value(f0r_instance_t instance, f0r_param_t param, int index) {
    if (!instance || !param) return;
    std::lock_guard<std::mutex> hold(processLock());
    auto* self = static_cast<Frei0rInstance*>(instance);
    if (index == 0)
        *static_cast<f0r_param_string*>(param) = const_cast<char*>(self->scenePath().c_str());
    else if (index == kProgressIndex && kKind == Frei0rKind::Mixer)
        *static_cast<f0r_param_double*>(param) = self->progress();
    else if (index > 0 && index < kParamCount)
        *static_cast<f0r_param_double*>(param) = self->exposed(index - 1);
}

MESHFX_EXPORT void f0r_update(f0r_instance_t instance, double time, const uint32_t* inframe, uint32_t* outframe) {
    update(instance, secondsFrom(time, __builtin_return_address(0)), inframe, nullptr, outframe);
}

MESHFX_EXPORT void f0r_update2(f0r_instance_t instance, double time, const uint32_t* inframe1, const uint32_t* inframe2,
                               const uint32_t*, uint32_t* outframe) {
    update(instance, secondsFrom(time, __builtin_return_address(0)), inframe1, inframe2, outframe);
}
