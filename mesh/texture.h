// The shared RGBA image record (host SDK) and its conversions between a GL
// texture and a pixel copy in memory (declared here, plain data and no GL;
// defined in gl/records.h).
//
// Layout is part of the binary contract with the host (framework/record_layout.h
// checks it). pixels holds width * height RGBA words, red in the lowest byte,
// allocated with malloc and released with free by whoever owns the record. A
// record is empty (width 0), lives in GL (uploaded), in memory (pixelsValid),
// or both; upload() and readPixels() convert lazily and neither clears the
// other form's flag, so an owner that changes one form must clear the other's
// flag itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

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

    // The operations that reach GL are defined in gl/records.h (records.h of
    // the SDK, which meshfx.h includes); each needs the record's GL context
    // current.

    // Releases the record: deleteGL() and freePixels().
    inline ~Texture();

    // Takes ownership of a GL texture and reads its level-0 size from GL.
    inline void adopt(uint32_t name);

    // Deletes the GL texture, if any.
    inline void deleteGL();

    // Frees the pixel copy, leaving pixelsValid as it was.
    void freePixels() {
        std::free(pixels);
        pixels = nullptr;
    }

    // Both of the above: the record keeps its size and flags.
    inline void release();

    // Makes the GL texture current with the pixels; returns its name, or
    // kNoName when there is nothing to upload or GL could not store the
    // image (out of memory, too large): nothing is marked uploaded then.
    inline uint32_t upload();

    // Makes the pixel copy current with the GL texture; returns the pixels
    // (allocated but unfilled when there is no GL texture to read).
    inline uint32_t* readPixels();
};
