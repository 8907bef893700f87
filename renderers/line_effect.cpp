#include "renderers/line_effect.h"

#include "framework/param_declare.h"
#include "framework/param_values.h"
#include "renderers/renderer_meanings.h"

namespace fx {
namespace {

constexpr float kDefaultColor[4] = {1, 1, 1, 0.5f};

}  // namespace

void LineStyle::declareParameters(ParameterList* list) {
    declarePlain(list, "blending mode", &blendingMode, 0.0f);
    declareColorAlpha(list, "color", color, kDefaultColor);
    declarePlain(list, "line width", &lineWidth, 0.1f);
    declareToggle(list, "anti aliasing", &antiAliasing, true);
    declareToggle(list, "receive lights", &receiveLights, true);
}

void LineStyle::prepare() {
    if (blendModeIsOpaque(blendMode())) color[3] = 1.0f;
}

int LineStyle::blendMode() const { return choiceIndex(blendingMode, kBlendModeChoices); }

const Mesh* lineMesh(Context* context) {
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
    if (sceneLit && isOn(style.receiveLights)) {
        state.lighting();
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, style.color);
        glColor4f(1, 1, 1, style.color[3]);
    } else {
        glColor4fv(style.color);
    }
    if (!blendModeUsesDepth(mode)) state.depthWritesOff();
}

LineBatch::Scratch& LineBatch::scratch() {
    static Scratch shared;
    return shared;
}

LineBatch::LineBatch(bool withNormals, bool withUvs)
    : scratch_(scratch()), withNormals_(withNormals), withUvs_(withUvs) {
    hadTexCoordArray_ = glIsEnabled(GL_TEXTURE_COORD_ARRAY) != GL_FALSE;
    glVertexPointer(3, GL_FLOAT, 0, scratch_.positions.data());
    glEnableClientState(GL_VERTEX_ARRAY);
    if (withNormals_) {
        glNormalPointer(GL_FLOAT, 0, scratch_.normals.data());
        glEnableClientState(GL_NORMAL_ARRAY);
    }
    if (withUvs_) {
        glTexCoordPointer(2, GL_FLOAT, 0, scratch_.uvs.data());
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    } else {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
}

void LineBatch::flush() {
    if (count_ == 0) return;
    if (withNormals_) lastNormal_ = scratch_.normals[count_ - 1];
    if (withUvs_) lastUv_ = scratch_.uvs[count_ - 1];
    glDrawArrays(GL_LINES, 0, GLsizei(count_));
    count_ = 0;
    sent_ = true;
}

LineBatch::~LineBatch() {
    flush();
    // The current values an immediate drawing would have left.
    if (sent_ && withNormals_) glNormal3f(lastNormal_.x, lastNormal_.y, lastNormal_.z);
    if (withUvs_) {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        if (sent_) glTexCoord2f(lastUv_.u, lastUv_.v);
    }
    if (hadTexCoordArray_) glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
}

}  // namespace fx

bool LineEffect::process(Context* context) {
    const Mesh* mesh = fx::lineMesh(context);
    if (!mesh) return false;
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
    return rowsOf(kRows);
}

}  // namespace fx
