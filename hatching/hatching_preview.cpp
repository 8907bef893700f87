#include "hatching/hatching_preview.h"

#include <GL/gl.h>

#include <cmath>

#include "gl/state.h"
#include "hatching/tone_textures.h"

namespace fx {
namespace {

// Draws the target's image as a framed tile of the overlay (y down).
void drawTile(Texture* image, float x0, float y0, float x1, float y1) {
    StateScope overlay;
    overlay.overlay();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    {
        StateScope textured;  // the frame lines are drawn untextured
        textured.bindTexture(image ? image->upload() : Texture::kNoName);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 1), glVertex2f(x0, y0);
        glTexCoord2f(1, 1), glVertex2f(x1, y0);
        glTexCoord2f(1, 0), glVertex2f(x1, y1);
        glTexCoord2f(0, 0), glVertex2f(x0, y1);
        glEnd();
    }
    glBegin(GL_LINE_STRIP);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glVertex2f(x0, y0);
    glEnd();
}

// Adds the target's image over the whole view at the given weight.
void addFullView(Texture* image, float weight) {
    StateScope state;
    state.overlay();
    state.bindTexture(image ? image->upload() : Texture::kNoName);
    state.blendMode(1);
    glBegin(GL_QUADS);
    glColor4f(1.0f, 1.0f, 1.0f, weight);
    glTexCoord2f(0, 1), glVertex2f(0, 0);
    glTexCoord2f(1, 1), glVertex2f(1, 0);
    glTexCoord2f(1, 0), glVertex2f(1, 1);
    glTexCoord2f(0, 0), glVertex2f(0, 1);
    glEnd();
}

}  // namespace

bool drawHatchingPreview(Context* context, const HatchingGenerator& generator, float view) {
    RenderTarget* target = nullptr;
    context->createRenderTarget(&target, kPreviewSide, kPreviewSide, 0);
    if (!target) return false;
    const float strokeSize = HatchingGenerator::strokeSizeOf(generator.size);

    // Renders tone level l afresh into the target (level 6 and up too).
    auto renderLevel = [&](float level) {
        renderHatching(context, target, generator, context->getTexture(), toneCoverage(level, generator.luminosity),
                       strokeSize);
    };

    // An exception on the way gives the target back before it leaves.
    try {
        if (view == 0.0f) {
            // Two rows of three tiles: levels 0-2 above, 3-5 below.
            constexpr float kTileWidth = 0.28f, kGap = 0.04f;
            float x0 = kGap;
            for (int t = 0; t < kToneLevels; ++t) {
                if (t == 3) x0 = kGap;
                const float y0 = t < 3 ? 0.1f : 0.55f, y1 = t < 3 ? 0.45f : 0.9f;
                renderLevel(float(t));
                const float x1 = x0 + kTileWidth;
                drawTile(target->texture(), x0, y0, x1, y1);
                x0 = x1 + kGap;
            }
        } else {
            // One tone at v = 6 * view, mixed linearly between the two levels
            // around it (below 1: level 0 fading in).
            const float v = 6.0f * view;
            if (v < 1.0f) {
                renderLevel(0.0f);
                addFullView(target->texture(), v);
            } else {
                const float level = std::trunc(v), fraction = v - level;
                renderLevel(level);
                addFullView(target->texture(), 1.0f - fraction);
                renderLevel(level + 1.0f);
                addFullView(target->texture(), fraction);
            }
        }
    } catch (...) {
        target->release();
        throw;
    }
    target->release();
    return true;
}

}  // namespace fx
