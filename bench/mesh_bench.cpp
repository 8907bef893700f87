// The mesh record and its drawing, each beside a baseline over the same data:
// copyFrom and computeNormals beside memcpy of the same arrays; draw and
// drawCompiled beside glDrawElements of the same triangles from buffers; the
// normal pass beside the plain one; replay beside a list of glDrawElements.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "gl/draw.h"

namespace {

using fxbench::setCounters;

void BM_MemcpyBaseline(benchmark::State& state) {
    auto source = fxbench::makeGrid(unsigned(state.range(0)));
    const size_t bytes = source->positions->size() * sizeof(Vec3) * 2 + source->faces->size() * 4 * 2 +
                         source->uvs->size() * sizeof(Vec2);
    std::vector<char> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    }
    setCounters(state, *source);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_CopyFrom(benchmark::State& state) {
    auto source = fxbench::makeGrid(unsigned(state.range(0)));
    Mesh copy;
    for (auto _ : state) {
        copy.copyFrom(*source, Mesh::kAllParts);
        benchmark::DoNotOptimize(copy.positions->data());
    }
    setCounters(state, *source);
}

void BM_ComputeNormals(benchmark::State& state) {
    auto mesh = fxbench::makeGrid(unsigned(state.range(0)));
    for (auto _ : state) {
        mesh->computeNormals();
        benchmark::DoNotOptimize(mesh->normals->data());
    }
    setCounters(state, *mesh);
}

// The simplest area-weighted normal pass over the same mesh: the cross
// product (twice the area long) added to each corner, then normalised.
void BM_PlainNormalsBaseline(benchmark::State& state) {
    auto mesh = fxbench::makeGrid(unsigned(state.range(0)));
    std::vector<Vec3>& normals = *mesh->normals;
    const std::vector<Vec3>& positions = *mesh->positions;
    const std::vector<int32_t>& faces = *mesh->faces;
    for (auto _ : state) {
        normals.assign(positions.size(), Vec3{0, 0, 0});
        for (size_t i = 0; i < faces.size(); i += 3) {
            const int32_t a = faces[i], b = faces[i + 1], c = faces[i + 2];
            const Vec3 n = cross(positions[b] - positions[a], positions[c] - positions[a]);
            normals[a] += n;
            normals[b] += n;
            normals[c] += n;
        }
        for (Vec3& n : normals) normalize(n);
        benchmark::DoNotOptimize(normals.data());
    }
    setCounters(state, *mesh);
}

// The textured grid (its uv indices are its vertex indices) from buffer
// objects with positions, normals and texture coordinates.
void BM_DrawElementsTexturedBaseline(benchmark::State& state) {
    fxbench::resetGl();
    auto mesh = fxbench::makeGrid(unsigned(state.range(0)));
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh->uvs->size() * sizeof(Vec2)), mesh->uvs->data(), GL_STATIC_DRAW);
    glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    fxbench::drawElementsBaseline(state, *mesh);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDeleteBuffers(1, &buffer);
}

// A display list compiled from one plain glDrawElements of the same textured
// triangles (client arrays), replayed: what the GL's display lists cost.
void BM_DrawElementsListBaseline(benchmark::State& state) {
    fxbench::resetGl();
    auto mesh = fxbench::makeGrid(unsigned(state.range(0)));
    const GLuint list = glGenLists(1);
    glVertexPointer(3, GL_FLOAT, 0, mesh->positions->data());
    glNormalPointer(GL_FLOAT, 0, mesh->normals->data());
    glTexCoordPointer(2, GL_FLOAT, 0, mesh->uvs->data());
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glNewList(list, GL_COMPILE);
    glDrawElements(GL_TRIANGLES, GLsizei(mesh->faces->size()), GL_UNSIGNED_INT, mesh->faces->data());
    glEndList();
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    for (auto _ : state) {
        glCallList(list);
        glFinish();
    }
    glDeleteLists(list, 1);
    setCounters(state, *mesh);
}

// The same triangles from buffer objects: what the GL can do at best.
void BM_DrawElementsBaseline(benchmark::State& state) {
    fxbench::drawElementsBaseline(state, *fxbench::makeGrid(unsigned(state.range(0))));
}

// draw(false) of a mesh with and without texture coordinates.
void BM_Draw(benchmark::State& state) {
    fxbench::resetGl();
    auto mesh = fxbench::makeGrid(unsigned(state.range(0)));
    if (state.range(1) == 0) mesh->resize(mesh->vertexCount(), mesh->faceCount(), 0);
    for (auto _ : state) {
        fx::draw(*mesh, false);
        glFinish();
    }
    setCounters(state, *mesh);
    state.SetLabel(state.range(1) ? "with uvs" : "no uvs");
}

// The triangles in the back-to-front order of the sorted draw (found once,
// outside the loop), as glDrawElements from buffer objects: what the GL costs
// for that order alone.
void BM_DrawElementsSortedOrderBaseline(benchmark::State& state) {
    fxbench::resetGl();
    auto mesh = fxbench::makeGrid(unsigned(state.range(0)));
    std::vector<std::pair<float, int32_t>> order;
    for (unsigned f = 0; f < mesh->faceCount(); ++f) {
        const Vec3 centroid = (mesh->corner(f, 0) + mesh->corner(f, 1) + mesh->corner(f, 2)) * (1.0f / 3.0f);
        order.push_back({fx::projectToWindow(centroid).z, int32_t(f)});
    }
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    auto sorted = std::make_shared<Mesh>();
    sorted->copyFrom(*mesh, Mesh::kAllParts);
    for (size_t i = 0; i < order.size(); ++i)
        for (int k = 0; k < 3; ++k)
            (*sorted->faces)[3 * i + size_t(k)] = (*mesh->faces)[3 * size_t(order[i].second) + size_t(k)];
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sorted->uvs->size() * sizeof(Vec2)), sorted->uvs->data(), GL_STATIC_DRAW);
    glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    fxbench::drawElementsBaseline(state, *sorted);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDeleteBuffers(1, &buffer);
}

void BM_DrawSorted(benchmark::State& state) {
    fxbench::resetGl();
    auto mesh = fxbench::makeGrid(unsigned(state.range(0)));
    for (auto _ : state) {
        fx::draw(*mesh, true);
        glFinish();
    }
    setCounters(state, *mesh);
}

void BM_DrawCompiled(benchmark::State& state) {
    fxbench::resetGl();
    auto mesh = fxbench::makeGrid(unsigned(state.range(0)));
    fx::buildDisplayList(*mesh, false);
    for (auto _ : state) {
        fx::drawCompiled(*mesh, false);
        glFinish();
    }
    setCounters(state, *mesh);
}

const std::vector<int64_t> kSizes = {10000, 100000, 1000000};

BENCHMARK(BM_MemcpyBaseline)->ArgName("tris")->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_CopyFrom)->ArgName("tris")->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_ComputeNormals)->ArgName("tris")->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_PlainNormalsBaseline)->ArgName("tris")->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_DrawElementsTexturedBaseline)
    ->ArgName("tris")
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawElementsListBaseline)
    ->ArgName("tris")
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawElementsBaseline)
    ->ArgName("tris")
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draw)->ArgNames({"tris", "uvs"})->ArgsProduct({kSizes, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawElementsSortedOrderBaseline)
    ->ArgName("tris")
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawSorted)->ArgName("tris")->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawCompiled)->ArgName("tris")->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

FXBENCH_MAIN()
