// A gallery: every scene of a folder rendered at one frame into a tile of one
// sheet, with the scene's file name written under each tile.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fxhost {

class Module;

struct GalleryOptions {
    std::string folder;  // its *.json files, in name order
    int frame = 12;      // the frame shown (the scene's last when it has fewer)
    int tileWidth = 192;
    int tileHeight = 144;
    int columns = 5;
    bool negative = false;  // every tile as a negative, as --negative does for render
    // Called before each scene (done of total) and once at the end (total of total).
    std::function<void(int done, int total, const std::string& name)> progress;
};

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
