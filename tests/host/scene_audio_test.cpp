// Scenes that follow a sound, through fxhost on real files: a synthesised
// track (silence, then bursts at known times) decoded by ffmpeg and analysed;
// parameters, transforms and the camera that follow it; entries restarted on
// its beats; and the one-line refusals of bad files and bad followers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host/io/audio_file.h"
#include "tests/support.h"

namespace {

using fxtest::fileBytes;
using fxtest::fxhost;
using fxtest::scratchFolder;
using fxtest::writeScratch;

constexpr int kRate = 22050;
// The bursts of the fixture: an 80 Hz tone, struck and dying away over 0.2 s.
const std::vector<float> kBursts = {1.0f, 1.75f, 2.5f};

// Silence, then a burst at each of times; seconds long.
std::vector<float> bursts(const std::vector<float>& times, float seconds) {
    std::vector<float> samples(size_t(seconds * kRate), 0.0f);
    for (float t0 : times)
        for (size_t i = 0; i < size_t(0.2f * kRate); ++i) {
            const double t = double(i) / kRate;
            samples[size_t(t0 * kRate) + i] = float(0.8 * std::sin(2 * M_PI * 80.0 * t) * std::exp(-t / 0.08));
        }
    return samples;
}

// A folder holding the fixture as song.wav; its path.
std::string songFolder(const std::string& name, const std::vector<float>& times = kBursts, float seconds = 3.0f) {
    const std::string folder = scratchFolder(name);
    fxhost::writeWav(folder + "/song.wav", bursts(times, seconds), kRate);
    return folder;
}

struct Rendered {
    std::string out;
    std::string frame(int n) const {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%04d.png", n);
        return fileBytes(out + name);
    }
};

Rendered render(const std::string& folder, const std::string& scene, const std::string& arguments = "",
                const std::string& out = "out") {
    writeScratch(folder.substr(folder.rfind('/') + 1) + "/scene.json", scene);
    Rendered r{folder + "/" + out};
    const auto run = fxhost("render " + folder + "/scene.json -q -o " + r.out + " " + arguments);
    EXPECT_EQ(run.status, 0) << folder << ": " << run.err;
    return r;
}

// A lit plane seen from above at 10 frames a second over the fixture's 3 s;
// chain goes between the plane and its colour, colour is the colour entry's
// "animate", camera the camera's.
std::string planeScene(const std::string& chain, const std::string& colour = "", const std::string& camera = "",
                       int frames = 30) {
    return R"({"size": [64, 48], "frames": )" + std::to_string(frames) + R"(, "fps": 10, "audio": "song.wav",
      "camera": {"eye": [0, 6, 9], "target": [0, 0, 0], "fov": 45)" +
           (camera.empty() ? "" : ", \"animate\": " + camera) + R"(},
      "lights": [{"direction": [-0.5, -0.7, -0.6], "ambient": [0.2, 0.2, 0.2]}],
      "chain": [{"effect": "MeshPlan", "params": {"width precision": 0.6, "length precision": 0.6}}, )" +
           chain + R"( {"effect": "MeshColor", "params": {"color": [1, 0.8, 0.3, 1], "culling": "none"})" +
           (colour.empty() ? "" : ", \"animate\": " + colour) + "}]}";
}

// ---------------------------------------------------------------------------
TEST(SceneAudio, AnalysisFindsTheBurstsAndReadsLevelsOnAFixedScale) {
    const fxhost::AudioAnalysis a =
        fxhost::analyseAudioFile(songFolder("audio_analysis") + "/song.wav", fxhost::standardBands());
    const float hop = a.hopSeconds;
    EXPECT_NEAR(a.seconds(), 3.0, 1e-3);
    ASSERT_EQ(a.bands.size(), 3u);
    ASSERT_EQ(a.onsets.size(), kBursts.size());
    for (size_t i = 0; i < kBursts.size(); ++i) EXPECT_NEAR(a.onsets[i], kBursts[i], 2 * hop) << "burst " << i;
    // Silence reads 0 up to half a window before the first burst; a burst
    // is loud in the bass and quiet in the treble.
    EXPECT_EQ(a.at(a.level, 0.9f), 0.0f);
    EXPECT_EQ(a.at(a.bands[0], 0.5f), 0.0f);
    EXPECT_GT(a.at(a.bands[0], 1.03f), 0.8f);
    EXPECT_LT(a.at(a.bands[2], 1.03f), a.at(a.bands[0], 1.03f) - 0.3f);

    // A full-scale 1 kHz sine reads 1 as the level and in "mid", nothing in "bass".
    fxhost::AudioAnalyser analyser(44100, fxhost::standardBands());
    std::vector<float> sine(44100);
    for (size_t i = 0; i < sine.size(); ++i) sine[i] = float(std::sin(2 * M_PI * 1000.0 * double(i) / 44100.0));
    analyser.feed(sine.data(), sine.size());
    analyser.finish();
    const fxhost::AudioAnalysis& s = analyser.analysis();
    EXPECT_NEAR(s.at(s.level, 0.5f), 1.0f, 0.01f);
    EXPECT_NEAR(s.at(s.bands[1], 0.5f), 1.0f, 0.02f);
    EXPECT_LT(s.at(s.bands[0], 0.5f), 0.1f);
    EXPECT_EQ(s.level.size(), (44100 + fxhost::kAudioHop - 1) / fxhost::kAudioHop);
}

TEST(SceneAudio, FollowersHoldThroughTheSilenceAndMoveOnTheBursts) {
    const std::string colour = R"({"color": {"audio": "bass", "range": [[0.2, 0.2, 0.2, 1], [1, 0.2, 0.2, 1]],
                                             "release": 0.1}})";
    // The plane turned by the energy of 60-120 Hz.
    std::string turn = planeScene("");
    const std::string plan = R"({"effect": "MeshPlan", )";
    turn.replace(turn.find(plan), plan.size(),
                 R"({"effect": "MeshPlan", "animate": {"transform.rotate": {"audio": [60, 120],
                     "range": [[0, 0, 0], [0, 40, 0]], "attack": 0.02}}, )");
    const std::string zoom = R"({"fov": {"audio": "level", "range": [45, 30]}})";
    // A pulse on each onset, over by the next frame but one.
    const std::string flash =
        R"({"color": {"audio": "onset", "range": [[0, 0, 1, 1], [1, 1, 1, 1]], "release": 0.15}})";
    const struct {
        const char* name;
        std::string scene;
        std::vector<int> moved;  // frames that differ from the silence's
    } cases[] = {
        {"colour", planeScene("", colour), {10, 11, 18}},
        {"transform", turn, {10, 11, 18}},
        {"camera", planeScene("", "", zoom), {10, 11, 18}},
        {"pulse", planeScene("", flash), {11, 18}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = songFolder(std::string("audio_follow_") + c.name);
        const Rendered full = render(folder, c.scene);
        // 0 to 0.9 s is silence; 1.0, 1.1 and 1.8 s lie in bursts (1.1 and
        // 1.8 s within 0.15 s of an onset).
        for (int n = 1; n <= 9; ++n) EXPECT_TRUE(full.frame(n) == full.frame(0)) << "frame " << n;
        for (int n : c.moved) EXPECT_TRUE(full.frame(n) != full.frame(0)) << "frame " << n;
        // A frame drawn alone is the same frame of the full run.
        const Rendered alone = render(folder, c.scene, "--frames 18:19", "alone");
        if (std::string(c.name) == "pulse") {
            EXPECT_TRUE(full.frame(16) == full.frame(0)) << "a pulse that is over";
        }
        EXPECT_TRUE(alone.frame(18) == full.frame(18));
        EXPECT_TRUE(alone.frame(19) == full.frame(19));
    }
}

TEST(SceneAudio, AnEntryRestartsOnEachBeat) {
    // A kick every half second from 0.5 s: aubio's beats fall on them.
    std::vector<float> kicks;
    for (int k = 1; k <= 8; ++k) kicks.push_back(0.5f * float(k));
    const std::string folder = songFolder("audio_restart", kicks, 4.6f);
    const fxhost::AudioAnalysis a = fxhost::analyseAudioFile(folder + "/song.wav", {});
    ASSERT_GE(a.beats.size(), 3u);
    for (float b : a.beats) EXPECT_NEAR(b, std::round(b * 2.0f) / 2.0f, 0.03f) << "a beat off the kicks";
    const std::string explode = R"({"effect": "MeshExplode", "params": {"intensity": 0.8, "forces": [0, -2, 0]})";
    const Rendered beats = render(folder, planeScene(explode + R"(, "restart on": "beat"},)", "", "", 46));
    const Rendered plain = render(folder, planeScene("", "", "", 46), "", "plain");
    // An explosion shows the mesh whole on the frame it starts on and torn
    // from the next: the first frame at or after each beat is the plain
    // plane's, the frame before it (late in the last burst) and the one after
    // are not.
    std::vector<int> starts;
    for (float b : a.beats) starts.push_back(int(std::ceil(b * 10.0f)));
    for (int first : starts) {
        if (first < 1 || first >= 45) continue;
        EXPECT_TRUE(beats.frame(first) == plain.frame(first)) << "frame " << first;
        EXPECT_TRUE(beats.frame(first + 1) != plain.frame(first + 1)) << "frame " << first + 1;
        if (std::find(starts.begin(), starts.end(), first - 1) == starts.end()) {
            EXPECT_TRUE(beats.frame(first - 1) != plain.frame(first - 1)) << "frame " << first - 1;
        }
    }
}

TEST(SceneAudio, BadFilesAndFollowersAreRefusedInOneLine) {
    const std::string folder = songFolder("audio_refused");
    writeScratch("audio_refused/text.wav", "not a sound at all\n");
    const std::string out = folder + "/out";
    auto withSong = [](const std::string& song) {
        std::string scene = planeScene("");
        scene.replace(scene.find("song.wav"), 8, song);
        return scene;
    };
    auto follow = [](const std::string& follower) { return planeScene("", R"({"color": )" + follower + "}"); };
    const std::string noAudio = R"({"chain": [{"effect": "MeshPlan"}, {"effect": "MeshColor",
        "animate": {"color": {"audio": "bass", "range": [[0, 0, 0, 1], [1, 1, 1, 1]]}}}]})";
    const struct {
        std::string scene, expected;
    } cases[] = {
        {withSong("missing.ogg"), "/missing.ogg: cannot read the sound: No such file or directory"},
        {withSong("text.wav"), "/text.wav: not a sound ffmpeg can decode"},
        {withSong("."), "/.: cannot read the sound: not a file"},
        {follow(R"({"audio": "kick", "range": [[0, 0, 0, 1], [1, 1, 1, 1]]})"),
         "animate.\"color\".audio: unknown sound \"kick\""},
        {follow(R"({"audio": [250, 60], "range": [[0, 0, 0, 1], [1, 1, 1, 1]]})"),
         "the band's high edge (60.0 Hz) must lie above its low edge (250.0 Hz)"},
        {follow(R"({"audio": "bass", "range": [[0, 0, 0, 1], [1, 1, 1, 1]], "attack": -1})"),
         "animate.\"color\".attack: must be between 0.0 and 60.0, not -1.0"},
        {follow(R"({"audio": "bass"})"), "animate.\"color\": needs \"range\""},
        {follow(R"({"audio": "bass", "range": [0, 1]})"), "animate.\"color\".range[0]"},
        {follow(R"({"audio": "beat", "range": [[0, 0, 0, 1], [1, 1, 1, 1]], "release": 0})"),
         "a pulse on each beat falls off over its release"},
        {follow(R"({"audio": "bass", "range": [[0, 0, 0, 1], [1, 1, 1, 1]], "keys": []})"), "unknown key \"keys\""},
        {planeScene("", R"({"culling": {"audio": "bass", "range": ["none", "back"]}})"),
         "a toggle or a choice cannot follow the sound"},
        {planeScene(R"({"effect": "MeshExplode", "restart on": "bar"},)"), "restart on: unknown event \"bar\""},
        {planeScene(R"({"effect": "SplineLoft", "children": [{"effect": "MeshPlan", "restart on": "beat"}]},)"),
         "\"restart on\" goes on entries of the chain"},
        {noAudio, "follows the sound, but the scene has no \"audio\""},
        {R"({"chain": [{"effect": "MeshPlan", "restart on": "onset"}]})",
         "chain[0] (MeshPlan): restart on: restarts on the sound's events, but the scene has no \"audio\""},
    };
    for (const auto& c : cases) {
        const std::string file = writeScratch("audio_refused/scene.json", c.scene);
        fxtest::expectRefused("render " + file + " -o " + out, c.expected, out);
    }
}

}  // namespace
