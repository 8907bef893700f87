// The test suites' one helper header, over the shared bed (testbed/): the
// context at the tests' size, small mesh builders, pixel, state and line
// read-back, a GL fixture, parameters by name; files in a scratch folder,
// environment variables for a test's life, and commands with their output.
#pragma once

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "host/base/host_objects.h"
#include "mesh/mesh.h"
#include "testbed/shape_child.h"
#include "testbed/testbed.h"

namespace fxtest {

// ---------------------------------------------------------------------------
// GL, meshes and pictures

inline constexpr int kViewSize = 64;

// The process's GL context, kViewSize square (testbed::gl).
inline fxhost::HeadlessGl& gl() { return testbed::gl(kViewSize); }

// The module under test, loaded from the build tree with dlopen.
using testbed::module;

// Puts GL back to its known state over the whole view (testbed::resetGl).
inline void resetGl() { testbed::resetGl(kViewSize); }

// One integer of GL state (glGetIntegerv).
inline GLint integer(GLenum what) {
    GLint value = 0;
    glGetIntegerv(what, &value);
    return value;
}

// RGBA with red in the lowest byte (testbed::rgba).
using testbed::rgba;

// Mean absolute difference of the red, green and blue bytes of two pictures
// of `pixels` pixels, each pixel `stride` bytes with red first.
double meanRgbDifference(const uint8_t* a, const uint8_t* b, size_t pixels, size_t stride);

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

// A point parameter's three components, by the point's name.
void setPoint(fxhost::EffectInstance& effect, const std::string& name, Vec3 p);
Vec3 point(const fxhost::EffectInstance& effect, const std::string& name);
// Settings under which an effect shows its work on a small grid where its
// defaults would show little (an intensity, a speed, a second side).
void showEffect(fxhost::EffectInstance& effect, const std::string& className);
// Every component of an optional array finite (no array: true).
bool allFinite(const std::vector<Vec3>* v);
bool allFinite(const std::vector<Vec2>* v);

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
// circle() makes it a closed circle of n points (testbed::ShapeChild).
using testbed::ShapeChild;

// ---------------------------------------------------------------------------
// Files, environment and commands

inline const std::string kSource = MESHFX_SOURCE_DIR;
inline const std::string kAssets = kSource + "/examples/assets";

// A path in this program's scratch folder; names are unique per test, so
// nobody empties it.
std::string scratch(const std::string& name);
// An empty folder in the scratch folder, made anew each time (a repeated test
// finds its own from the last run).
std::string scratchFolder(const std::string& name);
// A file in the scratch folder holding bytes; its path.
std::string writeScratch(const std::string& name, const std::string& bytes);
// A file's bytes; "" for no file.
std::string fileBytes(const std::string& path);
bool exists(const std::string& path);

// The error line of f, or "" when it did not throw.
std::string errorOf(const std::function<void()>& f);

// What body() writes to standard error.
std::string captureStderr(const std::function<void()>& body);

// An environment variable set (or, with no value, unset) for the life of a
// test, and as it was after.
class Env {
public:
    Env(const char* name, const char* value);
    Env(const char* name, const std::string& value) : Env(name, value.c_str()) {}
    ~Env();
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;

private:
    const char* name_;
    std::string before_;
    bool had_ = false;
};

// A finished command: its exit status (-1 when a signal ended it) and what it
// wrote to standard output and standard error.
struct CommandRun {
    int status;
    std::string out, err;
};

// A shell command line, run to its end.
CommandRun run(const std::string& command);
// fxhost of this build with these arguments (a shell word list).
CommandRun fxhost(const std::string& arguments);
// The fxhost of this build, for command lines that set its limits or
// environment first.
std::string fxhostPath();
// fxhost refuses these arguments: exit 1, one line on standard error that
// holds expected, and no frame written into outDir.
void expectRefused(const std::string& arguments, const std::string& expected, const std::string& outDir);

}  // namespace fxtest
