// A frei0r plug-in file loaded with dlopen and driven through its f0r_*
// functions, as a frei0r application drives it: for the plug-ins' tests and
// their benchmark alike. Header-only, so that a program that loads plug-ins
// needs no more than the frei0r header and libdl.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <string>

// The frei0r API header declares C functions without saying so.
extern "C" {
#include <frei0r.h>
}

namespace testbed {

class Frei0rPlugin {
public:
    // Loads the file and calls f0r_init; ok() says whether every entry point
    // is there.
    explicit Frei0rPlugin(const std::string& path) {
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) return;
        init = reinterpret_cast<decltype(init)>(dlsym(handle_, "f0r_init"));
        deinit = reinterpret_cast<decltype(deinit)>(dlsym(handle_, "f0r_deinit"));
        pluginInfo = reinterpret_cast<decltype(pluginInfo)>(dlsym(handle_, "f0r_get_plugin_info"));
        paramInfo = reinterpret_cast<decltype(paramInfo)>(dlsym(handle_, "f0r_get_param_info"));
        construct = reinterpret_cast<decltype(construct)>(dlsym(handle_, "f0r_construct"));
        destruct = reinterpret_cast<decltype(destruct)>(dlsym(handle_, "f0r_destruct"));
        setParam = reinterpret_cast<decltype(setParam)>(dlsym(handle_, "f0r_set_param_value"));
        getParam = reinterpret_cast<decltype(getParam)>(dlsym(handle_, "f0r_get_param_value"));
        update = reinterpret_cast<decltype(update)>(dlsym(handle_, "f0r_update"));
        update2 = reinterpret_cast<decltype(update2)>(dlsym(handle_, "f0r_update2"));
        if (init) init();
    }
    ~Frei0rPlugin() {
        if (deinit) deinit();
        // Left loaded: frei0r applications keep plug-ins for the process's life.
    }
    Frei0rPlugin(const Frei0rPlugin&) = delete;
    Frei0rPlugin& operator=(const Frei0rPlugin&) = delete;

    bool ok() const {
        return handle_ && init && deinit && pluginInfo && paramInfo && construct && destruct && setParam && getParam &&
               update && update2;
    }
    std::string error() const { return handle_ ? "missing f0r_ function" : dlerror(); }

    // Parameter 0 of every meshfx plug-in: the scene file.
    void setScene(f0r_instance_t instance, const std::string& path) const {
        f0r_param_string value = const_cast<char*>(path.c_str());
        setParam(instance, &value, 0);
    }
    void setDouble(f0r_instance_t instance, int index, double value) const { setParam(instance, &value, index); }
    double getDouble(f0r_instance_t instance, int index) const {
        double value = -1;
        getParam(instance, &value, index);
        return value;
    }

    int (*init)() = nullptr;
    void (*deinit)() = nullptr;
    void (*pluginInfo)(f0r_plugin_info_t*) = nullptr;
    void (*paramInfo)(f0r_param_info_t*, int) = nullptr;
    f0r_instance_t (*construct)(unsigned, unsigned) = nullptr;
    void (*destruct)(f0r_instance_t) = nullptr;
    void (*setParam)(f0r_instance_t, f0r_param_t, int) = nullptr;
    void (*getParam)(f0r_instance_t, f0r_param_t, int) = nullptr;
    void (*update)(f0r_instance_t, double, const uint32_t*, uint32_t*) = nullptr;
    void (*update2)(f0r_instance_t, double, const uint32_t*, const uint32_t*, const uint32_t*, uint32_t*) = nullptr;

private:
    void* handle_ = nullptr;
};

}  // namespace testbed
