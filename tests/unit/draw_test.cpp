#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gl/draw.h"
#include "tests/support.h"

namespace {

using fxtest::GlTest;

class DrawTest : public GlTest {};

// A 2x1 texture: red texel on the left, green on the right, sampled nearest.
GLuint makeRedGreenTexture() {
    const uint8_t texels[8] = {255, 0, 0, 255, 0, 255, 0, 255};
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glEnable(GL_TEXTURE_2D);
    return name;
}

// Two full-screen triangles: the first (red) at window depth 0.3, the second
// (green) at 0.7. Drawn in face order green ends on top; far-to-near, red.
std::shared_ptr<Mesh> overlappingTriangles() {
    return fxtest::makeMesh(
        {{-1, -1, -0.4f}, {3, -1, -0.4f}, {-1, 3, -0.4f}, {-1, -1, 0.4f}, {3, -1, 0.4f}, {-1, 3, 0.4f}},
        {0, 1, 2, 3, 4, 5}, {{0.25f, 0.5f}, {0.75f, 0.5f}}, {0, 0, 0, 1, 1, 1});
}

TEST_F(DrawTest, ArraysFollowWhatTheMeshHas) {
    Mesh noFaces;
    noFaces.positions = new std::vector<Vec3>(3);
    fx::bindArrays(noFaces);
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));

    auto mesh = fxtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    fx::bindArrays(*mesh);
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
    mesh->computeNormals();
    fx::bindArrays(*mesh);
    EXPECT_TRUE(glIsEnabled(GL_NORMAL_ARRAY));
    glEnableClientState(GL_COLOR_ARRAY);
    fx::unbindArrays();
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
}

TEST_F(DrawTest, ImmediateAndCompiledDrawingCoverTheTriangle) {
    auto mesh = fxtest::makeMesh({{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}}, {0, 1, 2});
    fx::draw(*mesh, false);
    EXPECT_EQ(fxtest::pixel(8, 8)[0], 255);
    EXPECT_EQ(fxtest::pixel(56, 56)[0], 0);
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    const int covered = fxtest::pixelsDifferentFrom(0, 0, 0);

    fxtest::resetGl();
    fx::buildDisplayList(*mesh, false);
    ASSERT_NE(mesh->displayList, Mesh::kNoList);
    EXPECT_EQ(mesh->normals, nullptr);                   // compiled without normals
    EXPECT_EQ(fxtest::pixelsDifferentFrom(0, 0, 0), 0);  // compiling draws nothing
    fx::drawCompiled(*mesh, false);
    EXPECT_EQ(fxtest::pixelsDifferentFrom(0, 0, 0), covered);

    const uint32_t list = mesh->displayList;
    fx::buildDisplayList(*mesh, true);
    EXPECT_EQ(mesh->displayList, list);  // recompiled in place
    ASSERT_NE(mesh->normals, nullptr);
}

TEST_F(DrawTest, EmptyUvArraySendsNoTextureCoordinates) {
    auto mesh = fxtest::makeMesh({{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}}, {0, 1, 2});
    mesh->uvs = new std::vector<Vec2>;
    mesh->uvFaces = new std::vector<int32_t>(3, 0);
    glTexCoord2f(0.9f, 0.8f);
    fx::draw(*mesh, false);
    GLfloat current[4] = {};
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, current);
    EXPECT_EQ(current[0], 0.9f);
    EXPECT_EQ(current[1], 0.8f);
}

TEST_F(DrawTest, SortedDrawingGoesFarthestFirst) {
    auto mesh = overlappingTriangles();
    const GLuint texture = makeRedGreenTexture();
    EXPECT_FLOAT_EQ(fx::projectToWindow({0, 0, -0.4f}).z, 0.3f);

    fx::draw(*mesh, false);
    EXPECT_EQ(fxtest::pixel(8, 8)[1], 255);  // face order: green last

    fx::buildDisplayList(*mesh, false);
    glClear(GL_COLOR_BUFFER_BIT);
    fx::drawCompiled(*mesh, true);  // sorted even with a list
    const auto rgba = fxtest::pixel(8, 8);
    EXPECT_EQ(rgba[0], 255);
    EXPECT_EQ(rgba[1], 0);
    glDisable(GL_TEXTURE_2D);
    glDeleteTextures(1, &texture);
}

// Depths of NaN positions have no order; sorting them must neither read out
// of bounds nor lose the finite triangles, whichever way the NaNs fall.
TEST_F(DrawTest, SortedDrawingSurvivesNanDepths) {
    const float nan = std::nanf("");
    std::vector<Vec3> positions;
    std::vector<int32_t> faces;
    for (int t = 0; t < 400; ++t) {
        const bool bad = t % 3 != 0;
        const float z = bad ? nan : -0.01f * float(t % 50);
        const int32_t base = int32_t(positions.size());
        positions.insert(positions.end(), {{-1, -1, z}, {1, -1, z}, {-1, 1, z}});
        faces.insert(faces.end(), {base, base + 1, base + 2});
    }
    Mesh mesh;
    mesh.resize(unsigned(positions.size()), unsigned(faces.size() / 3), 0);
    *mesh.positions = positions;
    *mesh.faces = faces;
    glColor4f(1, 1, 1, 1);
    fx::draw(mesh, true);
    EXPECT_EQ(fxtest::pixel(8, 8)[0], 255);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
