/*
 * Copies a top-row-first frame into a texture record, flipping rows, then either uploads the whole
 * texture or overwrites the existing GL image in place.
 */
#include "host/base/frame_texture.h"

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace fxhost {

void putFrame(Texture& texture, const uint32_t* frame, unsigned width, unsigned height) {
    // A size change or a missing pixel copy rebuilds the record with uploaded cleared, so the GL
    // texture is made afresh below.
    if (texture.width != width || texture.height != height || !texture.pixels) {
        texture.release();
        texture.width = width;
        texture.height = height;
        texture.uploaded = 0;
        texture.pixels = static_cast<uint32_t*>(std::malloc(size_t(width) * height * 4));
        if (!texture.pixels) throw std::bad_alloc();
    }
    // Row y of the frame lands at row height-1-y: with height 4, the top row 0 goes to row 3.
    for (unsigned y = 0; y < height; ++y)
        std::memcpy(texture.pixels + size_t(height - 1 - y) * width, frame + size_t(y) * width, size_t(width) * 4);
    texture.pixelsValid = 1;
    // No upload yet, or no GL name: a full upload makes the texture instead of a sub-image update.
    if (!texture.uploaded || texture.glName == Texture::kNoName) {
        texture.uploaded = 0;
        texture.upload();
        return;
    }
    // The texture generates its mipmaps (GL_GENERATE_MIPMAP) on this update too.
    glBindTexture(GL_TEXTURE_2D, texture.glName);
    // The unpack state is reset so the caller's pixel-store settings cannot skew the copy, and
    // popped afterwards so theirs return.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, 0);
    // Rows are width pixels of 4 bytes, tightly packed, as the row length of 0 states.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_UNSIGNED_BYTE, texture.pixels);
    glPopClientAttrib();
}

}  // namespace fxhost
