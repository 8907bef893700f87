#include "generators/mesh_sphere.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "framework/param_declare.h"
#include "framework/param_values.h"
#include "framework/exp_curve.h"
#include "gl/draw.h"
#include "mesh/vector.h"
#include "gl/unwind.h"

namespace {

const fx::ExpCurve& precisionCurve() {
    static const fx::ExpCurve curve(3, 32, 512);
    return curve;
}

bool sameMatrix(const Matrix4& a, const Matrix4& b) { return std::memcmp(a.m, b.m, sizeof a.m) == 0; }

using mesh_math::kPi;
constexpr float kHalfPi = kPi / 2.0f;

}  // namespace

MeshSphere::MeshSphere() {
    orthogonal = 1.0f;
    enableScale = 1.0f;
}

void MeshSphere::declareParameters(ParameterList* list) {
    fx::declarePlain(list, "lat. precision", &latPrecision, 0.2f);
    fx::declarePlain(list, "long. precision", &longPrecision, 0.2f);
    fx::declareToggle(list, "uniform precision", &uniformPrecision, true);
    fx::declarePlain(list, "width", &width, 0.5f);
    fx::declarePlain(list, "height", &height, 0.5f);
    fx::declarePlain(list, "length", &length, 0.5f);
    fx::declareToggle(list, "uniform", &uniformScale, true);
    const float origin[3] = {0, 0, 0}, x[3] = {5, 0, 0}, y[3] = {0, 5, 0}, z[3] = {0, 0, 5};
    fx::declarePoint(list, "center", &center.x, origin);
    fx::declarePoint(list, "axis x", &axisX.x, x);
    fx::declarePoint(list, "axis y", &axisY.x, y);
    fx::declarePoint(list, "axis z", &axisZ.x, z);
}

int MeshSphere::count(float precision) {
    // At least 3 rows or segments, at most the count of precision 1.
    return int(precisionCurve().clamped(precision));
}

void MeshSphere::prepare(float) {
    const Matrix4 frame = frameMatrix();
    if (!sameMatrix(frame, storedFrame)) {
        followAxis(width, lastWidth, axisX);
        followAxis(height, lastHeight, axisY);
        followAxis(length, lastLength, axisZ);
        rebuild = true;
    } else {
        const bool moved[3] = {applySlider(width, lastWidth, axisX), applySlider(height, lastHeight, axisY),
                               applySlider(length, lastLength, axisZ)};
        if (moved[0] || moved[1] || moved[2]) rebuild = true;
    }

    // Averaged once, at the first switch-on; switching off does not re-arm it.
    if (fx::isOn(uniformPrecision) && lastUniformPrecision < 0.5f) {
        lastUniformPrecision = uniformPrecision;
        latPrecision = longPrecision = (latPrecision + longPrecision) * 0.5f;
    }

    // A precision move that keeps its count is ignored, and not copied over.
    const int rows = count(latPrecision), segments = count(longPrecision);
    if (rows != latCount || segments != longCount) {
        if (fx::isOn(uniformPrecision)) {
            if (rows != latCount)
                longPrecision = latPrecision;
            else
                latPrecision = longPrecision;
        }
        latCount = count(latPrecision);
        longCount = count(longPrecision);
        rebuild = true;
    }

    storedFrame = frame;
    updateFrame();
}

bool MeshSphere::process(Context* context) {
    // The counts come from prepare: before the first one there is no sphere
    // to build, and the mesh published is empty.
    if (rebuild && latCount >= 3 && longCount >= 3) {
        // Memory running out half way: the sphere is built again next frame.
        const fx::OnUnwind cutShort([this] { fx::dropDisplayList(mesh); });
        buildSphere(mesh, frameMatrix(), unsigned(latCount), unsigned(longCount), ring_);
        rebuild = false;
    }
    context->setMesh(&mesh);
    return false;
}

// Rows i = 0 .. R-1 from the south pole (row 0) to the north pole (row R-1);
// ring rows 1 .. R-2 hold N vertices each, V(i, j) = 1 + (i-1) N + j, with no
// repeat at the seam. Texture coordinates have N + 1 columns per row, the
// seam column j = N included: T(i, j) = i (N+1) + j = (1 - j/N, i/(R-1)).
//
//   row i+1   V(i+1,j) ---- V(i+1,j+1)     middle cell, two faces:
//               |    \          |          (V(i,j), V(i+1,j), V(i,j+1)), edge 1 hidden
//               |       \       |          (V(i,j+1), V(i+1,j), V(i+1,j+1)), edge 0 hidden
//   row i     V(i,j) ------ V(i,j+1)
//
// The caps are single faces fanning from the poles: (0, V(1,j), V(1,j+1)) and
// (V(R-2,j), north, V(R-2,j+1)); every edge of a cap face stays visible.
void MeshSphere::writeSphere(Mesh& target, const Matrix4& frame, unsigned rows, unsigned segments,
                             std::vector<Vec2>& ring) {
    assert(rows >= 3 && segments >= 3);
    const unsigned R = rows, N = segments;
    const unsigned vertexCount = vertexCountFor(R, N), faceCount = faceCountFor(R, N);
    ring.resize(N);  // before the mesh changes: nothing allocates while it is half written
    target.resize(vertexCount, faceCount, uvCountFor(R, N));
    // resize keeps the flags of an equal face count; start from all visible.
    std::memset(target.edgeFlags, 0xFF, Mesh::edgeWordCount(faceCount) * sizeof(uint32_t));

    for (unsigned j = 0; j < N; ++j) {
        const float theta = 2.0f * float(j) * kPi / float(N);
        ring[j] = {std::cos(theta), std::sin(theta)};
    }

    Vec3* positions = target.positions->data();
    Vec2* uvs = target.uvs->data();
    const int32_t north = int32_t(vertexCount - 1);
    const float lastRow = float(R - 1);
    for (unsigned i = 0; i < R; ++i) {
        if (i == 0) {
            positions[0] = frame.transformPoint({0.0f, -1.0f, 0.0f});
        } else if (i == R - 1) {
            positions[north] = frame.transformPoint({0.0f, 1.0f, 0.0f});
        } else {
            const float phi = float(i) * kPi / lastRow - kHalfPi;
            const float cosPhi = std::cos(phi), sinPhi = std::sin(phi);
            Vec3* row = positions + 1 + (i - 1) * N;
            for (unsigned j = 0; j < N; ++j)
                row[j] = frame.transformPoint({ring[j].u * cosPhi, sinPhi, ring[j].v * cosPhi});
        }
        const float v = float(i) / lastRow;
        Vec2* uvRow = uvs + i * (N + 1);
        for (unsigned j = 0; j <= N; ++j) uvRow[j] = {1.0f - float(j) / float(N), v};
    }

    int32_t* faces = target.faces->data();
    int32_t* uvFaces = target.uvFaces->data();
    unsigned f = 0;
    const auto addFace = [&](int32_t a, int32_t b, int32_t c, int32_t ta, int32_t tb, int32_t tc) {
        int32_t* corners = faces + 3 * f;
        int32_t* uvCorners = uvFaces + 3 * f;
        corners[0] = a;
        corners[1] = b;
        corners[2] = c;
        uvCorners[0] = ta;
        uvCorners[1] = tb;
        uvCorners[2] = tc;
        return f++;
    };
    for (unsigned i = 0; i + 1 < R; ++i) {
        // V(i, 0) and V(i + 1, 0) (ring rows only), T(i, 0) and T(i + 1, 0).
        const int32_t v0 = int32_t(1 + (i - 1) * N), v1 = int32_t(1 + i * N);
        const int32_t t0 = int32_t(i * (N + 1)), t1 = t0 + int32_t(N + 1);
        for (unsigned j = 0; j < N; ++j) {
            const int32_t a = int32_t(j), b = a + 1;
            const int32_t wrapped = j + 1 == N ? 0 : b;  // vertices wrap at the seam, uvs do not
            if (i == 0) {
                addFace(0, v1 + a, v1 + wrapped, t0 + b, t1 + a, t1 + b);
            } else if (i == R - 2) {
                addFace(v0 + a, north, v0 + wrapped, t0 + a, t1 + a, t0 + b);
            } else {
                const unsigned first = addFace(v0 + a, v1 + a, v0 + wrapped, t0 + a, t1 + a, t0 + b);
                target.setEdgeVisible(first, 1, false);
                const unsigned second = addFace(v0 + wrapped, v1 + a, v1 + wrapped, t0 + b, t1 + a, t1 + b);
                target.setEdgeVisible(second, 0, false);
            }
        }
    }
    assert(f == faceCount);
}

void MeshSphere::buildSphere(Mesh& target, const Matrix4& frame, unsigned rows, unsigned segments,
                             std::vector<Vec2>& ring) {
    writeSphere(target, frame, rows, segments, ring);
    target.computeNormals();
    fx::buildDisplayList(target, true);
}

fx::EffectMeaning MeshSphere::meaning() {
    static constexpr fx::ParamMeaning kRows[] = {
        {"lat. precision",
         "How many rows of vertices from pole to pole: 3 at 0, 6 at the default 0.2, 8 at 0.25, 31 at 0.5, 126 at "
         "0.75, 511 at 1.",
         "follows \"long. precision\" while \"uniform precision\" is on (the one whose count changed last wins; "
         "switching it on the first time sets both to their mean)"},
        {"long. precision", "How many vertices around each row, on the scale of \"lat. precision\".",
         "follows \"lat. precision\" while \"uniform precision\" is on (the one whose count changed last wins; "
         "switching it on the first time sets both to their mean)"},
        {"uniform precision", "Keeps \"lat. precision\" and \"long. precision\" equal."},
        fx::curved(
            {"width",
             "The radius along axis x, on a strongly non-linear scale: 0 is 0.00001 units, 0.25 is 0.31, 0.45 is 5 "
             "(the default axes), 0.5 is 10, 0.75 is 316, 1 is 10000. Moving it moves the \"axis x\" handle.",
             "replaced by the length of \"axis x\" in every frame in which the axes changed, the first frame included: "
             "a value set before the first frame reads back as that axis's length (0.4499 for the default 5); set the "
             "axis instead, or change the slider later"},
            1, 0.00001, 0.00001 + 9.99999, 0.00001 + 10000.0),
        fx::curved(
            {"height", "The radius along axis y (pole to centre), on the scale of \"width\".",
             "replaced by the length of \"axis y\" in every frame in which the axes changed, the first frame included: "
             "a value set before the first frame reads back as that axis's length; set the axis instead"},
            1, 0.00001, 0.00001 + 9.99999, 0.00001 + 10000.0),
        fx::curved(
            {"length", "The radius along axis z, on the scale of \"width\".",
             "replaced by the length of \"axis z\" in every frame in which the axes changed, the first frame included: "
             "a value set before the first frame reads back as that axis's length; set the axis instead"},
            1, 0.00001, 0.00001 + 9.99999, 0.00001 + 10000.0),
        {"uniform",
         "Keeps one common length for the three axes, so the sphere stays round when one size or handle moves "
         "(all three take the mean of those just changed).",
         nullptr},
        fx::kCenterMeaning,
        fx::kAxisXMeaning,
        fx::kAxisYMeaning,
        fx::kAxisZMeaning,
    };
    return {
        "A UV sphere (or an ellipsoid) with texture coordinates wrapped around it, poles on axis y, radius 5 "
        "by default.",
        fx::rowsOf(kRows),
        {}};
}
