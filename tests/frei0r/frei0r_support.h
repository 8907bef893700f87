// The frei0r suites' own helpers: this build's plug-in files (loaded as
// testbed/frei0r_plugin.h loads them), frames of RGBA8888 and a picture with
// no symmetry to catch flipped rows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "testbed/frei0r_plugin.h"
#include "tests/support.h"

namespace fxtest {

inline const std::string kPluginDir = MESHFX_FREI0R_DIR;

// RGBA8888 pixels (fxtest::rgba), row by row.
using Frame = std::vector<uint32_t>;

// Red grows to the right, green downwards, and a white block sits in the top
// left corner: any mirrored or flipped copy differs from it.
inline Frame testPicture(unsigned width, unsigned height) {
    Frame frame(size_t(width) * height);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            const bool block = x < width / 8 && y < height / 8;
            frame[size_t(y) * width + x] =
                block ? rgba(255, 255, 255) : rgba(x * 255 / (width - 1), y * 255 / (height - 1), 64);
        }
    return frame;
}

inline Frame solid(unsigned width, unsigned height, uint32_t colour) { return Frame(size_t(width) * height, colour); }

// One of this build's plug-in files, by name, loaded and initialised.
class Plugin : public testbed::Frei0rPlugin {
public:
    explicit Plugin(const std::string& name) : Frei0rPlugin(kPluginDir + "/" + name + ".so") {}
};

inline int lineCount(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// Mean absolute difference of the red, green and blue of two frames.
inline double meanDifference(const Frame& a, const Frame& b) {
    return meanRgbDifference(reinterpret_cast<const uint8_t*>(a.data()), reinterpret_cast<const uint8_t*>(b.data()),
                             std::min(a.size(), b.size()), 4);
}

// Pixels of a that differ from b (same size).
inline size_t differing(const Frame& a, const Frame& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n;
}

}  // namespace fxtest
