// Meshes as exporters write them (tests/host/data, from make_split_meshes.py):
// vertices split at every texture seam and hard normal, STL sharing none.
// The reader welds them into one vertex per position, so that each closed
// shape draws its contour, keeps its texture seams, shades smoothly and holds
// together under a wave; "weld": false gives the file's vertices back.
#define GL_GLEXT_PROTOTYPES 1
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "host/io/readers.h"
#include "host/io/vertex_groups.h"
#include "host/render/scene_renderer.h"
#include "host/scene/scene.h"
#include "tests/support.h"

namespace {

using fxhost::FloatMatch;
using fxtest::errorOf;
using fxtest::kAssets;
using fxtest::kSource;
using fxtest::writeScratch;

const std::string kData = kSource + "/tests/host/data";

uint32_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// ---------------------------------------------------------------------------
// The hash grouping against the plain one: a std::map of the keys, compared
// as bit patterns or as floats (where -0.0 and 0.0 are one key).

template <unsigned Width>
void plainGroups(const float* keys, size_t stride, size_t count, FloatMatch match, std::vector<int32_t>& group,
                 std::vector<uint32_t>& first) {
    using Key = std::array<float, Width>;
    auto less = [match](const Key& a, const Key& b) {
        for (unsigned w = 0; w < Width; ++w) {
            if (match == FloatMatch::Value ? a[w] != b[w] : bitsOf(a[w]) != bitsOf(b[w]))
                return match == FloatMatch::Value ? a[w] < b[w] : bitsOf(a[w]) < bitsOf(b[w]);
        }
        return false;
    };
    std::map<Key, int32_t, decltype(less)> seen(less);
    group.assign(count, -1);
    first.clear();
    for (size_t i = 0; i < count; ++i) {
        Key key;
        std::copy(keys + i * stride, keys + i * stride + Width, key.begin());
        const auto found = seen.emplace(key, int32_t(first.size()));
        if (found.second) first.push_back(uint32_t(i));
        group[i] = found.first->second;
    }
}

// Records of `stride` floats drawn from a pool of `distinct` records, so that
// most keys repeat; the pool holds signed zeros, neighbours one step apart,
// subnormals and values that differ in one component only.
std::vector<float> repeatingRecords(size_t count, size_t distinct, size_t stride, unsigned seed) {
    std::mt19937 random(seed);
    const float specials[] = {0.0f, -0.0f, 1.0f, std::nextafter(1.0f, 2.0f), -1.0f, 1e-40f, -1e-40f, 0.1f, 1e30f};
    std::vector<float> pool(distinct * stride);
    std::uniform_int_distribution<size_t> pick(0, sizeof specials / sizeof specials[0] - 1);
    std::uniform_real_distribution<float> any(-100.0f, 100.0f);
    for (size_t i = 0; i < pool.size(); ++i) pool[i] = random() % 3 == 0 ? specials[pick(random)] : any(random);
    std::vector<float> records(count * stride);
    std::uniform_int_distribution<size_t> which(0, distinct - 1);
    for (size_t i = 0; i < count; ++i) {
        const size_t r = which(random);
        std::copy(&pool[r * stride], &pool[r * stride] + stride, &records[i * stride]);
    }
    return records;
}

template <unsigned Width>
void expectSameGroups(size_t count, size_t distinct, size_t stride) {
    const std::vector<float> records = repeatingRecords(count, distinct, stride, Width * 1000u + unsigned(stride));
    for (FloatMatch match : {FloatMatch::Bits, FloatMatch::Value}) {
        std::vector<int32_t> group, plainGroup;
        std::vector<uint32_t> first, plainFirst;
        const unsigned groups = fxhost::groupKeys<Width>(records.data(), stride, count, match, group, first);
        plainGroups<Width>(records.data(), stride, count, match, plainGroup, plainFirst);
        const char* how = match == FloatMatch::Bits ? "bits" : "value";
        EXPECT_EQ(groups, plainFirst.size()) << Width << " of " << stride << ", " << how;
        EXPECT_TRUE(group == plainGroup) << Width << " of " << stride << ", " << how;
        EXPECT_TRUE(first == plainFirst) << Width << " of " << stride << ", " << how;
    }
}

TEST(VertexGroups, TheHashGroupsAsAPlainMapDoes) {
    // Past the table's first size (2^17 slots) so that it grows twice.
    expectSameGroups<3>(300000, 150000, 3);
    expectSameGroups<3>(50000, 2000, 6);  // positions in front of normals: the welding layout
    expectSameGroups<6>(50000, 20000, 6);
    expectSameGroups<2>(50000, 30, 2);  // few values, long runs
    expectSameGroups<3>(1, 1, 3);
    std::vector<int32_t> group{7};
    std::vector<uint32_t> first{7};
    EXPECT_EQ(fxhost::groupKeys<3>(nullptr, 3, 0, FloatMatch::Value, group, first), 0u);
    EXPECT_TRUE(group.empty() && first.empty());
}

// ---------------------------------------------------------------------------
// The welding rule on small OBJ files: which positions are one, which
// triangles go.

fxhost::MeshReadOptions unwelded() {
    fxhost::MeshReadOptions options;
    options.weld = false;
    return options;
}

TEST(Welding, PositionsEqualAsFloatsAreOneAndTrianglesWithoutAreaGo) {
    const struct {
        const char* name;
        const char* obj;
        unsigned vertices, triangles, leftOut;  // welded
        unsigned splitVertices, splitTriangles;
    } cases[] = {
        {"signed_zero.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv -0 0 -0\nv 0 0 1\nf 1 2 3\nf 4 3 5\n", 4, 2, 0, 5, 2},
        {"one_step_apart.obj", "v 1 0 0\nv 1.0000001 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 4\nf 2 4 3\n", 4, 2, 0, 4, 2},
        // Without normals the file's copies of a position were shared already.
        {"sliver.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 0 0\nf 1 2 3\nf 1 2 4\nf 2 3 4\n", 3, 1, 2, 3, 3},
        {"sliver_normals.obj",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 0 0\nvn 0 0 1\nvn 0 1 0\nf 1//1 2//1 3//1\nf 1//2 2//2 4//2\n", 3, 1, 1, 5, 2},
    };
    for (const auto& c : cases) {
        const std::string path = writeScratch(c.name, c.obj);
        fxhost::MeshReadReport report;
        report.degenerateTriangles = 99;
        auto mesh = fxhost::readMesh(path, {}, &report);
        EXPECT_EQ(mesh->vertexCount(), c.vertices) << c.name;
        EXPECT_EQ(mesh->faceCount(), c.triangles) << c.name;
        EXPECT_EQ(report.degenerateTriangles, c.leftOut) << c.name;
        EXPECT_TRUE(mesh->validate()) << c.name;
        report.degenerateTriangles = 99;
        auto split = fxhost::readMesh(path, unwelded(), &report);
        EXPECT_EQ(split->vertexCount(), c.splitVertices) << c.name;
        EXPECT_EQ(split->faceCount(), c.splitTriangles) << c.name;
        EXPECT_EQ(report.degenerateTriangles, 0u) << c.name;
    }
    // The first of the equal positions is the one kept: here -0.0.
    auto zero = fxhost::readMesh(writeScratch("negative_zero_first.obj",
                                              "v -0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 0\n"
                                              "v 0 0 1\nf 1 2 3\nf 4 3 5\n"));
    ASSERT_EQ(zero->vertexCount(), 4u);
    EXPECT_EQ(bitsOf((*zero->positions)[0].x), 0x80000000u);

    // Nothing left: the file is refused, as one without triangles is.
    const std::string flat = writeScratch("all_slivers.obj", "v 0 0 0\nv 1 0 0\nv 1 0 0\nf 1 2 3\nf 3 2 1\n");
    EXPECT_NE(errorOf([&] { fxhost::readMesh(flat); }).find("contains no triangles: each of its 2 has two corners"),
              std::string::npos)
        << errorOf([&] { fxhost::readMesh(flat); });
    EXPECT_EQ(fxhost::readMesh(flat, unwelded())->faceCount(), 2u);
}

TEST(Welding, FileNormalsStayOnlyWhereEachPositionHasOne) {
    // The torus shares its positions across the uv seam with one normal each.
    auto torus = fxhost::readMesh(kAssets + "/torus.obj");
    ASSERT_TRUE(torus->hasNormals());
    auto splitTorus = fxhost::readMesh(kAssets + "/torus.obj", unwelded());
    EXPECT_EQ(torus->vertexCount(), splitTorus->vertexCount());
    EXPECT_EQ(0, std::memcmp(torus->normals->data(), splitTorus->normals->data(), torus->vertexCount() * sizeof(Vec3)));
    // The cylinder's rim has the side's normal and the cap's: none is right
    // for the welded rim, so the effects compute them.
    EXPECT_FALSE(fxhost::readMesh(kData + "/cylinder.obj")->hasNormals());
    EXPECT_TRUE(fxhost::readMesh(kData + "/cylinder.obj", unwelded())->hasNormals());
}

TEST(Welding, TheSceneSaysWhatWeldingLeftOut) {
    const std::string path = writeScratch("sliver_scene.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 0 0\nf 1 2 3\nf 1 2 4\n");
    const std::string entry = R"({"chain": [{"effect": "MeshLoader", "mesh": ")" + path + "\"%WELD%}]}";
    auto scene = [&](const std::string& weld) {
        std::string text = entry;
        text.replace(text.find("%WELD%"), 6, weld);
        return fxhost::parseScene(text, "t.json", ".", fxtest::module());
    };
    const auto welded = scene("");
    ASSERT_EQ(welded->notices.size(), 1u);
    EXPECT_EQ(welded->notices[0], "t.json: chain[0] (MeshLoader): " + path +
                                      ": 1 triangle has two corners on one position once the vertices are welded "
                                      "and is left out (\"weld\": false keeps it)");
    EXPECT_TRUE(scene(", \"weld\": false")->notices.empty());
}

// ---------------------------------------------------------------------------
// The exporters' files.

struct SplitFile {
    const char* name;
    unsigned positions;      // distinct positions: the welded vertex count
    unsigned splitVertices;  // the file's vertices, as "weld": false (and the reader before welding) gives them
    unsigned triangles;
    unsigned uvs;  // texture coordinates, both sides of every seam
};

const SplitFile kSplitFiles[] = {
    {"icosphere.stl", 42, 240, 80, 0},        // 3 corners per facet
    {"icosphere_ascii.stl", 42, 240, 80, 0},  //
    {"cylinder.obj", 24, 48, 44, 50},         // rim split by the caps' hard edges
    {"uv_sphere.gltf", 42, 176, 80, 61},      // flat shaded: every face its own corners
    {"uv_sphere.glb", 42, 176, 80, 61},       //
    {"uv_sphere.ply", 42, 176, 80, 61},       //
};

// Welds a mesh with its vertices split the plain way: positions equal as
// floats are one (the first kept), triangles with two corners on one go.
struct PlainWeld {
    std::vector<Vec3> positions;
    std::vector<int32_t> faces, uvFaces;
};
PlainWeld plainWeld(const Mesh& split) {
    auto less = [](const Vec3& a, const Vec3& b) { return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z); };
    std::map<Vec3, int32_t, decltype(less)> index(less);
    std::vector<int32_t> welded(split.vertexCount());
    PlainWeld w;
    for (unsigned v = 0; v < split.vertexCount(); ++v) {
        const auto found = index.emplace((*split.positions)[v], int32_t(w.positions.size()));
        if (found.second) w.positions.push_back((*split.positions)[v]);
        welded[v] = found.first->second;
    }
    for (unsigned f = 0; f < split.faceCount(); ++f) {
        const int32_t* corners = &(*split.faces)[f * 3];
        const int32_t a = welded[size_t(corners[0])], b = welded[size_t(corners[1])], c = welded[size_t(corners[2])];
        if (a == b || b == c || c == a) continue;
        w.faces.insert(w.faces.end(), {a, b, c});
        if (split.uvFaces) w.uvFaces.insert(w.uvFaces.end(), &(*split.uvFaces)[f * 3], &(*split.uvFaces)[f * 3] + 3);
    }
    return w;
}

class SplitMeshFile : public fxtest::GlTest, public ::testing::WithParamInterface<SplitFile> {};

TEST_P(SplitMeshFile, ReadsAsOneVertexPerPosition) {
    const SplitFile& file = GetParam();
    const std::string path = kData + "/" + file.name;
    fxhost::MeshReadReport report;
    auto mesh = fxhost::readMesh(path, {}, &report);
    ASSERT_TRUE(mesh->validate());
    EXPECT_EQ(mesh->vertexCount(), file.positions);
    EXPECT_EQ(mesh->faceCount(), file.triangles);
    EXPECT_EQ(mesh->uvCount(), file.uvs);
    EXPECT_EQ(report.degenerateTriangles, 0u);
    EXPECT_FALSE(mesh->hasNormals()) << "every file splits some position for its normals";

    auto split = fxhost::readMesh(path, unwelded());
    EXPECT_EQ(split->vertexCount(), file.splitVertices);
    EXPECT_EQ(split->faceCount(), file.triangles);
    EXPECT_TRUE(split->hasNormals());

    // Bit for bit what the plain weld makes of the split vertices, with the
    // texture coordinates untouched.
    const PlainWeld plain = plainWeld(*split);
    ASSERT_EQ(plain.positions.size(), mesh->positions->size());
    EXPECT_EQ(0, std::memcmp(plain.positions.data(), mesh->positions->data(), plain.positions.size() * sizeof(Vec3)));
    EXPECT_TRUE(plain.faces == *mesh->faces);
    if (file.uvs) {
        EXPECT_TRUE(plain.uvFaces == *mesh->uvFaces);
        ASSERT_EQ(split->uvs->size(), mesh->uvs->size());
        EXPECT_EQ(0, std::memcmp(split->uvs->data(), mesh->uvs->data(), mesh->uvs->size() * sizeof(Vec2)));
    }
}

struct Picture {
    int width = 160, height = 120;
    std::vector<uint8_t> rgba;  // bottom row first
    int at(int x, int y, int c) const { return rgba[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(c)]; }
    bool inked(int x, int y) const { return at(x, y, 0) + at(x, y, 1) + at(x, y, 2) > 60; }
};

// The file loaded by MeshLoader (welded unless weld is false; box uvs when it
// has none) before the given effects, framed by the host on black, frame
// `frame` rendered; inspect sees the renderer after it.
Picture renderFile(const SplitFile& file, bool weld, const std::string& effects, bool lit = false, int frame = 0,
                   const std::function<void(fxhost::SceneRenderer&)>& inspect = {}) {
    const std::string text = std::string(R"({"background": [0, 0, 0], "texture": ")") + kAssets + "/checker.png\", " +
                             (lit ? R"("lights": [{"direction": [-0.5, -0.7, -0.6]}], )" : "") +
                             R"("chain": [{"effect": "MeshLoader", "mesh": ")" + kData + "/" + file.name + "\"" +
                             (file.uvs ? "" : R"(, "uv": "box")") + (weld ? "" : R"(, "weld": false)") + "}, " +
                             effects + "]}";
    auto scene = fxhost::parseScene(text, file.name, kData, fxtest::module());
    Picture p;
    scene->width = p.width;
    scene->height = p.height;
    {
        fxhost::SceneRenderer renderer(*scene);
        renderer.start();
        for (int f = 0; f <= frame; ++f) renderer.renderFrame(f);
        p.rgba = renderer.readPixels();
        if (inspect) inspect(renderer);
        scene.reset();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return p;
}

const char* const kSilhouette = R"({"effect": "MeshColor", "params": {"color": [1, 1, 1, 1]}})";

// Of the shape's outline (its pixels beside a background pixel), the share
// that has a contour pixel within two pixels.
double outlineCovered(const Picture& shape, const Picture& contour) {
    int outline = 0, covered = 0;
    for (int y = 1; y < shape.height - 1; ++y)
        for (int x = 1; x < shape.width - 1; ++x) {
            if (!shape.inked(x, y) ||
                (shape.inked(x - 1, y) && shape.inked(x + 1, y) && shape.inked(x, y - 1) && shape.inked(x, y + 1)))
                continue;
            ++outline;
            bool near = false;
            for (int dy = -2; dy <= 2 && !near; ++dy)
                for (int dx = -2; dx <= 2 && !near; ++dx) {
                    const int cx = std::clamp(x + dx, 0, shape.width - 1), cy = std::clamp(y + dy, 0, shape.height - 1);
                    near = contour.inked(cx, cy);
                }
            covered += near;
        }
    return outline ? double(covered) / outline : 0.0;
}

TEST_P(SplitMeshFile, DrawsItsWholeOutlineAsContour) {
    const char* const contour =
        R"({"effect": "MeshContour", "params": {"color": [1, 1, 1, 1], "anti aliasing": false}})";
    const Picture shape = renderFile(GetParam(), true, kSilhouette);
    const double welded = outlineCovered(shape, renderFile(GetParam(), true, contour));
    const double split = outlineCovered(shape, renderFile(GetParam(), false, contour));
    EXPECT_GT(welded, 0.9);
    EXPECT_LT(split, welded - 0.25) << "the split file has edges a contour cannot use";
}

TEST_P(SplitMeshFile, KeepsItsTextureSeams) {
    const char* const textured = R"({"effect": "MeshTexture", "params": {"color": [1, 1, 1, 1]}})";
    const Picture welded = renderFile(GetParam(), true, textured), split = renderFile(GetParam(), false, textured);
    int drawn = 0, differ = 0;
    for (size_t i = 0; i < welded.rgba.size(); ++i) {
        drawn += i % 4 == 1 && welded.rgba[i] > 20;
        differ += std::abs(int(welded.rgba[i]) - int(split.rgba[i])) > 2;
    }
    EXPECT_GT(drawn, 2000);
    EXPECT_EQ(differ, 0);
}

// The largest step in brightness between neighbouring pixels well inside the
// shape: a facet's edge on a flat-shaded mesh, a gentle slope on a smooth one.
int largestStep(const Picture& p) {
    int largest = 0;
    for (int y = 3; y < p.height - 3; ++y)
        for (int x = 3; x < p.width - 3; ++x) {
            bool inside = true;
            for (int d = -3; d <= 3 && inside; ++d) inside = p.inked(x + d, y) && p.inked(x, y + d);
            if (!inside) continue;
            largest = std::max(
                {largest, std::abs(p.at(x + 1, y, 1) - p.at(x, y, 1)), std::abs(p.at(x, y + 1, 1) - p.at(x, y, 1))});
        }
    return largest;
}

TEST_P(SplitMeshFile, ShadesSmoothly) {
    const int welded = largestStep(renderFile(GetParam(), true, kSilhouette, true));
    const int split = largestStep(renderFile(GetParam(), false, kSilhouette, true));
    // Smooth: brightness changes by a few levels a pixel (somewhat more where
    // Gouraud shading bends at an edge); faceted: by a hundred at an edge.
    EXPECT_LE(welded, 30);
    EXPECT_GE(split, 3 * welded) << "the split file is faceted";
}

// Corners that were at one point before the wave and are apart after it: a
// crack. The wave's axis (0, 0, 0) moves every vertex by 4 x amplitude x
// injector along its normal.
int cracksAfterAWave(const SplitFile& file, bool weld) {
    auto source = fxhost::readMesh(kData + "/" + file.name, weld ? fxhost::MeshReadOptions{} : unwelded());
    int cracks = -1;
    renderFile(file, weld,
               R"({"effect": "_MeshWave", "params": {"axis": [0, 0, 0], "amplitude": 0.5, "injector": 0.2}},)" +
                   std::string(kSilhouette),
               false, 2, [&](fxhost::SceneRenderer& renderer) {
                   const Mesh* waved = renderer.context().mesh;
                   if (!waved || waved->faceCount() != source->faceCount()) return;
                   std::map<std::array<uint32_t, 3>, Vec3> moved;
                   std::map<std::array<uint32_t, 3>, bool> cracked;
                   cracks = 0;
                   for (size_t c = 0; c < source->faces->size(); ++c) {
                       const Vec3 before = (*source->positions)[size_t((*source->faces)[c])];
                       const Vec3 after = (*waved->positions)[size_t((*waved->faces)[c])];
                       EXPECT_GT(length(after - before), 0.3f);
                       const std::array<uint32_t, 3> at{bitsOf(before.x), bitsOf(before.y), bitsOf(before.z)};
                       const auto found = moved.emplace(at, after);
                       if (!found.second && !(found.first->second == after) && !cracked[at]) {
                           cracked[at] = true;
                           ++cracks;
                       }
                   }
               });
    return cracks;
}

TEST_P(SplitMeshFile, HoldsTogetherUnderAWave) {
    EXPECT_EQ(cracksAfterAWave(GetParam(), true), 0);
    EXPECT_GT(cracksAfterAWave(GetParam(), false), 0) << "the split file's copies of a position part";
}

INSTANTIATE_TEST_SUITE_P(Exported, SplitMeshFile, ::testing::ValuesIn(kSplitFiles),
                         [](const ::testing::TestParamInfo<SplitFile>& p) {
                             std::string name = p.param.name;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

}  // namespace
