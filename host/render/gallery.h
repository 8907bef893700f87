// A gallery: every scene of a folder rendered at one frame into a tile of one
// sheet, with the scene's file name written under each tile. The sheet itself
// (layout, labels, progress) serves any list of scenes: fxhost sweep shows one
// scene across a parameter's values on it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fxhost {

class Module;
struct Scene;

// How a sheet of tiles is rendered and laid out.
struct SheetOptions {
    int frame = 12;  // the frame shown (the scene's last when it has fewer)
    int tileWidth = 192;
    int tileHeight = 144;
    int columns = 5;
    bool negative = false;  // every tile as a negative, as --negative does for render
    // Called before each tile (done of total, with its label) and once at the
    // end (total of total).
    std::function<void(int done, int total, const std::string& name)> progress;
};

struct GalleryOptions : SheetOptions {
    std::string folder;  // its *.json files, in name order
};

// One tile of a sheet: the scene it shows, made when its turn comes (so that
// one scene's effects live at a time), and the text written under it.
struct SheetTile {
    std::string label;
    std::function<std::unique_ptr<Scene>()> load;
};

// Renders each tile's scene at the sheet's size and frame, in order, into
// rows of options.columns tiles; returns the sheet as renderGallery does. A
// scene that fails stops the sheet with its HostError.
std::vector<uint8_t> renderSheet(const std::vector<SheetTile>& tiles, const SheetOptions& options, int& width,
                                 int& height);

// The scene files of a folder, sorted; throws HostError when it cannot be read
// or holds none.
std::vector<std::string> galleryScenes(const std::string& folder);

// Renders the gallery on the current GL context and returns the sheet, RGBA
// with the bottom row first (as writePng takes it); width and height are set.
// A scene that fails stops the gallery with its HostError.
std::vector<uint8_t> renderGallery(const Module& module, const GalleryOptions& options, int& width, int& height);

// Writes text in stb_easy_font's small bitmap font into an RGBA picture
// (top row first) with its top left corner at (x, y); clipped to the picture.
void drawLabel(std::vector<uint8_t>& rgba, int width, int height, int x, int y, const std::string& text,
               const uint8_t colour[3]);

}  // namespace fxhost
