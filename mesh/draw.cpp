/*
 * Draws a Mesh with OpenGL 1 client arrays: indexed triangles straight from the face indices,
 * per-corner immediate mode when UVs have their own indices, or whole triangles ordered back to
 * front by projected centroid depth. Display lists compile the unsorted path once, and
 * drawCompiled draws directly instead whenever sorting is asked for, because the order depends on
 * the current view. Projections read the GL matrices and viewport current at the call.
 */
#include "mesh/draw.h"

#include <GL/glu.h>

#include <algorithm>
#include <vector>

namespace fx {
namespace {

// depth is the centroid's window z; face is the triangle's index into the face array.
struct DepthEntry {
    float depth;
    int32_t face;
};

// Shared by every sorted drawing: grows to the largest mesh, never shrinks,
// so sorting a mesh of constant size allocates nothing after the first frame.
std::vector<DepthEntry>& depthOrder() {
    static std::vector<DepthEntry> entries;
    return entries;
}

struct ProjectionState {
    GLdouble modelview[16];
    GLdouble projection[16];
    GLint viewport[4];

    // Captured once per sorted draw, so every centroid is projected with the same matrices without
    // querying GL again.
    ProjectionState() {
        glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
    }
    Vec3 project(Vec3 p) const {
        GLdouble x = 0, y = 0, z = 0;
        gluProject(p.x, p.y, p.z, modelview, projection, viewport, &x, &y, &z);
        return {float(x), float(y), float(z)};
    }
};

bool drawable(const Mesh& mesh) { return mesh.positions && mesh.faces && mesh.faceCount() > 0; }

}  // namespace

void bindArrays(const Mesh& mesh) {
    // Normals are enabled only when the mesh has them; unbindArrays disables vertex, normal and
    // colour arrays alike.
    if (!mesh.positions || !mesh.faces) return;
    glVertexPointer(3, GL_FLOAT, 0, mesh.positions->data());
    glEnableClientState(GL_VERTEX_ARRAY);
    if (mesh.normals) {
        glNormalPointer(GL_FLOAT, 0, mesh.normals->data());
        glEnableClientState(GL_NORMAL_ARRAY);
    }
}

void unbindArrays() {
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
}

void draw(const Mesh& mesh, bool depthSorted) {
    if (!drawable(mesh)) {
        // Still clears the client state, in case a caller enabled arrays before handing over a
        // mesh with nothing to draw.
        unbindArrays();
        return;
    }
    const unsigned triangles = mesh.faceCount();
    const int32_t* faces = mesh.faces->data();
    const bool textured = mesh.hasUvs();
    const Vec2* uvs = textured ? mesh.uvs->data() : nullptr;
    const int32_t* uvFaces = textured ? mesh.uvFaces->data() : nullptr;

    if (!depthSorted) {
        bindArrays(mesh);
        if (!textured) {
            // Same triangles in the same order as one glArrayElement per corner.
            glDrawElements(GL_TRIANGLES, GLsizei(triangles * 3), GL_UNSIGNED_INT, faces);
        } else {
            // UVs have their own index per corner, so no single array index serves both; each
            // corner gets its texture coordinate set just before glArrayElement takes position and
            // normal.
            glBegin(GL_TRIANGLES);
            for (unsigned i = 0; i < triangles * 3; ++i) {
                glTexCoord2fv(&uvs[uvFaces[i]].u);
                glArrayElement(faces[i]);
            }
            glEnd();
        }
        unbindArrays();
        return;
    }

    std::vector<DepthEntry>& order = depthOrder();
    order.clear();
    // Reserving after clear() keeps the capacity, so a mesh no larger than the last one triggers
    // no reallocation.
    order.reserve(triangles);
    const ProjectionState projection;
    for (unsigned f = 0; f < triangles; ++f) {
        const Vec3 centroid = (mesh.corner(f, 0) + mesh.corner(f, 1) + mesh.corner(f, 2)) * (1.0f / 3.0f);
        order.push_back({projection.project(centroid).z, int32_t(f)});
    }
    std::sort(order.begin(), order.end(),
              [](const DepthEntry& a, const DepthEntry& b) { return a.depth > b.depth; });

    bindArrays(mesh);
    glBegin(GL_TRIANGLES);
    for (const DepthEntry& entry : order) {
        const size_t base = size_t(entry.face) * 3;
        for (size_t k = 0; k < 3; ++k) {
            if (textured) glTexCoord2fv(&uvs[uvFaces[base + k]].u);
            glArrayElement(faces[base + k]);
        }
    }
    glEnd();
    unbindArrays();
}

void buildDisplayList(Mesh& mesh, bool ensureNormals) {
    if (mesh.displayList == Mesh::kNoList) mesh.displayList = glGenLists(1);
    // Normals are computed before compiling, so the list records them.
    if (ensureNormals && !mesh.normals) mesh.computeNormals();
    if (mesh.displayList == 0) return;  // GL handed out no name: nothing to compile
    glNewList(mesh.displayList, GL_COMPILE);
    // The array data is copied into the list at compile time, so later changes to the mesh show
    // only after the list is built again.
    draw(mesh, false);
    glEndList();
}

void drawCompiled(const Mesh& mesh, bool depthSorted) {
    // A sorted draw never uses the list, since its order was fixed when the list was compiled.
    if (mesh.displayList != Mesh::kNoList && !depthSorted)
        glCallList(mesh.displayList);
    else
        draw(mesh, depthSorted);
}

Vec3 projectToWindow(Vec3 point) { return ProjectionState().project(point); }

}  // namespace fx
