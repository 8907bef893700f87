// GL state helpers shared by every drawing effect.
//
// A scope sets its state when it begins and puts a fixed value back when it
// ends, not the value it found.
#pragma once

#include <GL/gl.h>

#include "gl/records.h"

namespace fx {

// Blend modes 1-7 (0 and 8+ draw unblended):
//   1 SRC_ALPHA,ONE  2 SRC_ALPHA,ONE_MINUS_SRC_ALPHA  3 DST_COLOR,ZERO
//   4 SRC_ALPHA,ONE reverse-subtract  5 ONE,SRC_ALPHA subtract
//   6 DST_COLOR,SRC_COLOR min  7 DST_COLOR,SRC_COLOR max
// Modes 4-7 need "glBlendEquationEXT"; without it they draw unblended.
// Ends with blending off and the equation back to GL_FUNC_ADD.
class BlendModeScope {
public:
    explicit BlendModeScope(int mode);
    ~BlendModeScope();
    BlendModeScope(const BlendModeScope&) = delete;
    BlendModeScope& operator=(const BlendModeScope&) = delete;
};

// A "blending mode" parameter chooses among this many modes.
constexpr int kBlendModeChoices = 64;

// Opaque modes, none (0) and multiply (3), draw with alpha 1.
inline bool blendModeIsOpaque(int mode) { return mode == 0 || mode == 3; }

// Only opaque drawing (0) and plain transparency (2) take part in depth, so
// that additive, multiplying or subtracting layers never hide what follows.
inline bool blendModeUsesDepth(int mode) { return mode == 0 || mode == 2; }

// True once "glBlendEquationEXT" has been found (looked up on the first use of
// modes 4-7, retried while missing).
bool blendEquationAvailable();

// Binds a texture for drawing (repeat wrap, trilinear filtering); ends with
// GL_TEXTURE_2D disabled. Binds nothing when there is no image.
class TextureScope {
public:
    explicit TextureScope(Texture& texture);
    explicit TextureScope(uint32_t glName);
    ~TextureScope();
    TextureScope(const TextureScope&) = delete;
    TextureScope& operator=(const TextureScope&) = delete;
    bool bound() const { return bound_; }

private:
    bool bound_ = false;
};

// Binds the context's current texture like TextureScope. Its end does
// nothing: the effects that use it disable texturing themselves.
class ContextTextureScope {
public:
    explicit ContextTextureScope(Texture* texture);  // null: binds nothing
    ContextTextureScope(const ContextTextureScope&) = delete;
    ContextTextureScope& operator=(const ContextTextureScope&) = delete;
    bool bound() const { return bound_; }

private:
    bool bound_ = false;
};

// The cull face of a "culling" choice: 0 none (returns 0), 1 back faces,
// 2 front faces.
GLenum cullFaceMode(int choice);

// Culls the given faces (GL_BACK or GL_FRONT; 0 culls nothing); ends with
// culling off and the cull face left as set.
class CullScope {
public:
    explicit CullScope(GLenum mode);  // 0: no culling
    ~CullScope();
    CullScope(const CullScope&) = delete;
    CullScope& operator=(const CullScope&) = delete;
};

// Two-sided lighting while the scope lasts, when asked; ends with it off
// when the scope switched it on, untouched otherwise.
class TwoSideScope {
public:
    explicit TwoSideScope(bool twoSided);
    ~TwoSideScope();
    TwoSideScope(const TwoSideScope&) = delete;
    TwoSideScope& operator=(const TwoSideScope&) = delete;

private:
    bool twoSided_;
};

// Unit-square overlay: x right 0..1, y down 0..1, identity modelview, user
// clip planes off. Ends in modelview mode with both matrices and the clip
// planes it switched off put back.
class OrthoScope {
public:
    OrthoScope();
    ~OrthoScope();
    OrthoScope(const OrthoScope&) = delete;
    OrthoScope& operator=(const OrthoScope&) = delete;

private:
    GLdouble projection_[16];
    GLdouble modelview_[16];
    int disabledClipPlanes_ = 0;
};

// The colour of a texture-multiplying drawing. Lit: diffuse material := rgba
// and colour := (1, 1, 1, alpha); unlit: colour := rgba.
void setTexturedColor(const float* rgba, bool lit);
// Material of front and back faces; rgba holds four floats.
void setAmbient(const float* rgba);
void setDiffuse(const float* rgba);
void setEmission(const float* rgba);
void setSpecular(const float* rgba, float shininess);  // shininess 0..1 -> 0..128
// GL's default material on front and back faces.
void resetMaterial();

// The restores of the fixed values at the end of a drawing.
inline void restoreShadeModel() { glShadeModel(GL_SMOOTH); }
inline void restoreLighting() { glDisable(GL_LIGHTING); }
inline void restoreNormalize() { glDisable(GL_NORMALIZE); }
inline void restoreDepthMask() { glDepthMask(GL_TRUE); }
inline void restoreTexturing() { glDisable(GL_TEXTURE_2D); }
void restoreTextureFilters();

}  // namespace fx
