// Texture coordinates for meshes that have none (scanned or exported without
// them): a projection from the mesh's own bounding box, written as uvs with
// their own index array. Corners that meet at a vertex share a coordinate
// unless the projection splits them there (a box's faces, the wrap of a
// cylinder or a sphere), so a seam never smears the texture across a face.
#pragma once

#include <string>

#include "mesh/mesh.h"

namespace fxhost {

enum class UvProjection {
    None,      // leave the mesh as read
    Planar,    // onto the plane across the axis, aspect kept
    Box,       // each face onto the box side it faces most
    Cylinder,  // around the axis: u the angle, v the height
    Sphere,    // around the axis: u the longitude, v the latitude
};

struct UvMapping {
    UvProjection projection = UvProjection::None;
    int axis = 1;  // 0 x, 1 y, 2 z: planar looks along it, cylinder and sphere turn around it
};

// "planar", "box", "cylinder", "sphere"; None for any other name.
UvProjection uvProjectionNamed(const std::string& name);
// The axis a projection uses when the scene names none: planar looks along z
// (the picture's plane from the front), the others turn around y (up).
int defaultUvAxis(UvProjection projection);

// Replaces mesh's texture coordinates (if any) with the projection's; u and v
// lie in 0..1 except where a seam face continues past 1 (textures repeat).
void generateUvs(Mesh& mesh, const UvMapping& mapping);

}  // namespace fxhost
