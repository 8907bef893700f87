/*
 * Checks fx::StateScope against a live GL context: each scope call sets blending, culling,
 * lighting, overlay projection, texturing or material state, and leaving the scope undoes what
 * that scope changed, which the tests read back through glGet and glIsEnabled. The remaining tests
 * cover Texture adopting, uploading and reading back pixels, the textured-colour helper, and
 * parsing of version and extension strings. Tests that change host state clean it up at their end
 * so later tests start from GL's defaults.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include "gl/platform.h"
#include "gl/state.h"
#include "tests/support.h"

namespace {

using fxtest::GlTest;

class GlStateTest : public GlTest {};

// Starts at 0, so a query GL rejects reads as 0.
GLint integer(GLenum what) {
    GLint value = 0;
    glGetIntegerv(what, &value);
    return value;
}

// The equation is left alone while "glBlendEquationEXT" has never been
// looked up: the scope cannot have changed it.
TEST_F(GlStateTest, BlendModeTwoLeavesTheEquationAloneBeforeAnyLookUp) {
    // Clearing any earlier lookup keeps the result independent of which tests ran first; the final
    // check shows mode 2 made no lookup.
    fx::forgetBlendEquation();
    // A marker value: had the scope touched the equation, it would end as something else.
    glBlendEquation(GL_FUNC_SUBTRACT);
    {
        fx::StateScope scope;
        scope.blendMode(2);
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
        EXPECT_EQ(integer(GL_BLEND_SRC), GL_SRC_ALPHA);
        EXPECT_EQ(integer(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
    }
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(integer(GL_BLEND_EQUATION), GL_FUNC_SUBTRACT);
    EXPECT_FALSE(fx::blendEquationAvailable());
    // Back to GL's default equation.
    glBlendEquation(GL_FUNC_ADD);
}

TEST_F(GlStateTest, BlendModesSetFactorsAndEquations) {
    // Mode 2 is left out; the test above covers it.
    const struct {
        int mode;
        GLenum src, dst, equation;
    } cases[] = {
        {1, GL_SRC_ALPHA, GL_ONE, GL_FUNC_ADD},
        {3, GL_DST_COLOR, GL_ZERO, GL_FUNC_ADD},
        {4, GL_SRC_ALPHA, GL_ONE, GL_FUNC_REVERSE_SUBTRACT},
        {5, GL_ONE, GL_SRC_ALPHA, GL_FUNC_SUBTRACT},
        {6, GL_DST_COLOR, GL_SRC_COLOR, GL_MIN},
        {7, GL_DST_COLOR, GL_SRC_COLOR, GL_MAX},
    };
    for (const auto& c : cases) {
        {
            fx::StateScope scope;
            scope.blendMode(c.mode);
            EXPECT_TRUE(glIsEnabled(GL_BLEND)) << c.mode;
            EXPECT_EQ(GLenum(integer(GL_BLEND_SRC)), c.src) << c.mode;
            EXPECT_EQ(GLenum(integer(GL_BLEND_DST)), c.dst) << c.mode;
            EXPECT_EQ(GLenum(integer(GL_BLEND_EQUATION)), c.equation) << c.mode;
        }
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        // Each scope puts the equation back to add, GL's default.
        EXPECT_EQ(integer(GL_BLEND_EQUATION), GL_FUNC_ADD) << c.mode;
    }
    // Modes 4 to 7 needed the equation, so the lookup has happened by now.
    EXPECT_TRUE(fx::blendEquationAvailable());
}

// Modes 0 and 8 and above change nothing and take nothing in charge: the end
// leaves blending as the host had it, unless the drawing path resets it anyway.
TEST_F(GlStateTest, BlendModesZeroAndAboveSevenChangeNothing) {
    for (int mode : {0, 8, 9, 63}) {
        // Host state the first scope must leave alone.
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        {
            fx::StateScope scope;
            scope.blendMode(mode);
            EXPECT_EQ(integer(GL_BLEND_SRC), GL_ONE) << mode;
        }
        EXPECT_TRUE(glIsEnabled(GL_BLEND)) << mode;
        {
            fx::StateScope scope;
            // With resetAtEnd(kLineEnd) the end disables blending even though the mode changed
            // nothing.
            scope.resetAtEnd(fx::kLineEnd);
            scope.blendMode(mode);
            EXPECT_TRUE(glIsEnabled(GL_BLEND)) << mode;
        }
        EXPECT_FALSE(glIsEnabled(GL_BLEND)) << mode;
    }
}

// Grey 0.5 with MIN against (1, 0.2, 1): red gives min(1, 0.5) = 0.5, about 128, and green gives
// 0.2, about 51.
TEST_F(GlStateTest, MinBlendDarkensWhatIsDrawn) {
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    {
        fx::StateScope scope;
        scope.blendMode(6);
        glColor4f(1, 0.2f, 1, 1);
        glRectf(-1, -1, 1, 1);
    }
    const auto rgba = fxtest::pixel(10, 10);
    EXPECT_NEAR(rgba[0], 128, 1);
    EXPECT_NEAR(rgba[1], 51, 1);
}

// A scope resets what it changed; the rest stays as found, even a row the
// scope's calls could have touched but did not (culling none).
TEST_F(GlStateTest, ScopeResetsOnlyWhatItChanged) {
    // Mode 0 means no culling; mode 2 gives GL_FRONT, as read below.
    EXPECT_EQ(fx::cullFaceMode(0), 0u);
    glEnable(GL_LIGHTING);
    {
        fx::StateScope scope;
        scope.cullFaces(fx::cullFaceMode(2));
        scope.twoSidedLighting();
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
        EXPECT_EQ(integer(GL_CULL_FACE_MODE), GL_FRONT);
        EXPECT_EQ(integer(GL_LIGHT_MODEL_TWO_SIDE), 1);
    }
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    // Ending the scope disables culling but does not put the mode back to GL_BACK; the test does
    // that itself.
    EXPECT_EQ(integer(GL_CULL_FACE_MODE), GL_FRONT);  // the cull face stays as set
    EXPECT_EQ(integer(GL_LIGHT_MODEL_TWO_SIDE), 0);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    // Host culling is on, and cullFaces(0) must neither change it nor turn it off at the end.
    glEnable(GL_CULL_FACE);
    {
        fx::StateScope scope;
        scope.cullFaces(0);
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    }
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    glDisable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_LIGHTING);
}

TEST_F(GlStateTest, OverlayTurnsOffLeadingClipPlanesAndRestoresMatrices) {
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CLIP_PLANE0);
    glEnable(GL_CLIP_PLANE1);
    // Only the run of enabled planes from plane 0 is disabled; plane 3 follows the disabled plane
    // 2.
    glEnable(GL_CLIP_PLANE3);  // after a disabled one: left alone
    glMatrixMode(GL_PROJECTION);
    glScalef(2, 2, 2);
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(1, 2, 3);
    {
        fx::StateScope scope;
        scope.overlay();
        EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0));
        EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE1));
        EXPECT_TRUE(glIsEnabled(GL_CLIP_PLANE3));
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
        GLboolean depthWrites = GL_TRUE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
        EXPECT_FALSE(depthWrites);
        GLfloat projection[16];
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        EXPECT_FLOAT_EQ(projection[0], 2.0f);   // 2 / (1 - 0)
        EXPECT_FLOAT_EQ(projection[5], -2.0f);  // y runs down
        // projection[13] is the y translation of the overlay projection.
        EXPECT_FLOAT_EQ(projection[13], 1.0f);
    }
    EXPECT_TRUE(glIsEnabled(GL_CLIP_PLANE0));
    EXPECT_TRUE(glIsEnabled(GL_CLIP_PLANE1));
    EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE2));
    EXPECT_EQ(integer(GL_MATRIX_MODE), GL_MODELVIEW);
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // Column-major: elements 12 and 14 are the x and z translation.
    EXPECT_EQ(m[12], 1.0f);
    EXPECT_EQ(m[14], 3.0f);
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    EXPECT_EQ(m[0], 2.0f);
    glDisable(GL_CLIP_PLANE0);
    glDisable(GL_CLIP_PLANE1);
    glDisable(GL_CLIP_PLANE3);
    glDisable(GL_DEPTH_TEST);
}

TEST_F(GlStateTest, AdoptedTextureReadsBackOnce) {
    std::vector<uint32_t> image(64 * 32);
    // Distinct pixel values make the first and last checks show both order and extent.
    for (size_t i = 0; i < image.size(); ++i) image[i] = 0xFF000000u | uint32_t(i);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());

    Texture texture;
    texture.adopt(name);
    EXPECT_EQ(texture.width, 64u);
    EXPECT_EQ(texture.height, 32u);
    // An adopted name is returned as is.
    EXPECT_EQ(texture.upload(), name);  // already in GL: nothing created
    uint32_t* pixels = texture.readPixels();
    ASSERT_NE(pixels, nullptr);
    EXPECT_TRUE(texture.pixelsValid);
    EXPECT_EQ(pixels[0], image[0]);
    EXPECT_EQ(pixels[64 * 32 - 1], image[64 * 32 - 1]);
    // The second read returns the same buffer with this change, so it comes from the copy, not
    // from GL.
    pixels[0] = 0;  // a second read returns the copy, not GL's image
    EXPECT_EQ(texture.readPixels(), pixels);
    EXPECT_EQ(pixels[0], 0u);
}

TEST_F(GlStateTest, PixelTextureUploadsOnceAndDrawsThroughTheScope) {
    Texture texture;
    EXPECT_EQ(texture.upload(), Texture::kNoName);  // empty
    texture.width = 2;
    texture.height = 2;
    // 16 bytes hold the four 32-bit pixels of 2 x 2.
    texture.pixels = static_cast<uint32_t*>(std::malloc(16));
    for (int i = 0; i < 4; ++i) texture.pixels[i] = 0xFF0000FFu;  // red
    // Pixels present but not marked valid still give no name.
    EXPECT_EQ(texture.upload(), Texture::kNoName);                // no valid pixels
    texture.pixelsValid = 1;
    const uint32_t name = texture.upload();
    ASSERT_NE(name, Texture::kNoName);
    // A second upload returns the same name.
    EXPECT_EQ(texture.upload(), name);
    {
        fx::StateScope scope;
        // Binding also enables 2D texturing with repeat wrapping, as checked below.
        scope.bindTexture(texture.upload());
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        GLint wrap = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
        EXPECT_EQ(wrap, GL_REPEAT);
        EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), GLint(name));
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(-1, -1);
        glTexCoord2f(1, 0);
        glVertex2f(1, -1);
        glTexCoord2f(1, 1);
        glVertex2f(1, 1);
        glTexCoord2f(0, 1);
        glVertex2f(-1, 1);
        glEnd();
    }
    // Ending the scope disables texturing again.
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(fxtest::pixel(32, 32)[0], 255);
    EXPECT_EQ(fxtest::pixel(32, 32)[1], 0);
}

// A texture-multiplying colour leaves the diffuse material as set; the
// material set through a scope goes back to GL's defaults at its end.
TEST_F(GlStateTest, MaterialThroughTheScopeEndsAtTheDefaults) {
    const float rgba[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    const float black[4] = {0, 0, 0, 1};
    // Diffuse keeps the given colour while the current colour is white with the given alpha, read
    // back below.
    fx::setTexturedColor(rgba, true);
    GLfloat diffuse[4], colour[4], shininess = 0;
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(diffuse[2], 0.3f);
    EXPECT_FLOAT_EQ(colour[0], 1.0f);
    EXPECT_FLOAT_EQ(colour[3], 0.4f);
    {
        fx::StateScope scope;
        // A shininess of 0.5 gives 64 and 3.0 gives 128.
        scope.material(black, rgba, rgba, 0.5f, black);
        glGetMaterialfv(GL_BACK, GL_SHININESS, &shininess);
        EXPECT_FLOAT_EQ(shininess, 64.0f);
        scope.material(black, rgba, rgba, 3.0f, black);  // GL refuses exponents above 128
        glGetMaterialfv(GL_BACK, GL_SHININESS, &shininess);
        EXPECT_FLOAT_EQ(shininess, 128.0f);
    }
    glGetMaterialfv(GL_BACK, GL_DIFFUSE, diffuse);
    // GL's default back diffuse and front shininess.
    EXPECT_FLOAT_EQ(diffuse[0], 0.8f);
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    EXPECT_EQ(shininess, 0.0f);
}

// The edge-clamp question, answered from the current context's strings.
TEST(GlPlatform, EdgeClampFromTheVersionOrTheExtensions) {
    // Only the leading version counts ("1.1.0 Vendor 1.2" is false), minors compare as numbers
    // (1.10 passes), and an empty string, a leading letter or a missing minor all give false.
    const struct {
        const char* version;
        bool atLeast12;
    } versions[] = {
        {"1.1", false},  {"1.1.0 Vendor 1.2", false},
        {"1.2", true},   {"1.10", true},
        {"2.0", true},   {"4.5 (Compatibility Profile) Mesa 22.3.6", true},
        {"10.0", true},  {"", false},
        {"x1.5", false}, {"1", false},
    };
    for (const auto& v : versions) EXPECT_EQ(fx::glVersionAtLeast(v.version, 1, 2), v.atLeast12) << v.version;

    // A name must match a whole space-separated entry, not a prefix of a longer one.
    const char* list = "GL_ARB_multitexture GL_SGIS_texture_edge_clamp_x GL_EXT_texture_edge_clamp";
    EXPECT_TRUE(fx::extensionListed(list, "GL_EXT_texture_edge_clamp"));
    EXPECT_TRUE(fx::extensionListed(list, "GL_ARB_multitexture"));
    EXPECT_FALSE(fx::extensionListed(list, "GL_SGIS_texture_edge_clamp"));  // only a longer name
    EXPECT_FALSE(fx::extensionListed(list, "GL_EXT_texture_edge"));
    EXPECT_FALSE(fx::extensionListed("", "GL_EXT_texture_edge_clamp"));
}

// Needs the test's context, so it runs under the fixture.
TEST_F(GlStateTest, TheTestContextClampsToTheEdge) { EXPECT_TRUE(fx::edgeClampSupported()); }

}  // namespace
