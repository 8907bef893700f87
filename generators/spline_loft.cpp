#include "generators/spline_loft.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>

#include "framework/param_declare.h"
#include "framework/param_values.h"
#include "gl/draw.h"
#include "gl/unwind.h"
#include "mesh/matrix.h"

namespace fx {
namespace {

constexpr float kTagLoftable = 2.0f;  // first curve of the shape spline: loft at or above
constexpr float kStepsPerSmooth = 50.0f;

bool hasCurves(const Spline* spline) { return spline && spline->curves && !spline->curves->empty(); }

// The point index brought into 0 .. n - 1, on open and closed curves alike.
int wrapIndex(int i, int n) {
    const int r = i % n;
    return r < 0 ? r + n : r;
}

// x / denominator for a texture coordinate; a single column or row (an open
// shape of one point) has no extent, and sits at 0 instead of 0 / 0.
float fraction(int x, int denominator) { return denominator > 0 ? float(x) / float(denominator) : 0.0f; }

// Writes the three visibility bits of one face, clearing what was there.
void setFaceEdges(uint32_t* flags, unsigned face, uint32_t bits) {
    const unsigned shift = (face % 10) * 3;
    uint32_t& word = flags[face / 10];
    word = (word & ~(7u << shift)) | (bits << shift);
}

// The frame at point k of a curve of n points: columns N, U, T and the point.
// The tangent comes from the averaged points behind, the bend from the
// averaged points on both sides; a straight stretch has no bend, so N and U
// stay zero there.
Matrix4 pathFrame(const Vec3* points, int n, int k, int steps) {
    assert(n > 0 && steps >= 0);
    Vec3 behind{0, 0, 0}, ahead{0, 0, 0};
    for (int m = 0; m <= steps; ++m) {
        behind += points[wrapIndex(k - 1 - m, n)];
        ahead += points[wrapIndex(k + 1 + m, n)];
    }
    const float count = float(steps + 1);
    behind /= count;
    ahead /= count;
    const Vec3 p = points[k];
    const Vec3 tangent = normalized(p - behind);
    const Vec3 bend = normalized((ahead - p) - (p - behind));
    const Vec3 binormal = normalized(cross(tangent, bend));
    const Vec3 inward = normalized(cross(binormal, tangent));
    return Matrix4::fromFrame(binormal, inward, tangent, p);
}

}  // namespace

LoftSizes loftSizes(const SplineCurve& shape, const std::vector<SplineCurve>& paths) {
    LoftSizes sizes;
    const uint64_t s = shape.points.size();
    if (s == 0) return sizes;  // guard: nothing to sweep
    const uint64_t cs = shape.closed ? 1 : 0;
    for (const SplineCurve& path : paths) {
        const uint64_t p = path.points.size();
        if (p < 2) continue;
        const uint64_t cp = path.closed ? 1 : 0;
        sizes.vertices += s * p;
        sizes.uvs += (p + cp) * (s + cs);
        sizes.faces += 2 * (p + cp - 1) * (s + cs - 1);
    }
    return sizes;
}

// One path of P points (closed: cp = 1) and a shape of S points (cs), ring k
// of shape point j is vertex V(k, j) = base + k S + j. Texture coordinates are
// a (P + cp) x (S + cs) grid that never wraps; faces wrap to ring 0 and point
// 0 on the closing row and column. Each cell, corners V(k-1, j-1) .. V(k, j):
//
//   ring k-1   c ----- d       edges a-b, c-d: along the shape ("shape wire")
//              | \     |       edges b-c, d-a: along the path  ("path wire")
//              |   \   |       edge  c-a:      diagonal, hidden
//   ring k     b ----- a       faces (a, b, c) and (a, c, d), in this order
//            j - 1     j
bool loft(Mesh& mesh, const SplineCurve& shape, const std::vector<SplineCurve>& paths, int steps, bool shapeWire,
          bool pathWire) {
    const LoftSizes sizes = loftSizes(shape, paths);
    if (sizes.vertices > kMaxLoftElements || sizes.uvs > kMaxLoftElements || sizes.faces > kMaxLoftElements)
        return false;
    mesh.resize(unsigned(sizes.vertices), unsigned(sizes.faces), unsigned(sizes.uvs));
    if (sizes.vertices == 0) return true;

    const uint32_t firstFaceEdges = (shapeWire ? 1u : 0u) | (pathWire ? 2u : 0u);   // a-b, b-c
    const uint32_t secondFaceEdges = (shapeWire ? 2u : 0u) | (pathWire ? 4u : 0u);  // c-d, d-a

    const int s = int(shape.points.size());
    const int cs = shape.closed ? 1 : 0;
    const int columns = s + cs;
    const Vec3* shapePoints = shape.points.data();

    Vec3* vertex = mesh.positions->data();
    Vec2* uv = mesh.uvs->data();
    int32_t* face = mesh.faces->data();
    int32_t* uvFace = mesh.uvFaces->data();
    uint32_t* flags = mesh.edgeFlags;
    unsigned faceIndex = 0;
    int32_t vertexBase = 0, uvBase = 0;

    for (const SplineCurve& path : paths) {
        const int p = int(path.points.size());
        if (p < 2) continue;
        const int cp = path.closed ? 1 : 0;
        const int rows = p + cp;
        auto v = [&](int k, int j) { return vertexBase + (k == p ? 0 : k) * s + (j == s ? 0 : j); };
        auto t = [&](int k, int j) { return uvBase + k * columns + j; };

        for (int k = 0; k < rows; ++k) {
            if (k < p) {
                const Matrix4 frame = pathFrame(path.points.data(), p, k, steps);
                for (int j = 0; j < s; ++j) *vertex++ = frame.transformPoint(shapePoints[j]);
            }
            const float row = fraction(k, rows - 1);
            for (int j = 0; j < columns; ++j) *uv++ = {fraction(j, columns - 1), row};
            if (k == 0) continue;
            for (int j = 1; j < columns; ++j) {
                const int32_t a = v(k, j), b = v(k, j - 1), c = v(k - 1, j - 1), d = v(k - 1, j);
                const int32_t ta = t(k, j), tb = t(k, j - 1), tc = t(k - 1, j - 1), td = t(k - 1, j);
                face[0] = a, face[1] = b, face[2] = c;
                face[3] = a, face[4] = c, face[5] = d;
                uvFace[0] = ta, uvFace[1] = tb, uvFace[2] = tc;
                uvFace[3] = ta, uvFace[4] = tc, uvFace[5] = td;
                face += 6;
                uvFace += 6;
                setFaceEdges(flags, faceIndex++, firstFaceEdges);
                setFaceEdges(flags, faceIndex++, secondFaceEdges);
            }
        }
        vertexBase += p * s;
        uvBase += rows * columns;
    }
    assert(faceIndex == sizes.faces);
    return true;
}

}  // namespace fx

void SplineLoft::declareParameters(ParameterList* list) {
    fx::declareToggle(list, "inverse splines", &inverseSplines, false);
    fx::declarePlain(list, "smooth", &smooth, 0.0f);
    fx::declareToggle(list, "path wire", &pathWire, true);
    fx::declareToggle(list, "shape wire", &shapeWire, true);
    fx::declareToggle(list, "pause", &pause, false);
    fx::declareToggle(list, "invalidate", &invalidate, false);
}

bool SplineLoft::reset(int) {
    rebuildRequested = true;
    return true;
}

// A child whose hostValue still holds the constructor's -1 has not been set
// up by the host. The list is asked for its count after every child, since a
// child may change it.
void SplineLoft::runChildren(Context* context) {
    if (!childList) return;
    constexpr float kUnset = -1.0f;
    for (unsigned i = 0; i < childList->count(); ++i) {
        Effect* child = childList->at(i);
        if (!child) continue;
        if (std::memcmp(&child->hostValue, &kUnset, sizeof kUnset) == 0) continue;
        context->enterChild(child);
        child->process(context);
        context->leaveChild(child);
    }
}

bool SplineLoft::process(Context* context) {
    bool run = !fx::isOn(pause);
    if (rebuildRequested) {
        run = true;
        rebuildRequested = false;
    }
    if (fx::isOn(invalidate)) {
        invalidate = 0.0f;
    } else if (!run) {
        context->setMesh(&mesh);
        return true;
    }

    if (!context->hasSpline(1)) return false;
    const Spline* before = context->getSpline();

    context->pushState();
    // Memory running out below: the host's state is popped all the same, and
    // the next frame builds again.
    const fx::OnUnwind cutShort([this, context] {
        context->popState();
        fx::dropDisplayList(mesh);
        rebuildRequested = true;
    });
    runChildren(context);
    if (!context->hasSpline(1)) {
        context->popState();
        return false;
    }
    const Spline* after = context->getSpline();
    if (fx::hasCurves(after) && (*after->curves)[0].tag < fx::kTagLoftable) {
        context->popState();
        return false;
    }

    if (fx::hasCurves(before) && fx::hasCurves(after)) {
        // The slider spans 0 .. 1; outside it (or NaN) it is held at the ends
        // so that the neighbourhood stays a small, non-negative count.
        const float slider = smooth >= 0.0f ? std::fmin(smooth, 1.0f) : 0.0f;
        const int steps = int(slider * fx::kStepsPerSmooth);
        const bool inverse = fx::isOn(inverseSplines);
        const SplineCurve& shape = (*(inverse ? before : after)->curves)[0];
        const std::vector<SplineCurve>& paths = *(inverse ? after : before)->curves;
        if (fx::loft(mesh, shape, paths, steps, fx::isOn(shapeWire), fx::isOn(pathWire))) {
            mesh.computeNormals();
            fx::buildDisplayList(mesh, true);
        }
    }

    context->popState();
    context->setMesh(&mesh);
    return true;
}

fx::EffectMeaning SplineLoft::meaning() {
    static constexpr fx::ParamMeaning kRows[] = {
        {"inverse splines",
         "Swaps the roles of the two splines: the first curve of the incoming spline becomes the shape, swept "
         "along every curve its child effects make."},
        {"smooth",
         "Steadies the rings' orientation along the path by averaging the path's bend over up to 50 points on "
         "each side (0..1 is 0..50 points, linear). Raise it when a tube twists on a noisy path.",
         nullptr},
        {"path wire", "Marks the edges running along the paths as visible, for a wireframe drawn after it."},
        {"shape wire", "Marks the edges running around the shape (the rings) as visible, for a wireframe."},
        {"pause",
         "Freezes the mesh: the child effects stop running and the last loft is published again every frame, "
         "which saves the work when nothing moves."},
        {"invalidate",
         "Rebuilds the loft once while \"pause\" is on (after the children or the spline changed); the effect "
         "switches it off again.",
         "switched off by the effect in the frame it rebuilds"},
    };
    return {
        "Sweeps a cross-section (the shape: the first curve of the spline its child effects make) along every "
        "curve of the incoming spline (the paths) and publishes the surface: tubes, ribbons, extrusions. A "
        "host may supply its own child effects; the shape curve needs a tag of at least 2.",
        fx::rowsOf(kRows),
        {}};
}
