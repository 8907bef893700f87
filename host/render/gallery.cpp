/*
 * Lists a folder's scene files and renders each as one labelled tile of a sheet through
 * renderSheet. Each tile holds a loader that reads its scene only when renderSheet calls it, with
 * every tile sharing one read cache.
 */
#include "host/render/gallery.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/base/host_error.h"
#include "host/scene/scene.h"

namespace fxhost {

namespace {

bool isScene(const std::string& name) {
    // A name must end in ".json", be longer than that suffix and not start with a dot: "a.json"
    // passes, while ".json" and ".a.json" do not.
    return name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0 && name[0] != '.';
}

}  // namespace

std::vector<std::string> galleryScenes(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) throw HostError(folder + ": cannot read the folder: " + std::strerror(errno));
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir))
        if (isScene(entry->d_name)) names.push_back(entry->d_name);
    closedir(dir);
    if (names.empty()) throw HostError(folder + ": no scene files (*.json) in the folder");
    // readdir gives no fixed order, so sorting keeps the tile order stable.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> renderGallery(const Module& module, const GalleryOptions& options, int& width, int& height) {
    // Declared before the tiles: their scenes share its images, which go last.
    std::unique_ptr<ReadCache> own;
    ReadCache* cache = options.cache;
    if (!cache) {
        own = std::make_unique<ReadCache>();
        cache = own.get();
    }
    std::vector<SheetTile> tiles;
    for (const std::string& name : galleryScenes(options.folder)) {
        const std::string path = options.folder + "/" + name;
        // The label drops the five-character suffix: "wave.json" becomes "wave".
        tiles.push_back({name.substr(0, name.size() - 5),
                         [&module, path, cache] { return loadScene(path, module, cache); }, nullptr});
    }
    return renderSheet(tiles, options, width, height);
}

}  // namespace fxhost
