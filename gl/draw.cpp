#include "gl/draw.h"

#include "gl/vertex_batch.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <vector>

namespace fx {
namespace {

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

    ProjectionState() {
        glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
    }
    Vec3 project(Vec3 p) const {
        GLdouble x = 0, y = 0, z = 0;
        gluProject(double(p.x), double(p.y), double(p.z), modelview, projection, viewport, &x, &y, &z);
        return {float(x), float(y), float(z)};
    }
};

bool drawable(const Mesh& mesh) { return mesh.positions && mesh.faces && mesh.faceCount() > 0; }

}  // namespace

ArrayPointers meshArrays(const Mesh& mesh, const Vec2* texCoords) {
    ArrayPointers arrays;
    if (!mesh.positions || !mesh.faces) return arrays;
    arrays.positions = mesh.positions->data();
    if (mesh.normals) arrays.normals = mesh.normals->data();
    arrays.texCoords = texCoords;
    return arrays;
}

namespace {

// Streams triangles, in the order faceAt(0 .. count - 1) gives, as de-indexed
// corners through a VertexBatch. The texture coordinates have their own
// indices, so indexed drawing cannot carry them. The GL sees the same
// triangles with the same attributes in the same order as glTexCoord2f +
// glArrayElement per corner, and the current texture coordinate ends as that
// loop leaves it.
template <class FaceAt>
void streamTriangles(const Mesh& mesh, unsigned count, FaceAt faceAt) {
    const Vec3* positions = mesh.positions->data();
    const Vec3* normals = mesh.normals ? mesh.normals->data() : nullptr;
    const bool textured = mesh.hasUvs();
    const Vec2* uvs = textured ? mesh.uvs->data() : nullptr;
    const int32_t* faces = mesh.faces->data();
    const int32_t* uvFaces = textured ? mesh.uvFaces->data() : nullptr;

    VertexBatch batch(GL_TRIANGLES, 3,
                      (normals ? VertexBatch::kNormals : 0u) | (textured ? VertexBatch::kTexCoords : 0u));
    for (unsigned t = 0; t < count; ++t) {
        const size_t base = size_t(faceAt(t)) * 3;
        for (unsigned k = 0; k < 3; ++k) {
            const int32_t v = faces[base + k];
            if (normals) batch.normal(normals[v]);
            if (textured) batch.texCoord(uvs[uvFaces[base + k]]);
            batch.vertex(positions[v]);
        }
    }
    batch.finish(VertexBatch::kTexCoords);  // the current normal stays as found
}

}  // namespace

void draw(const Mesh& mesh, bool depthSorted) {
    if (!drawable(mesh)) {
        const ClientArrays none(ArrayPointers{});  // the arrays end by the rule all the same
        return;
    }
    const unsigned triangles = mesh.faceCount();

    if (!depthSorted) {
        // Short of memory for the driver's copy of the whole arrays, which
        // one indexed draw makes, the streamed drawing's chunks still fit.
        if (mesh.hasUvs() || !driverHasRoom(indexedCopyBytes(mesh, 0))) {
            streamTriangles(mesh, triangles, [](unsigned t) { return t; });
        } else {
            // Indexed drawing: the same triangles in the same order.
            const ClientArrays arrays(meshArrays(mesh));
            glDrawElements(GL_TRIANGLES, GLsizei(triangles * 3), GL_UNSIGNED_INT, mesh.faces->data());
        }
        return;
    }

    std::vector<DepthEntry>& order = depthOrder();
    order.clear();
    order.reserve(triangles);
    const ProjectionState projection;
    for (unsigned f = 0; f < triangles; ++f) {
        const Vec3 centroid = (mesh.corner(f, 0) + mesh.corner(f, 1) + mesh.corner(f, 2)) * (1.0f / 3.0f);
        const float depth = projection.project(centroid).z;
        // A NaN depth would break the ordering the sort relies on (undefined
        // behaviour, reads past the array): such a triangle is drawn last.
        order.push_back({std::isnan(depth) ? -HUGE_VALF : depth, int32_t(f)});
    }
    std::sort(order.begin(), order.end(), [](const DepthEntry& a, const DepthEntry& b) { return a.depth > b.depth; });
    streamTriangles(mesh, triangles, [&order](unsigned t) { return unsigned(order[t].face); });
}

size_t indexedCopyBytes(const Mesh& mesh, size_t extraBytesPerVertex) {
    const size_t perVertex = sizeof(Vec3) * (mesh.normals ? 2 : 1) + extraBytesPerVertex;
    return size_t(mesh.vertexCount()) * perVertex + size_t(mesh.faceCount()) * 3 * sizeof(int32_t);
}

namespace {

// Compiling the mesh into a list copies every corner (position, normal,
// texture coordinate) into the driver's storage, which grows by reallocation
// and is copied once more into a buffer when the list ends: twice the
// corners at its peak.
bool roomToCompile(const Mesh& mesh) {
    return driverHasRoom(size_t(mesh.faceCount()) * 3 * (sizeof(Vec3) * 2 + sizeof(Vec2)) * 2);
}

}  // namespace

void buildDisplayList(Mesh& mesh, bool ensureNormals) {
    if (ensureNormals && !mesh.normals) mesh.computeNormals();
    // The drawing's scratch exists before the list opens: nothing that can
    // run out of memory happens while it is open.
    VertexBatch::reserveScratch();
    if (!roomToCompile(mesh)) {
        // Drawn from its arrays until a build finds the memory.
        dropDisplayList(mesh);
        return;
    }
    if (mesh.displayList == Mesh::kNoList) {
        // GL handing out no name leaves the mesh without a list: it is drawn
        // immediately, and the next build asks again.
        const GLuint name = glGenLists(1);
        if (name == 0) return;
        mesh.displayList = name;
    }
    glNewList(mesh.displayList, GL_COMPILE);
    // The driver failing while it compiles (its allocation, thrown out of a
    // draw call) leaves the mesh whole: it is drawn from its arrays until a
    // build succeeds, as when the room is missing. The list is closed and
    // dropped here, not in a destructor: ending a list is work for the
    // driver, which may fail in turn, and that exception then leaves.
    try {
        draw(mesh, false);
    } catch (const std::exception&) {
        glEndList();
        dropDisplayList(mesh);
        return;
    }
    glEndList();
}

void dropDisplayList(Mesh& mesh) {
    if (mesh.displayList == Mesh::kNoList) return;
    glDeleteLists(mesh.displayList, 1);
    mesh.displayList = Mesh::kNoList;
}

void drawCompiled(const Mesh& mesh, bool depthSorted) {
    if (mesh.displayList != Mesh::kNoList && !depthSorted)
        glCallList(mesh.displayList);
    else
        draw(mesh, depthSorted);
}

Vec3 projectToWindow(Vec3 point) { return ProjectionState().project(point); }

}  // namespace fx
