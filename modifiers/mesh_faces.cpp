#include "modifiers/mesh_faces.h"

#include "framework/param_declare.h"
#include "framework/param_values.h"
#include "gl/unwind.h"

namespace {

// Reversing (a, b, c) to (c, b, a) turns edge a-b (0) into edge 1, b-c (1)
// into edge 0 and keeps c-a (2): the visibility bits follow their edges.
constexpr unsigned kReversedEdge[3] = {1, 0, 2};

// A source without edge flags shows every edge, as resize() makes them.
bool edgeShown(const Mesh& source, unsigned face, unsigned edge) {
    return !source.edgeFlags || source.edgeVisible(face, edge);
}

void copyReversedEdges(const Mesh& source, unsigned sourceFace, Mesh& target, unsigned targetFace) {
    for (unsigned k = 0; k < 3; ++k)
        target.setEdgeVisible(targetFace, kReversedEdge[k], edgeShown(source, sourceFace, k));
}

void reverseCorners(const int32_t* in, int32_t* out) {
    const int32_t a = in[0], b = in[1], c = in[2];
    out[0] = c;
    out[1] = b;
    out[2] = a;
}

}  // namespace

void MeshFaces::declareParameters(ParameterList* list) {
    fx::declareToggle(list, "invert faces", &invertFaces, false);
    fx::declareToggle(list, "double sided", &doubleSided, false);
}

void MeshFaces::prepare(float) {
    if (fx::isOn(doubleSided)) invertFaces = 0.0f;
}

bool MeshFaces::process(Context* context) {
    const bool twoSided = fx::isOn(doubleSided);
    if (!twoSided && !fx::isOn(invertFaces)) return false;
    if (!context->hasMesh(1) || !context->getMesh()) return false;
    const Mesh& source = *context->getMesh();
    // The copy takes the source's face count before the faces are written:
    // memory running out in between leaves an empty mesh rather than one
    // whose old faces name vertices it no longer has.
    const fx::OnUnwind cutShort([this] { mesh.freeArrays(); });
    mesh.copyFrom(source, Mesh::kPositions | Mesh::kEdgeFlags | Mesh::kNormals | Mesh::kUvs);

    const unsigned triangles = source.faceCount();
    const int32_t* in = triangles ? source.faces->data() : nullptr;
    const int32_t* uvIn = mesh.uvFaces ? source.uvFaces->data() : nullptr;

    if (twoSided) {
        mesh.resize(mesh.vertexCount(), 2 * triangles, mesh.uvCount());  // sets every edge bit
        int32_t* out = mesh.faces->data();
        int32_t* uvOut = mesh.uvFaces ? mesh.uvFaces->data() : nullptr;
        for (unsigned f = 0; f < triangles; ++f) {
            const int32_t* corners = in + 3 * f;
            out[6 * f + 0] = corners[0];
            out[6 * f + 1] = corners[1];
            out[6 * f + 2] = corners[2];
            reverseCorners(corners, out + 6 * f + 3);
            if (uvOut) {
                const int32_t* uvCorners = uvIn + 3 * f;
                uvOut[6 * f + 0] = uvCorners[0];
                uvOut[6 * f + 1] = uvCorners[1];
                uvOut[6 * f + 2] = uvCorners[2];
                reverseCorners(uvCorners, uvOut + 6 * f + 3);
            }
            for (unsigned k = 0; k < 3; ++k) mesh.setEdgeVisible(2 * f, k, edgeShown(source, f, k));
            copyReversedEdges(source, f, mesh, 2 * f + 1);
        }
    } else {
        int32_t* out = mesh.faces->data();
        int32_t* uvOut = mesh.uvFaces ? mesh.uvFaces->data() : nullptr;
        for (unsigned f = 0; f < triangles; ++f) {
            reverseCorners(in + 3 * f, out + 3 * f);
            if (uvOut) reverseCorners(uvIn + 3 * f, uvOut + 3 * f);
            copyReversedEdges(source, f, mesh, f);
        }
    }
    context->setMesh(&mesh);
    return true;
}

fx::EffectMeaning MeshFaces::meaning() {
    static constexpr fx::ParamMeaning kRows[] = {
        {"invert faces",
         "Turns every triangle over: its front becomes its back, so back-face culling shows the inside of a "
         "closed mesh and lighting treats the other side as the outside.",
         "switched off every frame while \"double sided\" is on"},
        {"double sided",
         "Adds a turned-over copy of every triangle, so both sides are drawn and lit even with back faces "
         "culled: an open surface seen from behind."},
    };
    return {
        "Changes which side of the mesh's triangles faces out: turns them all over, or makes every one "
        "double-sided. With both off the mesh passes through untouched.",
        fx::rowsOf(kRows),
        {}};
}
