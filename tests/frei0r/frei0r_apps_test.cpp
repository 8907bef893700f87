// The plug-ins in the applications that load them: ffmpeg's frei0r and
// frei0r_src filters (FREI0R_PATH pointing at the build), MLT's melt, and
// fxhost render --video beside them. Outputs are decoded to raw RGBA and
// compared pixel by pixel.
#include <cstring>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "tests/frei0r/frei0r_support.h"

namespace fxtest {
namespace {

constexpr unsigned kWidth = 160, kHeight = 90;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 4;

const std::string kFxhost = FXHOST_PATH;

// The environment a foreign program needs to load the plug-ins: FREI0R_PATH,
// and in a sanitizer build the sanitizer runtime the plug-ins were built
// with, loaded first (MESHFX_PRELOAD), with leak checks off for that
// program's own allocations.
std::string appEnvironment() {
    std::string env = "env FREI0R_PATH='" + kPluginDir + "' ";
    const std::string preload = MESHFX_PRELOAD;
    if (!preload.empty()) env += "LD_PRELOAD='" + preload + "' ASAN_OPTIONS=detect_leaks=0 ";
    return env;
}

bool skipForeignPrograms() { return std::string(MESHFX_FOREIGN_SKIP).size() > 0; }

std::vector<Frame> readFrames(const std::string& path) {
    const std::string bytes = fileBytes(path);
    std::vector<Frame> frames;
    for (size_t at = 0; at + kFrameBytes <= bytes.size(); at += kFrameBytes) {
        Frame f(size_t(kWidth) * kHeight);
        std::memcpy(f.data(), bytes.data() + at, kFrameBytes);
        frames.push_back(std::move(f));
    }
    return frames;
}

// ffmpeg writing raw RGBA frames of kWidth x kHeight.
const char* const kRawOut = " -f rawvideo -pix_fmt rgba -y ";

std::string ffmpeg() { return appEnvironment() + "ffmpeg -hide_banner -loglevel error "; }

std::string testsrc(double seconds) {
    return "-f lavfi -i testsrc=size=160x90:rate=10 -t " + std::to_string(seconds) + " ";
}

class Frei0rAppsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (skipForeignPrograms()) GTEST_SKIP() << MESHFX_FOREIGN_SKIP;
    }
};

TEST_F(Frei0rAppsTest, FfmpegFilterChangesTheMeshAndKeepsTheRest) {
    const std::string plain = writeScratch("testsrc.rgba", ""), filtered = writeScratch("filtered.rgba", "");
    ASSERT_EQ(run(ffmpeg() + testsrc(0.3) + kRawOut + plain).status, 0);
    const std::string scene = kSource + "/examples/frei0r_wave.json";
    const CommandRun r = run(ffmpeg() + testsrc(0.3) + "-vf \"frei0r=meshfx:" + scene + "|0.8\"" + kRawOut + filtered);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<Frame> in = readFrames(plain), out = readFrames(filtered);
    ASSERT_EQ(in.size(), 3u);
    ASSERT_EQ(out.size(), 3u);
    for (size_t f = 0; f < 3; ++f) {
        size_t inside = 0, border = 0;
        for (unsigned y = 0; y < kHeight; ++y)
            for (unsigned x = 0; x < kWidth; ++x) {
                const size_t i = size_t(y) * kWidth + x;
                const bool edge = x < 4 || y < 4 || x >= kWidth - 4 || y >= kHeight - 4;
                (edge ? border : inside) += in[f][i] != out[f][i];
            }
        EXPECT_EQ(border, 0u) << "frame " << f;
        EXPECT_GT(inside, size_t(kWidth * kHeight / 10)) << "frame " << f;
    }
}

TEST_F(Frei0rAppsTest, FfmpegFailuresPassFramesThroughWithOneMessage) {
    const std::string plain = writeScratch("testsrc2.rgba", ""), out = writeScratch("failed.rgba", "");
    ASSERT_EQ(run(ffmpeg() + testsrc(0.3) + kRawOut + plain).status, 0);
    const std::string broken = writeScratch("app_broken.json", "{\"chain\": [{\"effect\": \"MeshColor\"");
    struct Case {
        const char* what;
        std::string prefix;  // before ffmpeg's own environment
        std::string scene;
    };
    const Case cases[] = {
        {"broken JSON", "", broken},
        {"missing scene", "", "/nonexistent/scene.json"},
        // No EGL vendor library: no GL at all.
        {"no GL", "__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json ", kSource + "/examples/frei0r_wave.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CommandRun r =
            run("env " + c.prefix + ffmpeg() + testsrc(0.3) + "-vf \"frei0r=meshfx:" + c.scene + "\"" + kRawOut + out);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(lineCount(r.err), 1) << r.err;
        EXPECT_EQ(r.err.rfind("meshfx: " + c.scene, 0), 0u) << r.err;
        const std::vector<Frame> a = readFrames(plain), b = readFrames(out);
        ASSERT_EQ(b.size(), a.size());
        for (size_t f = 0; f < a.size(); ++f) EXPECT_EQ(differing(a[f], b[f]), 0u) << "frame " << f;
    }
}

// ffmpeg's frei0r_src and fxhost render --video make the same frames at the
// same times (ffmpeg hands the time in milliseconds; the plug-in reads it so).
TEST_F(Frei0rAppsTest, FfmpegSourceMatchesFxhostVideo) {
    const std::string scene = kSource + "/examples/frei0r_source.json";
    const std::string frames = writeScratch("source.rgba", ""), video = writeScratch("source.mp4", "");
    const std::string videoFrames = writeScratch("video.rgba", "");
    const CommandRun r = run(ffmpeg() + "-f lavfi -i \"frei0r_src=size=160x90:framerate=10:filter_name=meshfx_src:" +
                             "filter_params=" + scene + "\" -frames:v 5" + kRawOut + frames);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string outDir = writeScratch("video_frames", "");
    std::filesystem::remove(outDir);
    const CommandRun rendered = run(appEnvironment() + kFxhost + " render " + scene + " -o " + outDir +
                                    " --size 160x90 --fps 10 --frames 5 -q --video " + video);
    ASSERT_EQ(rendered.status, 0) << rendered.err;
    ASSERT_EQ(run(ffmpeg() + "-i " + video + kRawOut + videoFrames).status, 0);
    const std::vector<Frame> a = readFrames(frames), b = readFrames(videoFrames);
    ASSERT_EQ(a.size(), 5u);
    ASSERT_EQ(b.size(), 5u);
    for (size_t f = 0; f < 5; ++f) {
        // The video is lossy (H.264, 4:2:0): close to its own frame, far from the next.
        const double same = meanDifference(a[f], b[f]);
        EXPECT_LT(same, 4.0) << "frame " << f;
        if (f + 1 < 5) {
            EXPECT_GT(meanDifference(a[f + 1], b[f]), same * 1.5) << "frame " << f;
        }
    }
}

// MLT: the filter on a colour clip, its parameters given by index.
TEST_F(Frei0rAppsTest, MeltRunsTheFilterOnAColourClip) {
    if (std::system("command -v melt > /dev/null") != 0) GTEST_SKIP() << "melt is not installed";
    const std::string profile = writeScratch("profile.txt",
                                             "width=160\nheight=90\nprogressive=1\nsample_aspect_num=1\n"
                                             "sample_aspect_den=1\ndisplay_aspect_num=16\ndisplay_aspect_den=9\n"
                                             "frame_rate_num=10\nframe_rate_den=1\ncolorspace=709\n");
    const std::string scene = kSource + "/examples/frei0r_wave.json";
    const std::string out = writeScratch("melt.rgba", ""), plainOut = writeScratch("melt_plain.rgba", "");
    const std::string melt = appEnvironment() + "melt -silent -quiet -profile " + profile + " color:0xff0000ff out=2 ";
    const std::string consumer = " -consumer avformat:" + out + " f=rawvideo vcodec=rawvideo pix_fmt=rgba";
    // melt's own avformat consumer must work first (Debian 12's melt 7.12
    // crashes in it on a headless machine, with or without any filter).
    const CommandRun plain = run(melt + " -consumer avformat:" + plainOut + " f=rawvideo vcodec=rawvideo pix_fmt=rgba");
    if (plain.status != 0)
        GTEST_SKIP() << "melt cannot write a colour clip here without the plug-in (exit " << plain.status << ")";
    const CommandRun r = run(melt + "-filter frei0r.meshfx 0=" + scene + consumer);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("meshfx:"), std::string::npos) << r.err;
    const std::vector<Frame> frames = readFrames(out);
    ASSERT_EQ(frames.size(), 3u);
    for (const Frame& f : frames) {
        size_t red = 0, other = 0;
        for (uint32_t p : f) ((p & 0xFFFFFF) == 0x0000FF ? red : other) += 1;
        EXPECT_GT(red, size_t(kWidth * 8));               // the background is the clip
        EXPECT_GT(other, size_t(kWidth * kHeight / 10));  // the lit, waving plane is not plain red
    }
}

}  // namespace
}  // namespace fxtest
