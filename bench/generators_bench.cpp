// The parametric generators: a full rebuild of a 200 x 200 plane and of a
// 511 x 511 sphere (positions, uvs, faces, edge flags, normals, display list),
// each beside a plain copyFrom of the same mesh. Also the frame of an effect
// whose frame moved (prepare + rebuild through the module) and one where
// nothing changed (prepare + publish only).
#include <string>

#include "bench/bench_support.h"
#include "generators/mesh_plan.h"
#include "generators/mesh_sphere.h"
#include "gl/draw.h"

namespace {

enum Shape { kPlane, kSphere };

const char* label(int shape) { return shape == kPlane ? "plane 200x200" : "sphere 511x511"; }

void build(Mesh& mesh, int shape, std::vector<Vec2>& ring) {
    const Matrix4 frame = Matrix4::fromFrame({5, 0, 0}, {0, 5, 0}, {0, 0, 5}, {0, 0, 0});
    if (shape == kPlane)
        MeshPlan::buildGrid(mesh, frame, 200, 200);
    else
        MeshSphere::buildSphere(mesh, frame, 511, 511, ring);
}

void setCounters(benchmark::State& state, const Mesh& mesh) {
    state.counters["triangles"] = mesh.faceCount();
    state.SetItemsProcessed(int64_t(state.iterations()) * mesh.faceCount());
    state.SetLabel(label(int(state.range(0))));
}

// Baseline: copy every array of the same mesh into an allocated one.
void BM_CopyBaseline(benchmark::State& state) {
    fxbench::resetGl();
    Mesh source, copy;
    std::vector<Vec2> ring;
    build(source, int(state.range(0)), ring);
    copy.copyFrom(source, Mesh::kAllParts);
    for (auto _ : state) {
        copy.copyFrom(source, Mesh::kAllParts);
        benchmark::DoNotOptimize(copy.positions->data());
    }
    setCounters(state, source);
}

// The three stages of a rebuild, one at a time: the generator's own writing
// of positions, uvs, faces and flags; computeNormals; the display list.
void BM_RebuildStage(benchmark::State& state) {
    fxbench::resetGl();
    const int shape = int(state.range(0)), stage = int(state.range(1));
    Mesh mesh;
    std::vector<Vec2> ring;
    build(mesh, shape, ring);
    const Matrix4 frame = Matrix4::fromFrame({5, 0, 0}, {0, 5, 0}, {0, 0, 5}, {0, 0, 0});
    for (auto _ : state) {
        if (stage == 0) {
            if (shape == kPlane)
                MeshPlan::writeGrid(mesh, frame, 200, 200);
            else
                MeshSphere::writeSphere(mesh, frame, 511, 511, ring);
        } else if (stage == 1) {
            mesh.computeNormals();
        } else {
            fx::buildDisplayList(mesh, true);
            glFinish();
        }
        benchmark::DoNotOptimize(mesh.positions->data());
    }
    setCounters(state, mesh);
    const char* const stages[3] = {"write", "normals", "display list"};
    state.SetLabel(std::string(label(shape)) + ", " + stages[stage]);
}

void BM_Rebuild(benchmark::State& state) {
    fxbench::resetGl();
    Mesh mesh;
    std::vector<Vec2> ring;
    build(mesh, int(state.range(0)), ring);
    for (auto _ : state) {
        build(mesh, int(state.range(0)), ring);
        glFinish();
    }
    setCounters(state, mesh);
}

// Through the module as a host drives it: precisions at 1, the centre nudged
// every frame (moved) or left alone (still).
void BM_EffectFrame(benchmark::State& state) {
    fxbench::resetGl();
    const int shape = int(state.range(0));
    const bool moving = state.range(1) != 0;
    const std::string className = shape == kPlane ? "MeshPlan" : "_MeshSphere";
    fxhost::EffectInstance effect(fxbench::module(), fxbench::module().indexOf(className));
    effect.set(shape == kPlane ? "width precision" : "lat. precision", 1.0f);
    effect.set(shape == kPlane ? "length precision" : "long. precision", 1.0f);
    fxhost::HostContext context;
    effect->reset(0);
    effect->prepare(0);
    effect->process(&context);
    float x = 0.0f;
    for (auto _ : state) {
        if (moving) effect.set("center [p3x]", x = (x == 0.0f ? 0.001f : 0.0f));
        effect->prepare(0);
        effect->process(&context);
        glFinish();
    }
    setCounters(state, *context.mesh);
    state.SetLabel(std::string(label(shape)) + (moving ? ", moved" : ", still"));
}

BENCHMARK(BM_CopyBaseline)->ArgName("sphere")->Arg(kPlane)->Arg(kSphere)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildStage)
    ->ArgNames({"sphere", "stage"})
    ->ArgsProduct({{kPlane, kSphere}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rebuild)->ArgName("sphere")->Arg(kPlane)->Arg(kSphere)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EffectFrame)
    ->ArgNames({"sphere", "moved"})
    ->ArgsProduct({{kPlane, kSphere}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

FXBENCH_MAIN()
