/*
 * Renders each tile's scene at tile size into a grid of cells on a dark sheet. Each cell holds the
 * tile's picture with a label strip below it, and the finished sheet comes back bottom row first.
 * sheetSize works out and checks the sheet's size. renderSheet loads, renders and copies the tiles
 * in order, draws their labels with drawLabel, and fills the optional outputs: progress, labels
 * and sameAsPrevious.
 */
#include "host/render/tile_sheet.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/base/host_error.h"
#include "host/io/easy_font.h"
#include "host/io/image_output.h"
#include "host/render/scene_renderer.h"
#include "host/scene/scene.h"
#include "host/scene/scene_finish.h"

namespace fxhost {

namespace {

// Height of the label strip under each tile; kGap is the margin between cells and around the
// sheet's edge.
constexpr int kLabelHeight = 14;
constexpr int kGap = 4;

// Checks at compile time that the largest sheet sheetSize lets through stays within
// kMaxPngRowBytes.
static_assert(uint64_t(SheetLimits::kMaxPixels) * 4 + SheetLimits::kMaxSide <= kMaxPngRowBytes,
              "every sheet within the limits can be written");

}  // namespace

// Columns are clamped to 1..count and rows are rounded up. Five 160x90 tiles in 3 columns give 2
// rows, w = 3*164+4 = 496 and h = 2*(90+14+4)+4 = 220. The 64-bit sums keep huge options from
// overflowing before the limit check.
void sheetSize(int count, const SheetOptions& options, int& width, int& height) {
    const int64_t columns = std::max(1, std::min(options.columns, count));
    const int64_t rows = (count + columns - 1) / columns;
    const int64_t w = columns * (int64_t(options.tileWidth) + kGap) + kGap;
    const int64_t h = rows * (int64_t(options.tileHeight) + kLabelHeight + kGap) + kGap;
    if (w > SheetLimits::kMaxSide || h > SheetLimits::kMaxSide || uint64_t(w) * uint64_t(h) > SheetLimits::kMaxPixels)
        throw HostError("the sheet of " + std::to_string(count) + " tile" + (count == 1 ? "" : "s") + " of " +
                        std::to_string(options.tileWidth) + "x" + std::to_string(options.tileHeight) + " in " +
                        std::to_string(columns) + " column" + (columns == 1 ? "" : "s") + " would be " +
                        std::to_string(w) + "x" + std::to_string(h) + " pixels: a sheet is at most " +
                        std::to_string(SheetLimits::kMaxSide) + " a side and " +
                        std::to_string(SheetLimits::kMaxPixels) + " pixels; give a smaller --tile or fewer tiles");
    width = int(w);
    height = int(h);
}

void drawLabel(std::vector<uint8_t>& rgba, int width, int height, int x, int y, const std::string& text,
               const uint8_t colour[3]) {
    // Each character is a few axis-aligned quads of 4 vertices, 16 bytes each.
    std::vector<char> vertices(text.size() * 270 + 1024);
    // Each quad's bounding box is filled solidly and clipped to the sheet. Each vertex's first two
    // floats are its x and y, read at a 16-byte stride.
    const int quads = easyFontQuads(float(x), float(y), text.c_str(), vertices.data(), int(vertices.size()));
    for (int q = 0; q < quads; ++q) {
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (int k = 0; k < 4; ++k) {
            float v[2];
            std::memcpy(v, vertices.data() + (size_t(q) * 4 + size_t(k)) * 16, sizeof v);
            x0 = std::min(x0, v[0]), x1 = std::max(x1, v[0]);
            y0 = std::min(y0, v[1]), y1 = std::max(y1, v[1]);
        }
        for (int py = std::max(int(y0), 0); py < std::min(int(y1), height); ++py)
            for (int px = std::max(int(x0), 0); px < std::min(int(x1), width); ++px) {
                uint8_t* p = &rgba[(size_t(py) * size_t(width) + size_t(px)) * 4];
                p[0] = colour[0], p[1] = colour[1], p[2] = colour[2], p[3] = 255;
            }
    }
}

namespace {

// Two tiles' pixels (RGBA, the same size) that a reader would call the same
// picture: fewer than one pixel in 500 differs by more than 8 levels.
bool looksTheSame(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Sheets of different sizes are never the same picture.
    if (a.size() != b.size()) return false;
    size_t differing = 0;
    // A pixel counts once if any of its colour channels differs by more than 8; alpha is ignored.
    for (size_t i = 0; i + 3 < a.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(int(a[i + c]) - int(b[i + c])) > 8) {
                ++differing;
                break;
            }
    // For a 100x100 tile of 10000 pixels, 19 differing pixels still count as the same (9500 <
    // 10000), but 20 do not.
    return differing * 500 < a.size() / 4;
}

}  // namespace

std::vector<uint8_t> renderSheet(const std::vector<SheetTile>& tiles, const SheetOptions& options, int& width,
                                 int& height) {
    const int count = int(tiles.size());
    sheetSize(count, options, width, height);
    const int columns = std::max(1, std::min(options.columns, count));
    const int cellWidth = options.tileWidth + kGap, cellHeight = options.tileHeight + kLabelHeight + kGap;
    // Built top row first so that cells are placed as seen, then flipped at the end.
    std::vector<uint8_t> sheet(size_t(width) * size_t(height) * 4);  // top row first
    for (size_t i = 0; i < sheet.size(); i += 4)
        sheet[i] = 24, sheet[i + 1] = 24, sheet[i + 2] = 28, sheet[i + 3] = 255;

    // Reset to count entries of false; the first tile has no previous and stays false.
    if (options.sameAsPrevious) options.sameAsPrevious->assign(size_t(count), false);
    if (options.labels) options.labels->clear();
    std::vector<uint8_t> previous;
    for (int i = 0; i < count; ++i) {
        const SheetTile& tile = tiles[size_t(i)];
        std::string label = tile.label;
        if (options.progress) options.progress(i, count, tile.label);
        std::unique_ptr<Scene> scene = tile.load();
        scene->width = options.tileWidth;
        scene->height = options.tileHeight;
        if (options.negative) scene->negative = true;
        useHostSamples(*scene, options.samples);
        // Every frame from 0 up to the chosen one is rendered in order, so the effects reach it as
        // they would in playback; the frame is clamped to the scene's last.
        const int last = std::min(options.frame, scene->frames - 1);
        std::vector<uint8_t> pixels;
        {
            SceneRenderer renderer(*scene);
            renderer.start();
            for (int frame = 0; frame <= last; ++frame) renderer.renderFrame(frame);
            pixels = renderer.readPixels();
            // Checked before the scene is freed, since relabel reads the built effect's parameter
            // values.
            if (tile.relabel) {
                const std::string replaced = tile.relabel(*scene);
                if (!replaced.empty()) label = replaced;
            }
            scene.reset();  // the effects free their GL objects while the context lives
        }
        const int left = kGap + (i % columns) * cellWidth, top = kGap + (i / columns) * cellHeight;
        for (int y = 0; y < options.tileHeight; ++y) {
            // The renderer's pixels are bottom row first, so tile row y comes from row
            // tileHeight-1-y.
            const uint8_t* from = &pixels[size_t(options.tileHeight - 1 - y) * size_t(options.tileWidth) * 4];
            uint8_t* to = &sheet[(size_t(top + y) * size_t(width) + size_t(left)) * 4];
            for (int x = 0; x < options.tileWidth; ++x) {
                // Tiles are shown opaque: a scene's alpha is for compositing.
                to[x * 4] = from[x * 4], to[x * 4 + 1] = from[x * 4 + 1], to[x * 4 + 2] = from[x * 4 + 2];
                to[x * 4 + 3] = 255;
            }
        }
        const uint8_t ink[3] = {230, 230, 235};
        // The label sits 3 pixels below the picture inside its strip, 2 pixels in from the cell's
        // left edge.
        drawLabel(sheet, width, height, left + 2, top + options.tileHeight + 3, label, ink);
        // Compared with the previous tile's raw pixels; a run of equal tiles flags each tile after
        // the first.
        if (options.sameAsPrevious && i > 0) (*options.sameAsPrevious)[size_t(i)] = looksTheSame(pixels, previous);
        if (options.labels) options.labels->push_back(label);
        previous = std::move(pixels);
    }
    // A last progress call with count of count and an empty label marks the end.
    if (options.progress) options.progress(count, count, "");

    // Flipped so the sheet comes back bottom row first, the same order readPixels gives.
    std::vector<uint8_t> flipped(sheet.size());
    const size_t row = size_t(width) * 4;
    for (int y = 0; y < height; ++y) std::memcpy(&flipped[size_t(y) * row], &sheet[size_t(height - 1 - y) * row], row);
    return flipped;
}

}  // namespace fxhost
