// MeshMappingTransform: scrolls, scales and shears the texture coordinates of
// the current mesh.
//
// Every frame the current mesh is copied and each (u, v) of the copy goes
// through one affine map, in this order (c = scale centre, s = scale factor,
// q = squeeze factor, o = offset):
//   u += (u - cx) * sx;  u += (v - cy) * qx;  u += ox;
//   v += (v - cy) * sy;  v += (u - cx) * qy;  v += oy;     (u already mapped)
// A scale factor s scales about the centre by 1 + s. The factors come from
// their sliders through the curve E(-2, 0, 500): 0.5 is the identity (to
// about 1.1e-7), 0 mirrors, 1 magnifies 501 times. They are derived again
// only when their sliders move. With "scale uniform" on, the slider that
// moved drags the other along (y wins when both moved), and the host sees it.
//
// Each offset is "x offset"/"y offset" plus an accumulator that the speed
// drives through time (one texture width per time unit at full speed), kept
// in 0..1. The mapped coordinates themselves are not wrapped: repetition is
// the renderer's wrap mode. A current mesh without texture coordinates makes
// process() return false; no current mesh at all returns true.
#pragma once

#include "framework/param_meaning.h"
#include "modifiers/oscillator.h"
#include "gl/records.h"
#include "modifiers/animated_effect.h"

class MeshMappingTransform : public AnimatedEffect {
public:
    // What the effect and its parameters mean (framework/param_meaning.h).
    static fx::EffectMeaning meaning();

    MeshMappingTransform();

    const char* getDescription() override { return "Modifies current mesh's texture coordinates."; }
    const char* getAuthor() override { return "Ostrin"; }
    int getCategory() override { return kCategoryModifier; }

    bool reset(int) override;
    void prepare(float time) override;
    bool process(Context* context) override;
    void declareParameters(ParameterList* list) override;

    // Switches both motions to the faster speed curve E(0, 0.1, 5). Past the
    // end of the host interface, so hosts cannot call it: in use the motions
    // keep the curve E(0.01, 0.1, 1).
    virtual bool useFastSpeedCurve(int, int);

    fx::Oscillator xMotion;  // speed "x speed", phase "x offset"
    fx::Oscillator yMotion;  // speed "y speed", phase "y offset"
    float xOffsetValue = 0.0f;
    float yOffsetValue = 0.0f;
    float xSqueezeFactor = 0.0f;
    float ySqueezeFactor = 0.0f;
    float xSqueeze = 0.5f;  // signed scalar, used as stored
    float ySqueeze = 0.5f;
    // The last-value fields start as NaN, which equals nothing: the first
    // time update derives every factor.
    float lastXSqueeze;
    float lastYSqueeze;
    float xScaleCenter = 0.5f;
    float yScaleCenter = 0.5f;
    float lastXScale;
    float lastYScale;
    float lastUniform;
    float scaleUniform = 1.0f;  // toggle, on
    float xScale = 0.5f;
    float yScale = 0.5f;
    float xScaleFactor = 0.0f;
    float yScaleFactor = 0.0f;
    Mesh mesh;

private:
    void updateFactors();
};
