// The test suites' helpers over the shared bed (testbed/): the context at
// the tests' size, small mesh builders, pixel and line read-back, a GL
// fixture.
#pragma once

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "host/base/host_objects.h"
#include "mesh/mesh.h"
#include "testbed/testbed.h"

namespace fxtest {

inline constexpr int kViewSize = 64;

// The process's GL context, kViewSize square (testbed::gl).
inline fxhost::HeadlessGl& gl() { return testbed::gl(kViewSize); }

// The module under test, loaded from the build tree with dlopen.
using testbed::module;

// Puts GL back to its known state over the whole view (testbed::resetGl).
inline void resetGl() { testbed::resetGl(kViewSize); }

// RGBA of one pixel of the current framebuffer (origin bottom left).
std::array<uint8_t, 4> pixel(int x, int y);
// Count of pixels of the current framebuffer that differ from rgb.
int pixelsDifferentFrom(uint8_t r, uint8_t g, uint8_t b);

// RGBA pixels, bottom row first, of what draw() renders into a fresh
// side x side off-screen target cleared to black.
std::vector<uint8_t> renderInto(int side, const std::function<void()>& draw);

// One line segment as GL feedback reports it: window x, y and depth of both
// ends.
struct LineSegment {
    std::array<float, 3> from, to;
    bool operator==(const LineSegment& o) const { return from == o.from && to == o.to; }
};
// The line segments that draw() sends through the current matrices, in the
// order GL receives them (GL_FEEDBACK mode). Other primitives are ignored.
std::vector<LineSegment> captureLines(const std::function<void()>& draw);

// A mesh from literal positions and faces (and optionally uvs with their own
// faces); all edges visible.
std::shared_ptr<Mesh> makeMesh(std::initializer_list<Vec3> positions, std::initializer_list<int32_t> faces,
                               std::initializer_list<Vec2> uvs = {}, std::initializer_list<int32_t> uvFaces = {});
// A flat grid of n x n quads (2 n^2 triangles) over [-1, 1]^2 at z = 0, with
// uvs.
inline std::shared_ptr<Mesh> makeGrid(unsigned n) { return testbed::makeGrid(n); }

// The components of an array of float records (Vec3, Vec2), for exact
// comparison; empty for no array.
template <class T>
std::vector<float> floatsOf(const std::vector<T>* v) {
    if (!v) return {};
    std::vector<float> out(v->size() * sizeof(T) / sizeof(float));
    if (!out.empty()) std::memcpy(out.data(), v->data(), out.size() * sizeof(float));
    return out;
}

// Component-wise |actual - expected| <= tolerance.
::testing::AssertionResult near(Vec3 actual, Vec3 expected, float tolerance);

// An effect created through the module by class name, parameters declared;
// null, with a test failure, when the module has no such class.
std::unique_ptr<fxhost::EffectInstance> createEffect(const char* className);

// Gives reader a value for each input the effect declares, as the tests'
// host does: mesh for a mesh file, children for an effect list, 1 for an
// integer.
inline void offerInputs(fxhost::HostInputReader& reader, fxhost::EffectInstance& effect,
                        const std::shared_ptr<Mesh>& mesh, fxhost::HostEffectList* children) {
    const auto& inputs = effect.registry().inputs();
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (inputs[i].type == kInputMeshFile) reader.setMesh(int(i), mesh);
        if (inputs[i].type == kInputEffectList) reader.setEffectList(int(i), children);
        if (inputs[i].type == kInputInteger) reader.setInteger(int(i), 1);
    }
}

// A GL test: the context is current and reset before each test.
class GlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl().ok()) << gl().error();
        resetGl();
    }
    void TearDown() override { EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)); }
};

// A child of SplineLoft that publishes a shape spline: a closed square until
// circle() makes it a closed circle of n points.
struct ShapeChild : Effect {
    std::vector<SplineCurve> curves;
    Spline record{&curves};
    ShapeChild() {
        SplineCurve c{};
        c.points = {{-0.3f, -0.3f, 0}, {0.3f, -0.3f, 0}, {0.3f, 0.3f, 0}, {-0.3f, 0.3f, 0}};
        c.closed = 1;
        c.tag = 2.0f;  // loftable
        curves.push_back(c);
        hostValue = 0.0f;
    }
    void circle(size_t n) {
        std::vector<Vec3>& points = curves[0].points;
        points.clear();
        for (size_t i = 0; i < n; ++i) {
            const float a = 6.2831853f * float(i) / float(n);
            points.push_back({0.3f * std::cos(a), 0.3f * std::sin(a), 0.0f});
        }
    }
    bool process(Context* context) override {
        static_cast<fxhost::HostContext*>(context)->spline = &record;
        return true;
    }
    const char* getDescription() override { return "shape"; }
    const char* getAuthor() override { return "test"; }
    int getCategory() override { return 0; }
};

}  // namespace fxtest
