#include "generators/mesh_loader.h"

#include "gl/draw.h"
#include "gl/unwind.h"

void MeshLoader::declareInputs(ParameterList* list) { list->addInput(kInputMeshFile, "the mesh file", " --- "); }

bool MeshLoader::setInput(int inputIndex, InputReader* reader) {
    // Memory running out while the mesh is read or compiled: the arrays are
    // whole (the old mesh or the new one), drawn without a list until the next read.
    const fx::OnUnwind cutShort([this] { fx::dropDisplayList(mesh); });
    if (!reader->read(inputIndex, &mesh)) return false;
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
