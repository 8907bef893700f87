// A sheet of tiles: scenes rendered one after the other at one frame, each
// into a tile of one picture with its label written under it. The gallery
// (every scene of a folder) and the sweep (one scene across a parameter's
// values) are both laid out on it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fxhost {

struct Scene;

// How a sheet of tiles is rendered and laid out.
struct SheetOptions {
    int frame = 12;  // the frame shown (the scene's last when it has fewer)
    int tileWidth = 192;
    int tileHeight = 144;
    int columns = 5;
    bool negative = false;  // every tile as a negative, as --negative does for render
    int samples = 0;        // per pixel, over each scene's (0: the scene's, else kHostSamples)
    // Called before each tile (done of total, with its label) and once at the
    // end (total of total).
    std::function<void(int done, int total, const std::string& name)> progress;
    // When given, receives one entry per tile: whether its picture looks the
    // same as the tile's before it (false for the first): fewer than one
    // pixel in 500 differs by more than 8 levels in a channel.
    std::vector<bool>* sameAsPrevious = nullptr;
    // When given, receives the label written under each tile.
    std::vector<std::string>* labels = nullptr;
};

// One tile of a sheet: the scene it shows, made when its turn comes (so that
// one scene's effects live at a time), and the text written under it.
struct SheetTile {
    std::string label;
    std::function<std::unique_ptr<Scene>()> load;
    // When given, called with the scene after its frame is rendered; a
    // non-empty answer replaces the label (a sweep shows a value the effect
    // replaced).
    std::function<std::string(const Scene&)> relabel;
};

// The largest sheet: 16384 pixels a side and 2^27 pixels (512 MiB of RGBA,
// held twice while it is laid out and once more while it is encoded), well
// within what the PNG writer takes.
struct SheetLimits {
    static constexpr int kMaxSide = 16384;
    static constexpr uint64_t kMaxPixels = uint64_t(1) << 27;
};

// The size of a sheet of count tiles laid out as options asks; throws
// HostError with one line when it passes SheetLimits. Costs nothing: a sheet
// is checked with it before any tile is rendered.
void sheetSize(int count, const SheetOptions& options, int& width, int& height);

// Renders each tile's scene at the sheet's size and frame, in order, into
// rows of options.columns tiles, on the current GL context; returns the sheet,
// RGBA with the bottom row first (as writePng takes it), and sets width and
// height. A scene that fails stops the sheet with its HostError; a sheet
// beyond SheetLimits is refused before the first tile.
std::vector<uint8_t> renderSheet(const std::vector<SheetTile>& tiles, const SheetOptions& options, int& width,
                                 int& height);

// Writes text in stb_easy_font's small bitmap font into an RGBA picture
// (top row first) with its top left corner at (x, y); clipped to the picture.
void drawLabel(std::vector<uint8_t>& rgba, int width, int height, int x, int y, const std::string& text,
               const uint8_t colour[3]);

}  // namespace fxhost
