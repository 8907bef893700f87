// Drawing a Mesh with the current GL state: vertex arrays, back-to-front
// sorting for transparency, and the mesh's display list.
//
// These change only the client array state and the current texture
// coordinate; every other state is the calling effect's. The vertex, normal
// and colour arrays end disabled (a fixed value, whatever they were), the
// texture-coordinate array as it was found. Replaying a display list changes
// no client state.
#pragma once

#include "gl/records.h"

namespace fx {

// Whether the GL driver will find `bytes` for a copy of its own (the arrays
// of one draw, a display list): Mesa crashes, rather than reporting
// GL_OUT_OF_MEMORY, when such an allocation fails. Twice that much is asked
// of the C allocator and given back at once (address space only, no page is
// touched). Below half a megabyte the room is assumed.
bool driverHasRoom(size_t bytes);

// What one glDrawElements of the whole mesh from its arrays makes the driver
// copy: positions, normals when present, extraBytesPerVertex more per vertex
// (other arrays), and the indices.
size_t indexedCopyBytes(const Mesh& mesh, size_t extraBytesPerVertex);

// Vertex array from positions (when positions and faces exist), normal array
// from normals when present.
void bindArrays(const Mesh& mesh);
void unbindArrays();

// Draws every triangle once. Sorted: farthest triangle first, by the window
// depth of its centroid under the current matrices and viewport.
void draw(const Mesh& mesh, bool depthSorted);

// Compiles draw(false) into the mesh's display list, creating the list on
// first use (normals are computed first when ensureNormals and absent).
void buildDisplayList(Mesh& mesh, bool ensureNormals);

// Deletes the mesh's display list, if any: a mesh whose rebuild was cut
// short is drawn from its arrays until the next build.
void dropDisplayList(Mesh& mesh);

// Replays the display list when there is one and no sorting is asked for.
void drawCompiled(const Mesh& mesh, bool depthSorted);

// Window coordinates (x, y, depth) of a point under the current matrices.
Vec3 projectToWindow(Vec3 point);

}  // namespace fx
