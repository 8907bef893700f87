#include "generators/mesh_loader.h"

#include <cstring>
#include <memory>

#include "gl/draw.h"
#include "gl/unwind.h"

namespace {

// A host that fills the record itself may leave arrays out (a null array
// reads as empty). The mesh published has them as resize() makes them: edge
// flags all visible, and uvs only with their uv faces.
void completeArrays(Mesh& mesh) {
    if (!mesh.uvs || !mesh.uvFaces) {
        delete mesh.uvs;
        delete mesh.uvFaces;
        mesh.uvs = nullptr;
        mesh.uvFaces = nullptr;
    }
    if (mesh.faces && !mesh.edgeFlags) {
        const unsigned words = Mesh::edgeWordCount(mesh.faceCount());
        mesh.edgeFlags = std::make_unique<uint32_t[]>(words).release();
        std::memset(mesh.edgeFlags, 0xFF, words * sizeof(uint32_t));
    }
}

}  // namespace

void MeshLoader::declareInputs(ParameterList* list) { list->addInput(kInputMeshFile, "the mesh file", " --- "); }

bool MeshLoader::setInput(int inputIndex, InputReader* reader) {
    // Memory running out while the mesh is read or compiled: the arrays are
    // whole (the old mesh or the new one), drawn without a list until the next read.
    const fx::OnUnwind cutShort([this] { fx::dropDisplayList(mesh); });
    if (!reader->read(inputIndex, &mesh)) return false;
    completeArrays(mesh);
    fx::buildDisplayList(mesh, true);
    return true;
}

bool MeshLoader::process(Context* context) {
    context->setMesh(&mesh);
    return false;
}

fx::EffectMeaning MeshLoader::meaning() {
    return {
        "Publishes a mesh the host read from a file (OBJ, PLY, STL, glTF, ...; a scene names it with "
        "\"mesh\"). It has no parameters: fxhost welds the file's vertices and can give the mesh texture "
        "coordinates (\"uv\").",
        {},
        {}};
}
