// The frei0r plug-ins' tests: the plug-in files loaded with dlopen and driven
// through their f0r_* functions as an application does, a picture with no
// symmetry to catch flipped rows, scene files in a scratch folder, and
// standard error captured around a call.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

// The frei0r API header declares C functions without saying so.
extern "C" {
#include <frei0r.h>
}

namespace fxtest {

inline const std::string kSource = MESHFX_SOURCE_DIR;
inline const std::string kPluginDir = MESHFX_FREI0R_DIR;

using Frame = std::vector<uint32_t>;

// RGBA with red in the lowest byte, as frei0r's RGBA8888 has it.
constexpr uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return r | g << 8 | b << 16 | a << 24; }

// Red grows to the right, green downwards, and a white block sits in the top
// left corner: any mirrored or flipped copy differs from it.
inline Frame testPicture(unsigned width, unsigned height) {
    Frame frame(size_t(width) * height);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            const bool block = x < width / 8 && y < height / 8;
            frame[size_t(y) * width + x] =
                block ? rgba(255, 255, 255) : rgba(x * 255 / (width - 1), y * 255 / (height - 1), 64);
        }
    return frame;
}

inline Frame solid(unsigned width, unsigned height, uint32_t colour) { return Frame(size_t(width) * height, colour); }

// One plug-in file and its entry points.
class Plugin {
public:
    explicit Plugin(const std::string& name) {
        handle_ = dlopen((kPluginDir + "/" + name + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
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
    ~Plugin() {
        if (deinit) deinit();
        // Left loaded: frei0r applications keep plug-ins for the process's life.
    }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    bool ok() const {
        return handle_ && init && deinit && pluginInfo && paramInfo && construct && destruct && setParam && getParam &&
               update && update2;
    }
    std::string error() const { return handle_ ? "missing f0r_ function" : dlerror(); }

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

// A file in this program's scratch folder, written with text.
inline std::string scratchFile(const std::string& name, const std::string& text) {
    static const std::string dir = [] {
        char pattern[] = "/tmp/meshfx_frei0r_test_XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    const std::string path = dir + "/" + name;
    std::ofstream(path) << text;
    return path;
}

inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What run() writes to standard error.
inline std::string captureStderr(const std::function<void()>& run) {
    std::fflush(stderr);
    const std::string path = scratchFile("stderr.txt", "");
    const int saved = dup(2);
    FILE* file = std::fopen(path.c_str(), "w");
    dup2(fileno(file), 2);
    run();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::fclose(file);
    return readText(path);
}

inline int lineCount(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// Pixels of a that differ from b (same size).
inline size_t differing(const Frame& a, const Frame& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n;
}

}  // namespace fxtest
