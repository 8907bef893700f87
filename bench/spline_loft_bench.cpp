// Lofting a closed 64-point circle along an open 1000-point helix, beside a
// plain copyFrom of the resulting mesh: the loft alone (frames, positions,
// texture coordinates, faces, edge flags), the loft with the frame averaged
// over "smooth" 1 (50 steps), and the effect's whole frame through the module
// (loft, normals, display list).
#include <GL/gl.h>

#include <cmath>
#include <vector>

#include "bench/bench_support.h"
#include "generators/spline_loft.h"
#include "testbed/shape_child.h"

namespace {

constexpr int kShapePoints = 64;
constexpr int kPathPoints = 1000;

SplineCurve makeCurve(std::vector<Vec3> points, bool closed) {
    SplineCurve c{};
    c.points = std::move(points);
    c.closed = closed ? 1 : 0;
    c.tag = 2.0f;
    return c;
}

SplineCurve circle() {
    std::vector<Vec3> points;
    for (int i = 0; i < kShapePoints; ++i) {
        const float a = 2.0f * float(M_PI) * float(i) / kShapePoints;
        points.push_back({0.05f * std::cos(a), 0.05f * std::sin(a), 0});
    }
    return makeCurve(points, true);
}

std::vector<SplineCurve> helix() {
    std::vector<Vec3> points;
    for (int i = 0; i < kPathPoints; ++i) {
        const float a = 0.05f * float(i);
        points.push_back({std::cos(a), std::sin(a), 0.002f * float(i)});
    }
    return {makeCurve(points, false)};
}

void setCounters(benchmark::State& state, const Mesh& mesh) {
    state.counters["triangles"] = mesh.faceCount();
    state.counters["vertices"] = mesh.vertexCount();
    state.SetItemsProcessed(int64_t(state.iterations()) * mesh.faceCount());
}

void BM_CopyBaseline(benchmark::State& state) {
    const SplineCurve shape = circle();
    const std::vector<SplineCurve> paths = helix();
    Mesh lofted, copy;
    fx::loft(lofted, shape, paths, 0, true, true);
    lofted.computeNormals();
    for (auto _ : state) {
        copy.copyFrom(lofted, Mesh::kAllParts);
        benchmark::DoNotOptimize(copy.positions->data());
    }
    setCounters(state, lofted);
}

// What a frame cannot avoid: the normals of the lofted mesh and a display
// list of its triangles compiled from one plain glDrawElements.
void BM_NormalsAndListBaseline(benchmark::State& state) {
    fxbench::resetGl();
    const SplineCurve shape = circle();
    const std::vector<SplineCurve> paths = helix();
    Mesh lofted;
    fx::loft(lofted, shape, paths, 0, true, true);
    const GLuint list = glGenLists(1);
    for (auto _ : state) {
        lofted.computeNormals();
        glVertexPointer(3, GL_FLOAT, 0, lofted.positions->data());
        glNormalPointer(GL_FLOAT, 0, lofted.normals->data());
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glNewList(list, GL_COMPILE);
        glDrawElements(GL_TRIANGLES, GLsizei(lofted.faces->size()), GL_UNSIGNED_INT, lofted.faces->data());
        glEndList();
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
    }
    glDeleteLists(list, 1);
    setCounters(state, lofted);
}

void BM_Loft(benchmark::State& state) {
    const SplineCurve shape = circle();
    const std::vector<SplineCurve> paths = helix();
    const int steps = int(state.range(0));
    Mesh mesh;
    for (auto _ : state) {
        fx::loft(mesh, shape, paths, steps, true, true);
        benchmark::DoNotOptimize(mesh.positions->data());
    }
    setCounters(state, mesh);
}

// A whole frame of the effect: the child publishes the circle, the helix is
// the path; the loft, its normals and its display list are rebuilt.
void BM_ProcessFrame(benchmark::State& state) {
    fxbench::resetGl();
    std::vector<SplineCurve> paths = helix();
    Spline pathSpline{&paths};
    fxhost::EffectInstance loft(fxbench::module(), 15);
    if (!loft.valid()) {
        state.SkipWithError("SplineLoft is not in the module");
        return;
    }
    testbed::ShapeChild child(circle());  // the loft's shape
    fxhost::HostEffectList children;
    children.effects = {&child};
    fxhost::HostInputReader reader;
    reader.setEffectList(0, &children);
    loft->setInput(0, &reader);
    fxhost::HostContext context;
    for (auto _ : state) {
        context.spline = &pathSpline;
        loft->prepare(0);
        loft->process(&context);
        benchmark::DoNotOptimize(context.mesh);
    }
    setCounters(state, *context.mesh);
}

BENCHMARK(BM_CopyBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NormalsAndListBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Loft)->ArgName("steps")->Arg(0)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessFrame)->Unit(benchmark::kMillisecond);

}  // namespace

FXBENCH_MAIN()
