// The line style shared by the line renderers (MeshWireframe, MeshContour) and
// LineEffect, the abstract base of the renderers that draw lines computed
// from the current mesh.
//
// One implementation serves every line renderer: the style's five fields (in
// this order), their parameters, the per-frame prepare and the line state
// that is set up before the lines and puts the fixed state back after them.
#pragma once

#include <cmath>

#include "framework/effect.h"
#include "framework/param_meaning.h"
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
    // Their texts (framework/param_meaning.h).
    static MeaningRows meanings();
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

// Sets the state of a line drawing on the scope; its end puts the fixed
// state back:
//   blending mode n (1..7 blend)       -> blending off, whatever n (kLineEnd)
//   line width from the slider         -> 1.0
//   GL_LINE_SMOOTH when anti-aliased   -> off
//   lit: GL_LIGHTING, GL_NORMALIZE on, material ambient and diffuse := colour,
//        colour := (1, 1, 1, alpha)     -> both off (material, colour stay)
//   unlit: colour := style colour       -> stays
//   depth writes off unless n is 0 or 2 -> on
// State the lines do not change (lighting when unlit, depth writes in modes 0
// and 2, smoothing when not anti-aliased) stays as the host had it.
void setLineState(StateScope& state, const LineStyle& style, bool sceneLit);

}  // namespace fx

// Abstract base of the renderers whose lines are computed from the current
// mesh (MeshContour): holds the line style, declares its parameters and draws
// drawLines() in the line state.
class LineEffect : public Effect {
public:
    void declareParameters(ParameterList* list) override { style.declareParameters(list); }
    void prepare(float) override { style.prepare(); }
    int getCategory() override { return kCategoryRenderer; }

    // False without a current mesh with positions and faces (no GL call then);
    // true once the lines are drawn in the line state.
    bool process(Context* context) override;

    fx::LineStyle style;

protected:
    // Emits the lines of the mesh (through a VertexBatch of GL_LINES,
    // gl/vertex_batch.h); called with the line state set.
    virtual void drawLines(Context* context, const Mesh& mesh) = 0;
};
