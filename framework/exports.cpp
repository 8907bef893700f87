// The module's three exports and its factory table.
#include <cstring>
#include <new>

#include "framework/bases.h"
#include "framework/effect.h"

#include "generators/mesh_loader.h"
#include "generators/mesh_plan.h"
#include "generators/mesh_sphere.h"
#include "generators/spline_loft.h"
#include "hatching/hatching_generator.h"
#include "hatching/mesh_hatching.h"
#include "modifiers/mesh_displace.h"
#include "modifiers/mesh_explode.h"
#include "modifiers/mesh_faces.h"
#include "modifiers/mesh_mapping_transform.h"
#include "modifiers/mesh_wave.h"
#include "renderers/mesh_color.h"
#include "renderers/mesh_contour.h"
#include "renderers/mesh_envmap.h"
#include "renderers/mesh_texture.h"
#include "renderers/mesh_wireframe.h"

#define FX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const char kLibraryInfo[] =
    "Quorv standard mesh effects library.\n"
    "These effects are related to the <b>mesh channel</b>.\n"
    "A Mesh is a <b>3-Dimensional object</b>.\n"
    "Use the <b>file browser</b> to load a mesh from a file.";

// Every effect reads the host's values through the boundary.
template <class T>
Effect* make() {
    return new (std::nothrow) fx::Bounded<T>();
}

struct FactoryEntry {
    const char* name;  // the name hosts see
    Effect* (*create)();
};

// The index of each class is its number for fx_create(); hosts store it.
constexpr FactoryEntry kFactory[kEffectClassCount] = {
    {"MeshLoader", &make<MeshLoader>},
    {"MeshPlan", &make<MeshPlan>},
    {"_MeshSphere", &make<MeshSphere>},
    {"MeshExplode", &make<MeshExplode>},
    {"MeshDisplace", &make<MeshDisplace>},
    {"MeshMappingTransform", &make<MeshMappingTransform>},
    {"MeshFaces", &make<MeshFaces>},
    {"_MeshWave", &make<MeshWave>},
    {"MeshEnvmap", &make<MeshEnvmap>},
    {"MeshColor", &make<MeshColor>},
    {"MeshWireframe", &make<MeshWireframe>},
    {"MeshTexture", &make<MeshTexture>},
    {"MeshContour", &make<MeshContour>},
    {"_MeshHatching", &make<MeshHatching>},
    {"_HatchingGenerator", &make<HatchingGenerator>},
    {"SplineLoft", &make<SplineLoft>},
};

}  // namespace

FX_EXPORT const char* fx_libinfo() { return kLibraryInfo; }

// Writes the class name (with its zero; the buffer must hold 21 bytes) before
// allocating, so a failed allocation still leaves the name written.
FX_EXPORT Effect* fx_create(int index, char* nameOut) {
    if (index < 0 || index >= kEffectClassCount) return nullptr;
    const FactoryEntry& entry = kFactory[index];
    if (nameOut) std::memcpy(nameOut, entry.name, std::strlen(entry.name) + 1);
    return entry.create();
}

FX_EXPORT void fx_delete(Effect* effect) { delete effect; }
