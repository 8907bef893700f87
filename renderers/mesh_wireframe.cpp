#include "renderers/mesh_wireframe.h"

#include "gl/vertex_batch.h"

namespace {

// Each vertex with its own normal (from the mesh's normals, which replace
// the triangle's face normal sent before it) and texture coordinate; the
// current normal ends as the last triangle or vertex set it.
void drawEdges(const Mesh& mesh) {
    const unsigned triangles = mesh.faceCount();
    const Vec3* positions = mesh.positions->data();
    const int32_t* faces = mesh.faces->data();
    const bool textured = mesh.hasUvs();
    const Vec2* uvs = textured ? mesh.uvs->data() : nullptr;
    const int32_t* uvFaces = textured ? mesh.uvFaces->data() : nullptr;
    const bool withNormals = mesh.normals && mesh.normals->size() >= mesh.vertexCount();
    const Vec3* normals = withNormals ? mesh.normals->data() : nullptr;

    bool lastTriangleSent = false;
    {
        const unsigned sent =
            (withNormals ? fx::VertexBatch::kNormals : 0u) | (textured ? fx::VertexBatch::kTexCoords : 0u);
        fx::VertexBatch lines(GL_LINES, 3, sent);
        for (unsigned f = 0; f < triangles; ++f) {
            lastTriangleSent = false;
            for (unsigned k = 0; k < 3; ++k) {
                // A mesh without edge flags shows every edge, as resize() makes them.
                if (mesh.edgeFlags && !mesh.edgeVisible(f, k)) continue;
                for (const unsigned corner : {3 * f + k, 3 * f + (k + 1) % 3}) {
                    const int32_t v = faces[corner];
                    if (withNormals) lines.normal(normals[v]);
                    if (textured) lines.texCoord(uvs[uvFaces[corner]]);
                    lines.vertex(positions[v]);
                }
                lastTriangleSent = true;
            }
        }
        lines.finish(sent);
    }
    if (mesh.normals && triangles > 0 && !lastTriangleSent) {
        const Vec3 n = mesh.faceNormal(triangles - 1, true);
        glNormal3f(n.x, n.y, n.z);
    }
}

}  // namespace

bool MeshWireframe::process(Context* context) {
    const Mesh* mesh = fx::lineMesh(context);
    if (!mesh) return false;
    fx::StateScope state;
    fx::setLineState(state, style, context->lightingEnabled() != 0);
    drawEdges(*mesh);
    return true;
}

fx::EffectMeaning MeshWireframe::meaning() {
    return {
        "Draws the mesh's visible edges as lines (generators hide the diagonals of their quads), in a colour "
        "and width, blended or not.",
        {},
        fx::LineStyle::meanings()};
}
