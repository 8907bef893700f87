/*
 * Keeps a frame of a centre and three axis handles consistent while a host moves them. Each
 * prepare() compares the fields with copies saved by the last updateFrame() or by reset(). A moved
 * centre translates every handle. A dragged handle or a flipped switch may equalise the axis
 * lengths and restore orthogonality, either by squaring the axes or by turning them all with the
 * average rotation of the dragged ones. Sliders map to axis lengths through one exponential curve.
 */
#include "generators/generator_effect.h"

#include <cmath>

#include "framework/param_declare.h"
#include "framework/param_values.h"
#include "framework/exp_curve.h"

namespace {

// lo = 1e-5, mid - lo = 9.99999, hi - lo = 10000.
const fx::ExpCurve& extentCurve() {
    // Built on first use; gives 1e-5 at slider 0, 10 at 0.5 and 10000.00001 at 1.
    static const fx::ExpCurve curve(0.00001, 0.00001 + 9.99999, 0.00001 + 10000.0);
    return curve;
}

const float kOrigin[3] = {0, 0, 0};
const float kDefaultAxisX[3] = {5, 0, 0};
const float kDefaultAxisY[3] = {0, 5, 0};
const float kDefaultAxisZ[3] = {0, 0, 5};

}  // namespace

namespace fx {

void followRotation(Vec3 axes[3], const Vec3 previous[3], const bool dragged[3]) {
    // Each dragged axis adds the rotation that takes its previous direction onto its current one.
    // The average of these rotations is applied to every previous axis, dragged or not, and each
    // axis keeps its current length.
    int n = 0;
    Matrix4 sum{};
    for (int i = 0; i < 3; ++i) {
        if (!dragged[i]) continue;
        ++n;
        const Vec3 p = previous[i], c = axes[i];
        const Vec3 axis = normalized(cross(p, c));
        // q lies in the plane of p and c and is perpendicular to p, so atan2 over cHat's
        // components along q and pHat measures the angle between p and c.
        const Vec3 q = normalized(cross(p, axis));
        const Vec3 pHat = normalized(p), cHat = normalized(c);
        // Unsigned: the rotation axis p x c already carries the direction.
        const float angle = std::fabs(std::atan2(dot(cHat, q), dot(cHat, pHat)));
        const Matrix4 r = axisAngleRotation(axis, angle);
        for (int k = 0; k < 16; ++k) sum.m[k] += r.m[k];
    }
    if (n == 0) return;
    for (float& entry : sum.m) entry /= float(n);
    for (int i = 0; i < 3; ++i) {
        const float keptLength = length(axes[i]);
        axes[i] = normalized(sum.transformPoint(previous[i])) * keptLength;
    }
}

}  // namespace fx

GeneratorEffect::GeneratorEffect() = default;

bool GeneratorEffect::reset(int) {
    // The first prepare() after a reset sees no drag. Because a last switch of 0 reads as off, any
    // switch that is on counts as just flipped, so that first update equalises and squares the
    // frame.
    lastCenter = center;
    lastAxisX = axisX;
    lastAxisY = axisY;
    lastAxisZ = axisZ;
    lastOrthogonal = 0.0f;
    lastUniformScale = 0.0f;
    return true;
}

void GeneratorEffect::prepare(float) { updateFrame(); }

void GeneratorEffect::declareParameters(ParameterList* list) {
    fx::declareToggle(list, "orthogonal", &orthogonal, true);
    fx::declareToggle(list, "enable scale", &enableScale, true);
    fx::declareToggle(list, "uniform scale", &uniformScale, true);
    fx::declarePoint(list, "center", &center.x, kOrigin);
    fx::declarePoint(list, "axis x", &axisX.x, kDefaultAxisX);
    fx::declarePoint(list, "axis y", &axisY.x, kDefaultAxisY);
    fx::declarePoint(list, "axis z", &axisZ.x, kDefaultAxisZ);
}

void GeneratorEffect::updateFrame() {
    Vec3* const handles[3] = {&axisX, &axisY, &axisZ};
    const Vec3 previousHandles[3] = {lastAxisX, lastAxisY, lastAxisZ};
    const bool dragged[3] = {axisX != lastAxisX, axisY != lastAxisY, axisZ != lastAxisZ};
    const bool uniformSwitched = fx::isOn(uniformScale) != fx::isOn(lastUniformScale);
    const bool orthogonalSwitched = fx::isOn(orthogonal) != fx::isOn(lastOrthogonal);

    if (center != lastCenter) {
        // The frame follows its centre rigidly; nothing else this frame.
        const Vec3 shift = center - lastCenter;
        for (Vec3* handle : handles) *handle += shift;
    } else if (dragged[0] || dragged[1] || dragged[2] || uniformSwitched || orthogonalSwitched) {
        Vec3 axes[3] = {axisX - center, axisY - center, axisZ - center};
        bool reshaped = false;  // handles are rewritten only when a step ran

        if (fx::isOn(uniformScale)) {
            float lengthSum = 0.0f;
            int chosen = 0;
            for (int i = 0; i < 3; ++i)
                if (uniformSwitched || dragged[i]) {
                    lengthSum += length(axes[i]);
                    ++chosen;
                }
            if (chosen > 0) {
                const float common = lengthSum / float(chosen);
                for (Vec3& axis : axes) axis = normalized(axis) * common;
                reshaped = true;
            }
        }

        if (fx::isOn(orthogonal)) {
            if (orthogonalSwitched) {
                // Three passes, each keeping one axis and turning the other two.
                for (int keep = 0; keep < 3; ++keep)
                    for (int i = 0; i < 3; ++i)
                        if (i != keep) makePerpendicular(axes[keep], axes[i]);
            } else {
                // Here the centre has not moved, so taking the previous handles relative to it
                // matches the previous frame.
                const Vec3 previous[3] = {previousHandles[0] - center, previousHandles[1] - center,
                                          previousHandles[2] - center};
                fx::followRotation(axes, previous, dragged);
            }
            reshaped = true;
        }

        if (reshaped)
            for (int i = 0; i < 3; ++i) *handles[i] = center + axes[i];
    }

    // This runs after every branch, so with scale disabled each handle ends kFixedAxisLength from
    // the centre, whatever the steps above did.
    if (!fx::isOn(enableScale))
        for (Vec3* handle : handles) *handle = center + normalized(*handle - center) * kFixedAxisLength;

    // Saved after every rewrite, so the next call compares against the corrected handles, not the
    // ones the host wrote.
    lastOrthogonal = orthogonal;
    lastUniformScale = uniformScale;
    lastCenter = center;
    lastAxisX = axisX;
    lastAxisY = axisY;
    lastAxisZ = axisZ;
}

Matrix4 GeneratorEffect::frameMatrix() const {
    return Matrix4::fromFrame(axisX - center, axisY - center, axisZ - center, center);
}

float GeneratorEffect::extent(float slider) { return extentCurve()(slider); }

float GeneratorEffect::inverseExtent(float length) { return extentCurve().inverse(length); }

void GeneratorEffect::followAxis(float& slider, float& lastSlider, const Vec3& handle) const {
    // Both values are set, so the next applySlider sees no change and does not move the handle
    // back.
    slider = lastSlider = inverseExtent(length(handle - center));
}

bool GeneratorEffect::applySlider(float slider, float& lastSlider, Vec3& handle) const {
    // Only a slider the host changed moves its handle; the handle keeps its direction and takes
    // the curve's value as its length.
    if (slider == lastSlider) return false;
    handle = center + normalized(handle - center) * extent(slider);
    lastSlider = slider;
    return true;
}

bool GeneratorEffect::drawEditionView() {
    struct Segment {
        const Vec3* handle;
        float r, g, b;
    };
    const Segment segments[3] = {{&axisX, 0.9f, 0.1f, 0.1f}, {&axisY, 0.1f, 0.9f, 0.1f}, {&axisZ, 0.1f, 0.1f, 0.9f}};
    glBegin(GL_LINES);
    for (const Segment& s : segments) {
        glColor3f(s.r, s.g, s.b);
        glVertex3f(center.x, center.y, center.z);
        glVertex3f(s.handle->x, s.handle->y, s.handle->z);
    }
    glEnd();
    return false;
}
