// A gallery: every scene of a folder rendered at one frame into a tile of one
// sheet (tile_sheet.h), with the scene's file name written under each tile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/render/tile_sheet.h"

namespace fxhost {

class Module;
class ReadCache;

struct GalleryOptions : SheetOptions {
    std::string folder;  // its *.json files, in name order
    // Where the scenes' images and meshes are read once for all tiles; a
    // cache of the gallery's own when null.
    ReadCache* cache = nullptr;
};

// The scene files of a folder, sorted; throws HostError when it cannot be read
// or holds none.
std::vector<std::string> galleryScenes(const std::string& folder);

// Renders the gallery on the current GL context and returns the sheet, RGBA
// with the bottom row first (as writePng takes it); width and height are set.
// A scene that fails stops the gallery with its HostError.
std::vector<uint8_t> renderGallery(const Module& module, const GalleryOptions& options, int& width, int& height);

}  // namespace fxhost
