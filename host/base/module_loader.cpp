/*
 * Opens a shared object, resolves its three exported entry points and admits it only when those
 * exports match the contract this host was compiled against. Once loaded, the stored function
 * pointers answer name and index lookups by creating a throwaway effect at a factory index and
 * destroying it at once. load must succeed before any lookup, because className calls create_
 * without checking it. A Module owns the dlopen handle and closes it when destroyed, which is why
 * it cannot be copied.
 */
#include "host/base/module_loader.h"

#include <dlfcn.h>
#include <meshfx/catalogue.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "host/base/paths.h"

namespace fxhost {

namespace {

// How a module's exports differ from the contract this host was built for
// (its fx_libinfo text, each factory index's class name and interface
// version, and no class past the last), or "" when they do not.
std::string contractDifference(FxLibInfoFn libinfo, FxCreateFn create, FxDeleteFn destroy) {
    const char* text = libinfo();
    // A null text counts as a mismatch, so a module returning null is refused rather than
    // dereferenced.
    if (!text || std::strcmp(text, meshfx::kLibInfo) != 0) return "its fx_libinfo text is another library's";
    // Probes one index past the last class to check that the factory stops there: with 5 classes
    // it tries 0 to 5 and expects no object at 5.
    for (int index = 0; index <= kEffectClassCount; ++index) {
        char name[64] = {};
        Effect* effect = create(index, name);
        if (index == kEffectClassCount) {
            if (!effect) break;
            destroy(effect);
            return "its factory has more than " + std::to_string(kEffectClassCount) + " classes";
        }
        if (!effect) return "its factory makes no class " + std::to_string(index);
        // Forces termination in case the factory filled all 64 bytes, so strcmp and the message
        // below stay inside the buffer.
        name[sizeof name - 1] = 0;
        const int version = effect->interfaceVersion();
        // Destroyed before the comparisons, so none of the returns below leaves the effect alive.
        destroy(effect);
        const char* expected = meshfx::kEffectClasses[index].name;
        if (std::strcmp(name, expected) != 0)
            return "its class " + std::to_string(index) + " is \"" + name + "\", not \"" + expected + "\"";
        if (version != kInterfaceVersion)
            return "its effects speak interface version " + std::to_string(version) + ", not " +
                   std::to_string(kInterfaceVersion);
    }
    return "";
}

}  // namespace

Module::~Module() {
    // Only a load that passed every check stores a handle; a refused load closes its own.
    if (handle_) dlclose(handle_);
}

bool Module::load(const std::string& path) {
    error_.clear();
    if (handle_) {
        error_ = "a module is already loaded";
        return false;
    }
    // Checked first so that a missing or unreadable file gets its own message instead of the
    // loader's text.
    if (!std::ifstream(path).good()) {
        error_ = path + ": no such module file (or it cannot be read)";
        return false;
    }
    // RTLD_NOW resolves every symbol now, so unresolved references fail here and not mid-render;
    // RTLD_LOCAL keeps the module's symbols out of other libraries' lookups.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        error_ = path + ": not a loadable module: " + (why ? why : "unknown error");
        return false;
    }
    auto libinfo = reinterpret_cast<FxLibInfoFn>(dlsym(handle, "fx_libinfo"));
    auto create = reinterpret_cast<FxCreateFn>(dlsym(handle, "fx_create"));
    auto destroy = reinterpret_cast<FxDeleteFn>(dlsym(handle, "fx_delete"));
    if (!libinfo || !create || !destroy) {
        error_ = path + ": not an effect module: it does not export fx_libinfo, fx_create and fx_delete";
        dlclose(handle);
        return false;
    }
    if (const std::string difference = contractDifference(libinfo, create, destroy); !difference.empty()) {
        error_ = path + ": not a mesh.fx module of this host's contract: " + difference;
        dlclose(handle);
        return false;
    }
    // Fields are set only after every check passes, so a refused module leaves this Module
    // unloaded and load can be tried again.
    handle_ = handle;
    libinfo_ = libinfo;
    create_ = create;
    delete_ = destroy;
    return true;
}

int Module::indexOf(const std::string& name) const {
    for (int index = 0; index < kEffectClassCount; ++index)
        if (className(index) == name) return index;
    return -1;
}

// Each call constructs a whole effect only to read the name the factory writes into the buffer.
std::string Module::className(int index) const {
    char name[64] = {};
    Effect* effect = create_(index, name);
    if (!effect) return "";
    delete_(effect);
    return name;
}

std::vector<std::string> Module::classNames() const {
    std::vector<std::string> names;
    for (int index = 0; index < kEffectClassCount; ++index)
        if (std::string name = className(index); !name.empty()) names.push_back(name);
    return names;
}

std::string Module::unknownEffectText(const std::string& name) const {
    std::string valid;
    // Joins the names with ", " and puts no separator before the first.
    for (const std::string& n : classNames()) valid += (valid.empty() ? "" : ", ") + n;
    return "unknown effect \"" + name + "\"; valid names: " + valid;
}

std::string defaultModulePath() {
    const std::string dir = programFolder();
    const std::string found =
        firstExisting(dir, {"/mesh.fx", "/../mesh.fx", "/../lib/meshfx/mesh.fx", "/../lib/mesh.fx"});
    // Falls back to the first candidate even when it is absent, so load's error names the expected
    // place.
    return found.empty() ? dir + "/mesh.fx" : found;
}

}  // namespace fxhost
