// The plug-ins in the applications that load them: ffmpeg's frei0r and
// frei0r_src filters (FREI0R_PATH pointing at the build), MLT's melt,
// GStreamer's gst-launch-1.0, and fxhost render --video beside them; and an
// installed copy found through a user's ~/.frei0r-1/lib. Outputs are decoded
// to raw RGBA and compared pixel by pixel. The frames are 192 wide: ffmpeg
// 5.1 hands the plug-ins proper times only at widths that are multiples of 64.
#include <cstring>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "tests/frei0r/frei0r_support.h"

namespace fxtest {
namespace {

constexpr unsigned kWidth = 192, kHeight = 108;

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

std::vector<Frame> readFrames(const std::string& path, unsigned width = kWidth, unsigned height = kHeight) {
    const std::string bytes = fileBytes(path);
    const size_t frameBytes = size_t(width) * height * 4;
    std::vector<Frame> frames;
    for (size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes) {
        Frame f(size_t(width) * height);
        std::memcpy(f.data(), bytes.data() + at, frameBytes);
        frames.push_back(std::move(f));
    }
    return frames;
}

// ffmpeg writing raw RGBA frames of kWidth x kHeight.
const char* const kRawOut = " -f rawvideo -pix_fmt rgba -y ";

std::string ffmpeg() { return appEnvironment() + "ffmpeg -hide_banner -loglevel error "; }

std::string testsrc(double seconds) {
    return "-f lavfi -i testsrc=size=192x108:rate=10 -t " + std::to_string(seconds) + " ";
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
    const CommandRun r = run(ffmpeg() + "-f lavfi -i \"frei0r_src=size=192x108:framerate=10:filter_name=meshfx_src:" +
                             "filter_params=" + scene + "\" -frames:v 5" + kRawOut + frames);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string outDir = writeScratch("video_frames", "");
    std::filesystem::remove(outDir);
    const CommandRun rendered = run(appEnvironment() + kFxhost + " render " + scene + " -o " + outDir +
                                    " --size 192x108 --fps 10 --frames 5 -q --video " + video);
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

// A still picture of ffmpeg's test source at a size (PNG): every input frame
// the same, so that what changes between output frames is the animation.
std::string stillPicture(unsigned width, unsigned height) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string png = scratch("still_" + size + ".png");
    run(ffmpeg() + "-f lavfi -i testsrc=size=" + size + " -frames:v 1 -y " + png);
    return png;
}

std::string stillInput(const std::string& png, int frames) {
    return "-loop 1 -framerate 10 -i " + png + " -frames:v " + std::to_string(frames) + " ";
}

// Pixels of a and b that differ within `edge` pixels of the frame's sides,
// and inside that.
std::pair<size_t, size_t> borderAndInside(const Frame& a, const Frame& b, unsigned width, unsigned height,
                                          unsigned edge) {
    size_t border = 0, inside = 0;
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            const size_t i = size_t(y) * width + x;
            const bool side = x < edge || y < edge || x >= width - edge || y >= height - edge;
            (side ? border : inside) += a[i] != b[i];
        }
    return {border, inside};
}

// Share of a frame's pixels of exactly one colour.
double share(const Frame& f, uint32_t colour) {
    size_t n = 0;
    for (uint32_t p : f) n += p == colour;
    return double(n) / double(f.size());
}

// ffmpeg 5.1 at widths that are not multiples of 64 loses the frames' times,
// and below multiples of 16 shears the rows: padded to a multiple of 64 and
// cropped back (the recipe the README gives), 854x480 and 720x576 come out
// right: the background rows are the input's (no shear) and the wave moves.
TEST_F(Frei0rAppsTest, FfmpegCommonSizesAreRightThroughThePaddingRecipe) {
    struct Size {
        unsigned width, height;
    };
    const std::string scene = kSource + "/examples/frei0r_wave.json";
    for (const Size s : {Size{854, 480}, Size{720, 576}}) {
        const std::string w = std::to_string(s.width), h = std::to_string(s.height);
        SCOPED_TRACE(w + "x" + h);
        const std::string png = stillPicture(s.width, s.height);
        const std::string plain = writeScratch("plain_" + w + ".rgba", ""),
                          out = writeScratch("padded_" + w + ".rgba", "");
        ASSERT_EQ(run(ffmpeg() + stillInput(png, 3) + kRawOut + plain).status, 0);
        const std::string filter = "pad=ceil(iw/64)*64:ih,frei0r=meshfx:" + scene + ",crop=" + w + ":" + h + ":0:0";
        const CommandRun r = run(ffmpeg() + stillInput(png, 3) + "-vf \"" + filter + "\"" + kRawOut + out);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");  // proper times: the plug-in's own clock is not needed
        const std::vector<Frame> in = readFrames(plain, s.width, s.height), got = readFrames(out, s.width, s.height);
        ASSERT_EQ(in.size(), 3u);
        ASSERT_EQ(got.size(), 3u);
        for (size_t f = 0; f < 3; ++f) {
            const auto [border, inside] = borderAndInside(in[f], got[f], s.width, s.height, 8);
            EXPECT_EQ(border, 0u) << "frame " << f;
            EXPECT_GT(inside, size_t(s.width) * s.height / 10) << "frame " << f;
            if (f > 0) {
                EXPECT_GT(differing(got[f - 1], got[f]), size_t(s.width) * s.height / 200) << "frame " << f;
            }
        }
    }
}

// Without the recipe, at a width where ffmpeg 5.1 gives every frame its "no
// timestamp", the plug-in's own clock keeps the animation going, said once.
TEST_F(Frei0rAppsTest, FfmpegWithoutTimesRunsOnThePluginsClock) {
    const std::string png = stillPicture(160, 90), out = writeScratch("own_clock.rgba", "");
    const CommandRun r = run(ffmpeg() + stillInput(png, 4) + "-vf \"frei0r=meshfx:" + kSource +
                             "/examples/frei0r_wave.json\"" + kRawOut + out);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_LE(lineCount(r.err), 1) << r.err;  // (none once ffmpeg hands the times)
    if (!r.err.empty()) {
        EXPECT_NE(r.err.find("own clock"), std::string::npos) << r.err;
    }
    const std::vector<Frame> got = readFrames(out, 160, 90);
    ASSERT_EQ(got.size(), 4u);
    for (size_t f = 1; f < got.size(); ++f) EXPECT_GT(differing(got[f - 1], got[f]), 20u) << "frame " << f;
}

// MLT: melt with a complete profile (melt 7.12 crashes on one without a
// description) writing raw frames to a file.
class MeltTest : public Frei0rAppsTest {
protected:
    void SetUp() override {
        Frei0rAppsTest::SetUp();
        if (IsSkipped()) return;
        if (std::system("command -v melt > /dev/null") != 0) GTEST_SKIP() << "melt is not installed";
        // melt with the sanitizer runtime preloaded stalls in its transition
        // thread; the plain builds run these, and frei0r_tests covers the
        // plug-ins under the sanitizers.
        if (!std::string(MESHFX_PRELOAD).empty()) GTEST_SKIP() << "melt does not run under a preloaded sanitizer";
    }
    std::string melt() const {
        const std::string profile = writeScratch("profile.txt",
                                                 "description=192x108 10 frames/s\nwidth=192\nheight=108\n"
                                                 "progressive=1\nsample_aspect_num=1\nsample_aspect_den=1\n"
                                                 "display_aspect_num=16\ndisplay_aspect_den=9\n"
                                                 "frame_rate_num=10\nframe_rate_den=1\ncolorspace=709\n");
        // A run that stalls fails the test instead of holding up the run.
        return appEnvironment() + "timeout -k 5 120 melt -silent -quiet -profile " + profile + " ";
    }
    static std::string to(const std::string& out) {
        return " -consumer avformat:" + out + " f=rawvideo vcodec=rawvideo pix_fmt=rgba";
    }
};

TEST_F(MeltTest, FilterAndSourceRender) {
    const std::string out = writeScratch("melt.rgba", "");
    const CommandRun r = run(melt() + "color:0xff0000ff out=2 -filter frei0r.meshfx 0=" + kSource +
                             "/examples/frei0r_wave.json" + to(out));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<Frame> frames = readFrames(out);
    ASSERT_EQ(frames.size(), 3u);
    for (const Frame& f : frames) {
        EXPECT_GT(share(f, rgba(255, 0, 0)), 0.05);       // the background is the clip
        EXPECT_GT(1.0 - share(f, rgba(255, 0, 0)), 0.1);  // the lit, waving plane is not plain red
        for (uint32_t p : f) ASSERT_EQ(p >> 24, 255u);
    }
    EXPECT_GT(differing(frames[0], frames[1]), 50u);

    const std::string source = writeScratch("melt_source.rgba", "");
    const CommandRun s =
        run(melt() + "frei0r.meshfx_src 0=" + kSource + "/examples/frei0r_source.json out=2" + to(source));
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.err, "");
    const std::vector<Frame> made = readFrames(source);
    ASSERT_EQ(made.size(), 3u);
    for (size_t f = 1; f < made.size(); ++f) EXPECT_GT(differing(made[f - 1], made[f]), 200u) << "frame " << f;
    EXPECT_LT(share(made[0], made[0][0]), 0.95);  // a sphere in front of the plain background
}

// The transition with its progress keyed from 0 at the mix's first frame to 1
// at its last: clip A exactly, the explosion spread over the mix, clip B
// exactly, at 12, 24 and 48 frames alike.
TEST_F(MeltTest, TransitionRunsOverTheMixFromClipToClip) {
    const std::string png = stillPicture(kWidth, kHeight), plain = writeScratch("melt_a.rgba", "");
    ASSERT_EQ(run(melt() + png + " out=0" + to(plain)).status, 0);
    const std::vector<Frame> a = readFrames(plain);
    ASSERT_EQ(a.size(), 1u);
    const uint32_t blue = rgba(0, 0, 255);
    const std::string scene = kSource + "/examples/frei0r_explode_mix.json";
    for (int mix : {12, 24, 48}) {
        SCOPED_TRACE(std::to_string(mix) + " frames");
        const std::string out = writeScratch("melt_mix.rgba", ""), clip = " out=" + std::to_string(mix + 3);
        const CommandRun r = run(melt() + png + clip + " color:0x0000ffff" + clip + " -mix " + std::to_string(mix) +
                                 " -mixer frei0r.meshfx_mix 0=" + scene + " '9=0=0;-1=1'" + to(out));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::vector<Frame> frames = readFrames(out);
        ASSERT_EQ(frames.size(), size_t(mix + 8));
        const size_t first = 4, last = first + size_t(mix) - 1;
        EXPECT_EQ(differing(frames[first - 1], a[0]), 0u);
        EXPECT_EQ(differing(frames[first], a[0]), 0u);
        EXPECT_EQ(share(frames[last], blue), 1.0);
        const double quarter = share(frames[first + mix / 4], blue), half = share(frames[first + mix / 2], blue),
                     late = share(frames[first + mix * 3 / 4], blue);
        EXPECT_LT(quarter, half);
        EXPECT_LT(half, late);
        EXPECT_GT(half, 0.15);  // under way in the middle
        EXPECT_LT(half, 0.85);
        EXPECT_LT(late, 0.99);  // shards still fly late in the mix
    }
}

// MLT runs a copy of the effect per thread with real_time=-2: a failure is
// still said once, and the frames go through.
TEST_F(MeltTest, EachMessageOnce) {
    const std::string out = writeScratch("melt_failed.rgba", "");
    const CommandRun r = run(melt() + "color:0xff0000ff out=5 -filter frei0r.meshfx 0=/nonexistent/scene.json" +
                             to(out) + " real_time=-2");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lineCount(r.err), 1) << r.err;
    EXPECT_EQ(r.err.rfind("meshfx: /nonexistent/scene.json", 0), 0u) << r.err;
    const std::vector<Frame> frames = readFrames(out);
    ASSERT_EQ(frames.size(), 6u);
    for (const Frame& f : frames) EXPECT_EQ(share(f, rgba(255, 0, 0)), 1.0);
}

// GStreamer reads each parameter's default from a fresh instance and sets all
// of them before the first frame: the scene's own values stay (the wave
// waves, the explosion reveals the second clip).
TEST_F(Frei0rAppsTest, GstreamerKeepsTheScenesValues) {
    if (std::system("command -v gst-launch-1.0 > /dev/null") != 0) GTEST_SKIP() << "gst-launch-1.0 is not installed";
    // A pipeline that stalls fails the test instead of holding up the run.
    const std::string gst =
        appEnvironment() + "GST_REGISTRY=" + scratch("gst_registry.bin") + " timeout -k 5 120 gst-launch-1.0 -q ";
    const std::string caps = " ! video/x-raw,format=RGBA,width=192,height=108,framerate=10/1 ! ";
    const std::string wave = kSource + "/examples/frei0r_wave.json";
    auto waveFrames = [&](const std::string& extra) {
        const std::string out = writeScratch("gst_wave.rgba", "");
        const CommandRun r = run(gst + "videotestsrc num-buffers=4 pattern=red" + caps +
                                 "frei0r-filter-meshfx scene=" + wave + extra + " ! filesink location=" + out);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("meshfx:"), std::string::npos) << r.err;
        return readFrames(out);
    };
    const std::vector<Frame> asScene = waveFrames(""), flat = waveFrames(" param-1=0");
    ASSERT_EQ(asScene.size(), 4u);
    ASSERT_EQ(flat.size(), 4u);
    for (size_t f = 1; f < 4; ++f) EXPECT_GT(differing(asScene[f - 1], asScene[f]), 50u) << "frame " << f;
    EXPECT_GT(differing(asScene[3], flat[3]), 200u);  // amplitude 0, given, still counts

    const std::string out = writeScratch("gst_mix.rgba", "");
    const CommandRun r = run(gst + "frei0r-mixer-meshfx-mix name=m scene=" + kSource +
                             "/examples/frei0r_explode_mix.json ! filesink location=" + out +
                             " videotestsrc num-buffers=20 pattern=red" + caps +
                             "m.sink_0 videotestsrc num-buffers=20 "
                             "pattern=blue" +
                             caps + "m.sink_1");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("meshfx:"), std::string::npos) << r.err;
    const std::vector<Frame> mixed = readFrames(out);
    ASSERT_EQ(mixed.size(), 20u);
    EXPECT_GT(share(mixed[0], rgba(255, 0, 0)), 0.95);
    EXPECT_EQ(share(mixed[19], rgba(0, 0, 255)), 1.0);
}

// Installed into a prefix and linked into a user's ~/.frei0r-1/lib, the
// filter finds mesh.fx through its real file: ffmpeg, given only HOME, runs it.
TEST_F(Frei0rAppsTest, InstalledPluginLinkedIntoTheUsersFolderRuns) {
    const std::string prefix = scratchFolder("prefix"), home = scratchFolder("home");
    const CommandRun installed = run("cmake --install " MESHFX_BUILD_DIR " --prefix " + prefix);
    ASSERT_EQ(installed.status, 0) << installed.err;
    std::filesystem::create_directories(home + "/.frei0r-1/lib");
    std::filesystem::create_symlink(prefix + "/lib/frei0r-1/meshfx.so", home + "/.frei0r-1/lib/meshfx.so");
    std::string env = "env -u FREI0R_PATH HOME='" + home + "' ";
    const std::string preload = MESHFX_PRELOAD;
    if (!preload.empty()) env += "LD_PRELOAD='" + preload + "' ASAN_OPTIONS=detect_leaks=0 ";
    const std::string plain = writeScratch("installed_plain.rgba", ""), out = writeScratch("installed.rgba", "");
    ASSERT_EQ(run(ffmpeg() + testsrc(0.3) + kRawOut + plain).status, 0);
    const CommandRun r = run(env + "ffmpeg -hide_banner -loglevel error " + testsrc(0.3) +
                             "-vf \"frei0r=meshfx:" + kSource + "/examples/frei0r_wave.json\"" + kRawOut + out);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<Frame> in = readFrames(plain), got = readFrames(out);
    ASSERT_EQ(got.size(), 3u);
    ASSERT_EQ(in.size(), 3u);
    for (size_t f = 0; f < 3; ++f) EXPECT_GT(differing(in[f], got[f]), size_t(kWidth * kHeight / 10)) << "frame " << f;
}

}  // namespace
}  // namespace fxtest
