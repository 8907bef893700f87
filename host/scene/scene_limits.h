// Limits on what a scene may ask for, shared by the scene reader, its field
// readers, the frame loop and the command line's overrides.
#pragma once

#include <cstdint>

#include "framework/host.h"

namespace fxhost {

struct SceneLimits {
    static constexpr int kMaxSide = 8192;
    static constexpr int kMaxFrames = 100000;
    static constexpr float kMaxFps = 1000.0f;
    static constexpr int kMaxLights = 8;
    static constexpr int kMaxDepth = 8;    // nesting of child effects
    static constexpr int kMaxExposed = 8;  // "expose": the frei0r plug-ins' parameters 2 to 9
    // Points and vectors (effect points, camera, lights) lie within
    // +-kMaxCoordinate on each axis: far beyond any scene's extent, and small
    // enough that lengths, crossings and products of them stay finite floats.
    // The module holds its point parameters to the same bound.
    static constexpr float kMaxCoordinate = kParamPointBound;
    // Times a scene gives (an entry's "start" and "end", seconds) lie within
    // 0..kMaxSeconds, well inside the effects' own bound on host time.
    static constexpr float kMaxSeconds = 1.0e6f;
    // "preroll": the time run before frame 0, in seconds.
    static constexpr float kMaxPreroll = 3600.0f;
    // A scene file larger than this is refused before it is parsed.
    static constexpr uint64_t kMaxFileBytes = 16u << 20;
};

}  // namespace fxhost
