/*
 * Builds a SplineSource effect from a chain entry that has no "effect". An entry with "shape" gets
 * a built-in outline, each field range-checked before the curve is made. Any other entry must name
 * a spline file, which readSpline loads. The source keeps its spline for its whole life, and
 * process hands the host context a pointer to it, not ownership.
 */
#include "host/scene/spline_sources.h"

#include "host/base/host_objects.h"
#include "host/scene/spline_shapes.h"

namespace fxhost {

// Only a HostContext can take a spline: any other context returns false and nothing becomes
// current.
bool SplineSource::process(Context* context) {
    auto* host = dynamic_cast<HostContext*>(context);
    if (!host) return false;
    host->spline = spline_.get();
    return true;
}

namespace {

// A built-in shape: radius 0.25 by default; a circle of 32 points, a star of
// 5 arms with its inner corners at 0.45 of the radius.
SplinePtr shapeSpline(const Json& v, const std::string& where, const SceneFields& fields) {
    SplineShape shape;
    const std::string name = fields.string(v["shape"], where + ".shape");
    // splineShapeByName leaves shape untouched for an unknown name, which is reported here with
    // the valid names.
    if (!splineShapeByName(name, shape))
        fields.fail(where + ".shape", "unknown shape \"" + name + "\" (valid: circle, square, star)");
    const float radius = v.contains("radius") ? fields.numberIn(v["radius"], where + ".radius", 1e-6f, 1e6f) : 0.25f;
    // Square points and star inner have no default use: makeShapeCurve ignores points for a square
    // and inner for anything but a star.
    int points = shape == SplineShape::Star ? 5 : 32;
    if (v.contains("points")) {
        if (shape == SplineShape::Square) fields.fail(where + ".points", "a square has its four corners");
        // These ranges match the asserts in makeShapeCurve: 2 to 1024 star arms, 3 to 4096 circle
        // points. For example, a star of 5 arms yields 10 outline points.
        points = shape == SplineShape::Star
                     ? fields.integerIn(v["points"], where + ".points", SplineShapeLimits::kMinStarArms,
                                        SplineShapeLimits::kMaxStarArms)
                     : fields.integerIn(v["points"], where + ".points", SplineShapeLimits::kMinCirclePoints,
                                        SplineShapeLimits::kMaxCirclePoints);
    }
    float inner = 0.45f;
    if (v.contains("inner")) {
        if (shape != SplineShape::Star) fields.fail(where + ".inner", "only a star has inner corners");
        // 0 puts the inner corners at the centre, 1 on the outer circle.
        inner = fields.numberIn(v["inner"], where + ".inner", 0, 1);
    }
    return makeSpline({makeShapeCurve(shape, radius, points, inner)});
}

}  // namespace

// "shape" wins whenever present, just as in makeSplineSource.
const char* splineSourceKind(const Json& entry) { return entry.contains("shape") ? "shape" : "spline"; }

std::unique_ptr<SplineSource> makeSplineSource(const Json& entry, const std::string& where, const SceneFields& fields) {
    if (entry.contains("shape")) {
        // "enabled" is accepted but left for the caller to read.
        fields.onlyKeys(entry, where, {"shape", "radius", "points", "inner", "enabled"});
        return std::make_unique<SplineSource>(shapeSpline(entry, where, fields));
    }
    // Reached only without "shape", so the message lists all three ways an entry can be read.
    if (!entry.contains("spline"))
        fields.fail(where,
                    "needs \"effect\" (a class name), \"spline\" (a spline file) or \"shape\" (circle, square, star)");
    fields.onlyKeys(entry, where, {"spline", "enabled"});
    return std::make_unique<SplineSource>(readSpline(fields.path(entry["spline"], where + ".spline")));
}

}  // namespace fxhost
