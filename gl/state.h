// GL state for drawing: StateScope, the one scope every drawing effect sets
// its state through, and the small helpers around it.
//
// A scope's calls set GL state and put the rows of the end-state table
// (gl/end_state.h) they change in the scope's charge; its end resets each of
// those rows to the table's fixed value (the overlay's matrices and clip
// planes are restored to what the scope found), whatever the host had before.
#pragma once

#include <GL/gl.h>

#include "gl/end_state.h"
#include "gl/records.h"

namespace fx {

// A "blending mode" parameter chooses among this many modes.
constexpr int kBlendModeChoices = 64;

// Opaque modes, none (0) and multiply (3), draw with alpha 1.
inline bool blendModeIsOpaque(int mode) { return mode == 0 || mode == 3; }

// Only opaque drawing (0) and plain transparency (2) take part in depth, so
// that additive, multiplying or subtracting layers never hide what follows.
inline bool blendModeUsesDepth(int mode) { return mode == 0 || mode == 2; }

// True once "glBlendEquationEXT" has been found (looked up on the first use of
// modes 4-7, retried while missing). The answer is process-wide, like the
// entry point.
bool blendEquationAvailable();
// Forgets the entry point, as if no mode from 4 to 7 had been used yet: for
// tests of the state before the first look-up, whatever ran before them.
void forgetBlendEquation();

// The cull face of a "culling" choice: 0 none (returns 0), 1 back faces,
// 2 front faces.
GLenum cullFaceMode(int choice);

class StateScope {
public:
    StateScope() = default;
    // Resets (or restores) every row in the scope's charge, in table order.
    ~StateScope();
    StateScope(const StateScope&) = delete;
    StateScope& operator=(const StateScope&) = delete;

    // Puts rows in the scope's charge without changing them: the end resets
    // them whatever they are then. (Reset rows only: there is nothing found
    // to restore.)
    void resetAtEnd(EndStates rows);

    // Blend modes 1-7 (0 and 8+ change nothing):
    //   1 SRC_ALPHA,ONE  2 SRC_ALPHA,ONE_MINUS_SRC_ALPHA  3 DST_COLOR,ZERO
    //   4 SRC_ALPHA,ONE reverse-subtract  5 ONE,SRC_ALPHA subtract
    //   6 DST_COLOR,SRC_COLOR min  7 DST_COLOR,SRC_COLOR max
    // Modes 4-7 need "glBlendEquationEXT" (looked up on first use); without
    // it they draw unblended. The blend function is left as set.
    void blendMode(int mode);
    // GL_FLAT or GL_SMOOTH.
    void shadeModel(GLenum model);
    // Culls GL_BACK or GL_FRONT faces (the cull-face mode is left as set);
    // 0 changes nothing.
    void cullFaces(GLenum mode);
    void twoSidedLighting();
    void localViewer();
    // GL_LIGHTING and GL_NORMALIZE on.
    void lighting();
    // The material of both faces; shininess 0..1 (times 128).
    void material(const float* ambient, const float* diffuse, const float* specular, float shininess,
                  const float* emission);
    void depthWritesOff();
    void depthTestOff();
    void lineWidth(float width);
    void lineSmoothing();

    // Texturing on, and the texture bound with repeat wrapping and trilinear
    // filters; when glName is Texture::kNoName nothing is bound or switched
    // on. Either way texturing is off at the end.
    void bindTexture(uint32_t glName);
    // Texturing on, for textures bound one after the other by the caller.
    void texturing();
    // Filters of the bound texture: trilinear when smooth, nearest texels
    // (between the two nearest mipmaps) otherwise.
    void textureFilters(bool smooth);

    // The unit-square overlay: x right 0..1, y down 0..1, identity modelview,
    // the leading enabled user clip planes off, depth test and depth writes
    // off. Ends in modelview mode with both matrices and those clip planes
    // back as found, depth test and depth writes on. Once per scope.
    void overlay();

private:
    void take(EndStates rows) { charge_ |= rows; }
    void end(const EndStateRow& row);

    EndStates charge_;
    GLdouble projection_[16] = {};
    GLdouble modelview_[16] = {};
    int disabledClipPlanes_ = 0;
};

// The colour of a texture-multiplying drawing. Lit: diffuse material := rgba
// and colour := (1, 1, 1, alpha); unlit: colour := rgba. Both are left as set.
void setTexturedColor(const float* rgba, bool lit);

}  // namespace fx
