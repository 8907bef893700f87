// The viewer and sound: the meter reads an analysis at the clock's time
// (level, bands, a flash at each beat and onset); a scene's followers move
// with the viewer's clock and the panel marks them; a live analysis drives
// them in place of the file's; --audio-in without a capture device is one
// line and exit 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/io/audio_file.h"
#include "host/viewer/audio_meter.h"
#include "host/viewer/live_sound.h"
#include "host/viewer/viewer_window.h"
#include "testbed/testbed.h"
#include "tests/support.h"

namespace {

using fxhost::ViewerSession;
using fxhost::ViewerWindow;

TEST(SoundMeter, ReadsTheAnalysisAtTheTimeAndFlashesNearEvents) {
    fxhost::AudioAnalysis a;
    a.hopSeconds = 0.5f;
    a.sampleRate = 100;
    a.samples = 150;
    a.level = {0.0f, 0.4f, 0.8f};
    a.bands = {{0.1f, 0.2f, 0.3f}};
    a.beats = {1.0f};
    a.onsets = {0.5f, 1.0f};
    struct Case {
        double t;
        float level;
        bool beat, onset;
    };
    const Case cases[] = {
        {-0.1, 0.0f, false, false},                               // before the sound
        {0.25, 0.2f, false, false},                               // between hops
        {0.5, 0.4f, false, true},                                 // on an onset
        {0.55, 0.44f, false, true},                               // just after it
        {0.65, 0.52f, false, false},                              // past the flash
        {0.99, 0.792f, false, false},                             // just before the beat
        {1.05, 0.8f, true, true},     {9.0, 0.8f, false, false},  // held past the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        const fxhost::MeterReading r = fxhost::meterAt(a, c.t);
        EXPECT_NEAR(r.level, c.level, 1e-4f);
        ASSERT_EQ(r.bands.size(), 1u);
        EXPECT_EQ(r.beat, c.beat);
        EXPECT_EQ(r.onset, c.onset);
    }
}

// Four seconds: silence, then a full tone from 1 s to 3 s, then silence.
std::string toneTrack() {
    const std::string path = fxtest::scratch("viewer_tone.wav");
    const fxtest::CommandRun r = fxtest::run(
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
        "\"aevalsrc='if(between(t,1,3),0.9*sin(2*PI*440*t),0)':s=44100:d=4\" " +
        path);
    EXPECT_EQ(r.status, 0) << r.err;
    return path;
}

class ViewerSound : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fxhost::missingDisplay().empty()) GTEST_SKIP() << "no display (ctest runs this under xvfb-run)";
        if (fxtest::run("command -v ffmpeg >/dev/null").status != 0) GTEST_SKIP() << "ffmpeg is not installed";
        track_ = toneTrack();
        fxtest::scratchFolder("viewer_sound");
        const std::string scene = fxtest::writeScratch(
            "viewer_sound/scene.json", R"({"size": [96, 72], "frames": 16, "fps": 4, "audio": ")" + track_ +
                                           R"(", "chain": [{"effect": "_MeshSphere"}, {"effect": "MeshColor",
              "animate": {"shininess": {"audio": "level", "range": [0.2, 0.9]}}}]})");
        window_ = std::make_unique<ViewerWindow>(testbed::module(), scene);
        window_->session().paused = true;
    }
    void TearDown() override { window_.reset(); }
    const fxhost::ParamControl& shininess() {
        for (const auto& entry : window_->session().entries())
            for (const auto& control : entry.controls)
                if (control.name == "shininess") return control;
        throw std::runtime_error("no shininess control");
    }
    float shown(const fxhost::ParamControl& control) {
        float v[4];
        ViewerSession::read(control, v);
        return v[0];
    }

    std::string track_;
    std::unique_ptr<ViewerWindow> window_;
};

// The follower and the meter move with the viewer's clock: quiet through the
// silence, loud on the tone, and the panel marks the value as the sound's.
TEST_F(ViewerSound, FollowersAndMeterMoveWithTheClock) {
    ViewerSession& s = window_->session();
    const fxhost::ParamControl& control = shininess();
    EXPECT_TRUE(control.animated);
    EXPECT_TRUE(control.sound);
    for (int frame = 0; frame < 16; ++frame) {
        SCOPED_TRACE(frame);
        ASSERT_EQ(s.frame(), frame);
        window_->draw();  // the panel with its meter, and the frame's values
        fxhost::MeterReading reading;
        std::string source;
        ASSERT_TRUE(fxhost::soundMeter(s, reading, source));
        EXPECT_EQ(source, "viewer_tone.wav");
        EXPECT_EQ(reading.bands.size(), s.scene().audio->bands.size());
        const float t = float(frame) / 4.0f;
        if (t < 0.9f || t > 3.1f) {
            EXPECT_LT(reading.level, 0.05f);
            EXPECT_NEAR(shown(control), 0.2f, 0.03f);
        } else if (t > 1.1f && t < 2.9f) {
            EXPECT_GT(reading.level, 0.8f);
            EXPECT_GT(shown(control), 0.8f);
        }
        s.step();
    }
}

// A live analysis (here the track's own samples, fed as a capture would
// feed them) drives the followers whatever the scene's clock says: loud at
// the scene's silent frame 0 once the tone is heard, quiet again after.
TEST_F(ViewerSound, LiveAnalysisDrivesTheFollowersInPlaceOfTheFile) {
    ViewerSession& s = window_->session();
    const std::vector<float> samples = fxhost::decodeAudioFile(track_);
    fxhost::LiveAnalysis live(44100);
    fxhost::SceneAudio* audio = s.scene().audio.get();
    ASSERT_NE(audio, nullptr);
    const fxhost::ParamControl& control = shininess();
    const auto heard = [&](double from, double to) {
        live.feed(samples.data() + size_t(from * 44100), size_t((to - from) * 44100), audio);
        live.drive(audio, s.renderer().timeOf(s.frame()));
        s.renderer().renderFrame(s.frame());
        return shown(control);
    };
    ASSERT_EQ(s.frame(), 0);
    EXPECT_NEAR(heard(0.0, 0.8), 0.2f, 0.03f);
    EXPECT_GT(heard(0.8, 2.0), 0.8f);
    EXPECT_NEAR(live.now(), 2.0, 0.01);
    EXPECT_NEAR(heard(2.0, 3.6), 0.2f, 0.03f);
    // At the scene's loud frame 6 (1.5 s) the live silence still rules.
    for (int i = 0; i < 6; ++i) s.step();
    EXPECT_NEAR(heard(3.6, 3.7), 0.2f, 0.03f);
}

// Live events restart the entries that restart on them, at the frame's time
// and once a frame, in place of the file's; a restart of the loop starts
// them over.
TEST(ViewerLive, HeardOnsetsRestartEntries) {
    if (!fxhost::missingDisplay().empty()) GTEST_SKIP() << "no display (ctest runs this under xvfb-run)";
    const std::string beat = fxtest::kSource + "/examples/assets/beat.wav";
    fxtest::scratchFolder("viewer_live");
    const std::string scene = fxtest::writeScratch("viewer_live/scene.json",
                                                   R"({"size": [64, 48], "frames": 16, "fps": 4, "audio": ")" + beat +
                                                       R"(", "chain": [{"effect": "_MeshSphere"},
          {"effect": "MeshExplode", "restart on": "onset"}, {"effect": "MeshColor"}]})");
    ViewerWindow window(testbed::module(), scene);
    ViewerSession& s = window.session();
    s.paused = true;
    const std::vector<float>& restarts = s.scene().entries[1].node->timing.restarts;
    ASSERT_FALSE(restarts.empty()) << "the file's onsets";
    const std::vector<float> samples = fxhost::decodeAudioFile(beat);
    ASSERT_GT(samples.size(), size_t(44100 * 2));
    fxhost::LiveAnalysis live(44100);
    s.hear(live);
    EXPECT_TRUE(restarts.empty()) << "nothing heard yet";
    live.feed(samples.data(), 44100, s.scene().audio.get());
    ASSERT_GE(live.analysis().onsets.size(), 1u);
    s.hear(live);
    EXPECT_EQ(restarts, std::vector<float>{0.0f});
    s.step();
    s.hear(live);  // nothing new heard
    EXPECT_EQ(restarts.size(), 1u);
    live.feed(samples.data() + 44100, 44100, s.scene().audio.get());
    ASSERT_GE(live.analysis().onsets.size(), 2u);
    s.hear(live);
    EXPECT_EQ(restarts, (std::vector<float>{0.0f, 0.25f}));
    s.restart();
    s.hear(live);
    EXPECT_TRUE(restarts.empty());
}

// Without a sound server --audio-in says so in one line and opens no window.
TEST(ViewerAudioIn, NoCaptureDeviceIsOneLine) {
    const fxtest::CommandRun run =
        fxtest::run("PULSE_SERVER=unix:/nonexistent/pulse " + fxtest::fxhostPath() + " view --audio-in");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("fxhost: --audio-in: no sound capture device: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out, "");
}

}  // namespace
