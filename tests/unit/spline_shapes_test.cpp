// The host's built-in cross-sections, and the outward faces they give a loft.
#include <gtest/gtest.h>

#include <cmath>

#include "generators/spline_loft.h"
#include "host/scene/spline_shapes.h"

namespace {

using fxhost::SplineShape;

// Twice the signed area seen from +z: negative for a clockwise outline.
float signedArea(const std::vector<Vec3>& points) {
    // This is the shoelace sum. The modulo closes the outline by pairing the last point with the
    // first, and z is ignored.
    float area = 0.0f;
    for (size_t i = 0; i < points.size(); ++i) {
        const Vec3 a = points[i], b = points[(i + 1) % points.size()];
        area += a.x * b.y - b.x * a.y;
    }
    return area;
}

TEST(SplineShapes, NamesAndOutlines) {
    struct Case {
        const char* name;
        SplineShape shape;
        int points;
        size_t expectedPoints;
        // For the star, 5 points give 10 alternating radii, 0.5 and 0.5 * 0.4 = 0.2. The square's
        // four corners lie at 0.5 * sqrt(2) from the centre.
        float outer, inner;  // radii of even and odd points
    };
    const float half = 0.5f * std::sqrt(2.0f);
    const Case cases[] = {
        {"circle", SplineShape::Circle, 32, 32, 0.5f, 0.5f},
        {"square", SplineShape::Square, 0, 4, half, half},
        {"star", SplineShape::Star, 5, 10, 0.5f, 0.2f},
    };
    for (const Case& c : cases) {
        SplineShape shape;
        ASSERT_TRUE(fxhost::splineShapeByName(c.name, shape)) << c.name;
        EXPECT_EQ(shape, c.shape);
        const SplineCurve curve = fxhost::makeShapeCurve(shape, 0.5f, c.points, 0.4f);
        EXPECT_EQ(curve.closed, 1) << c.name;
        EXPECT_EQ(curve.tag, 2.0f) << c.name;
        ASSERT_EQ(curve.points.size(), c.expectedPoints) << c.name;
        for (size_t i = 0; i < curve.points.size(); ++i) {
            EXPECT_NEAR(length(curve.points[i]), i % 2 ? c.inner : c.outer, 1e-6f) << c.name << " " << i;
            EXPECT_EQ(curve.points[i].z, 0.0f);
        }
        EXPECT_LT(signedArea(curve.points), 0.0f) << c.name << " runs clockwise";
    }
    SplineShape unused;
    // Lookup is case-sensitive, and an empty or unknown name is rejected.
    for (const char* name : {"", "Circle", "triangle"}) EXPECT_FALSE(fxhost::splineShapeByName(name, unused)) << name;
}

// Along a bent path, every vertex normal of the tube points away from the path.
TEST(SplineShapes, LoftedOutlinesFaceOutward) {
    std::vector<SplineCurve> paths(1);
    paths[0].closed = 0;
    for (int i = 0; i < 24; ++i) {
        const float a = 0.25f * float(i);
        // The path is an open spiral: 0.25 rad per point around the unit circle, rising 0.1 each
        // step.
        paths[0].points.push_back({std::cos(a), std::sin(a), 0.1f * float(i)});
    }
    for (SplineShape shape : {SplineShape::Circle, SplineShape::Square, SplineShape::Star}) {
        const SplineCurve outline = fxhost::makeShapeCurve(shape, 0.2f, shape == SplineShape::Star ? 5 : 16, 0.5f);
        Mesh mesh;
        ASSERT_TRUE(fx::loft(mesh, outline, paths, 0, true, true));
        mesh.computeNormals();
        const size_t s = outline.points.size();
        // The first and last rings are skipped.
        for (size_t k = 1; k + 1 < paths[0].points.size(); ++k)  // the open ends wrap around
            for (size_t j = 0; j < s; ++j) {
                // Vertices are laid out ring after ring along the path: ring k, outline point j
                // sits at k * s + j.
                const Vec3 v = (*mesh.positions)[k * s + j];
                // A positive dot product means the normal points away from that ring's path point.
                EXPECT_GT(dot((*mesh.normals)[k * s + j], v - paths[0].points[k]), 0.0f) << k << " " << j;
            }
    }
}

}  // namespace
