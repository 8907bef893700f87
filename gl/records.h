// The GL side of the shared records (host SDK): the Mesh destructor, which
// deletes the mesh's display list, and the Texture operations that move an
// image between a GL texture and its pixel copy.
//
// mesh/ declares these inline and defines them nowhere else, so that the
// records stay plain data and math. Every file that destroys a Mesh or a
// Texture, or converts a Texture, includes this header (the SDK's meshfx.h
// does); one that forgets it does not build (an inline function used but
// never defined). Like the records, these need nothing linked but GL.
#pragma once

#include <GL/gl.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "mesh/mesh.h"
#include "mesh/texture.h"

#ifndef GL_GENERATE_MIPMAP_SGIS
#define GL_GENERATE_MIPMAP_SGIS 0x8191
#endif

inline Mesh::~Mesh() {
    if (displayList != kNoList) glDeleteLists(displayList, 1);
    freeArrays();
}

inline Texture::~Texture() { release(); }

inline void Texture::adopt(uint32_t name) {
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

inline void Texture::deleteGL() {
    if (glName == kNoName) return;
    const GLuint name = glName;
    glDeleteTextures(1, &name);
    glName = kNoName;
}

inline void Texture::release() {
    deleteGL();
    freePixels();
}

inline uint32_t Texture::upload() {
    if (uploaded && glName != kNoName) return glName;
    if (!pixelsValid || !pixels || width == 0 || height == 0) return glName;
    // The GL driver copies the image and builds its mipmaps in memory of its
    // own, and crashes when that allocation fails: twice the image is asked
    // of the C allocator first and given back at once (no page is touched).
    // Without it, nothing is uploaded now; the next call tries again. (The
    // pointer is volatile: a compiler may drop an allocation that nothing
    // uses, and with it the probe.)
    const size_t imageBytes = size_t(width) * height * 4;
    if (imageBytes >= (size_t(1) << 20)) {
        void* volatile probe = std::malloc(2 * imageBytes);
        if (!probe) return glName;
        std::free(probe);
    }
    deleteGL();
    GLuint name = 0;
    glGenTextures(1, &name);
    glName = name;
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, GLsizei(width), GLsizei(height), 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // GL out of memory leaves the image without storage: nothing is uploaded
    // (and the next call tries again).
    GLint stored = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &stored);
    if (stored != GLint(width)) {
        deleteGL();
        return glName;
    }
    uploaded = 1;
    return glName;
}

inline uint32_t* Texture::readPixels() {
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
