// Frame output: PNG files written whole or not at all, a contact sheet of
// thumbnails, and an ffmpeg pipe for video.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/base/child_process.h"

namespace fxhost {

// The largest picture the PNG writer takes: its rows as it filters them (4
// bytes a pixel and one a row) at most this many bytes. stb_image_write sizes
// its buffers in int, and its compressed stream may grow to 2.25 times that
// while it is made, so 896 MiB keeps every size below 2^31.
constexpr uint64_t kMaxPngRowBytes = uint64_t(896) << 20;

// Whether the PNG writer takes a width x height picture (each side at least 1).
bool pngWritable(int width, int height);

// Writes RGBA pixels (bottom row first, as GL reads them) to a PNG file:
// into a temporary file beside it, renamed into place when complete.
// Throws HostError naming the file on failure, and before any work for a
// picture the writer does not take (pngWritable).
void writePng(const std::string& path, const uint8_t* rgba, int width, int height);

// Collects downscaled frames into a grid and writes it as one PNG.
class ContactSheet {
public:
    // The sheet's side at most, whatever the frame count: 4096 x 4096 RGBA is
    // 64 MiB (and as much again while it is encoded).
    static constexpr int kMaxSide = 4096;

    // Room for count frames of width x height, each shrunk to at most
    // thumbWidth pixels wide, in rows of columns thumbnails. When that grid
    // would pass kMaxSide, thumbnails shrink and rows widen until it fits.
    ContactSheet(int width, int height, int count, int thumbWidth = 160, int columns = 6);
    void add(const uint8_t* rgba);  // bottom row first
    void write(const std::string& path) const;
    int sheetWidth() const { return columns_ * thumbWidth_; }
    int sheetHeight() const { return rows_ * thumbHeight_; }

private:
    int width_, height_, thumbWidth_ = 0, thumbHeight_ = 0, columns_ = 1, rows_ = 1, added_ = 0;
    std::vector<uint8_t> sheet_;  // top row first
};

// The sound laid under a video: the stretch of file from start seconds on
// (a negative start: that much silence first), cut to the video's length and
// padded with silence when the file ends sooner.
struct VideoSound {
    std::string file;
    double start = 0.0;
};

// Feeds frames to ffmpeg's standard input as raw RGBA; the output path is
// passed as one argument (never through a shell). H.264 in yuv420p, and with
// a sound AAC beside it, so that every player takes the file.
class VideoPipe {
public:
    static bool ffmpegAvailable();
    // Throws HostError when ffmpeg cannot be started. With a sound, frames
    // (the count that add() will be given) fixes the film's length.
    VideoPipe(const std::string& path, int width, int height, float fps, const VideoSound* sound = nullptr,
              int frames = 0);
    // Without finish(), ffmpeg's input closes and it is waited for.
    ~VideoPipe() = default;
    VideoPipe(const VideoPipe&) = delete;
    VideoPipe& operator=(const VideoPipe&) = delete;
    void add(const uint8_t* rgba);  // bottom row first; throws HostError when ffmpeg stopped
    void finish();                  // waits for ffmpeg; throws HostError when it failed

private:
    std::string path_;
    size_t frameBytes_;
    ChildProcess ffmpeg_;
};

}  // namespace fxhost
