// The vector and matrix helpers of mesh/, checked against the GL's own
// matrices where the GL has one.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "mesh/matrix.h"
#include "tests/support.h"

namespace {

using fxtest::GlTest;
using fxtest::near;

class MatrixTest : public GlTest {
protected:
    static Matrix4 modelview() {
        Matrix4 m;
        glGetFloatv(GL_MODELVIEW_MATRIX, m.m);
        return m;
    }
};

// The same matrix as glRotate, for unit axes and for the zero axis that a
// degenerate drag gives.
TEST_F(MatrixTest, AxisAngleMatchesGlRotate) {
    const struct {
        Vec3 axis;
        float degrees;
    } cases[] = {{{0, 0, 1}, 90}, {{0.6f, 0, 0.8f}, 37}, {{0, 1, 0}, 180}, {{0, 0, 0}, 0}};
    for (const auto& c : cases) {
        glLoadIdentity();
        glRotatef(c.degrees, c.axis.x, c.axis.y, c.axis.z);
        const Matrix4 gl = modelview();
        const Matrix4 ours = axisAngleRotation(c.axis, c.degrees * 3.14159265f / 180.0f);
        for (int k = 0; k < 16; ++k) EXPECT_NEAR(ours.m[k], gl.m[k], 1e-6f) << c.degrees << " entry " << k;
    }
}

// With the eye at the origin gluLookAt is its rotation alone.
TEST_F(MatrixTest, LookAtRotationMatchesGluLookAt) {
    const struct {
        Vec3 target, up;
    } cases[] = {{{0, 0, -1}, {0, 1, 0}}, {{3, -2, 5}, {0, 1, 0}}, {{1, 1, 1}, {0, 0, 1}}};
    for (const auto& c : cases) {
        glLoadIdentity();
        gluLookAt(0, 0, 0, double(c.target.x), double(c.target.y), double(c.target.z), double(c.up.x), double(c.up.y),
                  double(c.up.z));
        const Matrix4 gl = modelview();
        const Matrix4 ours = lookAtRotation({0, 0, 0}, c.target, c.up);
        for (int k = 0; k < 16; ++k) EXPECT_NEAR(ours.m[k], gl.m[k], 1e-6f) << "entry " << k;
    }
}

// Affine and projective matrices give the upper-left 3 x 3 of their inverse;
// a singular one gives the identity.
TEST_F(MatrixTest, InverseRotationUndoesTheDirectionTransform) {
    glLoadIdentity();
    glTranslatef(4, -2, 7);
    glRotatef(30, 0.6f, 0, 0.8f);
    glScalef(2, 0.5f, 3);
    const Matrix4 affine = modelview();
    const Vec3 v{1, -2, 0.5f};
    EXPECT_TRUE(near(inverseRotation(affine).transformVector(affine.transformVector(v)), v, 1e-5f));

    // Rows and columns 0 and 3 form [[1, 1], [0.5, 1]], whose inverse starts
    // with 1 / (1 - 0.5) = 2; the affine shortcut would give 1.
    Matrix4 projective = Matrix4::identity();
    projective.m[12] = 1.0f;
    projective.m[3] = 0.5f;
    const Matrix4 inverse = inverseRotation(projective);
    EXPECT_FLOAT_EQ(inverse.m[0], 2.0f);
    for (int k : {1, 2, 4, 6, 8, 9}) EXPECT_EQ(inverse.m[k], 0.0f) << k;
    EXPECT_FLOAT_EQ(inverse.m[5], 1.0f);
    EXPECT_FLOAT_EQ(inverse.m[10], 1.0f);

    Matrix4 singular = affine;
    for (int k : {0, 4, 8}) singular.m[k] = 0.0f;  // first row zero
    const Matrix4 identity = Matrix4::identity();
    for (int k = 0; k < 16; ++k) EXPECT_EQ(inverseRotation(singular).m[k], identity.m[k]);
}

TEST(Vectors, MakePerpendicularKeepsLengthAndCollapsesParallels) {
    Vec3 b{3, 4, 0};
    makePerpendicular({2, 0, 0}, b);
    EXPECT_TRUE(near(b, {0, 5, 0}, 1e-6f));
    Vec3 parallel{-3, 0, 0};
    makePerpendicular({2, 0, 0}, parallel);
    EXPECT_EQ(parallel, (Vec3{0, 0, 0}));
}

// Turning a point about a line agrees with the rotation matrix about the same
// axis; the axis is normalised first and the centre stays put.
TEST(Vectors, RotateAboutAxisTurnsAroundTheCentre) {
    const Vec3 centre{1, 2, 3}, p{4, 2, 3};
    const Vec3 turned = rotateAboutAxis(p, centre, {0, 0, 10}, 1.5707964f);
    EXPECT_TRUE(near(turned, {1, 5, 3}, 1e-5f));
    const Matrix4 r = axisAngleRotation({0.6f, 0, 0.8f}, 0.7f);
    EXPECT_TRUE(near(rotateAboutAxis(p, centre, {3, 0, 4}, 0.7f), centre + r.transformVector(p - centre), 1e-5f));
    EXPECT_EQ(rotateAboutAxis(centre, centre, {0, 1, 0}, 2.0f), centre);
}

}  // namespace
