// The module's three exports and its factory table.
#include <cstring>
#include <new>

#include "framework/effect.h"

// Each class lives in its own source pair; a class whose header is not in
// this tree yet yields null from its index.
#include "generators/mesh_loader.h"
#include "modifiers/mesh_faces.h"
#if __has_include("generators/mesh_plan.h")
#include "generators/mesh_plan.h"
#define FX_HAS_MeshPlan 1
#endif
#if __has_include("generators/mesh_sphere.h")
#include "generators/mesh_sphere.h"
#define FX_HAS__MeshSphere 1
#endif
#if __has_include("generators/spline_loft.h")
#include "generators/spline_loft.h"
#define FX_HAS_SplineLoft 1
#endif
#if __has_include("modifiers/mesh_explode.h")
#include "modifiers/mesh_explode.h"
#define FX_HAS_MeshExplode 1
#endif
#if __has_include("modifiers/mesh_displace.h")
#include "modifiers/mesh_displace.h"
#define FX_HAS_MeshDisplace 1
#endif
#if __has_include("modifiers/mesh_mapping_transform.h")
#include "modifiers/mesh_mapping_transform.h"
#define FX_HAS_MeshMappingTransform 1
#endif
#if __has_include("modifiers/mesh_wave.h")
#include "modifiers/mesh_wave.h"
#define FX_HAS__MeshWave 1
#endif
#if __has_include("renderers/mesh_envmap.h")
#include "renderers/mesh_envmap.h"
#define FX_HAS_MeshEnvmap 1
#endif
#if __has_include("renderers/mesh_color.h")
#include "renderers/mesh_color.h"
#define FX_HAS_MeshColor 1
#endif
#if __has_include("renderers/mesh_wireframe.h")
#include "renderers/mesh_wireframe.h"
#define FX_HAS_MeshWireframe 1
#endif
#if __has_include("renderers/mesh_texture.h")
#include "renderers/mesh_texture.h"
#define FX_HAS_MeshTexture 1
#endif
#if __has_include("renderers/mesh_contour.h")
#include "renderers/mesh_contour.h"
#define FX_HAS_MeshContour 1
#endif
#if __has_include("hatching/mesh_hatching.h")
#include "hatching/mesh_hatching.h"
#define FX_HAS__MeshHatching 1
#endif
#if __has_include("hatching/hatching_generator.h")
#include "hatching/hatching_generator.h"
#define FX_HAS__HatchingGenerator 1
#endif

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
#ifdef FX_HAS_MeshPlan
    {"MeshPlan", &make<MeshPlan>},
#else
    {"MeshPlan", nullptr},
#endif
#ifdef FX_HAS__MeshSphere
    {"_MeshSphere", &make<_MeshSphere>},
#else
    {"_MeshSphere", nullptr},
#endif
#ifdef FX_HAS_MeshExplode
    {"MeshExplode", &make<MeshExplode>},
#else
    {"MeshExplode", nullptr},
#endif
#ifdef FX_HAS_MeshDisplace
    {"MeshDisplace", &make<MeshDisplace>},
#else
    {"MeshDisplace", nullptr},
#endif
#ifdef FX_HAS_MeshMappingTransform
    {"MeshMappingTransform", &make<MeshMappingTransform>},
#else
    {"MeshMappingTransform", nullptr},
#endif
    {"MeshFaces", &make<MeshFaces>},
#ifdef FX_HAS__MeshWave
    {"_MeshWave", &make<_MeshWave>},
#else
    {"_MeshWave", nullptr},
#endif
#ifdef FX_HAS_MeshEnvmap
    {"MeshEnvmap", &make<MeshEnvmap>},
#else
    {"MeshEnvmap", nullptr},
#endif
#ifdef FX_HAS_MeshColor
    {"MeshColor", &make<MeshColor>},
#else
    {"MeshColor", nullptr},
#endif
#ifdef FX_HAS_MeshWireframe
    {"MeshWireframe", &make<MeshWireframe>},
#else
    {"MeshWireframe", nullptr},
#endif
#ifdef FX_HAS_MeshTexture
    {"MeshTexture", &make<MeshTexture>},
#else
    {"MeshTexture", nullptr},
#endif
#ifdef FX_HAS_MeshContour
    {"MeshContour", &make<MeshContour>},
#else
    {"MeshContour", nullptr},
#endif
#ifdef FX_HAS__MeshHatching
    {"_MeshHatching", &make<_MeshHatching>},
#else
    {"_MeshHatching", nullptr},
#endif
#ifdef FX_HAS__HatchingGenerator
    {"_HatchingGenerator", &make<_HatchingGenerator>},
#else
    {"_HatchingGenerator", nullptr},
#endif
#ifdef FX_HAS_SplineLoft
    {"SplineLoft", &make<SplineLoft>},
#else
    {"SplineLoft", nullptr},
#endif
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
