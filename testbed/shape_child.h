// A child effect for SplineLoft's effect list that publishes a shape spline,
// as a shape effect of the host's chain would: for the loft's tests and its
// benchmark alike.
#pragma once

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "framework/effect.h"
#include "host/base/host_objects.h"
#include "framework/host.h"

namespace testbed {

struct ShapeChild : Effect {
    std::vector<SplineCurve> curves;
    Spline record{&curves};

    // A closed, loftable square of side 0.6 about the origin.
    ShapeChild() : ShapeChild(loftable({{-0.3f, -0.3f, 0}, {0.3f, -0.3f, 0}, {0.3f, 0.3f, 0}, {-0.3f, 0.3f, 0}})) {}
    explicit ShapeChild(SplineCurve shape) {
        curves.push_back(std::move(shape));
        hostValue = 0.0f;
    }

    // The shape becomes a closed circle of radius 0.3 through n points.
    void circle(size_t n) {
        std::vector<Vec3>& points = curves[0].points;
        points.clear();
        for (size_t i = 0; i < n; ++i) {
            const float a = 6.2831853f * float(i) / float(n);
            points.push_back({0.3f * std::cos(a), 0.3f * std::sin(a), 0.0f});
        }
    }

    // A closed curve through points, tagged as a loft's shape.
    static SplineCurve loftable(std::vector<Vec3> points) {
        SplineCurve c{};
        c.points = std::move(points);
        c.closed = 1;
        c.tag = 2.0f;  // loftable
        return c;
    }

    bool process(Context* context) override {
        static_cast<fxhost::HostContext*>(context)->spline = &record;
        return true;
    }
    const char* getDescription() override { return "shape"; }
    const char* getAuthor() override { return "testbed"; }
    int getCategory() override { return 0; }
};

}  // namespace testbed
