// The GL side of the shared records (host SDK): the Mesh destructor, which
// deletes the mesh's display list, the Texture operations that move an image
// between a GL texture and its pixel copy, and the one test of whether the GL
// driver has room for a copy (the library's draws ask it too).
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

namespace fx {

// Whether the GL driver will find `bytes` for a copy of its own: the arrays
// of one draw, a display list, a texture image and its mipmaps. Mesa crashes,
// rather than reporting GL_OUT_OF_MEMORY, when such an allocation fails, so
// before every copy from kProbeFrom bytes up kProbeFactor times its size is
// asked of the C allocator and given back at once (address space only, no
// page is touched): the copy must leave as much again for the rest of the
// frame, where a request of its exact size could succeed with nothing to
// spare. Below kProbeFrom the room is assumed: the C allocator serves a
// request that small from memory the process already holds, so a probe
// would tell little, and it would cost every small draw an allocation. (The
// pointer is volatile: a compiler may drop an allocation that nothing uses,
// and with it the probe.)
struct DriverRoom {
    static constexpr size_t kProbeFrom = size_t(512) << 10;
    static constexpr size_t kProbeFactor = 2;
};

inline bool driverHasRoom(size_t bytes) {
    if (bytes < DriverRoom::kProbeFrom) return true;
    if (bytes > SIZE_MAX / DriverRoom::kProbeFactor) return false;
    void* volatile probe = std::malloc(bytes * DriverRoom::kProbeFactor);
    if (!probe) return false;
    std::free(probe);
    return true;
}

}  // namespace fx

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
    // own: without the room for them, nothing is uploaded now; the next call
    // tries again.
    if (!fx::driverHasRoom(size_t(width) * height * 4)) return glName;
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
