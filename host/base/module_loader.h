// Loads mesh.fx with dlopen and reaches its three exports.
#pragma once

#include <string>
#include <vector>

#include "framework/effect.h"

namespace fxhost {

class Module {
public:
    Module() = default;
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // False with error() set when the file is missing, is not a shared object
    // or lacks one of fx_libinfo, fx_create, fx_delete.
    bool load(const std::string& path);
    const std::string& error() const { return error_; }
    bool loaded() const { return handle_ != nullptr; }

    const char* libraryInfo() const { return libinfo_(); }
    Effect* create(int index, char* nameOut) const { return create_(index, nameOut); }
    void destroy(Effect* effect) const { delete_(effect); }

    // Index of a class name, or -1.
    int indexOf(const std::string& className) const;
    // Class name of an index ("" when that index yields no object).
    std::string className(int index) const;
    // The class names of every index that yields an object, in index order.
    std::vector<std::string> classNames() const;
    // "unknown effect "<name>"; valid names: ..." for messages.
    std::string unknownEffectText(const std::string& name) const;

private:
    void* handle_ = nullptr;
    FxLibInfoFn libinfo_ = nullptr;
    FxCreateFn create_ = nullptr;
    FxDeleteFn delete_ = nullptr;
    std::string error_;
};

// The mesh.fx found next to the running program, in its build tree, or where
// it is installed (../lib/meshfx/ from bin/).
std::string defaultModulePath();

}  // namespace fxhost
