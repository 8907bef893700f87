// The GL state a drawing effect leaves behind: one table, applied by
// StateScope (gl/state.h) at the end of every drawing.
//
// A drawing sets the state it needs through a StateScope. The scope takes
// charge of every row whose GL state it changed; a drawing path may name
// further rows that its end resets even when they were not changed (a
// surface drawn unlit still ends with lighting off). When the scope ends,
// each row in its charge is reset to the row's fixed value or, for the rows
// of the overlay, restored to the value found when the scope took it over.
// The client arrays end by the one rule of gl/client_arrays.h, applied by the
// ClientArrays scope of every drawing from arrays. Everything else an effect
// changes (the current colour, the blend function, the cull-face mode, the
// bound texture and its wrapping, a material set outside the scope, the clear
// colour) is left as the drawing set it.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <initializer_list>

#ifndef GL_FUNC_ADD
#define GL_FUNC_ADD 0x8006
#endif
#ifndef GL_BLEND_EQUATION
#define GL_BLEND_EQUATION 0x8009
#endif

namespace fx {

// The rows of the table, in its order.
enum class EndState : uint8_t {
    kBlend,
    kBlendEquation,
    kCullFace,
    kTwoSidedLighting,
    kLocalViewer,
    kLighting,
    kNormalize,
    kDepthWrites,
    kDepthTest,
    kShadeModel,
    kTexturing,
    kTextureFilters,
    kLineSmooth,
    kLineWidth,
    kMaterial,
    kClipPlanes,
    kMatrices,
    kMatrixMode,
    kCount
};

// How GL holds a row's state.
enum class GlKind : uint8_t {
    kCapability,      // glEnable / glDisable of name; glIsEnabled
    kLightModel,      // glLightModeli of name; glGetIntegerv
    kDepthMask,       // glDepthMask; GL_DEPTH_WRITEMASK
    kShadeModel,      // glShadeModel; GL_SHADE_MODEL
    kBlendEquation,   // the looked-up "glBlendEquationEXT"; GL_BLEND_EQUATION
    kTextureFilters,  // minification, magnification filter of the bound 2-D texture
    kLineWidth,       // glLineWidth; GL_LINE_WIDTH
    kMaterial,        // ambient, diffuse, specular, emission and shininess of both faces
    kClipPlanes,      // the user clip planes, GL_CLIP_PLANE0 on
    kMatrices,        // the projection and modelview matrices
    kMatrixMode,      // glMatrixMode; GL_MATRIX_MODE
};

enum class EndAction : uint8_t {
    kReset,    // set to the row's fixed value
    kRestore,  // put back the value found when the scope took the row over
};

struct EndStateRow {
    EndState row;
    GlKind kind;
    GLenum name;     // the capability or light-model parameter; 0 where the kind names it
    GLint fixed[2];  // kReset: the end value (a switch: GL_FALSE / GL_TRUE); filters: minification, magnification
    EndAction action;
    const char* what;
};

// Blend equation: reset only once the entry point is known (a mode from 4 to
// 7 was used in this process), for without it no effect can have changed it.
// Material: GL's default (DefaultMaterial below).
// clang-format off
inline constexpr EndStateRow kEndStateTable[] = {
    {EndState::kBlend,            GlKind::kCapability,     GL_BLEND,                    {GL_FALSE},                           EndAction::kReset,   "blending off"},
    {EndState::kBlendEquation,    GlKind::kBlendEquation,  0,                           {GL_FUNC_ADD},                        EndAction::kReset,   "blend equation add"},
    {EndState::kCullFace,         GlKind::kCapability,     GL_CULL_FACE,                {GL_FALSE},                           EndAction::kReset,   "culling off"},
    {EndState::kTwoSidedLighting, GlKind::kLightModel,     GL_LIGHT_MODEL_TWO_SIDE,     {0},                                  EndAction::kReset,   "one-sided lighting"},
    {EndState::kLocalViewer,      GlKind::kLightModel,     GL_LIGHT_MODEL_LOCAL_VIEWER, {0},                                  EndAction::kReset,   "infinite viewer"},
    {EndState::kLighting,         GlKind::kCapability,     GL_LIGHTING,                 {GL_FALSE},                           EndAction::kReset,   "lighting off"},
    {EndState::kNormalize,        GlKind::kCapability,     GL_NORMALIZE,                {GL_FALSE},                           EndAction::kReset,   "normalising off"},
    {EndState::kDepthWrites,      GlKind::kDepthMask,      0,                           {GL_TRUE},                            EndAction::kReset,   "depth writes on"},
    {EndState::kDepthTest,        GlKind::kCapability,     GL_DEPTH_TEST,               {GL_TRUE},                            EndAction::kReset,   "depth test on"},
    {EndState::kShadeModel,       GlKind::kShadeModel,     0,                           {GL_SMOOTH},                          EndAction::kReset,   "smooth shading"},
    {EndState::kTexturing,        GlKind::kCapability,     GL_TEXTURE_2D,               {GL_FALSE},                           EndAction::kReset,   "texturing off"},
    {EndState::kTextureFilters,   GlKind::kTextureFilters, 0,                           {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR}, EndAction::kReset,   "trilinear filters on the bound texture"},
    {EndState::kLineSmooth,       GlKind::kCapability,     GL_LINE_SMOOTH,              {GL_FALSE},                           EndAction::kReset,   "line smoothing off"},
    {EndState::kLineWidth,        GlKind::kLineWidth,      0,                           {1},                                  EndAction::kReset,   "line width 1"},
    {EndState::kMaterial,         GlKind::kMaterial,       0,                           {0},                                  EndAction::kReset,   "GL's default material"},
    {EndState::kClipPlanes,       GlKind::kClipPlanes,     0,                           {0},                                  EndAction::kRestore, "user clip planes as found"},
    {EndState::kMatrices,         GlKind::kMatrices,       0,                           {0},                                  EndAction::kRestore, "projection and modelview as found"},
    {EndState::kMatrixMode,       GlKind::kMatrixMode,     0,                           {GL_MODELVIEW},                       EndAction::kReset,   "modelview matrix mode"},
};
// clang-format on

constexpr bool tableInRowOrder() {
    for (unsigned i = 0; i < sizeof kEndStateTable / sizeof kEndStateTable[0]; ++i)
        if (unsigned(kEndStateTable[i].row) != i) return false;
    return sizeof kEndStateTable / sizeof kEndStateTable[0] == unsigned(EndState::kCount);
}
static_assert(tableInRowOrder(), "one table row for each EndState, in order");

// GL's default material (the kMaterial row's end), for both faces.
struct DefaultMaterial {
    static constexpr float kAmbient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    static constexpr float kDiffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    static constexpr float kSpecular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    static constexpr float kEmission[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    static constexpr float kShininess = 0.0f;
};

// A set of rows.
class EndStates {
public:
    constexpr EndStates() = default;
    constexpr EndStates(std::initializer_list<EndState> rows) {
        for (EndState r : rows) bits_ |= bit(r);
    }
    constexpr bool has(EndState r) const { return (bits_ & bit(r)) != 0; }
    constexpr EndStates operator|(EndStates o) const { return EndStates(bits_ | o.bits_); }
    EndStates& operator|=(EndStates o) {
        bits_ |= o.bits_;
        return *this;
    }

private:
    constexpr explicit EndStates(uint32_t bits) : bits_(bits) {}
    static constexpr uint32_t bit(EndState r) { return 1u << unsigned(r); }
    uint32_t bits_ = 0;
};

// The rows a drawing path resets even when it did not change them.
//
// Surfaces (MeshColor, MeshTexture, MeshEnvmap) end with blending, culling,
// lighting and normalising off and depth writes on whatever they drew with:
// blend mode 0, culling none, unlit or a depth-taking mode leave the host's
// value for the drawing and still reset it.
inline constexpr EndStates kSurfaceEnd = {EndState::kBlend,    EndState::kBlendEquation, EndState::kCullFace,
                                          EndState::kLighting, EndState::kNormalize,     EndState::kDepthWrites};
// Lines (MeshWireframe, MeshContour) end with blending off whatever the mode;
// lighting, normalising, smoothing and depth writes only when they changed them.
inline constexpr EndStates kLineEnd = {EndState::kBlend, EndState::kBlendEquation};

}  // namespace fx
