// The edition view of MeshHatching: the tone images drawn over the whole
// view, regenerated every frame, so that stroke parameters can be tuned.
#pragma once

#include "framework/effect.h"
#include "hatching/hatching_generator.h"

namespace fx {

constexpr int kPreviewSide = 256;  // pixels per side of a previewed image

// Draws the preview with the context's current texture as the stroke image:
// view 0 shows the six tone levels as tiles, any other value v one tone at
// 6 v, mixed linearly between the levels around it. False, drawing nothing,
// when the host gives no render target.
bool drawHatchingPreview(Context* context, const HatchingGenerator& generator, float view);

}  // namespace fx
