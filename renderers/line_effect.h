// The line style shared by the line renderers (MeshWireframe, MeshContour) and
// LineEffect, the abstract base of the renderers that draw lines computed
// from the current mesh.
//
// One implementation serves every line renderer: the style's five fields (in
// this order), their parameters, the per-frame prepare and the drawing frame
// that sets the GL state up before the lines and puts the fixed state back
// after them.
#pragma once

#include <cmath>

#include "framework/effect.h"
#include "gl/records.h"
#include "gl/state.h"

namespace fx {

struct LineStyle {
    float antiAliasing = 1.0f;         // toggle: smooth lines
    float lineWidth = 0.1f;            // 0..1 -> GL width 0.001..10
    float blendingMode = 0.0f;         // choice among 64; 1..7 blend
    float color[4] = {1, 1, 1, 0.5f};  // r, g, b, a
    float receiveLights = 1.0f;        // toggle: lit when the scene is lit

    // "blending mode", "color" (alpha first), "line width", "anti aliasing",
    // "receive lights", with their defaults.
    void declareParameters(ParameterList* list);
    // Opaque modes (none, and 3 which multiplies) draw with alpha 1: the
    // colour's alpha is forced to 1 and the host's slider follows.
    void prepare();

    // The blend mode chosen by "blending mode", clamped to 0..63.
    int blendMode() const;
    // GL line width of the "line width" slider.
    // GL refuses widths of 0 or less with an error left for the host.
    float glWidth() const {
        const float w = 0.001f + 9.999f * lineWidth;
        return w > 0.001f ? std::fmin(w, 0.001f + 9.999f) : 0.001f;
    }
};

// The current mesh when it can be drawn as lines (it has positions and
// faces), null otherwise. Makes no GL call.
const Mesh* lineMesh(Context* context);

// The state around the lines, set when the frame begins and put back to the
// fixed values when it ends:
//   blending mode n (1..7 blend)       -> blending off
//   line width from the slider         -> 1.0
//   GL_LINE_SMOOTH when anti-aliased   -> off
//   lit: GL_LIGHTING, GL_NORMALIZE on, material ambient and diffuse := colour,
//        colour := (1, 1, 1, alpha)     -> both off (material, colour stay)
//   unlit: colour := style colour       -> stays
//   depth writes off unless n is 0 or 2 -> on
class LineFrame {
public:
    LineFrame(const LineStyle& style, bool sceneLit);
    ~LineFrame();
    LineFrame(const LineFrame&) = delete;
    LineFrame& operator=(const LineFrame&) = delete;

private:
    BlendModeScope blend_;  // left last, after every other restore
    bool smooth_;
    bool lit_;
    bool depthWritesOff_;
};

}  // namespace fx

// Abstract base of the renderers whose lines are computed from the current
// mesh (MeshContour): holds the line style, declares its parameters and runs
// the drawing frame around drawLines().
class LineEffect : public Effect {
public:
    void declareParameters(ParameterList* list) override { style.declareParameters(list); }
    void prepare(float) override { style.prepare(); }
    int getCategory() override { return kCategoryRenderer; }

    // False without a current mesh with positions and faces (no GL call then);
    // true once the lines are drawn inside the frame.
    bool process(Context* context) override;

    fx::LineStyle style;

protected:
    // Emits the lines of the mesh; called between the frame's set-up and
    // restore, outside any glBegin.
    virtual void drawLines(Context* context, const Mesh& mesh) = 0;
};
