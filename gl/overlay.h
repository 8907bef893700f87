// 2-D drawing over the unit square for the hatching effects: the overlay
// projection (x right, y down, 0..1) with the depth test and depth writes off.
// The end puts the fixed state back: depth writes and depth test on, then the
// matrices and clip planes as the overlay found them.
#pragma once

#include <GL/gl.h>

#include "gl/state.h"

namespace fx {

class FlatOverlayScope {
public:
    FlatOverlayScope() {
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
    }
    ~FlatOverlayScope() {
        glDepthMask(GL_TRUE);
        glEnable(GL_DEPTH_TEST);
    }
    FlatOverlayScope(const FlatOverlayScope&) = delete;
    FlatOverlayScope& operator=(const FlatOverlayScope&) = delete;

private:
    OrthoScope overlay_;  // entered before the depth state changes, left after
};

}  // namespace fx
