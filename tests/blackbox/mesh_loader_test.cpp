/*
 * Tests MeshLoader by its published mesh alone. Before any read it publishes an empty mesh. A mesh
 * read from input 0 comes with per-vertex normals and a display list that draws it. A read the
 * host refuses leaves the mesh from the last good read in place.
 */
#include <gtest/gtest.h>

#include "tests/support.h"

namespace {

using fxtest::GlTest;

class MeshLoaderTest : public GlTest {};

TEST_F(MeshLoaderTest, PublishesAnEmptyMeshBeforeAnyRead) {
    auto loader = fxtest::createEffect("MeshLoader");
    fxhost::HostContext context;
    // With nothing read yet, process() reports failure but still publishes a mesh, with no
    // vertices or faces.
    EXPECT_FALSE((*loader)->process(&context));
    ASSERT_NE(context.mesh, nullptr);
    EXPECT_EQ(context.mesh->vertexCount(), 0u);
    EXPECT_EQ(context.mesh->faceCount(), 0u);
}

TEST_F(MeshLoaderTest, ReadMeshGetsNormalsAndDrawsFromItsList) {
    auto loader = fxtest::createEffect("MeshLoader");
    fxhost::HostInputReader reader;
    reader.setMesh(0, fxtest::makeMesh({{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}}, {0, 1, 2}));
    ASSERT_TRUE((*loader)->setInput(0, &reader));

    fxhost::HostContext context;
    (*loader)->process(&context);
    Mesh* mesh = context.mesh;
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(mesh->normals, nullptr);
    // The edges (2, 0, 0) and (0, 2, 0) from the first corner have the cross product (0, 0, 4), so
    // the normal is +z.
    EXPECT_EQ((*mesh->normals)[1], (Vec3{0, 0, 1}));
    ASSERT_NE(mesh->displayList, Mesh::kNoList);
    glCallList(mesh->displayList);
    // The triangle covers the half of the view below the diagonal from (1, -1) to (-1, 1), so (8,
    // 8) lies inside it and (56, 56) outside.
    EXPECT_EQ(fxtest::pixel(8, 8)[0], 255);
    EXPECT_EQ(fxtest::pixel(56, 56)[0], 0);
}

TEST_F(MeshLoaderTest, FailedReadKeepsThePreviousMesh) {
    auto loader = fxtest::createEffect("MeshLoader");
    fxhost::HostInputReader reader;
    reader.setMesh(0, fxtest::makeMesh({{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}}, {0, 1, 2}));
    ASSERT_TRUE((*loader)->setInput(0, &reader));
    // Out-of-range indices: the host refuses to deliver them.
    reader.setMesh(0, fxtest::makeMesh({{0, 0, 0}}, {0, 1, 2}));
    EXPECT_FALSE((*loader)->setInput(0, &reader));
    EXPECT_FALSE((*loader)->setInput(3, &reader));  // nothing declared there

    fxhost::HostContext context;
    (*loader)->process(&context);
    // The counts are still those of the triangle read first.
    EXPECT_EQ(context.mesh->vertexCount(), 3u);
    EXPECT_EQ(context.mesh->faceCount(), 1u);
}

}  // namespace
