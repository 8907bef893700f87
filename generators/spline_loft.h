// SplineLoft: sweeps one curve (the shape, a cross-section) along every curve
// of a spline (the paths) and publishes the swept surface as the current mesh.
//
// Each frame the effect takes the spline that is current when it runs (A),
// runs its child effects between pushState() and popState() (each between
// enterChild() and leaveChild(); a child whose hostValue is still -1 has not
// been set up by the host and is skipped), and takes the spline that is
// current after them (B). Normally the first curve of B is the shape and
// every curve of A is a path; "inverse splines" swaps the roles (the first
// curve of A along every curve of B). The loft runs only when the first curve
// of B carries a tag of at least 2.
//
// "pause" freezes the mesh: the children do not run and the last mesh is
// published again, except once after reset() and once whenever "invalidate"
// is switched on (the effect switches it off again). Without a spline the
// effect returns false and publishes nothing; the mesh survives.
//
// Along a path, each ring sits in the path's moving frame at that point: T
// the tangent from the points behind, N the binormal of the bend, U toward the
// inside of the bend. A shape point (x, y, z) goes to P + x N + y U + z T.
// "smooth" averages up to 50 points on each side for the frame. Where three
// points are collinear there is no bend, N and U are zero, and the ring
// collapses onto the path (only z survives); everything stays finite.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/param_meaning.h"
#include "generators/spline_effect.h"
#include "gl/records.h"

namespace fx {

// Element counts of a loft; a path curve of fewer than 2 points, or a shape
// of no points, contributes nothing.
struct LoftSizes {
    uint64_t vertices = 0;
    uint64_t faces = 0;
    uint64_t uvs = 0;
};

LoftSizes loftSizes(const SplineCurve& shape, const std::vector<SplineCurve>& paths);

// The most vertices, texture coordinates or faces a loft makes, as many as a
// mesh file may hold: a loft beyond it would take gigabytes for one frame.
inline constexpr uint64_t kMaxLoftElements = uint64_t(1) << 24;

// Rebuilds mesh as the loft of shape along paths (positions, texture
// coordinates, faces and edge flags; no normals). steps >= 0 is the frame's
// neighbourhood on each side beyond the adjacent point. False, with the mesh
// untouched (the previous loft stays published), when a count exceeds
// kMaxLoftElements.
bool loft(Mesh& mesh, const SplineCurve& shape, const std::vector<SplineCurve>& paths, int steps, bool shapeWire,
          bool pathWire);

}  // namespace fx

class SplineLoft : public SplineEffect {
public:
    // What the effect and its parameters mean (framework/param_meaning.h).
    static fx::EffectMeaning meaning();

    SplineLoft() = default;

    // The text is fixed by the binary contract with hosts: it must not be corrected.
    const char* getDescription() override { return "Generates a mesh by lofing a spline on another."; }
    const char* getAuthor() override { return "Ostrin"; }
    int getCategory() override { return kCategorySplineGenerator; }

    void declareParameters(ParameterList* list) override;
    bool reset(int) override;
    bool process(Context* context) override;

    float pathWire = 1.0f;        // toggle, on: edges along the paths visible
    float shapeWire = 1.0f;       // toggle, on: edges along the shape visible
    float smooth = 0.0f;          // plain, 0: path-frame neighbourhood, 50 points at 1
    Mesh mesh;                    // the swept surface, owned
    float inverseSplines = 0.0f;  // toggle, off: shape from A, paths from B
    float pause = 0.0f;           // toggle, off: keep the last mesh
    float invalidate = 0.0f;      // toggle, off: rebuild once, then switch off
    bool rebuildRequested = false;

private:
    void runChildren(Context* context);
};
