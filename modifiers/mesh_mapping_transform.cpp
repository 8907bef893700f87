/*
 * Runs the texture-coordinate effect. The constructor and useFastSpeedCurve choose the speed
 * curve. Each frame, prepare advances both oscillators by deltaTime, wraps their values into
 * offsets, and calls updateFactors, which rederives scale and squeeze factors only for sliders
 * that changed. process reads those cached fields, so prepare must run before it in each frame.
 * process copies the current mesh without its uvs, writes the mapped uvs in one pass from the
 * source, and publishes the copy, which belongs to the effect.
 */
#include "modifiers/mesh_mapping_transform.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "framework/exp_curve.h"
#include "framework/param_declare.h"
#include "framework/param_values.h"

#include "modifiers/texcoord_wrap.h"

namespace {

// Speed curves: fx::speedWave from construction, this one after
// useFastSpeedCurve.
float speedCurveB(float x) {
    // Built once, on the first call, and shared by both motions after the switch.
    static const fx::ExpCurve curve(0.0, 0.1, 5.0);
    return curve(x);
}

// Scale and squeeze factors: 0.5 is (nearly) 0, 0 is -2, 1 is 500.
float scaleCurve(float x) {
    // The "curved" rows in meaning() repeat these three numbers, so changing the curve here leaves
    // those rows describing the old one.
    static const fx::ExpCurve curve(-2.0, 0.0, 500.0);
    return curve(x);
}

constexpr float kNotDerived = std::numeric_limits<float>::quiet_NaN();

}  // namespace

// The factor fields keep their 0 initializers only until the first prepare, because the NaN last
// values make updateFactors fill every one of them.
MeshMappingTransform::MeshMappingTransform()
    : lastXSqueeze(kNotDerived),
      lastYSqueeze(kNotDerived),
      lastXScale(kNotDerived),
      lastYScale(kNotDerived),
      lastUniform(kNotDerived) {
    xMotion.wave = &fx::speedWave;
    yMotion.wave = &fx::speedWave;
}

// The int arguments are ignored. Only later advance calls feel the switch; the accumulators keep
// what they have gathered.
bool MeshMappingTransform::useFastSpeedCurve(int, int) {
    xMotion.wave = &speedCurveB;
    yMotion.wave = &speedCurveB;
    return true;
}

// The toggle's true default matches scaleUniform's 1.0 initializer, and the 0.5 defaults of the
// scales are the curve's identity.
void MeshMappingTransform::declareParameters(ParameterList* list) {
    fx::declareScalar(list, "x speed", &xMotion.speed, 0.0f);
    fx::declareScalar(list, "y speed", &yMotion.speed, 0.0f);
    fx::declareScalar(list, "x offset", &xMotion.phase, 0.0f);
    fx::declareScalar(list, "y offset", &yMotion.phase, 0.0f);
    fx::declarePlain(list, "x scale", &xScale, 0.5f);
    fx::declarePlain(list, "y scale", &yScale, 0.5f);
    fx::declareToggle(list, "scale uniform", &scaleUniform, true);
    fx::declarePlain(list, "x scale center", &xScaleCenter, 0.5f);
    fx::declarePlain(list, "y scale center", &yScaleCenter, 0.5f);
    fx::declareScalar(list, "x squeeze", &xSqueeze, 0.0f);
    fx::declareScalar(list, "y squeeze", &ySqueeze, 0.0f);
}

// Clears both scrolled distances and lastTime; the speed curve and the cached factors stay as they
// are.
bool MeshMappingTransform::reset(int) {
    xMotion.accumulator = 0.0f;
    yMotion.accumulator = 0.0f;
    lastTime = 0.0f;
    return true;
}

// deltaTime comes from the base prepare and scales each motion's step. wrapUnit folds the sum into
// 0..1: 1.5 becomes 0.5 and -0.25 becomes 0.75.
void MeshMappingTransform::prepare(float time) {
    AnimatedEffect::prepare(time);
    xMotion.advance(deltaTime, 1.0f);
    yMotion.advance(deltaTime, 1.0f);
    xOffsetValue = fx::wrapUnit(xMotion.value(0.5f));
    yOffsetValue = fx::wrapUnit(yMotion.value(0.5f));
    updateFactors();
}

void MeshMappingTransform::updateFactors() {
    // Exact comparisons: any move of either scale slider, or a flip of the toggle, rederives both
    // scale factors.
    if (xScale != lastXScale || yScale != lastYScale || scaleUniform != lastUniform) {
        if (!fx::isOn(scaleUniform)) {
            xScaleFactor = scaleCurve(xScale);
            yScaleFactor = scaleCurve(yScale);
        } else {
            // The slider that moved drags the other one along.
            if (yScale == lastYScale)
                yScale = xScale;
            else
                xScale = yScale;
            // If only x moved to 0.75, y is set to 0.75 and both factors become scaleCurve(0.75),
            // 30, which magnifies 31 times. If both moved, as on the first frame against NaN,
            // yScale != lastYScale, so x takes y's value.
            xScaleFactor = yScaleFactor = scaleCurve(xScale);
        }
        // Stored after the drag, so the slider written back does not count as a move on the next
        // frame.
        lastXScale = xScale;
        lastYScale = yScale;
        lastUniform = scaleUniform;
    }
    // Each squeeze is cached on its own, apart from the scales and from the other squeeze.
    if (xSqueeze != lastXSqueeze) {
        lastXSqueeze = xSqueeze;
        xSqueezeFactor = scaleCurve(xSqueeze);
    }
    if (ySqueeze != lastYSqueeze) {
        lastYSqueeze = ySqueeze;
        ySqueezeFactor = scaleCurve(ySqueeze);
    }
}

// In both early exits the context keeps the mesh it had, and this effect's copy is not published.
bool MeshMappingTransform::process(Context* context) {
    if (!context->hasMesh(1)) return true;
    const Mesh* source = context->getMesh();
    if (!source) return true;
    if (!source->hasUvs()) return false;

    // The copy of every part but the uv values, which are written mapped
    // straight from the source's: one pass over them instead of a copy and a
    // second pass. The result is that of copyFrom(kAllParts) and mapping in
    // place. The resize allocates only when the uv count changes.
    mesh.copyFrom(*source, Mesh::kPositions | Mesh::kFaces | Mesh::kEdgeFlags | Mesh::kNormals);
    // Sized to the source's uv count, so the loop below fills every uv of the copy.
    mesh.resize(mesh.vertexCount(), mesh.faceCount(), source->uvCount());
    // The min covers uv-face arrays of different sizes; corners beyond it are zeroed below and so
    // point at uv 0.
    const size_t uvCorners = std::min(source->uvFaces->size(), mesh.uvFaces->size());
    if (uvCorners != 0)  // an empty array may have no storage at all
        std::memcpy(mesh.uvFaces->data(), source->uvFaces->data(), uvCorners * sizeof(int32_t));
    std::fill(mesh.uvFaces->begin() + std::ptrdiff_t(uvCorners), mesh.uvFaces->end(), 0);

    const float cx = xScaleCenter, cy = yScaleCenter;
    const float sx = xScaleFactor, sy = yScaleFactor;
    const float qx = xSqueezeFactor, qy = ySqueezeFactor;
    const float ox = xOffsetValue, oy = yOffsetValue;
    const Vec2* from = source->uvs->data();
    Vec2* to = mesh.uvs->data();
    const size_t count = mesh.uvs->size();
    for (size_t i = 0; i < count; ++i) {
        float u = from[i].u, v = from[i].v;
        // For example, u 0.6 with cx 0.5 and sx 1 (a doubling) gives 0.7.
        u = u + (u - cx) * sx;
        u = u + (v - cy) * qx;
        u = u + ox;
        v = v + (v - cy) * sy;
        v = v + (u - cx) * qy;  // the v shear sees the mapped u
        v = v + oy;
        to[i] = {u, v};
    }
    // The published mesh is the member copy, which the next process overwrites.
    context->setMesh(&mesh);
    return true;
}

// The numbers quoted in these texts are values of scaleCurve and of the speed curves, so they must
// change along with those curves.
fx::EffectMeaning MeshMappingTransform::meaning() {
    static constexpr fx::ParamMeaning kRows[] = {
        {"x speed",
         "Scrolls the image across the surface along u, in texture widths per second: 0 stops, 0.5 is 0.1, 1 is 1 "
         "(0.25 is 0.03, 0.75 is 0.32); negative scrolls the other way."},
        {"y speed", "Scrolls the image along v, on the scale of \"x speed\"."},
        {"x offset", "Shifts the image along u by up to half its width each way, added to the scrolling."},
        {"y offset", "Shifts the image along v by up to half its height each way, added to the scrolling."},
        fx::curved(
            {"x scale",
             "Scales the texture coordinates along u about \"x scale center\", non-linearly: 0.5 (the default) leaves "
             "them, lower values shrink them through zero to a mirror image at 0, higher values multiply them: 0.75 "
             "by 31, 1 by 501, so the image repeats that many times.",
             "follows \"y scale\" while \"scale uniform\" is on (the slider moved last wins; \"y scale\" when both "
             "moved, as in the first frame)"},
            1, -2.0, 0.0, 500.0),
        fx::curved(
            {"y scale", "Scales the texture coordinates along v about \"y scale center\", on the scale of \"x scale\".",
             "follows \"x scale\" while \"scale uniform\" is on (the slider moved last wins; \"y scale\" when both "
             "moved, as in the first frame)"},
            1, -2.0, 0.0, 500.0),
        {"scale uniform", "Keeps \"x scale\" and \"y scale\" equal, so the image keeps its proportions."},
        {"x scale center",
         "The place across the image (0 left, 1 right) that stays put when scaling along u; it is also the "
         "reference of \"y squeeze\"."},
        {"y scale center",
         "The place along the image (0 to 1) that stays put when scaling along v; it is also the reference of "
         "\"x squeeze\"."},
        fx::curved(
            {"x squeeze",
             "Shears the image: u moves in proportion to v's distance from \"y scale center\". 0 (the default) leaves "
             "it; the factor is non-linear, -2 at -1, -1.9 at -0.5, 30 at 0.5 and 500 at 1."},
            3, -2.0, 0.0, 500.0),
        fx::curved(
            {"y squeeze", "Shears the image the other way: v moves in proportion to u, on the scale of \"x squeeze\"."},
            3, -2.0, 0.0, 500.0),
    };
    return {
        "Scrolls, scales and shears the mesh's texture coordinates, so that the image slides, zooms or skews "
        "on a surface that stays put. Place it between the mesh and a textured renderer; it needs texture "
        "coordinates.",
        fx::rowsOf(kRows),
        {}};
}
