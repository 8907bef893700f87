/*
 * Implements the line style shared by the line renderers and the frame path of LineEffect.
 * process() first asks lineMesh() for a drawable mesh, so no GL call is made without one; it then
 * opens a StateScope, has setLineState() put the style's blending, width, smoothing, lighting and
 * colour on it, and lets the subclass's drawLines() emit the lines. The scope's end puts the fixed
 * state back. prepare() runs before process() each frame and may overwrite the colour's alpha.
 */
#include "renderers/line_effect.h"

#include "framework/param_declare.h"
#include "framework/param_values.h"
#include "renderers/renderer_meanings.h"

namespace fx {
namespace {

// White at half alpha, the same as the initial value of LineStyle::color.
constexpr float kDefaultColor[4] = {1, 1, 1, 0.5f};

}  // namespace

void LineStyle::declareParameters(ParameterList* list) {
    declarePlain(list, "blending mode", &blendingMode, 0.0f);
    declareColorAlpha(list, "color", color, kDefaultColor);
    // The default 0.1 gives glWidth() = 0.001 + 9.999 x 0.1 = 1.0009, about one pixel.
    declarePlain(list, "line width", &lineWidth, 0.1f);
    declareToggle(list, "anti aliasing", &antiAliasing, true);
    declareToggle(list, "receive lights", &receiveLights, true);
}

void LineStyle::prepare() {
    // Runs every frame, so in an opaque mode any alpha the host sets lasts only until the next
    // prepare().
    if (blendModeIsOpaque(blendMode())) color[3] = 1.0f;
}

int LineStyle::blendMode() const { return choiceIndex(blendingMode, kBlendModeChoices); }

const Mesh* lineMesh(Context* context) {
    // hasMesh(1) is checked before getMesh(); a mesh missing positions or faces counts as no mesh.
    if (!context->hasMesh(1)) return nullptr;
    const Mesh* mesh = context->getMesh();
    if (!mesh || !mesh->positions || !mesh->faces) return nullptr;
    return mesh;
}

void setLineState(StateScope& state, const LineStyle& style, bool sceneLit) {
    const int mode = style.blendMode();
    state.resetAtEnd(kLineEnd);
    state.blendMode(mode);
    state.lineWidth(style.glWidth());
    if (isOn(style.antiAliasing)) state.lineSmoothing();
    // Lit only when both the scene and the toggle allow it; the RGB then goes through the material
    // and the current colour keeps only the alpha.
    if (sceneLit && isOn(style.receiveLights)) {
        state.lighting();
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, style.color);
        glColor4f(1, 1, 1, style.color[3]);
    } else {
        glColor4fv(style.color);
    }
    if (!blendModeUsesDepth(mode)) state.depthWritesOff();
}

}  // namespace fx

bool LineEffect::process(Context* context) {
    const Mesh* mesh = fx::lineMesh(context);
    if (!mesh) return false;
    // The scope lives until process returns, so drawLines runs inside the line state and the state
    // is restored on every way out.
    fx::StateScope state;
    fx::setLineState(state, style, context->lightingEnabled() != 0);
    drawLines(context, *mesh);
    return true;
}

namespace fx {

MeaningRows LineStyle::meanings() {
    static constexpr ParamMeaning kRows[] = {
        kBlendingModeMeaning,
        {"color", "The lines' colour; its alpha is their see-through amount in the alpha blending mode.",
         "its alpha is set to 1 every frame while \"blending mode\" is none or multiply"},
        {"line width",
         "The lines' width in pixels, linear: 0.001 + 10 x value, so 1 pixel at the default 0.1 and 10 at 1."},
        {"anti aliasing", "Smooth line edges (on by default); off draws hard, stair-stepped lines."},
        kReceiveLightsMeaning,
    };
    // The rows follow the order in which declareParameters declares the parameters.
    return rowsOf(kRows);
}

}  // namespace fx
