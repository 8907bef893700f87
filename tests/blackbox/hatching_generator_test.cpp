// HatchingGenerator through the module: images rendered off-screen and read
// back, the stroke count measured with an occlusion query.
#define GL_GLEXT_PROTOTYPES 1
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "tests/support.h"

namespace {

using Image = std::vector<uint8_t>;  // side x side RGBA, bottom row first

// A 16 x 16 stroke image: an opaque white bar across the middle rows, so a
// stroke is a line along its width.
struct StrokeImage {
    Texture texture;
    StrokeImage() {
        testbed::setImage(texture, 16, 16,
                          [](unsigned, unsigned y) { return (y >= 5 && y < 11) ? 0xFFFFFFFFu : 0x00FFFFFFu; });
    }
};

class HatchingGeneratorTest : public fxtest::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        generator = fxtest::createEffect("_HatchingGenerator");
        ASSERT_TRUE(generator);
        context.texture = &stroke.texture;
    }

    void set(const char* name, float value) { ASSERT_TRUE(generator->set(name, value)) << name; }

    // One process() into a fresh side x side target cleared to black.
    Image render(int side = 128) {
        return fxtest::renderInto(side, [&] { EXPECT_TRUE((*generator)->process(&context)); });
    }

    // Fragments that one process() produces in a 16 x 16 viewport.
    GLuint fragments() {
        glViewport(0, 0, 16, 16);
        GLuint query = 0;
        glGenQueries(1, &query);
        glBeginQuery(GL_SAMPLES_PASSED, query);
        EXPECT_TRUE((*generator)->process(&context));
        glEndQuery(GL_SAMPLES_PASSED);
        GLuint samples = 0;
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
        glDeleteQueries(1, &query);
        return samples;
    }

    StrokeImage stroke;
    fxhost::HostContext context;
    std::unique_ptr<fxhost::EffectInstance> generator;
};

// Compares two images, reporting how many bytes differ rather than the bytes.
::testing::AssertionResult sameImage(const Image& a, const Image& b) {
    if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i];
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " bytes differ";
}

int brightPixels(const Image& image) {
    int count = 0;
    for (size_t i = 0; i < image.size(); i += 4) count += image[i] > 0;
    return count;
}

// Sum of |difference| between neighbours along x (columns) or y (rows): a
// stroke along x changes little along x and much along y.
long gradient(const Image& image, int side, bool alongX) {
    long sum = 0;
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            const int here = image[size_t(y * side + x) * 4];
            const int next = alongX ? image[size_t(y * side + x + 1) * 4] : image[size_t((y + 1) * side + x) * 4];
            sum += std::abs(next - here);
        }
    return sum;
}

TEST_F(HatchingGeneratorTest, WithoutTextureChannelDrawsNothingAndTouchesNoState) {
    context.texture = nullptr;
    glEnable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glTranslatef(0.25f, 0, 0);
    EXPECT_FALSE((*generator)->process(&context));
    EXPECT_EQ(fxtest::pixelsDifferentFrom(0, 0, 0), 0);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_PROJECTION);
    glDisable(GL_BLEND);
}

TEST_F(HatchingGeneratorTest, SameParametersGiveTheSameImageAndTheSeedChangesIt) {
    set("ratio rand", 0.6f);
    set("rotate rand", 0.7f);
    set("alpha min", 0.3f);
    set("seed", 0.25f);
    const Image first = render();
    EXPECT_GT(brightPixels(first), 1000);
    EXPECT_TRUE(sameImage(render(), first));
    set("seed", 0.5f);
    EXPECT_FALSE(sameImage(render(), first));
}

// Strokes only add up and the first strokes do not depend on the coverage:
// the image of a higher coverage is nowhere darker than a lower one's.
TEST_F(HatchingGeneratorTest, HigherCoverageContainsEveryStrokeOfALowerOne) {
    set("ratio rand", 0.5f);
    set("rotate rand", 1.0f);
    set("alpha min", 0.2f);
    set("cross hatch", 0.3f);
    Image previous;
    for (float luminosity : {0.1f, 0.35f, 0.6f, 1.0f}) {
        set("luminosity", luminosity);
        const Image image = render();
        if (!previous.empty()) {
            int darker = 0, brighter = 0;
            for (size_t i = 0; i < image.size(); i += 4) {
                darker += image[i] < previous[i];
                brighter += image[i] > previous[i];
            }
            EXPECT_EQ(darker, 0) << luminosity;
            EXPECT_GT(brighter, 0) << luminosity;
        }
        previous = image;
    }
}

// With "size" 1 the square strokes are one square wide: their nine copies
// cover every pixel once, so the fragments count the strokes. The budget is
// then 7 strokes per unit of coverage, and a luminosity beyond the slider's
// end draws as much as the end: the ink of one image is bounded.
TEST_F(HatchingGeneratorTest, StrokeCountRoundsUpAndStopsAtTheSlidersEnd) {
    Texture noImage;
    context.texture = &noImage;
    set("size", 1.0f);
    const struct {
        float luminosity;
        GLuint strokes;
    } cases[] = {
        {2.5f / 7.0f, 3}, {1.0f / 7.0f, 1},    {1.0f, 7},    {0.0f, 0},
        {-1.0f, 0},       {9999.5f / 7.0f, 7}, {2000.0f, 7}, {1e30f, 7},
    };
    for (const auto& c : cases) {
        set("luminosity", c.luminosity);
        EXPECT_EQ(fragments(), c.strokes * 256) << c.luminosity;
    }
}

// "cross hatch" 1 turns every stroke by a quarter turn, as "rotate" at +1/2
// does; 0.5 turns only the strokes past half the budget.
TEST_F(HatchingGeneratorTest, CrossHatchTurnsTheStrokesPastItsShare) {
    set("ratio [s]", 0.8f);  // strokes four times longer than wide, along x
    set("luminosity", 0.5f);
    const Image along = render();
    EXPECT_GT(gradient(along, 128, false), 2 * gradient(along, 128, true));

    set("cross hatch", 1.0f);
    const Image crossed = render();
    EXPECT_GT(gradient(crossed, 128, true), 2 * gradient(crossed, 128, false));
    set("cross hatch", 0.0f);
    set("rotate [s]", 0.75f);
    EXPECT_TRUE(sameImage(render(), crossed));
    set("rotate [s]", 0.5f);

    set("cross hatch", 0.5f);
    EXPECT_TRUE(sameImage(render(), along));  // half the budget: no stroke is past it
    set("luminosity", 1.0f);
    const Image half = render();
    set("cross hatch", 0.0f);
    const Image none = render();
    set("cross hatch", 1.0f);
    const Image all = render();
    EXPECT_FALSE(sameImage(half, none));
    EXPECT_FALSE(sameImage(half, all));
    const long ratioHalf = gradient(half, 128, true) * 100 / gradient(half, 128, false);
    EXPECT_GT(ratioHalf, gradient(none, 128, true) * 100 / gradient(none, 128, false));
    EXPECT_LT(ratioHalf, gradient(all, 128, true) * 100 / gradient(all, 128, false));
}

// The bounding box of one stroke drawn without jitter: a positive ratio
// stretches the width, a negative one the height, the midpoint keeps it square.
TEST_F(HatchingGeneratorTest, RatioStretchesWidthOrHeight) {
    Texture noImage;
    context.texture = &noImage;
    set("size", 0.6f);         // about a tenth of the square
    set("luminosity", 1e-6f);  // a single stroke
    set("seed", 0.3f);
    const struct {
        float ratio;
        double minAspect, maxAspect;  // width / height
    } cases[] = {{0.5f, 0.8, 1.25}, {0.75f, 3.5, 7.0}, {0.25f, 1 / 7.0, 1 / 3.5}};
    for (const auto& c : cases) {
        set("ratio [s]", c.ratio);
        const Image image = render(256);
        // The stroke may wrap around the edges: measure the lit columns and rows.
        int columns = 0, rows = 0;
        for (int x = 0; x < 256; ++x) {
            bool lit = false;
            for (int y = 0; y < 256 && !lit; ++y) lit = image[size_t(y * 256 + x) * 4] > 0;
            columns += lit;
        }
        for (int y = 0; y < 256; ++y) {
            bool lit = false;
            for (int x = 0; x < 256 && !lit; ++x) lit = image[size_t(y * 256 + x) * 4] > 0;
            rows += lit;
        }
        ASSERT_GT(rows, 0);
        const double aspect = double(columns) / rows;
        EXPECT_GT(aspect, c.minAspect) << c.ratio;
        EXPECT_LT(aspect, c.maxAspect) << c.ratio;
    }
}

// Opacities are drawn between the two bounds whichever is larger.
TEST_F(HatchingGeneratorTest, AlphaBoundsMayComeInEitherOrder) {
    Texture noImage;
    context.texture = &noImage;
    set("luminosity", 0.02f);
    set("alpha min", 0.8f);
    set("alpha max", 0.2f);
    const Image image = render();
    int brightest = 0, faintest = 255;
    for (size_t i = 0; i < image.size(); i += 4)
        if (image[i] > 0) {
            brightest = std::max<int>(brightest, image[i]);
            faintest = std::min<int>(faintest, image[i]);
        }
    EXPECT_GE(faintest, 0.2 * 255 - 1);
    EXPECT_LE(faintest, 0.8 * 255 + 1);
    EXPECT_GT(brightest, faintest);
}

}  // namespace
