// The tone textures of MeshHatching: hatching images of increasing coverage,
// rendered stroke by stroke through the host's render targets and read back.
#pragma once

#include <cstdint>

#include "framework/effect.h"
#include "gl/records.h"
#include "hatching/hatching_generator.h"

namespace fx {

constexpr int kToneLevels = 6;              // tone t has coverage (t + 1) / 6 of "luminosity"
constexpr int kToneSide = 1024;             // pixels per side of a texture's level 0
constexpr uint32_t kMaxRenderedLevels = 9;  // mipmap levels rendered stroke by stroke at most

// The stroke coverage of tone level (6 and above too) for a generator's
// "luminosity".
inline float toneCoverage(float level, float luminosity) { return (level + 1.0f) * luminosity / 6.0f; }

// Renders one hatching image into target: cleared to opaque black, then the
// generator's strokes of strokeImage at this coverage and stroke size. The
// target must come from context.
void renderHatching(Context* context, RenderTarget* target, const HatchingGenerator& generator, Texture* strokeImage,
                    float coverage, float strokeSize);

// Rebuilds the kToneLevels textures with the context's current texture as the
// stroke image. The first renderedLevels levels of each mipmap chain (none
// when above kMaxRenderedLevels) are rendered, strokes twice as large at half
// the side so that they keep their width in pixels; GL generates the rest of
// the chain. A texture whose levels cannot all be rendered and read back
// keeps its previous image; with no rendered level, each gets one black texel.
void buildToneTextures(Context* context, const HatchingGenerator& generator, uint32_t renderedLevels,
                       Texture (&textures)[kToneLevels]);

}  // namespace fx
