#include "modifiers/mesh_mapping_transform.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "modifiers/texcoord_wrap.h"

namespace {

// Speed curves: fx::speedWave from construction, this one after
// useFastSpeedCurve.
float speedCurveB(float x) {
    static const fx::ExpCurve curve(0.0, 0.1, 5.0);
    return curve(x);
}

// Scale and squeeze factors: 0.5 is (nearly) 0, 0 is -2, 1 is 500.
float scaleCurve(float x) {
    static const fx::ExpCurve curve(-2.0, 0.0, 500.0);
    return curve(x);
}

constexpr float kNotDerived = std::numeric_limits<float>::quiet_NaN();

}  // namespace

MeshMappingTransform::MeshMappingTransform()
    : lastXSqueeze(kNotDerived),
      lastYSqueeze(kNotDerived),
      lastXScale(kNotDerived),
      lastYScale(kNotDerived),
      lastUniform(kNotDerived) {
    xMotion.wave = &fx::speedWave;
    yMotion.wave = &fx::speedWave;
}

bool MeshMappingTransform::useFastSpeedCurve(int, int) {
    xMotion.wave = &speedCurveB;
    yMotion.wave = &speedCurveB;
    return true;
}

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

bool MeshMappingTransform::reset(int) {
    xMotion.accumulator = 0.0f;
    yMotion.accumulator = 0.0f;
    lastTime = 0.0f;
    return true;
}

void MeshMappingTransform::prepare(float time) {
    AnimatedEffect::prepare(time);
    xMotion.advance(deltaTime, 1.0f);
    yMotion.advance(deltaTime, 1.0f);
    xOffsetValue = fx::wrapUnit(xMotion.value(0.5f));
    yOffsetValue = fx::wrapUnit(yMotion.value(0.5f));
    updateFactors();
}

void MeshMappingTransform::updateFactors() {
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
            xScaleFactor = yScaleFactor = scaleCurve(xScale);
        }
        lastXScale = xScale;
        lastYScale = yScale;
        lastUniform = scaleUniform;
    }
    if (xSqueeze != lastXSqueeze) {
        lastXSqueeze = xSqueeze;
        xSqueezeFactor = scaleCurve(xSqueeze);
    }
    if (ySqueeze != lastYSqueeze) {
        lastYSqueeze = ySqueeze;
        ySqueezeFactor = scaleCurve(ySqueeze);
    }
}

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
    mesh.resize(mesh.vertexCount(), mesh.faceCount(), source->uvCount());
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
        u = u + (u - cx) * sx;
        u = u + (v - cy) * qx;
        u = u + ox;
        v = v + (v - cy) * sy;
        v = v + (u - cx) * qy;  // the v shear sees the mapped u
        v = v + oy;
        to[i] = {u, v};
    }
    context->setMesh(&mesh);
    return true;
}
