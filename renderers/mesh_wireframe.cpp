#include "renderers/mesh_wireframe.h"

#include "gl/draw.h"

namespace {

void drawEdges(const Mesh& mesh) {
    const unsigned triangles = mesh.faceCount();
    const int32_t* faces = mesh.faces->data();
    const bool textured = mesh.hasUvs();
    const Vec2* uvs = textured ? mesh.uvs->data() : nullptr;
    const int32_t* uvFaces = textured ? mesh.uvFaces->data() : nullptr;
    const auto emit = [&](unsigned corner) {
        if (textured) glTexCoord2fv(&uvs[uvFaces[corner]].u);
        glArrayElement(faces[corner]);
    };

    fx::bindArrays(mesh);
    glBegin(GL_LINES);
    for (unsigned f = 0; f < triangles; ++f) {
        if (mesh.normals) {
            const Vec3 n = mesh.faceNormal(f, true);
            glNormal3f(n.x, n.y, n.z);
        }
        for (unsigned k = 0; k < 3; ++k) {
            if (!mesh.edgeVisible(f, k)) continue;
            emit(3 * f + k);
            emit(3 * f + (k + 1) % 3);
        }
    }
    glEnd();
    fx::unbindArrays();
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
