// GL state for drawing: StateScope, the one scope every drawing effect sets
// its state through, and the small helpers around it.
//
// A scope's calls set GL state and put the rows of the end-state table
// (gl/end_state.h) they change in the scope's charge; its end resets each of
// those rows to the table's fixed value (the overlay's matrices and clip
// planes are restored to what the scope found), whatever the host had before.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cstddef>

#include "gl/end_state.h"
#include "gl/records.h"

namespace fx {

#ifndef GL_MIN
#define GL_MIN 0x8007
#define GL_MAX 0x8008
#endif
#ifndef GL_FUNC_SUBTRACT
#define GL_FUNC_SUBTRACT 0x800A
#define GL_FUNC_REVERSE_SUBTRACT 0x800B
#endif

// A "blending mode" parameter chooses among this many modes.
constexpr int kBlendModeChoices = 64;

// The blend modes a "blending mode" parameter names, by index; the entries
// past them (8 to 63) draw as none, are not opaque and stay out of depth.
struct BlendModeRow {
    const char* name;
    GLenum source, destination;  // both 0: no blending
    GLenum equation;             // 0: none set (GL's add); else needs "glBlendEquationEXT"
    // Draws with alpha 1.
    bool opaque;
    // Takes part in depth: only opaque drawing and plain transparency do, so
    // that additive, multiplying or subtracting layers never hide what follows.
    bool usesDepth;
};

// clang-format off
inline constexpr BlendModeRow kBlendModeTable[] = {
    {"none",             0,            0,                      0,                        true,  true},
    {"add",              GL_SRC_ALPHA, GL_ONE,                 0,                        false, false},
    {"alpha",            GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, 0,                        false, true},
    {"multiply",         GL_DST_COLOR, GL_ZERO,                0,                        true,  false},
    {"reverse-subtract", GL_SRC_ALPHA, GL_ONE,                 GL_FUNC_REVERSE_SUBTRACT, false, false},
    {"subtract",         GL_ONE,       GL_SRC_ALPHA,           GL_FUNC_SUBTRACT,         false, false},
    {"min",              GL_DST_COLOR, GL_SRC_COLOR,           GL_MIN,                   false, false},
    {"max",              GL_DST_COLOR, GL_SRC_COLOR,           GL_MAX,                   false, false},
};
// clang-format on
inline constexpr int kBlendModeCount = int(sizeof kBlendModeTable / sizeof kBlendModeTable[0]);

// The table's names in index order, for the parameter's texts.
inline constexpr std::array<const char*, kBlendModeCount> kBlendModeNames = [] {
    std::array<const char*, kBlendModeCount> names{};
    for (int i = 0; i < kBlendModeCount; ++i) names[size_t(i)] = kBlendModeTable[i].name;
    return names;
}();

// The row of a mode, or null for the modes past the table.
inline const BlendModeRow* blendModeRow(int mode) {
    return mode >= 0 && mode < kBlendModeCount ? &kBlendModeTable[mode] : nullptr;
}
inline bool blendModeIsOpaque(int mode) {
    const BlendModeRow* row = blendModeRow(mode);
    return row && row->opaque;
}
inline bool blendModeUsesDepth(int mode) {
    const BlendModeRow* row = blendModeRow(mode);
    return row && row->usesDepth;
}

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

    // A mode of kBlendModeTable: blending on with the row's factors and
    // equation (none and the modes past the table change nothing). The
    // equations need "glBlendEquationEXT" (looked up on first use); without
    // it those modes draw unblended. The blend function is left as set.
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
