// MeshWireframe: draws the visible edges of the current mesh as lines in the
// shared line style.
//
// Edge k of triangle f (corner k to corner (k + 1) % 3) is drawn when its bit
// in the mesh's edge flags is set, once per triangle: an edge shared by two
// triangles with both bits set is drawn twice. Each triangle sends its unit
// face normal first when the mesh has normals, and each corner its texture
// coordinate when the mesh has uvs.
//
// Not a LineEffect, but with the same style fields, parameters, prepare and
// line state.
#pragma once

#include "framework/effect.h"
#include "framework/param_meaning.h"
#include "renderers/line_effect.h"

class MeshWireframe : public Effect {
public:
    // What the effect and its parameters mean (framework/param_meaning.h).
    static fx::EffectMeaning meaning();

    const char* getDescription() override { return "Renders the current mesh's edges using the given color."; }
    const char* getAuthor() override { return "Ostrin"; }
    int getCategory() override { return kCategoryRenderer; }

    void declareParameters(ParameterList* list) override { style.declareParameters(list); }
    void prepare(float) override { style.prepare(); }
    // False without a current mesh with positions and faces (no GL call then).
    bool process(Context* context) override;

    fx::LineStyle style;
};
