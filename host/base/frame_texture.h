// An application's frames as texture records: a host that is handed frames
// (the frei0r plug-ins) puts each one into the texture an effect samples.
#pragma once

#include <cstdint>

#include "gl/records.h"

namespace fxhost {

// Puts a frame (RGBA pixels, top row first) into a texture record (bottom row
// first, as GL textures and the effects expect): the pixel copy and the GL
// texture both, the GL one updated in place when its size is unchanged. Needs
// a current GL context; throws std::bad_alloc when the copy cannot be made.
void putFrame(Texture& texture, const uint32_t* frame, unsigned width, unsigned height);

}  // namespace fxhost
