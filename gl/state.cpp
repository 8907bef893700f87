/*
 * Implements StateScope. Every setter first puts its rows in charge_ and only then changes GL, and
 * the destructor walks kEndStateTable and calls end for each charged row. overlay saves the two
 * matrices and counts the clip planes it disables, and end reads these back for the restore rows.
 * The glBlendEquationEXT entry point is looked up lazily and kept in one file-level pointer, which
 * blendMode, end and the availability queries share.
 */
#include "gl/state.h"

#include <cassert>
#include <cmath>

#include "gl/platform.h"

namespace fx {
namespace {

using BlendEquationFn = void (*)(GLenum);
// Stays null until a look-up succeeds. lookUpBlendEquation asks again on each call while it is
// null.
BlendEquationFn blendEquation = nullptr;

BlendEquationFn lookUpBlendEquation() {
    if (!blendEquation) blendEquation = reinterpret_cast<BlendEquationFn>(glProcAddress("glBlendEquationEXT"));
    return blendEquation;
}

void setMaterial(GLenum which, const float* rgba) { glMaterialfv(GL_FRONT_AND_BACK, which, rgba); }

// GL refuses exponents outside 0..128 with an error left for the host.
void setShininess(float shininess) {
    const float exponent = shininess * 128.0f;
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, exponent >= 0.0f ? std::fmin(exponent, 128.0f) : 0.0f);
}

}  // namespace

bool blendEquationAvailable() { return blendEquation != nullptr; }

void forgetBlendEquation() { blendEquation = nullptr; }

// Any choice other than 1 or 2 gives 0, and cullFaces leaves culling untouched for 0.
GLenum cullFaceMode(int choice) {
    switch (choice) {
        case 1: return GL_BACK;
        case 2: return GL_FRONT;
        default: return 0;
    }
}

// Walking the table rather than the set keeps the table order. kMatrixMode comes after kMatrices,
// so the matrix mode is set last.
StateScope::~StateScope() {
    for (const EndStateRow& row : kEndStateTable)
        if (charge_.has(row.row)) end(row);
}

void StateScope::end(const EndStateRow& row) {
    switch (row.kind) {
        case GlKind::kCapability:
            if (row.fixed[0])
                glEnable(row.name);
            else
                glDisable(row.name);
            break;
        case GlKind::kLightModel: glLightModeli(row.name, row.fixed[0]); break;
        case GlKind::kDepthMask: glDepthMask(GLboolean(row.fixed[0])); break;
        case GlKind::kShadeModel: glShadeModel(GLenum(row.fixed[0])); break;
        case GlKind::kBlendEquation:
            // Without the entry point, no mode with an equation could have changed the equation,
            // so nothing is sent.
            if (blendEquation) blendEquation(GLenum(row.fixed[0]));
            break;
        case GlKind::kTextureFilters:
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, row.fixed[0]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, row.fixed[1]);
            break;
        case GlKind::kLineWidth: glLineWidth(GLfloat(row.fixed[0])); break;
        case GlKind::kMaterial:
            setMaterial(GL_AMBIENT, DefaultMaterial::kAmbient);
            setMaterial(GL_DIFFUSE, DefaultMaterial::kDiffuse);
            setMaterial(GL_SPECULAR, DefaultMaterial::kSpecular);
            // The default exponent is set directly; setShininess would scale it by 128.
            glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, DefaultMaterial::kShininess);
            setMaterial(GL_EMISSION, DefaultMaterial::kEmission);
            break;
        case GlKind::kClipPlanes:
            // Re-enables exactly the planes that overlay switched off, which are always planes 0
            // to count-1.
            for (int i = 0; i < disabledClipPlanes_; ++i) glEnable(GLenum(GL_CLIP_PLANE0 + i));
            break;
        case GlKind::kMatrices:
            // Loading identity and then multiplying by the saved array puts each matrix back
            // exactly as overlay read it.
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glMultMatrixd(projection_);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            glMultMatrixd(modelview_);
            break;
        case GlKind::kMatrixMode: glMatrixMode(GLenum(row.fixed[0])); break;
    }
}

void StateScope::resetAtEnd(EndStates rows) {
    // Restore rows are refused because only overlay records the found values that their ends need.
    for (const EndStateRow& row : kEndStateTable) assert(!rows.has(row.row) || row.action == EndAction::kReset);
    take(rows);
}

void StateScope::blendMode(int mode) {
    const BlendModeRow* m = blendModeRow(mode);
    // "none" and modes past the table take no rows. The host's blending stays as it is unless the
    // path also called resetAtEnd, as kSurfaceEnd does.
    if (!m || m->source == 0) return;
    take({EndState::kBlend, EndState::kBlendEquation});
    glEnable(GL_BLEND);
    glBlendFunc(m->source, m->destination);
    if (m->equation != 0) {
        // The rows are already taken, so a mode whose equation cannot be set draws unblended and
        // still ends with blending off.
        if (BlendEquationFn equation = lookUpBlendEquation())
            equation(m->equation);
        else
            glDisable(GL_BLEND);
    }
}

void StateScope::shadeModel(GLenum model) {
    take({EndState::kShadeModel});
    glShadeModel(model);
}

void StateScope::cullFaces(GLenum mode) {
    if (mode == 0) return;
    take({EndState::kCullFace});
    glCullFace(mode);
    glEnable(GL_CULL_FACE);
}

void StateScope::twoSidedLighting() {
    take({EndState::kTwoSidedLighting});
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
}

void StateScope::localViewer() {
    take({EndState::kLocalViewer});
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
}

void StateScope::lighting() {
    take({EndState::kLighting, EndState::kNormalize});
    glEnable(GL_LIGHTING);
    glEnable(GL_NORMALIZE);
}

void StateScope::material(const float* ambient, const float* diffuse, const float* specular, float shininess,
                          const float* emission) {
    take({EndState::kMaterial});
    setMaterial(GL_AMBIENT, ambient);
    setMaterial(GL_DIFFUSE, diffuse);
    setMaterial(GL_SPECULAR, specular);
    // Scales 0..1 to the GL exponent, so 0.5 gives 64. Values above 1 clamp to 128, and negative
    // values or NaN fail the comparison and give 0.
    setShininess(shininess);
    setMaterial(GL_EMISSION, emission);
}

void StateScope::depthWritesOff() {
    take({EndState::kDepthWrites});
    glDepthMask(GL_FALSE);
}

void StateScope::depthTestOff() {
    take({EndState::kDepthTest});
    glDisable(GL_DEPTH_TEST);
}

void StateScope::lineWidth(float width) {
    take({EndState::kLineWidth});
    glLineWidth(width);
}

void StateScope::lineSmoothing() {
    take({EndState::kLineSmooth});
    glEnable(GL_LINE_SMOOTH);
}

void StateScope::bindTexture(uint32_t glName) {
    take({EndState::kTexturing});
    // The row is taken before this return, so texturing ends off even when nothing was bound.
    if (glName == Texture::kNoName) return;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, glName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

void StateScope::texturing() {
    take({EndState::kTexturing});
    glEnable(GL_TEXTURE_2D);
}

void StateScope::textureFilters(bool smooth) {
    take({EndState::kTextureFilters});
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, smooth ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, smooth ? GL_LINEAR : GL_NEAREST);
}

void StateScope::overlay() {
    // A second call would save the overlay's own matrices over the host's, and the end would
    // restore those instead.
    assert(!charge_.has(EndState::kMatrices) && "one overlay per scope");
    take({EndState::kClipPlanes, EndState::kMatrices, EndState::kMatrixMode, EndState::kDepthTest,
          EndState::kDepthWrites});
    glMatrixMode(GL_PROJECTION);
    glGetDoublev(GL_PROJECTION_MATRIX, projection_);
    glLoadIdentity();
    // The top is 0 and the bottom is 1, which makes y grow downward.
    glOrtho(0, 1, 1, 0, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview_);
    glLoadIdentity();
    GLint maxPlanes = 0;
    glGetIntegerv(GL_MAX_CLIP_PLANES, &maxPlanes);
    // Only the leading run of enabled planes is switched off. For example, with planes 0, 1 and 3
    // on, the count is 2 and plane 3 stays on.
    while (disabledClipPlanes_ < maxPlanes && glIsEnabled(GLenum(GL_CLIP_PLANE0 + disabledClipPlanes_))) {
        glDisable(GLenum(GL_CLIP_PLANE0 + disabledClipPlanes_));
        ++disabledClipPlanes_;
    }
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
}

void setTexturedColor(const float* rgba, bool lit) {
    // rgba must hold four floats. When lit, only its alpha reaches the colour, and the diffuse
    // material takes the whole of it.
    if (lit) {
        setMaterial(GL_DIFFUSE, rgba);
        glColor4f(1.0f, 1.0f, 1.0f, rgba[3]);
    } else {
        glColor4fv(rgba);
    }
}

}  // namespace fx
