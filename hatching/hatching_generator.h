// HatchingGenerator: draws a seamless hatching image into the current GL
// target, many copies of the stroke image (the context's current texture)
// scattered over the unit square so that the covered fraction follows a tone.
//
// Each stroke has its own opacity (between "alpha min" and "alpha max"),
// elongation ("ratio", jittered by "ratio rand") and direction ("rotate",
// jittered by "rotate rand"); the strokes past the first (1 - "cross hatch")
// share of the budget are turned by 90 degrees. Strokes are drawn nine times,
// shifted by -1, 0 and +1 in x and y, so the image tiles without seams.
//
// Reproducibility: every generation reseeds the C runtime's rand() with
// trunc(seed * 65536) and takes exactly seven draws per stroke, so equal
// parameters give the same image, and the image of a higher coverage contains
// every stroke of a lower one (strokes only add up). MeshHatching relies on
// both for its tone textures.
//
// The stroke budget N = 7 / (min(w, 1) * min(h, 1)) makes the strokes' total
// area seven times the square at coverage 1, whatever the stroke size; at most
// 10000 strokes are drawn.
#pragma once

#include "framework/effect.h"
#include "framework/param_meaning.h"
#include "gl/records.h"

class HatchingGenerator : public Effect {
public:
    // What the effect and its parameters mean (framework/param_meaning.h).
    static fx::EffectMeaning meaning();
    // The stroke parameters' texts, which MeshHatching declares too.
    static fx::MeaningRows strokeMeanings();

    static constexpr int kMaxStrokes = 10000;
    // The largest coverage drawn (the tone textures ask for at most 7/6).
    static constexpr float kMaxCoverage = 2.0f;
    static constexpr int kGridSide = 32;  // cells per side of the placement grid

    // The text is fixed by the binary contract with hosts: it must not be corrected.
    const char* getDescription() override { return "FIXME"; }
    const char* getAuthor() override { return "Ardis KOVELT"; }
    int getCategory() override { return kCategoryRenderer; }

    void declareParameters(ParameterList* list) override;
    // Draws the image for coverage "luminosity" with the context's texture as
    // the stroke image; false (and no GL change) without a texture channel.
    bool process(Context* context) override;

    // The stroke size of a "size" value: a fraction of the square's side.
    static float strokeSizeOf(float size);

    // Draws one hatching image into the current GL target, in the unit-square
    // overlay, additively (blend mode 1). strokeSize is a fraction of the
    // square's side, coverage a fraction of the stroke budget. A null stroke
    // image, or one without a GL texture or pixels, gives plain white quads.
    void generateStrokes(Texture* strokeImage, float coverage, float strokeSize) const;

    // Parameters (stored values; defaults are written by declareParameters).
    float size = 0.5f;        // stroke size through the size curve
    float seed = 0.0f;        // random seed: trunc(seed * 65536)
    float alphaMin = 1.0f;    // lowest stroke opacity
    float alphaMax = 1.0f;    // highest stroke opacity
    float ratio = 0.5f;       // signed: elongation, > 0 along the width
    float ratioRand = 0.0f;   // its square is the elongation's deviation
    float rotate = 0.5f;      // signed: direction, -pi..pi
    float rotateRand = 0.0f;  // direction spread, up to +-pi/2
    float luminosity = 0.5f;  // coverage when used on its own
    float crossHatch = 0.0f;  // share of the budget drawn turned by 90 degrees
};
