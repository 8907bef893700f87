// The shared RGBA image record (host SDK) and its conversions between a GL
// texture and a pixel copy in memory.
//
// Layout is part of the binary contract with the host. pixels holds
// width * height RGBA words, red in the lowest byte, allocated with malloc and
// released with free by whoever owns the record. A record is empty (width 0),
// lives in GL (uploaded), in memory (pixelsValid), or both; upload() and
// readPixels() convert lazily and neither clears the other form's flag, so an
// owner that changes one form must clear the other's flag itself.
#pragma once

#include <GL/gl.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#ifndef GL_GENERATE_MIPMAP_SGIS
#define GL_GENERATE_MIPMAP_SGIS 0x8191
#endif

struct Texture {
    static constexpr uint32_t kNoName = 0xFFFFFFFFu;

    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t glName = kNoName;
    uint32_t uploaded = 0;
    uint32_t* pixels = nullptr;
    uint8_t pixelsValid = 0;

    Texture() = default;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    ~Texture() { release(); }

    // Takes ownership of a GL texture and reads its level-0 size from GL.
    void adopt(uint32_t name) {
        release();
        glName = name;
        glBindTexture(GL_TEXTURE_2D, name);
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        width = uint32_t(w);
        height = uint32_t(h);
        uploaded = 1;
        pixelsValid = 0;
    }

    // Deletes the GL texture, if any; needs its GL context current.
    void deleteGL() {
        if (glName == kNoName) return;
        const GLuint name = glName;
        glDeleteTextures(1, &name);
        glName = kNoName;
    }

    // Frees the pixel copy, leaving pixelsValid as it was.
    void freePixels() {
        std::free(pixels);
        pixels = nullptr;
    }

    // Both of the above: the record keeps its size and flags.
    void release() {
        deleteGL();
        freePixels();
    }

    // Makes the GL texture current with the pixels; returns its name, or
    // kNoName when there is nothing to upload.
    uint32_t upload() {
        if (uploaded && glName != kNoName) return glName;
        if (!pixelsValid || !pixels || width == 0 || height == 0) return glName;
        deleteGL();
        GLuint name = 0;
        glGenTextures(1, &name);
        glName = name;
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, 4, GLsizei(width), GLsizei(height), 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        uploaded = 1;
        return glName;
    }

    // Makes the pixel copy current with the GL texture; returns the pixels
    // (allocated but unfilled when there is no GL texture to read).
    uint32_t* readPixels() {
        if (pixelsValid && pixels) return pixels;
        if (width == 0 || height == 0) return pixels;
        if (!pixels) pixels = static_cast<uint32_t*>(std::malloc(size_t(width) * height * 4));
        if (!pixels) return nullptr;
        if (uploaded && glName != kNoName) {
            glBindTexture(GL_TEXTURE_2D, glName);
            glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
            glPixelStorei(GL_PACK_SWAP_BYTES, 0);
            glPixelStorei(GL_PACK_LSB_FIRST, 0);
            glPixelStorei(GL_PACK_ROW_LENGTH, 0);
            glPixelStorei(GL_PACK_SKIP_ROWS, 0);
            glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
            glPopClientAttrib();
            pixelsValid = 1;
        }
        return pixels;
    }
};

static_assert(std::is_standard_layout<Texture>::value, "Texture is shared with the host");
static_assert(offsetof(Texture, pixels) == 16 && offsetof(Texture, pixelsValid) == 24 && sizeof(Texture) == 32,
              "Texture layout is part of the host contract");
