// The layouts of the records a host and the module share (x86-64, Itanium C++
// ABI, libstdc++), checked wherever this header is compiled: by the module
// and by every host through the SDK, so both sides agree byte for byte.
#pragma once

#include <cstddef>
#include <type_traits>
#include <vector>

#include "framework/effect.h"
#include "framework/host.h"
#include "mesh/mesh.h"
#include "mesh/texture.h"
#include "mesh/vector.h"

static_assert(sizeof(Vec2) == 8 && sizeof(Vec3) == 12 && alignof(Vec3) == 4, "vector layout");
static_assert(sizeof(std::vector<Vec3>) == 24, "std::vector is three pointers");

static_assert(std::is_standard_layout<Mesh>::value, "Mesh is shared with the host");
static_assert(offsetof(Mesh, positions) == 0 && offsetof(Mesh, normals) == 8 && offsetof(Mesh, faces) == 16 &&
                  offsetof(Mesh, uvFaces) == 24 && offsetof(Mesh, uvs) == 32 && offsetof(Mesh, edgeFlags) == 40 &&
                  offsetof(Mesh, displayList) == 48 && sizeof(Mesh) == 56,
              "Mesh layout");

static_assert(std::is_standard_layout<Texture>::value, "Texture is shared with the host");
static_assert(offsetof(Texture, width) == 0 && offsetof(Texture, height) == 4 && offsetof(Texture, glName) == 8 &&
                  offsetof(Texture, uploaded) == 12 && offsetof(Texture, pixels) == 16 &&
                  offsetof(Texture, pixelsValid) == 24 && sizeof(Texture) == 32,
              "Texture layout");

static_assert(offsetof(SplineCurve, points) == 0 && offsetof(SplineCurve, hostReserved) == 24 &&
                  offsetof(SplineCurve, closed) == 40 && offsetof(SplineCurve, tag) == 44 &&
                  sizeof(SplineCurve) == 48 && offsetof(Spline, curves) == 0 && sizeof(Spline) == 8,
              "Spline layout");

// Effect: the virtual-table pointer at 0, hostValue (float) at 8, hostData
// (uint32_t) at 12. offsetof is not defined for a polymorphic class, so the
// size stands for the three.
static_assert(sizeof(Effect) == 16 && alignof(Effect) == 8, "Effect layout");
