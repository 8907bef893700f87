// Meshes as people bring them: generated texture coordinates (each
// projection's values, seams), the reader's formats, a camera that frames the
// mesh by itself, the negative post step and the gallery sheet.
#define GL_GLEXT_PROTOTYPES 1
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "host/io/mesh_uv.h"
#include "host/io/readers.h"
#include "host/base/host_error.h"
#include "host/render/gallery.h"
#include "host/render/scene_renderer.h"
#include "host/scene/scene.h"
#include "tests/support.h"

namespace {

using fxhost::UvMapping;
using fxhost::UvProjection;

using fxtest::kSource;
const std::string kExamples = kSource + "/examples";

Vec2 uvOf(const Mesh& mesh, size_t corner) { return (*mesh.uvs)[size_t((*mesh.uvFaces)[corner])]; }

void expectUv(const Mesh& mesh, size_t corner, float u, float v, const char* what) {
    const Vec2 uv = uvOf(mesh, corner);
    EXPECT_NEAR(uv.u, u, 1e-5f) << what << " corner " << corner;
    EXPECT_NEAR(uv.v, v, 1e-5f) << what << " corner " << corner;
}

// A ring of n quads around the y axis, radius 1, from y = -1 to 1: the
// cylinder's wrap falls between its last and first columns.
std::shared_ptr<Mesh> ring(int n) {
    auto mesh = std::make_shared<Mesh>();
    mesh->resize(unsigned(2 * n), unsigned(2 * n), 0);
    for (int i = 0; i < n; ++i) {
        const float a = 2.0f * 3.14159265f * (float(i) + 0.5f) / float(n);
        (*mesh->positions)[size_t(2 * i)] = {std::cos(a), -1.0f, std::sin(a)};
        (*mesh->positions)[size_t(2 * i + 1)] = {std::cos(a), 1.0f, std::sin(a)};
        const int32_t b0 = 2 * i, t0 = 2 * i + 1, b1 = 2 * ((i + 1) % n), t1 = b1 + 1;
        const int32_t quad[6] = {b0, t0, b1, b1, t0, t1};
        std::copy(quad, quad + 6, mesh->faces->begin() + 6 * i);
    }
    return mesh;
}

TEST(GeneratedUvs, PlanarKeepsTheAspectAcrossTheAxis) {
    // A 2 x 1 rectangle in the xy plane, off the origin; looked at along z.
    auto mesh = fxtest::makeMesh({{3, 1, 5}, {5, 1, 5}, {5, 2, 5}, {3, 2, 5}}, {0, 1, 2, 0, 2, 3});
    fxhost::generateUvs(*mesh, {UvProjection::Planar, 2});
    ASSERT_TRUE(mesh->validate());
    EXPECT_EQ(mesh->uvCount(), 4u);
    expectUv(*mesh, 0, 0.0f, 0.0f, "planar");
    expectUv(*mesh, 1, 1.0f, 0.0f, "planar");
    expectUv(*mesh, 2, 1.0f, 0.5f, "planar");  // the shorter side keeps its proportion
    expectUv(*mesh, 5, 0.0f, 0.5f, "planar");
    // Along y the rectangle is seen edge-on: v is its (zero) depth.
    fxhost::generateUvs(*mesh, {UvProjection::Planar, 1});
    expectUv(*mesh, 2, 1.0f, 0.0f, "planar along y");
}

TEST(GeneratedUvs, BoxProjectsEachFaceOnTheSideItFaces) {
    // Two triangles of a corner: one facing +x, one facing +y, sharing vertex 0.
    auto mesh = fxtest::makeMesh({{1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {0, 1, 0}, {0, 1, 1}}, {0, 1, 2, 1, 3, 4});
    fxhost::generateUvs(*mesh, {UvProjection::Box, 1});
    ASSERT_TRUE(mesh->validate());
    // Facing x: u from z, v from y.
    expectUv(*mesh, 0, 0.0f, 0.0f, "box x");
    expectUv(*mesh, 1, 0.0f, 1.0f, "box x");
    expectUv(*mesh, 2, 1.0f, 0.0f, "box x");
    // Facing y: u from x, v from z; vertex 1 gets a second coordinate there.
    expectUv(*mesh, 3, 1.0f, 0.0f, "box y");
    expectUv(*mesh, 4, 0.0f, 0.0f, "box y");
    expectUv(*mesh, 5, 0.0f, 1.0f, "box y");
    EXPECT_NE((*mesh->uvFaces)[1], (*mesh->uvFaces)[3]) << "the box edge splits the shared vertex";
}

TEST(GeneratedUvs, CylinderAndSphereWrapWithASeam) {
    const int n = 8;
    for (UvProjection projection : {UvProjection::Cylinder, UvProjection::Sphere}) {
        const char* what = projection == UvProjection::Cylinder ? "cylinder" : "sphere";
        auto mesh = ring(n);
        fxhost::generateUvs(*mesh, {projection, 1});
        ASSERT_TRUE(mesh->validate()) << what;
        // Every face spans one column of the texture, none runs back across it.
        for (unsigned f = 0; f < mesh->faceCount(); ++f) {
            float lo = 2, hi = -1;
            for (size_t k = 0; k < 3; ++k) {
                lo = std::min(lo, uvOf(*mesh, f * 3 + k).u);
                hi = std::max(hi, uvOf(*mesh, f * 3 + k).u);
            }
            EXPECT_NEAR(hi - lo, 1.0f / n, 1e-4f) << what << " face " << f;
        }
        // The seam's column has two coordinates (u and u + 1); the others one.
        EXPECT_EQ(mesh->uvCount(), unsigned(2 * n + 2)) << what;
        // Column 0 sits at angle pi / n: u = 0.5 + 1 / (2 n); the bottom is
        // v = 0, the top v = 1 for the cylinder; the sphere's v is the
        // latitude of the corner seen from the centre (+-45 degrees here).
        expectUv(*mesh, 0, 0.5f + 0.5f / n, 0.0f + (projection == UvProjection::Sphere ? 0.25f : 0.0f), what);
        expectUv(*mesh, 1, 0.5f + 0.5f / n, projection == UvProjection::Sphere ? 0.75f : 1.0f, what);
    }
}

TEST(GeneratedUvs, SpherePolesTakeTheirFacesLongitude) {
    // A fan around the +y pole.
    auto mesh = fxtest::makeMesh({{0, 1, 0}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
                                 {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 5, 2, 1});
    fxhost::generateUvs(*mesh, {UvProjection::Sphere, 1});
    ASSERT_TRUE(mesh->validate());
    for (unsigned f = 0; f < 4; ++f) {
        const Vec2 pole = uvOf(*mesh, f * 3);
        EXPECT_NEAR(pole.v, 1.0f, 1e-5f);
        EXPECT_NEAR(pole.u, (uvOf(*mesh, f * 3 + 1).u + uvOf(*mesh, f * 3 + 2).u) / 2, 1e-5f) << "face " << f;
    }
    EXPECT_NEAR(uvOf(*mesh, 12).v, 0.0f, 1e-5f);  // the -y pole
}

// ---------------------------------------------------------------------------
TEST(MeshFormats, AssetWriterFilesReadThroughTheSameReader) {
    // The small blob: 8 rings of 12 between two poles.
    const unsigned vertices = 2 + 7 * 12, faces = 12 * 2 * 7;
    for (const char* name : {"blob.gltf", "blob.glb", "blob.ply", "blob.stl"}) {
        std::shared_ptr<Mesh> mesh;
        ASSERT_NO_THROW(mesh = fxhost::readMesh(kExamples + "/assets/" + name)) << name;
        EXPECT_EQ(mesh->faceCount(), faces) << name;
        EXPECT_TRUE(mesh->validate()) << name;
        EXPECT_EQ(mesh->vertexCount(), vertices) << name;
    }
    // STL repeats each corner with its face's normal: three vertices a facet
    // when the file's vertices are kept.
    fxhost::MeshReadOptions split;
    split.weld = false;
    EXPECT_EQ(fxhost::readMesh(kExamples + "/assets/blob.stl", split)->vertexCount(), 3 * faces);
    auto scan = fxhost::readMesh(kExamples + "/assets/scan.obj");
    EXPECT_FALSE(scan->hasUvs());
    EXPECT_FALSE(scan->hasNormals());
}

// ---------------------------------------------------------------------------
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // bottom row first
    const uint8_t* at(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

Picture render(const std::string& text, int frame = 0, int width = 160, int height = 120) {
    auto scene = fxhost::parseScene(text, "test.json", kExamples, fxtest::module());
    scene->width = width;
    scene->height = height;
    Picture p;
    p.width = width;
    p.height = height;
    {
        fxhost::SceneRenderer renderer(*scene);
        renderer.start();
        for (int f = 0; f <= frame; ++f) renderer.renderFrame(f);
        p.rgba = renderer.readPixels();
        scene.reset();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return p;
}

// Pixels that differ from the background colour by more than a rounding step.
std::vector<bool> maskOf(const Picture& p, const uint8_t background[3]) {
    std::vector<bool> mask(size_t(p.width) * size_t(p.height));
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(p.at(x, y)[c]) - int(background[c])) > 3) mask[size_t(y * p.width + x)] = true;
    return mask;
}

const char* const kScanColour = R"({"frames": 1, "background": [0, 0, 0],
  "lights": [{"direction": [-0.5, -0.7, -0.6], "ambient": [0.3, 0.3, 0.3]}], %CAMERA%
  "chain": [{"effect": "MeshLoader", "mesh": "assets/scan.obj"}, {"effect": "MeshColor"}]})";

std::string scanScene(const std::string& camera) {
    std::string text = kScanColour;
    text.replace(text.find("%CAMERA%"), 8, camera);
    return text;
}

class Framing : public fxtest::GlTest {};

TEST_F(Framing, AMeshWithoutCameraNumbersFillsThePicture) {
    const struct {
        const char* camera;
        int width, height;
    } cases[] = {
        {"", 160, 120},                                                         // no camera at all
        {"\"camera\": {\"fov\": 60},", 160, 120},                               // a lens, no eye
        {"\"camera\": {\"projection\": \"parallel\"},", 120, 160},              // parallel, portrait
        {"\"camera\": {\"direction\": [1, -1, 0], \"orbit\": 90},", 160, 120},  // from the side, turning
        {"\"camera\": {\"eye\": [0, 0, 4], \"fit\": true},", 160, 120},         // its view, fitted
    };
    const uint8_t black[3] = {0, 0, 0};
    for (const auto& c : cases) {
        const Picture p = render(scanScene(c.camera), 6, c.width, c.height);
        const std::vector<bool> mask = maskOf(p, black);
        int x0 = p.width, x1 = -1, y0 = p.height, y1 = -1;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                if (mask[size_t(y * p.width + x)])
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        ASSERT_GE(x1, 0) << c.camera << ": nothing drawn";
        const double wide = double(x1 - x0 + 1) / p.width, high = double(y1 - y0 + 1) / p.height;
        EXPECT_TRUE((wide >= 0.6 && wide <= 0.95) || (high >= 0.6 && high <= 0.95))
            << c.camera << ": fills " << wide << " of the width and " << high << " of the height";
        EXPECT_LE(std::max(wide, high), 0.95) << c.camera;
        // Not cut at an edge.
        EXPECT_GT(x0, 0) << c.camera;
        EXPECT_GT(y0, 0) << c.camera;
        EXPECT_LT(x1, p.width - 1) << c.camera;
        EXPECT_LT(y1, p.height - 1) << c.camera;
    }
}

TEST_F(Framing, AGivenEyeStaysAndAChainWithoutMeshKeepsTheDefault) {
    auto given =
        fxhost::parseScene(scanScene("\"camera\": {\"eye\": [0, 0, 4]},"), "t.json", kExamples, fxtest::module());
    EXPECT_FALSE(given->camera.fit);
    auto none = fxhost::parseScene(R"({"chain": [{"effect": "MeshColor"}]})", "t.json", kExamples, fxtest::module());
    EXPECT_TRUE(none->camera.fit);
    fxhost::SceneRenderer renderer(*none);
    EXPECT_FALSE(renderer.fitCamera());
    EXPECT_EQ(none->camera.eye, (Vec3{0, 0, 4}));
    none.reset();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// ---------------------------------------------------------------------------
class OwnMesh : public fxtest::GlTest {};

TEST_F(OwnMesh, BoxTextureCoordinatesPutTheTextureOnTheMesh) {
    const std::string textured = fxhost::readFile(kExamples + "/own_mesh_textured.json");
    std::string plain = textured;
    plain.erase(plain.find(", \"uv\": \"box\""), 13);
    const Picture with = render(textured), without = render(plain);
    const uint8_t background[3] = {26, 26, 31};  // [0.1, 0.1, 0.12]
    const std::vector<bool> mesh = maskOf(with, background);
    int meshPixels = 0, differ = 0, outsideDiffer = 0;
    for (int y = 0; y < with.height; ++y)
        for (int x = 0; x < with.width; ++x) {
            const bool d = std::abs(int(with.at(x, y)[0]) - int(without.at(x, y)[0])) > 8 ||
                           std::abs(int(with.at(x, y)[2]) - int(without.at(x, y)[2])) > 8;
            if (mesh[size_t(y * with.width + x)])
                meshPixels += 1, differ += d;
            else
                outsideDiffer += d;
        }
    EXPECT_GT(meshPixels, with.width * with.height / 5);
    EXPECT_GT(differ, meshPixels / 3) << "the texture shows on the mesh";
    EXPECT_EQ(outsideDiffer, 0);

    // Without "uv", the scene says which effects will do nothing.
    auto scene = fxhost::parseScene(plain, "plain.json", kExamples, fxtest::module());
    ASSERT_EQ(scene->notices.size(), 1u);
    EXPECT_NE(scene->notices[0].find("has no texture coordinates, so MeshTexture"), std::string::npos)
        << scene->notices[0];
    EXPECT_TRUE(fxhost::parseScene(textured, "t.json", kExamples, fxtest::module())->notices.empty());
    EXPECT_TRUE(fxhost::parseScene(scanScene(""), "t.json", kExamples, fxtest::module())->notices.empty());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(OwnMesh, NegativeInvertsColourAndKeepsAlpha) {
    std::string scene = scanScene("");
    scene.replace(scene.find("[0, 0, 0]"), 9, "[0.2, 0.4, 0.6, 0.5]");
    std::string negative = scene;
    negative.insert(1, "\"post\": [\"negative\"], ");
    const Picture a = render(scene), b = render(negative);
    int mismatches = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
        for (size_t c = 0; c < 3; ++c) mismatches += std::abs(int(a.rgba[i + c]) + int(b.rgba[i + c]) - 255) > 1;
        mismatches += a.rgba[i + 3] != b.rgba[i + 3];
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(OwnMesh, HatchingReadsAsPenAndInk) {
    // Black strokes on white: the lit side (the light comes from +x) nearly
    // bare, the shadowed side densely hatched.
    for (const char* file : {"own_mesh_hatched.json", "mesh_hatching.json"}) {
        const std::string text = fxhost::readFile(kExamples + "/" + file);
        const Picture p = render(text, 0, 320, 240);
        // Where the mesh is: the same scene drawn as a flat silhouette.
        std::string silhouette = text;
        silhouette.erase(silhouette.find("\"post\": [\"negative\"],"), 21);
        const size_t lights = silhouette.find("\"lights\"");  // unlit: the shadowed side shows too
        silhouette.erase(lights, silhouette.find("}],", lights) + 3 - lights);
        const size_t hatching = silhouette.find("{\"effect\": \"_MeshHatching\"");
        silhouette.replace(hatching, silhouette.find('}', silhouette.find("\"params\"", hatching)) + 2 - hatching,
                           "{\"effect\": \"MeshColor\"}");
        const Picture mask = render(silhouette, 0, 320, 240);

        const uint8_t black[3] = {0, 0, 0};
        const std::vector<bool> mesh = maskOf(mask, black);
        int x0 = p.width, x1 = -1;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                if (mesh[size_t(y * p.width + x)]) x0 = std::min(x0, x), x1 = std::max(x1, x);
        ASSERT_GT(x1, x0) << file;
        const int middle = (x0 + x1) / 2;
        double sum[2] = {}, count[2] = {};
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                if (!mesh[size_t(y * p.width + x)]) continue;
                const uint8_t* q = p.at(x, y);
                sum[x > middle] += (q[0] + q[1] + q[2]) / 3.0;
                count[x > middle] += 1;
            }
        const double shadowed = sum[0] / count[0], lit = sum[1] / count[1];
        EXPECT_GT(lit, shadowed + 20) << file << ": lit " << lit << ", shadowed " << shadowed;
        EXPECT_GT(lit, 200) << file << ": the lit side is nearly bare paper";
        // The paper around the mesh is white.
        EXPECT_EQ(p.at(1, 1)[0], 255) << file;
    }
}

// ---------------------------------------------------------------------------
class Gallery : public fxtest::GlTest {};

TEST_F(Gallery, OneLabelledTilePerScene) {
    fxhost::GalleryOptions options;
    options.folder = kExamples;
    options.frame = 8;
    options.tileWidth = 64;
    options.tileHeight = 48;
    options.columns = 4;
    int calls = 0;
    options.progress = [&](int, int, const std::string&) { ++calls; };
    int width = 0, height = 0;
    const std::vector<uint8_t> sheet = fxhost::renderGallery(fxtest::module(), options, width, height);
    const int scenes = int(fxhost::galleryScenes(kExamples).size());
    EXPECT_EQ(calls, scenes + 1);
    EXPECT_EQ(width, 4 * (64 + 4) + 4);
    EXPECT_EQ(height, (scenes + 3) / 4 * (48 + 14 + 4) + 4);
    ASSERT_EQ(sheet.size(), size_t(width) * size_t(height) * 4);
    // Every tile shows something besides its scene's background, and every
    // label strip holds light text pixels.
    for (int i = 0; i < scenes; ++i) {
        const int left = 4 + (i % 4) * 68, top = 4 + (i / 4) * 66;
        auto at = [&](int x, int y) { return &sheet[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4]; };
        const uint8_t* corner = at(left, top);
        int drawn = 0, ink = 0;
        for (int y = top; y < top + 48 + 14; ++y)
            for (int x = left; x < left + 64; ++x) {
                const uint8_t* q = at(x, y);
                if (y < top + 48)
                    drawn += std::abs(int(q[0]) - int(corner[0])) + std::abs(int(q[1]) - int(corner[1])) +
                                 std::abs(int(q[2]) - int(corner[2])) >
                             6;
                else
                    ink += q[0] > 200;
            }
        EXPECT_GT(drawn, 30) << "tile " << i;
        EXPECT_GT(ink, 20) << "label " << i;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace
