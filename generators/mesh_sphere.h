// MeshSphere: a latitude-longitude sphere (an ellipsoid when the axes differ
// in length) placed by the generator frame, published as the current mesh.
//
// The frame's y axis runs from the south pole to the north pole, x and z span
// the equator. The frame is always orthogonal and scalable ("orthogonal" and
// "enable scale" are fixed on and not declared); the base's "uniform scale" is
// declared as "uniform". "lat. precision" and "long. precision" give the row
// count (poles included) and the segment count through the precision curve
// (0 -> 3, 0.2 -> 6, 0.5 -> 31, 1 -> 511); "uniform precision" holds them
// equal, and averages them the first time it is seen on. "width", "height"
// and "length" are the lengths of the x, y and z axes through the extent
// curve, coupled with the handles both ways.
//
// prepare() couples sliders and counts first and updates the frame last, so
// handles it moves are read back one frame later; process() rebuilds the
// sphere and its display list only when something changed, and publishes it
// every frame.
#pragma once

#include <vector>

#include "framework/param_meaning.h"
#include "generators/generator_effect.h"

class MeshSphere : public GeneratorEffect {
public:
    // What the effect and its parameters mean (framework/param_meaning.h).
    static fx::EffectMeaning meaning();

    MeshSphere();

    const char* getDescription() override { return "Generates a sphere mesh."; }
    const char* getAuthor() override { return "Ostrin"; }
    int getCategory() override { return kCategoryGenerator; }

    void prepare(float time) override;
    bool process(Context* context) override;
    void declareParameters(ParameterList* list) override;

    // Rows or segments for a precision slider value, within the counts the
    // sliders' 0..1 range gives (3 and 511).
    static int count(float precision);

    // Sizes of a sphere of R rows and N segments.
    static unsigned vertexCountFor(unsigned rows, unsigned segments) { return (rows - 2) * segments + 2; }
    static unsigned faceCountFor(unsigned rows, unsigned segments) { return 2 * segments * (rows - 2); }
    static unsigned uvCountFor(unsigned rows, unsigned segments) { return (segments + 1) * rows; }

    // Builds the sphere of rows >= 3 and segments >= 3 through frame into
    // target: writeSphere, then normals and the display list. ring is scratch
    // space, kept by the caller so that rebuilds reuse it.
    static void buildSphere(Mesh& target, const Matrix4& frame, unsigned rows, unsigned segments,
                            std::vector<Vec2>& ring);
    // Positions, texture coordinates, faces and edge flags only (no GL).
    static void writeSphere(Mesh& target, const Matrix4& frame, unsigned rows, unsigned segments,
                            std::vector<Vec2>& ring);

    // Parameters and their last applied values; field order is part of the
    // object's layout.
    float width = 0.5f;  // x axis length, extent curve
    float lastWidth = 0.5f;
    float height = 0.5f;  // y (pole) axis length
    float lastHeight = 0.5f;
    float length = 0.5f;  // z axis length
    float lastLength = 0.5f;
    float latPrecision = 0.2f;
    float longPrecision = 0.2f;
    int32_t latCount = -1;               // rows of the current mesh, poles included
    int32_t longCount = -1;              // segments of the current mesh
    float uniformPrecision = 1.0f;       // toggle
    float lastUniformPrecision = -1.0f;  // raised once, at the first switch-on
    Matrix4 storedFrame{};               // frame matrix at the previous prepare
    bool rebuild = true;

private:
    std::vector<Vec2> ring_;  // (cos, sin) of each segment's longitude
};
