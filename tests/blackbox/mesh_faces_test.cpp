/*
 * Black-box tests of the MeshFaces effect, which publishes a copy of the current mesh with every
 * triangle reversed, or with a reversed copy placed after each triangle. Each test fills a host
 * context with a mesh, runs prepare() then process(), and checks the published faces,
 * texture-coordinate faces, normals and edge-visibility flags. In these tests, process() returns
 * false when it publishes nothing.
 */
#include <gtest/gtest.h>

#include "tests/support.h"

namespace {

// A context that counts how often the effect asks for the mesh.
struct CountingContext : fxhost::HostContext {
    // Counters for the two overridden calls; the pass-through test expects both to stay 0.
    int hasMeshCalls = 0, getMeshCalls = 0;
    bool hasMesh(int channel) override {
        ++hasMeshCalls;
        // Forwarding to the base keeps results unchanged while the call is counted.
        return HostContext::hasMesh(channel);
    }
    Mesh* getMesh() override {
        ++getMeshCalls;
        return HostContext::getMesh();
    }
};

std::vector<int32_t> facesOf(const Mesh& mesh) { return *mesh.faces; }

TEST(MeshFacesTest, BothOffPassesThroughWithoutAskingForTheMesh) {
    auto faces = fxtest::createEffect("MeshFaces");
    ASSERT_TRUE(faces);
    auto source = fxtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    CountingContext context;
    context.mesh = source.get();
    (*faces)->prepare(0);
    // With both options off, process() returns false without asking the context for the mesh.
    EXPECT_FALSE((*faces)->process(&context));
    EXPECT_EQ(context.hasMeshCalls + context.getMeshCalls, 0);
    EXPECT_EQ(context.mesh, source.get());
}

TEST(MeshFacesTest, NoCurrentMeshPublishesNothing) {
    auto faces = fxtest::createEffect("MeshFaces");
    faces->set("invert faces [b]", 1.0f);
    fxhost::HostContext context;
    // With no mesh in the context, process() fails even when invert is set.
    EXPECT_FALSE((*faces)->process(&context));
    EXPECT_EQ(context.mesh, nullptr);
}

TEST(MeshFacesTest, DoubleSidedWinsOverInvert) {
    auto faces = fxtest::createEffect("MeshFaces");
    faces->set("invert faces [b]", 1.0f);
    faces->set("double sided [b]", 1.0f);
    (*faces)->prepare(0);
    // prepare() clears invert when double sided is on, so only doubling applies.
    EXPECT_EQ(faces->get("invert faces [b]"), 0.0f);

    auto source = fxtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    fxhost::HostContext context;
    context.mesh = source.get();
    EXPECT_TRUE((*faces)->process(&context));
    // Each triangle's reverse is appended right after it: (0, 1, 2) becomes (0, 1, 2), (2, 1, 0).
    EXPECT_EQ(facesOf(*context.mesh), (std::vector<int32_t>{0, 1, 2, 2, 1, 0}));
    EXPECT_EQ(facesOf(*source), (std::vector<int32_t>{0, 1, 2}));  // source untouched
}

TEST(MeshFacesTest, InvertReversesCornersAndTheirTextureCoordinates) {
    auto faces = fxtest::createEffect("MeshFaces");
    faces->set("invert faces [b]", 1.0f);
    auto source = fxtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, {{0, 0}, {1, 0}, {0, 1}}, {0, 1, 2});
    source->computeNormals();
    fxhost::HostContext context;
    context.mesh = source.get();
    (*faces)->prepare(0);
    EXPECT_TRUE((*faces)->process(&context));
    const Mesh& out = *context.mesh;
    EXPECT_NE(&out, source.get());
    EXPECT_EQ(facesOf(out), (std::vector<int32_t>{2, 1, 0}));
    // Each corner keeps its own texture coordinate.
    EXPECT_EQ(*out.uvFaces, (std::vector<int32_t>{2, 1, 0}));
    ASSERT_NE(out.normals, nullptr);
    EXPECT_EQ((*out.normals)[0], (Vec3{0, 0, 1}));  // normals are the source's
}

// Seven triangles, the last with its edge 0 (corners a-b) hidden.
TEST(MeshFacesTest, HiddenEdgesStayHiddenOnBothSides) {
    auto source = fxtest::makeGrid(2);  // 8 triangles
    source->resize(source->vertexCount(), 7, source->uvCount());
    source->setEdgeVisible(6, 0, false);

    auto faces = fxtest::createEffect("MeshFaces");
    faces->set("double sided [b]", 1.0f);
    fxhost::HostContext context;
    context.mesh = source.get();
    (*faces)->prepare(0);
    ASSERT_TRUE((*faces)->process(&context));
    const Mesh& out = *context.mesh;
    ASSERT_EQ(out.faceCount(), 14u);
    EXPECT_TRUE(out.validate());
    // Front copy, triangle 12 = word 1 bits 6..8: edge 0 hidden.
    EXPECT_FALSE(out.edgeVisible(12, 0));
    EXPECT_TRUE(out.edgeVisible(12, 1));
    // Back copy (c, b, a), triangle 13: the same corners a-b are its edge 1.
    EXPECT_FALSE(out.edgeVisible(13, 1));
    EXPECT_TRUE(out.edgeVisible(13, 0));
    EXPECT_TRUE(out.edgeVisible(13, 2));
    // Three bits per triangle put triangle 12 at bits 6 to 8 and triangle 13 at bits 9 to 11. All
    // of them are set except bit 6 (triangle 12, edge 0) and bit 10 (triangle 13, edge 1).
    EXPECT_EQ(out.edgeFlags[1] & (0x3Fu << 6), (0x3Fu << 6) & ~(1u << 6) & ~(1u << 10));
    // Texture coordinates follow both copies.
    EXPECT_EQ(out.uvCount(), source->uvCount());
    for (unsigned f = 0; f < 7; ++f)
        for (unsigned k = 0; k < 3; ++k) {
            // The front copy of triangle f keeps its uv corners at 6f to 6f + 2; the back copy at
            // 6f + 3 has them reversed.
            EXPECT_EQ((*out.uvFaces)[6 * f + k], (*source->uvFaces)[3 * f + k]);
            EXPECT_EQ((*out.uvFaces)[6 * f + 3 + k], (*source->uvFaces)[3 * f + 2 - k]);
        }
}

}  // namespace
