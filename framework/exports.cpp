// The module's three exports and its factory table.
#include <cstring>
#include <new>

#include "framework/effect.h"
#include "generators/mesh_loader.h"
#include "modifiers/mesh_faces.h"

#define FX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const char kLibraryInfo[] =
    "Quorv standard mesh effects library.\n"
    "These effects are related to the <b>mesh channel</b>.\n"
    "A Mesh is a <b>3-Dimensional object</b>.\n"
    "Use the <b>file browser</b> to load a mesh from a file.";

template <class T>
Effect* make() {
    return new (std::nothrow) T();
}

struct FactoryEntry {
    const char* name;
    Effect* (*create)();  // null: not part of this build yet
};

// Index order is the host contract.
constexpr FactoryEntry kFactory[kEffectClassCount] = {
    {"MeshLoader", &make<MeshLoader>},
    {"MeshPlan", nullptr},
    {"_MeshSphere", nullptr},
    {"MeshExplode", nullptr},
    {"MeshDisplace", nullptr},
    {"MeshMappingTransform", nullptr},
    {"MeshFaces", &make<MeshFaces>},
    {"_MeshWave", nullptr},
    {"MeshEnvmap", nullptr},
    {"MeshColor", nullptr},
    {"MeshWireframe", nullptr},
    {"MeshTexture", nullptr},
    {"MeshContour", nullptr},
    {"_MeshHatching", nullptr},
    {"_HatchingGenerator", nullptr},
    {"SplineLoft", nullptr},
};

}  // namespace

FX_EXPORT const char* fx_libinfo() { return kLibraryInfo; }

// Writes the class name (with its zero; the buffer must hold 21 bytes) before
// allocating, so a failed allocation still leaves the name written.
FX_EXPORT Effect* fx_create(int index, char* nameOut) {
    if (index < 0 || index >= kEffectClassCount) return nullptr;
    const FactoryEntry& entry = kFactory[index];
    if (!entry.create) return nullptr;
    if (nameOut) std::memcpy(nameOut, entry.name, std::strlen(entry.name) + 1);
    return entry.create();
}

FX_EXPORT void fx_delete(Effect* effect) { delete effect; }
