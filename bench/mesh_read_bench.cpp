// Reading a mesh file through the reference host's reader, welded beside the
// same read with the file's vertices kept (the baseline), and the welding
// alone over the same corners beside the std::unordered_map grouping the
// reader used before. The file is a binary STL of a closed torus, read from
// memory: the worst case for welding, since the importer is at its fastest
// and every corner is a copy (three vertices a facet, six facets a position).
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/bench_support.h"
#include "host/io/mesh_import.h"
#include "host/io/readers.h"
#include "host/io/vertex_groups.h"

namespace {

struct Soup {
    unsigned triangles = 0;
    std::string stl;
    std::vector<float> corners;  // position and face normal per corner, as the reader gathers them
};

Vec3 torusPoint(unsigned i, unsigned j, unsigned n) {
    const float u = 6.2831853f * float(i % n) / float(n), v = 6.2831853f * float(j % n) / float(n);
    const float ring = 1.0f + 0.35f * std::cos(v);
    return {ring * std::cos(u), 0.35f * std::sin(v), ring * std::sin(u)};
}

// A torus of n x n quads, two facets each, with at least minTriangles facets.
const Soup& soup(unsigned minTriangles) {
    static std::map<unsigned, Soup> made;
    Soup& s = made[minTriangles];
    if (s.triangles) return s;
    const auto n = unsigned(std::ceil(std::sqrt(minTriangles / 2.0)));
    s.triangles = 2 * n * n;
    s.stl.assign(80, ' ');
    s.stl.append(reinterpret_cast<const char*>(&s.triangles), 4);
    auto facet = [&](Vec3 a, Vec3 b, Vec3 c) {
        Vec3 normal = cross(b - a, c - a);
        normalize(normal);
        const float record[12] = {normal.x, normal.y, normal.z, a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z};
        s.stl.append(reinterpret_cast<const char*>(record), sizeof record);
        s.stl.append(2, '\0');
        for (const Vec3& p : {a, b, c})
            s.corners.insert(s.corners.end(), {p.x, p.y, p.z, normal.x, normal.y, normal.z});
    };
    for (unsigned i = 0; i < n; ++i)
        for (unsigned j = 0; j < n; ++j) {
            const Vec3 p00 = torusPoint(i, j, n), p10 = torusPoint(i + 1, j, n), p11 = torusPoint(i + 1, j + 1, n),
                       p01 = torusPoint(i, j + 1, n);
            facet(p00, p01, p11);
            facet(p00, p11, p10);
        }
    return s;
}

void setCounters(benchmark::State& state, unsigned triangles) {
    state.counters["triangles"] = triangles;
    state.SetItemsProcessed(int64_t(state.iterations()) * triangles);
}

// The whole read: the file check, the importer, gathering, and welding (weld:1)
// or the bit-exact sharing of position and normal (weld:0, the baseline).
void BM_ReadStl(benchmark::State& state) {
    const Soup& s = soup(unsigned(state.range(0)));
    fxhost::MeshReadOptions options;
    options.weld = state.range(1) != 0;
    unsigned vertices = 0;
    for (auto _ : state) {
        auto mesh = fxhost::decodeMesh(s.stl, "bench.stl", options);
        vertices = mesh->vertexCount();
        benchmark::DoNotOptimize(mesh.get());
    }
    setCounters(state, s.triangles);
    state.counters["vertices"] = vertices;
}

// What welding adds to the read: the corners grouped by position, the file's
// normals checked for one per position (the first STL corner already fails),
// and the triangles mapped to the groups with those without area left out.
void BM_WeldCorners(benchmark::State& state) {
    const Soup& s = soup(unsigned(state.range(0)));
    const size_t count = s.corners.size() / 6;
    std::vector<int32_t> group, faces;
    std::vector<uint32_t> first;
    faces.reserve(count);
    for (auto _ : state) {
        fxhost::groupKeys<3>(s.corners.data(), 6, count, fxhost::FloatMatch::Value, group, first);
        bool oneNormal = true;
        for (size_t i = 0; oneNormal && i < count; ++i)
            oneNormal = std::memcmp(&s.corners[i * 6 + 3], &s.corners[size_t(first[size_t(group[i])]) * 6 + 3],
                                    3 * sizeof(float)) == 0;
        faces.clear();
        for (size_t c = 0; c < count; c += 3) {
            const int32_t a = group[c], b = group[c + 1], d = group[c + 2];
            if (a != b && b != d && d != a) faces.insert(faces.end(), {a, b, d});
        }
        benchmark::DoNotOptimize(faces.data());
        benchmark::DoNotOptimize(oneNormal);
    }
    setCounters(state, s.triangles);
    state.counters["positions"] = double(first.size());
}

// The same grouping through std::unordered_map (a node per position), as the
// reader grouped its vertices before.
void BM_UnorderedMapGroupingBaseline(benchmark::State& state) {
    const Soup& s = soup(unsigned(state.range(0)));
    const size_t count = s.corners.size() / 6;
    struct Key {
        float v[3];
        bool operator==(const Key& o) const { return std::memcmp(v, o.v, sizeof v) == 0; }
    };
    struct Hash {
        size_t operator()(const Key& k) const {
            uint64_t h = 1469598103934665603ull;  // FNV-1a over the bytes
            const auto* bytes = reinterpret_cast<const unsigned char*>(k.v);
            for (size_t i = 0; i < sizeof k.v; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
            return size_t(h);
        }
    };
    std::vector<int32_t> group(count);
    for (auto _ : state) {
        std::unordered_map<Key, int32_t, Hash> index;
        for (size_t i = 0; i < count; ++i) {
            const float* p = &s.corners[i * 6];
            group[i] = index.emplace(Key{{p[0], p[1], p[2]}}, int32_t(index.size())).first->second;
        }
        benchmark::DoNotOptimize(group.data());
    }
    setCounters(state, s.triangles);
}

BENCHMARK(BM_ReadStl)
    ->ArgNames({"tris", "weld"})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeldCorners)->ArgName("tris")->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMapGroupingBaseline)->ArgName("tris")->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

FXBENCH_MAIN()
