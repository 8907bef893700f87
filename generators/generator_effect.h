// GeneratorEffect: the base of the parametric generators (MeshPlan,
// MeshSphere). It owns the generated mesh and a coordinate frame that the
// user places in the scene: a centre point and three axis handles, edited as
// numbers or dragged in the host's edition view.
//
// The handles are absolute points; the axis vectors run from the centre to
// them. Every frame, frame update keeps them consistent with three toggles:
//   "orthogonal"    the axes stay perpendicular; dragging one handle turns the
//                   whole frame with it (squared once when switched on);
//   "uniform scale" the axes keep one common length (the mean of the lengths
//                   that were dragged, or of all three when switched on);
//   "enable scale"  when off, every axis has the fixed length 5.
// A moved centre carries the handles along and nothing else happens in that
// frame. The generators build their mesh in a local unit space and map it
// through frameMatrix(), so the axes give it position, orientation and size.
//
// The size sliders of the generators ("width", "height", "length") stand for
// axis lengths through the extent curve: 0 gives 1e-5, 0.5 gives 10, 1 about
// 10000. followAxis() writes a slider back from its axis (the host's control
// follows the handle), applySlider() moves a handle to its slider's length.
#pragma once

#include "framework/effect.h"
#include "framework/param_meaning.h"
#include "gl/records.h"
#include "mesh/matrix.h"

class GeneratorEffect : public Effect {
public:
    GeneratorEffect();

    // Re-arms the toggle switches: a toggle that is on counts as switched on
    // at the next frame update, so a run starts with a squared, equalised frame.
    bool reset(int) override;
    // The frame update; the time is not used.
    void prepare(float time) override;
    // The frame as three lines from the centre: x red, y green, z blue. Draws
    // in whatever state the host has set.
    bool drawEditionView() override;
    void declareParameters(ParameterList* list) override;

    // Keeps the handles consistent with the toggles and remembers this frame's
    // values; run once per frame.
    void updateFrame();
    // Columns X, Y, Z and the centre: maps local (u, v, w) to
    // center + u X + v Y + w Z.
    Matrix4 frameMatrix() const;

    // Slider value (0..1) to axis length, and back.
    static float extent(float slider);
    static float inverseExtent(float length);

    // slider := lastSlider := the slider value of the handle's axis length.
    void followAxis(float& slider, float& lastSlider, const Vec3& handle) const;
    // When the slider moved: puts the handle at the slider's length along its
    // axis and remembers the value. True when it moved.
    bool applySlider(float slider, float& lastSlider, Vec3& handle) const;

    // Parameters, in declaration order.
    float orthogonal = 1.0f;    // toggle
    float enableScale = 1.0f;   // toggle
    float uniformScale = 1.0f;  // toggle
    Vec3 center{0, 0, 0};
    Vec3 axisX{5, 0, 0};  // handle positions, not vectors
    Vec3 axisY{0, 5, 0};
    Vec3 axisZ{0, 0, 5};

    // The values at the end of the previous frame update.
    float lastOrthogonal = 0.0f;
    float lastUniformScale = 0.0f;
    Vec3 lastCenter{0, 0, 0};
    Vec3 lastAxisX{5, 0, 0};
    Vec3 lastAxisY{0, 5, 0};
    Vec3 lastAxisZ{0, 0, 5};

    Mesh mesh;  // the generated mesh, published every frame

    // The fixed axis length when "enable scale" is off.
    static constexpr float kFixedAxisLength = 5.0f;
};

namespace fx {

// The rotation that carries the dragged axes (flagged) from their previous
// vectors to their current ones, as the entry-wise mean of each one's own
// rotation, applied to all three previous vectors; each axis keeps its current
// length. No flag: nothing changes.
void followRotation(Vec3 axes[3], const Vec3 previous[3], const bool dragged[3]);

}  // namespace fx

namespace fx {

// The texts of the frame's parameters (framework/param_meaning.h), shared by
// the generators that declare them.
inline constexpr const char* kAxisOverride =
    "rewritten every frame in which the frame changes: turned along when another axis is dragged while "
    "\"orthogonal\" is on, set to the common length while \"uniform scale\" is on, put at length 5 while "
    "\"enable scale\" is off, carried along when \"center\" moves, and moved to its size slider's length when "
    "that slider moves";
inline constexpr ParamMeaning kOrthogonalMeaning{
    "orthogonal",
    "Keeps the three axes perpendicular: dragging one axis handle turns the whole frame with it. Switching it on "
    "squares the frame once."};
inline constexpr ParamMeaning kEnableScaleMeaning{
    "enable scale",
    "Lets the axes' lengths (and the size sliders) size the mesh. Off, every axis has the fixed length 5."};
inline constexpr ParamMeaning kUniformScaleMeaning{
    "uniform scale",
    "Keeps one common length for the three axes, so the mesh scales evenly: the mean of the lengths just "
    "changed (of all three when it is switched on)."};
inline constexpr ParamMeaning kCenterMeaning{
    "center", "Where the mesh sits: the origin of its frame of axes. Moving it carries the axis handles along."};
inline constexpr ParamMeaning kAxisXMeaning{
    "axis x",
    "The tip of the mesh's x axis, a point in the scene: its direction from \"center\" turns the mesh and its "
    "distance is the mesh's half size along x (5 by default).",
    kAxisOverride};
inline constexpr ParamMeaning kAxisYMeaning{
    "axis y",
    "The tip of the mesh's y axis, a point in the scene: its direction from \"center\" turns the mesh and its "
    "distance is the mesh's half size along y (a plane's normal; 5 by default).",
    kAxisOverride};
inline constexpr ParamMeaning kAxisZMeaning{
    "axis z",
    "The tip of the mesh's z axis, a point in the scene: its direction from \"center\" turns the mesh and its "
    "distance is the mesh's half size along z (5 by default).",
    kAxisOverride};

}  // namespace fx
