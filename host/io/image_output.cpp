/*
 * Writes rendered RGBA frames out as a single PNG, a contact sheet of shrunken frames, or a video
 * through an ffmpeg child process fed on its standard input. PNGs are encoded by stb_image_write
 * into a byte vector that is then written atomically. Frames arrive with their rows bottom-up, and
 * each path flips them: writePng with a negative stride, ContactSheet by filling rows in reverse,
 * VideoPipe with ffmpeg's vflip. A ContactSheet is built from the frame size and count, takes
 * add() once per frame in order, then write(); a VideoPipe takes add() per frame, then finish().
 */
#include "host/io/image_output.h"

#include <stb/stb_image_write.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/base/file_output.h"
#include "host/base/host_error.h"
#include "host/base/paths.h"

namespace fxhost {

namespace {

// stb's write callback; context is the vector handed to stbi_write_png_to_func, so encoded chunks
// pile up in it in order.
void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

void writeWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    writeFileAtomically(path, bytes.data(), bytes.size());
}

void encodePng(const std::string& path, std::vector<uint8_t>& out, const uint8_t* pixels, int width, int height,
               int stride) {
    // Cleared first so a failed encode leaves nothing of an earlier image behind.
    out.clear();
    const std::string what =
        path + ": cannot encode a " + std::to_string(width) + "x" + std::to_string(height) + " PNG image";
    if (!pngWritable(width, height))
        throw HostError(what + ": larger than the PNG writer takes (" + std::to_string(kMaxPngRowBytes >> 20) +
                        " MiB of rows, about 234 million pixels)");
    bool encoded = false;
    try {
        encoded = stbi_write_png_to_func(appendBytes, &out, width, height, 4, pixels, stride) != 0;
    } catch (const std::bad_alloc&) {
        // Assigning a fresh vector, rather than clearing, also frees the capacity the reused
        // thread_local buffer held.
        out = std::vector<uint8_t>();
        throw HostError(what + ": out of memory");
    }
    if (!encoded) throw HostError(what + ": out of memory");  // stb's only failure: an allocation
}

}  // namespace

bool pngWritable(int width, int height) {
    // Each PNG row is width × 4 bytes plus one filter byte: 1920×1080 needs 7681 × 1080 =
    // 8,295,480 bytes. The 64-bit products keep large sizes from overflowing int.
    return width >= 1 && height >= 1 && (uint64_t(width) * 4 + 1) * uint64_t(height) <= kMaxPngRowBytes;
}

void writePng(const std::string& path, const uint8_t* rgba, int width, int height) {
    // Reused by each call on the same thread, so successive frames keep the buffer's capacity.
    static thread_local std::vector<uint8_t> encoded;
    // The last row first, walking up: a negative stride flips GL's order.
    const int stride = pngWritable(width, height) ? width * 4 : 0;
    // For 1080 rows the start is row 1079; stepping by -stride reaches row 0 last.
    encodePng(path, encoded, rgba + size_t(std::max(height - 1, 0)) * size_t(stride), width, height, -stride);
    writeWhole(path, encoded);
}

// ---------------------------------------------------------------------------
ContactSheet::ContactSheet(int width, int height, int count, int thumbWidth, int columns)
    : width_(width), height_(height) {
    count = std::max(1, count);
    columns = std::max(1, std::min(columns, count));
    // The widest thumbnails whose grid fits in kMaxSide both ways: as wide as
    // asked while the frames fit, narrower (and in more columns) for more.
    for (int tw = std::min(width, thumbWidth); tw >= 1; --tw) {
        // Height keeps the frame's aspect: a 1920×1080 frame at tw 320 gives th 180.
        const int th = std::max(1, int(int64_t(height) * tw / width));
        if (th > kMaxSide) continue;
        const int maxRows = kMaxSide / th;
        // Columns grow only when count frames would need more than maxRows rows.
        const int cols = std::max(columns, (count + maxRows - 1) / maxRows);
        if (int64_t(cols) * tw > kMaxSide) continue;
        thumbWidth_ = tw;
        thumbHeight_ = th;
        columns_ = cols;
        break;
    }
    if (thumbWidth_ == 0) {  // frames so tall that even a 1-pixel-wide thumbnail is too high
        thumbWidth_ = 1;
        // One-pixel-wide cells, kMaxSide to a row, each as tall as lets ceil(count / kMaxSide)
        // rows fit in kMaxSide.
        thumbHeight_ = std::max(1, kMaxSide / std::max(1, (count + kMaxSide - 1) / kMaxSide));
        columns_ = std::min(count, kMaxSide);
    }
    rows_ = std::max(1, (count + columns_ - 1) / columns_);
    sheet_.assign(size_t(columns_ * thumbWidth_) * size_t(rows_ * thumbHeight_) * 4, 0);
    // Every pixel starts opaque black, so cells never filled stay black.
    for (size_t i = 3; i < sheet_.size(); i += 4) sheet_[i] = 255;
}

void ContactSheet::add(const uint8_t* rgba) {
    // Frames past the grid's last cell are ignored.
    if (added_ >= columns_ * rows_) return;
    const int cellX = (added_ % columns_) * thumbWidth_, cellY = (added_ / columns_) * thumbHeight_;
    const size_t sheetStride = size_t(columns_ * thumbWidth_) * 4;
    // Box filter: each thumbnail pixel averages the source pixels it covers.
    for (int ty = 0; ty < thumbHeight_; ++ty) {
        const int y0 = int(int64_t(ty) * height_ / thumbHeight_);
        // Each thumbnail row covers at least one source row: 1080 rows into 180 gives six apiece,
        // ty 0 covering rows 0 to 5.
        const int y1 = std::max(y0 + 1, int(int64_t(ty + 1) * height_ / thumbHeight_));
        for (int tx = 0; tx < thumbWidth_; ++tx) {
            const int x0 = int(int64_t(tx) * width_ / thumbWidth_);
            const int x1 = std::max(x0 + 1, int(int64_t(tx + 1) * width_ / thumbWidth_));
            uint32_t sum[4] = {};
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    for (int c = 0; c < 4; ++c)
                        sum[c] += rgba[(size_t(y) * size_t(width_) + size_t(x)) * 4 + size_t(c)];
            const uint32_t n = uint32_t((y1 - y0) * (x1 - x0));
            // Source rows run bottom-up, sheet rows top-down.
            uint8_t* out = &sheet_[size_t(cellY + thumbHeight_ - 1 - ty) * sheetStride + size_t(cellX + tx) * 4];
            // Rounded mean of the covered pixels; alpha is set to 255 whatever the source held.
            for (int c = 0; c < 3; ++c) out[c] = uint8_t((sum[c] + n / 2) / n);
            out[3] = 255;
        }
    }
    ++added_;
}

void ContactSheet::write(const std::string& path) const {
    std::vector<uint8_t> encoded;
    const int width = columns_ * thumbWidth_;
    encodePng(path, encoded, sheet_.data(), width, rows_ * thumbHeight_, width * 4);
    writeWhole(path, encoded);
}

// ---------------------------------------------------------------------------
bool VideoPipe::ffmpegAvailable() { return !findOnPath("ffmpeg").empty(); }

VideoPipe::VideoPipe(const std::string& path, int width, int height, float fps, const VideoSound* sound, int frames)
    : path_(path), frameBytes_(size_t(width) * size_t(height) * 4) {
    const std::string ffmpeg = findOnPath("ffmpeg");
    if (ffmpeg.empty())
        throw HostError(path + ": cannot make the video: ffmpeg is not installed (apt-get install ffmpeg)");
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // std::to_string gives six decimals, so 30 fps passes as "30.000000".
    const std::string rate = std::to_string(fps);
    ChildOptions run;
    run.program = ffmpeg;
    // "file:" keeps a name that starts with '-' or holds ':' a plain file name.
    run.arguments = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt",
                     "rgba",   "-s",           size,        "-r",    rate, "-i", "pipe:0"};
    if (sound) {
        char number[64];
        const auto seconds = [&number](double value) {
            std::snprintf(number, sizeof number, "%.6f", value);
            return std::string(number);
        };
        // The sound's stretch starts where the first frame's time falls in
        // it; silence pads it to the film's end, which -t fixes exactly.
        std::string filter = "apad";
        if (sound->start < 0.0)
            filter = "adelay=" + std::to_string(int64_t(std::llround(-sound->start * 1000.0))) + ":all=1," + filter;
        run.arguments.insert(
            run.arguments.end(),
            {"-ss", seconds(std::max(sound->start, 0.0)), "-i", "file:" + sound->file, "-map", "0:v:0", "-map", "1:a:0",
             "-af", filter, "-c:a", "aac", "-b:a", "192k", "-t", seconds(double(frames) / double(fps))});
    }
    // Width and height are padded up to even numbers, as yuv420p needs: 1281×721 becomes 1282×722.
    run.arguments.insert(run.arguments.end(), {"-vf", "vflip,pad=ceil(iw/2)*2:ceil(ih/2)*2", "-pix_fmt", "yuv420p",
                                               "-c:v", "libx264", "file:" + path});
    run.input = ChildStream::Pipe;
    if (const int error = ffmpeg_.start(run)) throw HostError(path + ": cannot start ffmpeg: " + std::strerror(error));
}

void VideoPipe::add(const uint8_t* rgba) {
    // Each call writes exactly one frame's width × height × 4 bytes from rgba.
    if (!ffmpeg_.write(rgba, frameBytes_)) throw HostError(path_ + ": ffmpeg stopped taking frames");
}

void VideoPipe::finish() {
    // Finishing ends ffmpeg's input and waits for it; any unsuccessful end is reported as one
    // failure.
    if (!ffmpeg_.finish().succeeded()) throw HostError(path_ + ": ffmpeg failed to make the video");
}

}  // namespace fxhost
