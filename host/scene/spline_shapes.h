// Built-in cross-sections for the spline channel: a circle, a square and a
// star in the xy plane, centred on the origin, closed, and tagged 2 so that
// SplineLoft takes them as its shape. A scene names one where it would name a
// spline file (docs/scene-format.md).
//
// Each outline runs clockwise seen from +z: SplineLoft carries a shape's x
// along the path's binormal and y toward the inside of the bend, which makes
// a clockwise outline's faces look outward.
#pragma once

#include <cassert>
#include <cmath>
#include <cstring>
#include <string>

#include "framework/host.h"

namespace fxhost {

enum class SplineShape { Circle, Square, Star };

struct SplineShapeLimits {
    static constexpr int kMinCirclePoints = 3;
    static constexpr int kMaxCirclePoints = 4096;
    static constexpr int kMinStarArms = 2;
    static constexpr int kMaxStarArms = 1024;
};

// The shape of a scene name ("circle", "square", "star"); false for any other.
inline bool splineShapeByName(const std::string& name, SplineShape& shape) {
    if (name == "circle") {
        shape = SplineShape::Circle;
    } else if (name == "square") {
        shape = SplineShape::Square;
    } else if (name == "star") {
        shape = SplineShape::Star;
    } else {
        return false;
    }
    return true;
}

// One closed curve: a circle of `points` points, the square of half-side
// `radius` (points not used), or a star of `points` arms whose inner corners
// lie at radius * inner. Counts stay within SplineShapeLimits.
inline SplineCurve makeShapeCurve(SplineShape shape, float radius, int points, float inner) {
    constexpr float kTwoPi = 6.28318530717958647692f;
    constexpr float kLoftableTag = 2.0f;
    // Point i of n on a circle of radius r, clockwise from +y.
    auto onCircle = [&](float r, int i, int n) {
        const float angle = kTwoPi * float(i) / float(n);
        return Vec3{r * std::sin(angle), r * std::cos(angle), 0.0f};
    };

    SplineCurve curve{};
    std::memset(curve.hostReserved, 0, sizeof curve.hostReserved);
    curve.closed = 1;
    curve.tag = kLoftableTag;
    switch (shape) {
        case SplineShape::Circle:
            assert(points >= SplineShapeLimits::kMinCirclePoints && points <= SplineShapeLimits::kMaxCirclePoints);
            for (int i = 0; i < points; ++i) curve.points.push_back(onCircle(radius, i, points));
            break;
        case SplineShape::Square:
            curve.points = {{-radius, radius, 0}, {radius, radius, 0}, {radius, -radius, 0}, {-radius, -radius, 0}};
            break;
        case SplineShape::Star:
            assert(points >= SplineShapeLimits::kMinStarArms && points <= SplineShapeLimits::kMaxStarArms);
            for (int i = 0; i < 2 * points; ++i)
                curve.points.push_back(onCircle(i % 2 ? radius * inner : radius, i, 2 * points));
            break;
    }
    return curve;
}

}  // namespace fxhost
