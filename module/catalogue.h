// The module's catalogue: one row per effect class, in factory order. The
// exports, the SDK's class list and the reference host's knowledge of which
// effects need texture coordinates all come from this table.
#pragma once

#include <cstddef>
#include <iterator>

#include "framework/effect.h"
#include "framework/param_meaning.h"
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
#include "module/host_boundary.h"
#include "renderers/mesh_color.h"
#include "renderers/mesh_contour.h"
#include "renderers/mesh_envmap.h"
#include "renderers/mesh_texture.h"
#include "renderers/mesh_wireframe.h"

namespace fx {

// What fx_libinfo() returns, byte for byte.
inline constexpr char kLibraryInfo[] =
    "Quorv standard mesh effects library.\n"
    "These effects are related to the <b>mesh channel</b>.\n"
    "A Mesh is a <b>3-Dimensional object</b>.\n"
    "Use the <b>file browser</b> to load a mesh from a file.";

// The brace rows below fill these fields by position, so reordering the fields means rewriting
// every row.
struct CatalogueEntry {
    int index;                       // the class's number for fx_create(); hosts store it
    const char* name;                // the name hosts see
    Effect* (*create)();             // the class
    int category;                    // what its getCategory() returns
    bool needsUvs;                   // draws or changes nothing on a mesh without texture coordinates
    fx::EffectMeaning (*meaning)();  // what the effect and its parameters mean to users
};

// Named so that each row's needsUvs reads as a word rather than a bare bool.
inline constexpr bool kNeedsUvs = true;
inline constexpr bool kAnyMesh = false;

// Row position must equal index, and the row count must equal kEffectClassCount. The
// static_asserts below check both at compile time, so a misnumbered or missing row stops the
// build.
inline constexpr CatalogueEntry kCatalogue[] = {
    {0, "MeshLoader", &createEffect<MeshLoader>, kCategoryGenerator, kAnyMesh, &MeshLoader::meaning},
    {1, "MeshPlan", &createEffect<MeshPlan>, kCategoryGenerator, kAnyMesh, &MeshPlan::meaning},
    {2, "_MeshSphere", &createEffect<MeshSphere>, kCategoryGenerator, kAnyMesh, &MeshSphere::meaning},
    {3, "MeshExplode", &createEffect<MeshExplode>, kCategoryModifier, kAnyMesh, &MeshExplode::meaning},
    {4, "MeshDisplace", &createEffect<MeshDisplace>, kCategoryModifier, kNeedsUvs, &MeshDisplace::meaning},
    {5, "MeshMappingTransform", &createEffect<MeshMappingTransform>, kCategoryModifier, kNeedsUvs,
     &MeshMappingTransform::meaning},
    {6, "MeshFaces", &createEffect<MeshFaces>, kCategoryModifier, kAnyMesh, &MeshFaces::meaning},
    {7, "_MeshWave", &createEffect<MeshWave>, kCategoryModifier, kAnyMesh, &MeshWave::meaning},
    {8, "MeshEnvmap", &createEffect<MeshEnvmap>, kCategoryRenderer, kAnyMesh, &MeshEnvmap::meaning},
    {9, "MeshColor", &createEffect<MeshColor>, kCategoryRenderer, kAnyMesh, &MeshColor::meaning},
    {10, "MeshWireframe", &createEffect<MeshWireframe>, kCategoryRenderer, kAnyMesh, &MeshWireframe::meaning},
    {11, "MeshTexture", &createEffect<MeshTexture>, kCategoryRenderer, kNeedsUvs, &MeshTexture::meaning},
    {12, "MeshContour", &createEffect<MeshContour>, kCategoryRenderer, kAnyMesh, &MeshContour::meaning},
    {13, "_MeshHatching", &createEffect<MeshHatching>, kCategoryRenderer, kNeedsUvs, &MeshHatching::meaning},
    {14, "_HatchingGenerator", &createEffect<HatchingGenerator>, kCategoryRenderer, kAnyMesh,
     &HatchingGenerator::meaning},
    {15, "SplineLoft", &createEffect<SplineLoft>, kCategorySplineGenerator, kAnyMesh, &SplineLoft::meaning},
};

namespace catalogue_checks {

// A recursive strlen that works in constant expressions; "MeshPlan" gives 8.
constexpr size_t length(const char* s) { return *s ? 1 + length(s + 1) : 0; }

// Fails on a gap, a swap or a null name: rows numbered 0, 2 stop at i = 1.
constexpr bool rowsInIndexOrder() {
    for (int i = 0; i < int(std::size(kCatalogue)); ++i)
        if (kCatalogue[i].index != i || !kCatalogue[i].name) return false;
    return true;
}

// With these rows the longest name is "MeshMappingTransform", 20 characters, so the check below
// asks for at least 21 bytes.
constexpr size_t longestName() {
    size_t longest = 0;
    for (const CatalogueEntry& entry : kCatalogue)
        if (length(entry.name) > longest) longest = length(entry.name);
    return longest;
}

}  // namespace catalogue_checks

// Adding a class means raising kEffectClassCount and appending a row with the next index; either
// one alone fails here.
static_assert(std::size(kCatalogue) == size_t(kEffectClassCount), "one row per effect class of the contract");
static_assert(catalogue_checks::rowsInIndexOrder(), "rows are numbered 0, 1, ... in order, each with a name");
// The + 1 is the terminating zero that fx_create writes after the name.
static_assert(catalogue_checks::longestName() + 1 <= kEffectNameCapacity,
              "fx_create writes each name with its zero into a host buffer of kEffectNameCapacity bytes");

}  // namespace fx
