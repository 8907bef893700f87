#include "hatching/tone_textures.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace fx {
namespace {

// A new GL texture for one tone: trilinear filtering, and GL generating the
// mipmap chain from level 0 (levels uploaded after it replace generated ones).
GLuint newToneTexture() {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
    return name;
}

}  // namespace

void renderHatching(Context* context, RenderTarget* target, const HatchingGenerator& generator, Texture* strokeImage,
                    float coverage, float strokeSize) {
    target->begin(context);
    // Strokes cut short by an exception (the driver's, say) still give the
    // host its framebuffer back before the exception leaves the frame.
    try {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        generator.generateStrokes(strokeImage, coverage, strokeSize);
    } catch (...) {
        target->end(context);
        throw;
    }
    target->end(context);
}

void buildToneTextures(Context* context, const HatchingGenerator& generator, uint32_t renderedLevels,
                       Texture (&textures)[kToneLevels]) {
    const uint32_t levels = (renderedLevels >= 1 && renderedLevels <= kMaxRenderedLevels) ? renderedLevels : 0;
    for (int t = 0; t < kToneLevels; ++t) {
        Texture* strokeImage = context->getTexture();
        float strokeSize = HatchingGenerator::strokeSizeOf(generator.size);
        const float coverage = toneCoverage(float(t), generator.luminosity);

        // Each level goes into the new texture as soon as it is read back; a
        // level that cannot be made drops the new texture, and the tone keeps
        // the one it had.
        GLuint name = 0;
        bool complete = true;
        for (uint32_t j = 0; j < levels; ++j) {
            const int side = kToneSide >> j;
            RenderTarget* target = nullptr;
            context->createRenderTarget(&target, side, side, 0);
            if (!target) {
                complete = false;
                break;
            }
            // An exception on the way gives the target and the new texture
            // back before it leaves; the tone keeps the texture it had.
            const uint32_t* pixels = nullptr;
            Texture* image = nullptr;
            try {
                renderHatching(context, target, generator, strokeImage, coverage, strokeSize);
                // Only an image of exactly side x side pixels, read from GL, is used.
                image = target->texture();
                pixels = image ? image->readPixels() : nullptr;
            } catch (...) {
                target->release();
                if (name != 0) glDeleteTextures(1, &name);
                throw;
            }
            if (!pixels || !image->pixelsValid || image->width != uint32_t(side) || image->height != uint32_t(side)) {
                target->release();
                complete = false;
                break;
            }
            if (j == 0) name = newToneTexture();
            glBindTexture(GL_TEXTURE_2D, name);
            glTexImage2D(GL_TEXTURE_2D, GLint(j), 4, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
            target->release();
            strokeSize *= 2.0f;  // twice the size at half the side: same size in pixels
        }
        if (!complete) {
            if (name != 0) glDeleteTextures(1, &name);
            continue;
        }
        if (levels == 0) {
            // No level is rendered: the texture still gets a defined image,
            // the blank (black) background of a stroke image.
            static constexpr uint8_t kBlank[4] = {0, 0, 0, 255};
            name = newToneTexture();
            glTexImage2D(GL_TEXTURE_2D, 0, 4, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kBlank);
        }
        textures[t].adopt(name);
    }
}

}  // namespace fx
