#include "host/render/render_needs.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "host/io/audio_file.h"
#include "host/base/address_space.h"
#include "host/base/host_error.h"
#include "host/io/readers.h"
#include "host/scene/scene_fields.h"

namespace fxhost {

namespace {

constexpr uint64_t kMB = uint64_t(1) << 20;

// Measured with Mesa llvmpipe (LLVM 15, two rasterizer threads) by rendering
// the examples (320x240, frames 0:3) under `ulimit -v` caps in 10 MB steps:
// fxhost has about 13 MB mapped when it checks (before the context); the
// examples render from caps of 270 to 290 MB, and below that the driver
// crashes, hangs or aborts (now and then above it too: its threads reserve
// what is left); unconstrained runs peak at 595-610 MB (VmPeak: malloc arenas
// and thread stacks the driver reserves but can do without). The estimate is
// the smallest cap that worked for every example less what was mapped at the
// check.
constexpr uint64_t kDriverBytes = 280 * kMB;

// Per pixel of a frame: the picture's colour and depth-stencil in the driver
// (8), the pixels read back (4) and the PNG encoder's filtered rows and output
// (about 5, rounded up); per sample of a multisampled frame, its colour and
// depth-stencil again (8); for motion blur, the float sum (16).
constexpr uint64_t kFrameBytesPerPixel = 20;
constexpr uint64_t kSampleBytesPerPixel = 8;
constexpr uint64_t kBlurBytesPerPixel = 16;
// Per pixel of a sheet: the sheet, its flipped copy and its PNG encoding.
constexpr uint64_t kSheetBytesPerPixel = 16;
// Per pixel of an image: the decoder's rows and its RGBA result, the texture
// record's copy and the GL texture with its mipmaps.
constexpr uint64_t kImageBytesPerPixel = 16;
// Per byte of a mesh file: the reader's stream, the mesh record, its welded
// copy, the effects' copies and the GL buffers (a text OBJ's bytes shrink to a
// third as numbers; binary formats hold them as they are).
constexpr uint64_t kMeshBytesPerFileByte = 6;

uint64_t fileBytes(const std::string& path) {
    struct stat info {};
    // Pipes and devices count nothing: loading the scene refuses them.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    return uint64_t(info.st_size);
}

uint64_t imageBytes(const std::string& path) {
    int width = 0, height = 0;
    if (!imageDimensions(path, width, height)) return 0;
    return uint64_t(width) * uint64_t(height) * kImageBytesPerPixel + fileBytes(path);
}

// A file name the scene gives as a string ("input" and colours are no files).
bool namesFile(const Json& v) {
    return v.is_string() && !v.get<std::string>().empty() && v.get<std::string>() != "input";
}

// The images and meshes of chain entries and their children.
uint64_t entryBytes(const Json& entry, const SceneFields& fields, int depth) {
    if (!entry.is_object() || depth > SceneLimits::kMaxDepth) return 0;
    uint64_t bytes = 0;
    if (entry.contains("texture") && namesFile(entry["texture"]))
        bytes += imageBytes(fields.path(entry["texture"], "texture"));
    if (entry.contains("mesh") && namesFile(entry["mesh"]))
        bytes += fileBytes(fields.path(entry["mesh"], "mesh")) * kMeshBytesPerFileByte;
    if (entry.contains("children") && entry["children"].is_array())
        for (const Json& child : entry["children"]) bytes += entryBytes(child, fields, depth + 1);
    return bytes;
}

}  // namespace

uint64_t driverBytes() { return kDriverBytes; }

uint64_t frameBytes(int width, int height, int samples, bool blurred) {
    const uint64_t perPixel = kFrameBytesPerPixel + (samples > 1 ? uint64_t(samples) * kSampleBytesPerPixel : 0) +
                              (blurred ? kBlurBytesPerPixel : 0);
    return uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0)) * perPixel;
}

int documentSamples(const SceneDocument& document, int given) {
    if (given > 0) return given;
    const Json& doc = document.doc;
    if (doc.is_object() && doc.contains("samples") && doc["samples"].is_number_integer())
        return int(std::clamp<int64_t>(doc["samples"].get<int64_t>(), 1, 16));
    return kHostSamples;
}

bool documentBlurred(const SceneDocument& document) {
    const Json& doc = document.doc;
    return doc.is_object() && doc.contains("motion blur");
}

uint64_t sheetBytes(int width, int height) {
    return uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0)) * kSheetBytesPerPixel;
}

uint64_t sceneFileBytes(const SceneDocument& document) {
    const Json& doc = document.doc;
    if (!doc.is_object()) return 0;
    const SceneFields fields(document.name, document.baseDir);
    uint64_t bytes = 0;
    for (const char* key : {"texture", "background"})
        if (doc.contains(key) && namesFile(doc[key])) bytes += imageBytes(fields.path(doc[key], key));
    if (doc.contains("chain") && doc["chain"].is_array())
        for (const Json& entry : doc["chain"]) bytes += entryBytes(entry, fields, 0);
    if (doc.contains("audio") && namesFile(doc["audio"]))
        bytes += audioDecodeBytes(fileBytes(fields.path(doc["audio"], "audio")));
    return bytes;
}

void documentSize(const SceneDocument& document, int& width, int& height) {
    width = 320;
    height = 240;
    const Json& doc = document.doc;
    if (!doc.is_object() || !doc.contains("size")) return;
    const Json& size = doc["size"];
    if (!size.is_array() || size.size() != 2 || !size[0].is_number_integer() || !size[1].is_number_integer()) return;
    const auto side = [](const Json& v) {
        return int(std::min<int64_t>(std::max<int64_t>(v.get<int64_t>(), 1), SceneLimits::kMaxSide));
    };
    width = side(size[0]);
    height = side(size[1]);
}

unsigned sceneMeshCount(const SceneDocument& document) {
    // The entries' "mesh" keys, children included, found by walking the document.
    unsigned count = 0;
    const std::function<void(const Json&, int)> walk = [&](const Json& entry, int depth) {
        if (!entry.is_object() || depth > SceneLimits::kMaxDepth) return;
        if (entry.contains("mesh") && namesFile(entry["mesh"])) ++count;
        if (entry.contains("children") && entry["children"].is_array())
            for (const Json& child : entry["children"]) walk(child, depth + 1);
    };
    const Json& doc = document.doc;
    if (doc.is_object() && doc.contains("chain") && doc["chain"].is_array())
        for (const Json& entry : doc["chain"]) walk(entry, 0);
    return count;
}

uint64_t renderBytes(const SceneDocument& document, int width, int height, int samples) {
    if (width <= 0 || height <= 0) documentSize(document, width, height);
    return driverBytes() + frameBytes(width, height, documentSamples(document, samples), documentBlurred(document)) +
           sceneFileBytes(document);
}

void checkAddressSpace(const std::string& what, uint64_t needed) {
    const AddressSpace space = readAddressSpace();
    if (space.left() >= needed) return;
    throw HostError(what + ": needs about " + megabytesText(needed) + " of address space, and the limit (ulimit -v " +
                    std::to_string(space.capBytes / 1024) + ") leaves " + megabytesText(space.left()) +
                    ": raise the limit, or render smaller or fewer images");
}

}  // namespace fxhost
