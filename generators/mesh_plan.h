// MeshPlan: a flat rectangular grid of triangles, placed, oriented and sized
// by the generator frame, published as the current mesh.
//
// The grid spans -1..1 along the frame's x and z axes (half-extents |X| and
// |Z|) and faces along its y axis. "width precision" and "length precision"
// give the vertex counts along x and z through the precision curve (0 -> 2,
// 0.2 -> 7, 0.5 -> 30, 1 -> 200); "uniform precision" holds them equal (a
// moved length precision wins). "width" and "length" are the lengths of the
// x and z axes through the extent curve: moving a slider moves its handle, and
// moving the frame writes both sliders back.
//
// prepare() updates the frame first, then couples the sliders and decides
// whether the grid must be rebuilt; process() rebuilds the grid and its
// display list only then, and publishes it every frame.
#pragma once

#include "framework/param_meaning.h"
#include "generators/generator_effect.h"

class MeshPlan : public GeneratorEffect {
public:
    // What the effect and its parameters mean (framework/param_meaning.h).
    static fx::EffectMeaning meaning();

    MeshPlan();

    const char* getDescription() override { return "Generates a simple plan mesh."; }
    const char* getAuthor() override { return "Ostrin"; }
    int getCategory() override { return kCategoryGenerator; }

    bool reset(int) override;
    void prepare(float time) override;
    bool process(Context* context) override;
    void declareParameters(ParameterList* list) override;

    // Vertices along one direction for a precision slider value, within the
    // counts the sliders' 0..1 range gives (2 and 200).
    static unsigned vertexCount(float precision);

    // Builds the grid of nW >= 2 x nL >= 2 vertices through frame into
    // target: writeGrid, then normals and the display list.
    static void buildGrid(Mesh& target, const Matrix4& frame, unsigned nW, unsigned nL);
    // Positions, texture coordinates, faces and edge flags only (no GL).
    static void writeGrid(Mesh& target, const Matrix4& frame, unsigned nW, unsigned nL);

    // Parameters and their last applied values; field order is part of the
    // object's layout.
    float length = 0.5f;  // z axis length, extent curve
    float width = 0.5f;   // x axis length, extent curve
    float lastLength = 0.5f;
    float lastWidth = 0.5f;
    bool rebuild = true;
    float widthPrecision = 0.2f;
    float lengthPrecision = 0.2f;
    float lastWidthPrecision = -1.0f;
    float lastLengthPrecision = -1.0f;
    float uniformPrecision = 1.0f;  // toggle
    float lastUniformPrecision = 1.0f;
    Matrix4 storedFrame{};  // frame matrix at the previous prepare
};
