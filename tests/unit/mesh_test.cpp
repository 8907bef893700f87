/*
 * Checks Mesh on its own: how resize sizes the arrays and resets edge bits, how edge-visibility
 * bits are addressed in words, which parts copyFrom takes or drops, how vertex and face normals
 * and face areas come out, and which out-of-range indices validate rejects. Each test builds its
 * own mesh, directly or through fxtest::makeMesh.
 */
#include <gtest/gtest.h>

#include "mesh/mesh.h"
#include "tests/support.h"

namespace {

TEST(Mesh, NewMeshIsEmpty) {
    Mesh mesh;
    EXPECT_EQ(mesh.vertexCount(), 0u);
    EXPECT_EQ(mesh.faceCount(), 0u);
    EXPECT_EQ(mesh.uvCount(), 0u);
    EXPECT_EQ(mesh.normals, nullptr);
    // A new mesh's display list name starts with all bits set, not 0.
    EXPECT_EQ(mesh.displayList, 0xFFFFFFFFu);
}

TEST(Mesh, ResizeSizesArraysAndSetsEveryEdgeBit) {
    Mesh mesh;
    // Four vertices and two faces give six face indices, all zero; a uv count of 0 leaves both uv
    // arrays null.
    mesh.resize(4, 2, 0);
    EXPECT_EQ(mesh.positions->size(), 4u);
    EXPECT_EQ(*mesh.faces, std::vector<int32_t>(6, 0));
    EXPECT_EQ(mesh.edgeFlags[0], 0xFFFFFFFFu);
    EXPECT_EQ(mesh.uvs, nullptr);
    EXPECT_EQ(mesh.uvFaces, nullptr);
}

TEST(Mesh, ResizeKeepsEdgeFlagsOnlyWhileTheFaceCountHolds) {
    Mesh mesh;
    mesh.resize(4, 2, 0);
    // Hides one edge by clearing bit 4 of the first word.
    mesh.edgeFlags[0] &= ~(1u << 4);
    mesh.resize(8, 2, 0);
    EXPECT_EQ(mesh.edgeFlags[0], ~(1u << 4));
    // Only a change of face count resets the bits; the vertex change just before keeps the cleared
    // bit.
    mesh.resize(8, 3, 0);
    EXPECT_EQ(mesh.edgeFlags[0], 0xFFFFFFFFu);
}

TEST(Mesh, ResizeWithoutUvsFreesBothUvArrays) {
    Mesh mesh;
    mesh.resize(3, 1, 3);
    ASSERT_NE(mesh.uvs, nullptr);
    EXPECT_EQ(mesh.uvFaces->size(), 3u);
    mesh.resize(3, 1, 0);
    EXPECT_EQ(mesh.uvs, nullptr);
    EXPECT_EQ(mesh.uvFaces, nullptr);
}

TEST(Mesh, EdgeBitAddressing) {
    Mesh mesh;
    mesh.resize(3, 30, 0);
    // Face 25, edge 1 lands in word 2 at bit 16; seven faces fit in one word, while ten need two.
    mesh.setEdgeVisible(25, 1, false);
    EXPECT_EQ(mesh.edgeFlags[2], ~(1u << 16));
    EXPECT_FALSE(mesh.edgeVisible(25, 1));
    EXPECT_EQ(Mesh::edgeWordCount(7), 1u);
    EXPECT_EQ(Mesh::edgeWordCount(10), 2u);
}

TEST(Mesh, CopyFromEdgeFlagsAloneStillTakesTheFaceCount) {
    auto source = fxtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, 2, 1, 0});
    source->edgeFlags[0] = 0x5;
    Mesh mesh;
    mesh.resize(3, 1, 0);
    (*mesh.faces) = {2, 2, 2};
    // Copying only the edge flags still resizes the faces to the source's two, while the values
    // already held stay this mesh's own.
    mesh.copyFrom(*source, Mesh::kEdgeFlags);
    EXPECT_EQ(mesh.faceCount(), 2u);
    EXPECT_EQ((*mesh.faces)[0], 2);  // values stay this mesh's
    EXPECT_EQ(mesh.edgeFlags[0], 0x5u);
}

TEST(Mesh, CopyFromCopiesOrDropsNormalsAndUvs) {
    auto source = fxtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, {{0, 0}, {1, 1}}, {0, 1, 1});
    Mesh mesh;
    mesh.copyFrom(*source, Mesh::kAllParts);
    // The source has no normals, so the copy has none either, while its uv indices and two uvs
    // come across.
    EXPECT_EQ(mesh.normals, nullptr);
    EXPECT_EQ(*mesh.uvFaces, (std::vector<int32_t>{0, 1, 1}));
    EXPECT_EQ(mesh.uvCount(), 2u);
    EXPECT_TRUE(mesh.validate());

    source->computeNormals();
    mesh.copyFrom(*source, Mesh::kAllParts);
    ASSERT_NE(mesh.normals, nullptr);
    EXPECT_EQ((*mesh.normals)[2], (Vec3{0, 0, 1}));

    Mesh bare;
    bare.resize(3, 1, 0);
    // A source without normals or uvs makes copyFrom free the ones this mesh held.
    mesh.copyFrom(bare, Mesh::kAllParts);
    EXPECT_EQ(mesh.normals, nullptr);
    EXPECT_EQ(mesh.uvs, nullptr);
    EXPECT_EQ(mesh.uvFaces, nullptr);
}

TEST(Mesh, NormalsOfOneTriangleAndOfAnUnusedVertex) {
    auto mesh = fxtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {0, 1, 2});
    mesh->computeNormals();
    for (int i = 0; i < 3; ++i) EXPECT_EQ((*mesh->normals)[size_t(i)], (Vec3{0, 0, 1}));
    // Vertex 3 belongs to no face, so its normal stays the zero vector.
    EXPECT_EQ((*mesh->normals)[3], (Vec3{0, 0, 0}));
}

TEST(Mesh, NormalsWeighAreaTimesTwiceArea) {
    // Two triangles sharing vertex 0: a unit one facing +z and a 2x larger one
    // facing +x. Weights are area * 2 area: 0.5 and 8.
    auto mesh = fxtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 0, 2}}, {0, 1, 2, 0, 3, 4});
    mesh->computeNormals();
    const Vec3 expected = normalized(Vec3{8, 0, 0.5f});
    EXPECT_NEAR((*mesh->normals)[0].x, expected.x, 1e-6);
    EXPECT_NEAR((*mesh->normals)[0].z, expected.z, 1e-6);
}

TEST(Mesh, FaceAreaAndNormal) {
    auto mesh = fxtest::makeMesh({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {1, 1, 0}}, {0, 1, 2, 0, 3, 3});
    EXPECT_FLOAT_EQ(mesh->faceArea(0), 2.0f);
    EXPECT_EQ(mesh->faceArea(1), 0.0f);  // corners 1 and 2 coincide
    // Unnormalised, the normal is the cross product of the edges, whose length is twice the area:
    // 2 × 2 = 4.
    EXPECT_EQ(mesh->faceNormal(0, false), (Vec3{0, 0, 4}));
    EXPECT_EQ(mesh->faceNormal(0, true), (Vec3{0, 0, 1}));
    EXPECT_EQ(mesh->faceNormal(1, true), (Vec3{0, 0, 0}));
}

TEST(Mesh, ValidateRejectsIndicesOutOfRange) {
    EXPECT_TRUE(fxtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2})->validate());
    // Index 3 is past the three vertices; the next line has a negative index, and the last a uv
    // index of 1 with only one uv.
    EXPECT_FALSE(fxtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 3})->validate());
    EXPECT_FALSE(fxtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, -1, 2})->validate());
    EXPECT_FALSE(fxtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, {{0, 0}}, {0, 0, 1})->validate());
}

}  // namespace
