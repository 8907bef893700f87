// MeshLoader: publishes a mesh that the host read from a file.
//
// The host fills the mesh through the reader (input 0, type 6); the effect
// compiles it into a display list once (computing normals when the file gave
// none) and publishes the same mesh every frame. Before any successful read it
// publishes an empty mesh. A failed read keeps the previous mesh.
#pragma once

#include "framework/effect.h"
#include "framework/param_meaning.h"
#include "gl/records.h"

class MeshLoader : public Effect {
public:
    // What the effect and its parameters mean (framework/param_meaning.h).
    static fx::EffectMeaning meaning();

    const char* getDescription() override { return "Loads mesh from a file."; }
    const char* getAuthor() override { return "Ostrin"; }
    int getCategory() override { return kCategoryGenerator; }

    void declareInputs(ParameterList* list) override;
    bool setInput(int inputIndex, InputReader* reader) override;
    bool process(Context* context) override;

    Mesh mesh;
};
