// Drawing a Mesh with the current GL state: vertex arrays, back-to-front
// sorting for transparency, and the mesh's display list.
//
// These change only the client array state and the current texture
// coordinate; every other state is the calling effect's. The client arrays
// end by the rule of gl/client_arrays.h (the vertex, normal and colour arrays
// disabled, the texture-coordinate array as found). Replaying a display list
// changes no client state.
#pragma once

#include "gl/client_arrays.h"
#include "gl/records.h"

namespace fx {

// What one glDrawElements of the whole mesh from its arrays makes the driver
// copy: positions, normals when present, extraBytesPerVertex more per vertex
// (other arrays), and the indices.
size_t indexedCopyBytes(const Mesh& mesh, size_t extraBytesPerVertex);

// The mesh's own arrays for an indexed draw: positions (when positions and
// faces exist), normals when present, texCoords (one per vertex) when given.
ArrayPointers meshArrays(const Mesh& mesh, const Vec2* texCoords = nullptr);

// Draws every triangle once. Sorted: farthest triangle first, by the window
// depth of its centroid under the current matrices and viewport.
void draw(const Mesh& mesh, bool depthSorted);

// Compiles draw(false) into the mesh's display list, creating the list on
// first use (normals are computed first when ensureNormals and absent).
// Without room in the driver, or when the driver fails while compiling, the
// mesh is left without a list (drawn from its arrays).
void buildDisplayList(Mesh& mesh, bool ensureNormals);

// Deletes the mesh's display list, if any: a mesh whose rebuild was cut
// short is drawn from its arrays until the next build.
void dropDisplayList(Mesh& mesh);

// Replays the display list when there is one and no sorting is asked for.
void drawCompiled(const Mesh& mesh, bool depthSorted);

// Window coordinates (x, y, depth) of a point under the current matrices.
Vec3 projectToWindow(Vec3 point);

}  // namespace fx
