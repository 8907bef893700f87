#include "hatching/hatching_generator.h"

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <cstdlib>

#include "framework/param_declare.h"
#include "framework/param_values.h"
#include "framework/exp_curve.h"
#include "gl/state.h"
#include "gl/vertex_batch.h"
#include "mesh/vector.h"

namespace {

using mesh_math::kPi;
constexpr int kCellCount = HatchingGenerator::kGridSide * HatchingGenerator::kGridSide;

// The nine copies of every stroke, in drawing order: a stroke crossing an edge
// of the square reappears at the opposite edge.
constexpr float kWrapOffsets[9][2] = {
    {-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 0}, {0, 1}, {1, -1}, {1, 0}, {1, 1},
};

const fx::ExpCurve& sizeCurve() {
    static const fx::ExpCurve curve(0.001, 0.06, 1.0);
    return curve;
}

// Elongation factor from the magnitude of the signed ratio.
const fx::ExpCurve& ratioCurve() {
    static const fx::ExpCurve curve(1.0, 5.0, 50.0);
    return curve;
}

// One draw of the C runtime's generator, reduced modulo 32767 (so that the
// sequence is the same whatever the runtime's RAND_MAX).
int nextRandom() { return std::rand() % 32767; }
float nextFraction() { return float(nextRandom()) / 32767.0f; }

// A stroke's corners are sent as GL_QUADS, each with colour (1, 1, 1, alpha)
// and its texture coordinate.
constexpr unsigned kStrokeAttributes = fx::VertexBatch::kTexCoords | fx::VertexBatch::kColors;

// One stroke's nine quads.
void drawStroke(fx::VertexBatch& quads, float alpha, const float center[2], float width, float height, float angle) {
    // Corners before rotation with their texture coordinates: s runs along
    // the width, t along the height.
    struct Corner {
        float x, y, s, t;
    };
    const float hw = width / 2.0f, hh = height / 2.0f;
    const Corner corners[4] = {{-hw, -hh, 0, 1}, {hw, -hh, 1, 1}, {hw, hh, 1, 0}, {-hw, hh, 0, 0}};
    const float cosA = std::cos(angle), sinA = std::sin(angle);
    float placed[4][2];
    for (int n = 0; n < 4; ++n) {
        placed[n][0] = center[0] + corners[n].x * cosA + corners[n].y * sinA;
        placed[n][1] = center[1] - corners[n].x * sinA + corners[n].y * cosA;
    }
    quads.color(1.0f, 1.0f, 1.0f, alpha);
    for (const auto& offset : kWrapOffsets)
        for (int n = 0; n < 4; ++n) {
            quads.texCoord({corners[n].s, corners[n].t});
            quads.vertex(placed[n][0] + offset[0], placed[n][1] + offset[1]);
        }
}

// trunc(seed * 65536); a value beyond the int range (or NaN) seeds 0.
unsigned seedOf(float seed) {
    const float scaled = seed * 65536.0f;
    if (!(std::fabs(scaled) < 2147483520.0f)) return 0;
    return unsigned(int(scaled));
}

// Width and height of a stroke of size s and signed ratio r: the ratio
// curve stretches the width for r > 0, the height otherwise.
void strokeShape(float r, float s, float* width, float* height) {
    const float f = ratioCurve()(std::fabs(r));
    if (r > 0.0f) {
        *width = f * s;
        *height = s;
    } else {
        *width = s;
        *height = f * s;
    }
}

}  // namespace

void HatchingGenerator::declareParameters(ParameterList* list) {
    fx::declarePlain(list, "seed", &seed, 0.0f);
    fx::declarePlain(list, "luminosity", &luminosity, 0.5f);
    fx::declarePlain(list, "cross hatch", &crossHatch, 0.0f);
    fx::declarePlain(list, "alpha min", &alphaMin, 1.0f);
    fx::declarePlain(list, "alpha max", &alphaMax, 1.0f);
    fx::declarePlain(list, "size", &size, 0.5f);
    fx::declareScalar(list, "ratio", &ratio, 0.0f);
    fx::declarePlain(list, "ratio rand", &ratioRand, 0.0f);
    fx::declareScalar(list, "rotate", &rotate, 0.0f);
    fx::declarePlain(list, "rotate rand", &rotateRand, 0.0f);
}

float HatchingGenerator::strokeSizeOf(float sizeValue) { return sizeCurve()(sizeValue); }

bool HatchingGenerator::process(Context* context) {
    if (!context->hasTexture(1)) return false;
    Texture* strokeImage = context->getTexture();
    // An image GL could not store (memory running short) fails the frame.
    if (strokeImage && strokeImage->upload() == Texture::kNoName && strokeImage->width && strokeImage->height &&
        strokeImage->pixelsValid && strokeImage->pixels)
        return false;
    generateStrokes(strokeImage, luminosity, strokeSizeOf(size));
    return true;
}

void HatchingGenerator::generateStrokes(Texture* strokeImage, float coverage, float strokeSize) const {
    fx::StateScope state;
    state.overlay();
    state.blendMode(1);  // strokes add up
    state.bindTexture(strokeImage ? strokeImage->upload() : Texture::kNoName);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // The current colour and texture coordinate end as the last corner left them.
    fx::VertexBatch quads(GL_QUADS, 2, kStrokeAttributes);  // its scratch exists before any draw
    std::srand(seedOf(seed));

    const float signedRatio = fx::signedValue(ratio);
    float width = 0.0f, height = 0.0f;
    strokeShape(signedRatio, strokeSize, &width, &height);

    // The budget uses sizes clamped to the square, so that strokes larger
    // than the square still cover it about seven times at coverage 1.
    const float budget = 7.0f / (std::fmin(width, 1.0f) * std::fmin(height, 1.0f));
    // Coverage beyond kMaxCoverage draws as much as kMaxCoverage: the ink of
    // one image stays a few times the square whatever the caller passes.
    float count = coverage <= 0.0f ? 0.0f : std::fmin(coverage, kMaxCoverage) * budget;
    if (!(count < float(kMaxStrokes))) count = float(kMaxStrokes);  // NaN too
    const float crossStart = (1.0f - crossHatch) * budget;

    // A cell chosen n times weighs 1 / (n + 1): later strokes avoid crowded
    // cells. total stays the sum of the weights.
    std::array<float, kCellCount> weight;
    weight.fill(1.0f);
    float total = float(kCellCount);

    const float baseAngle = fx::signedValue(rotate) * kPi;
    const float ratioSpread = ratioRand * ratioRand;
    for (int i = 0; float(i) < count; ++i) {
        // Draw 1: the cell, chosen in proportion to its weight.
        float x = float(nextRandom()) * total / 32767.0f;
        int k = 0;
        while (k < kCellCount && x > weight[size_t(k)]) {
            x -= weight[size_t(k)];
            ++k;
        }
        if (k == kCellCount) k = kCellCount - 1;
        const float c = weight[size_t(k)];
        total -= c * c / (c + 1.0f);
        weight[size_t(k)] = c / (c + 1.0f);

        // Draw 2: opacity.
        const float alpha = alphaMin + (alphaMax - alphaMin) * nextFraction();

        // Draws 3 and 4: a normal deviate (Box-Muller) jitters the ratio. A
        // draw of 0 would make the logarithm infinite: it counts as the
        // smallest draw the source gives instead.
        const float u1 = nextFraction();
        float u2 = nextFraction();
        if (u2 == 0.0f) u2 = 1.0f / 32767.0f;
        const float deviate = std::sqrt(-2.0f * std::log(u2)) * std::cos(2.0f * kPi * u1);
        float w = 0.0f, h = 0.0f;
        strokeShape(signedRatio + deviate * ratioSpread, strokeSize, &w, &h);

        // Draw 5: direction; strokes past the cross start cross the others.
        float angle = baseAngle + (2.0f * nextFraction() - 1.0f) * rotateRand * (kPi / 2.0f);
        if (float(i) >= crossStart) angle += kPi / 2.0f;

        // Draws 6 and 7: the place inside the cell (column k div 32, row k mod 32).
        const float rowJitter = nextFraction();
        const float columnJitter = nextFraction();
        const float center[2] = {(float(k / kGridSide) + columnJitter) / float(kGridSide),
                                 (float(k % kGridSide) + rowJitter) / float(kGridSide)};
        drawStroke(quads, alpha, center, w, h, angle);
    }
    quads.finish(kStrokeAttributes);
}

fx::MeaningRows HatchingGenerator::strokeMeanings() {
    static constexpr fx::ParamMeaning kRows[] = {
        {"seed", "Picks the random placement of the strokes: each value gives another pattern, the same every time."},
        {"luminosity",
         "How much ink: the strokes' coverage of the hatching tile (linear; 1 is strokes of about seven times the "
         "tile's area). _MeshHatching's densest tone has this coverage, and tone t of six (t + 1) / 6 of it."},
        {"cross hatch",
         "The share of the tile's stroke budget after which strokes are turned by 90 degrees: only tones covering "
         "more than 1 - cross hatch get crossing strokes, so 0 (the default) gives none."},
        {"alpha min", "The least opacity of a stroke; each stroke's is drawn at random between the two alphas."},
        {"alpha max", "The greatest opacity of a stroke."},
        fx::curved({"size",
                    "The strokes' size as a share of the tile, non-linear: 0.001 at 0, 0.013 at 0.25, 0.06 at 0.5 (the "
                    "default), 0.25 at 0.75, 1 at 1."},
                   1, 0.001, 0.06, 1.0),
        fx::curved(
            {"ratio",
             "How long the strokes are: 0 keeps the brush image's proportions; positive stretches it across (x), "
             "negative along (y), by 1.9 at 0.25, 5 at 0.5, 15 at 0.75 and 50 at 1."},
            2, 1.0, 5.0, 50.0),
        {"ratio rand", "Random variation of each stroke's stretch (0: none)."},
        {"rotate", "The strokes' direction: -1..1 turns them by -180..180 degrees."},
        {"rotate rand", "Random spread of the directions, up to value x 90 degrees either way."},
    };
    return fx::rowsOf(kRows);
}

fx::EffectMeaning HatchingGenerator::meaning() {
    return {
        "Fills the picture with a seamless hatching tile: the current texture is the brush (white strokes on "
        "black), stamped many times at random; the coverage follows \"luminosity\". It shows on its own what "
        "_MeshHatching's tone images are made of.",
        strokeMeanings(),
        {}};
}
