// fxhost render --video of a scene with "audio": the film carries the sound
// (AAC beside yuv420p H.264) over exactly the frames written, --frames A:B
// and --fps included, padded with silence past the sound's end; without
// "audio" the film stays silent. Read back with ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/io/json_reading.h"
#include "tests/support.h"

namespace {

using fxtest::CommandRun;
using fxtest::run;

const char* const kQuiet = "-hide_banner -loglevel error -y ";

bool haveFfmpeg() { return run("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null").status == 0; }

// Two seconds of sound: one of silence, then one of a full 440 Hz tone.
std::string silenceThenTone() {
    const std::string path = fxtest::scratch("silence_then_tone.wav");
    const CommandRun r = run(std::string("ffmpeg ") + kQuiet +
                             "-f lavfi -i \"aevalsrc='if(gte(t,1),0.8*sin(2*PI*440*t),0)':s=44100:d=2\" " + path);
    EXPECT_EQ(r.status, 0) << r.err;
    return path;
}

struct Streams {
    fxhost::Json video, audio;  // null when the film has none
};

Streams streamsOf(const std::string& film) {
    const CommandRun r = run("ffprobe -v error -print_format json -show_streams " + film);
    EXPECT_EQ(r.status, 0) << r.err;
    Streams s;
    const fxhost::Json doc = fxhost::parseJson(r.out, film);
    for (const fxhost::Json& stream : doc["streams"]) {
        if (stream["codec_type"] == "video") s.video = stream;
        if (stream["codec_type"] == "audio") s.audio = stream;
    }
    return s;
}

double durationOf(const fxhost::Json& stream) { return std::stod(stream["duration"].get<std::string>()); }

// The film's sound, mono at 8 kHz.
std::vector<float> soundOf(const std::string& film) {
    const std::string raw = film + ".f32";
    const CommandRun r =
        run(std::string("ffmpeg ") + kQuiet + "-i " + film + " -map 0:a -ac 1 -ar 8000 -f f32le " + raw);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string bytes = fxtest::fileBytes(raw);
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

double rms(const std::vector<float>& samples, size_t from, size_t to) {
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) sum += double(samples[i]) * double(samples[i]);
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

TEST(VideoSound, FilmCarriesTheStretchOfSoundItsFramesShow) {
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    const std::string sound = silenceThenTone();
    const std::string scene = fxtest::writeScratch(
        "video_sound.json", R"({"size": [64, 48], "frames": 30, "fps": 12, "audio": ")" + sound +
                                R"(", "chain": [{"effect": "_MeshSphere"}, {"effect": "MeshColor"}]})");
    // Each run and the scene time its first frame shows; the tone sounds
    // from scene time 1 to 2, and nothing after the sound's end.
    struct Case {
        const char* options;
        double start, seconds;
    };
    const Case cases[] = {
        {"", 0.0, 2.5},                                    // every frame: past the sound's end, silence
        {"--frames 6:17", 0.5, 1.0},                       // half silence, half tone
        {"--frames 18:29", 1.5, 1.0},                      // tone, then the padding
        {"--fps 24 --frames 20:27", 20.0 / 24, 8.0 / 24},  // another frame rate moves the times
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string film = fxtest::scratch(std::string("video_sound_") + std::to_string(&c - cases) + ".mp4");
        const std::string outDir = fxtest::scratchFolder(std::string("video_sound_") + std::to_string(&c - cases));
        const CommandRun r =
            fxtest::fxhost("render " + scene + " -q -o " + outDir + " --video " + film + " " + c.options);
        ASSERT_EQ(r.status, 0) << r.err;
        const Streams s = streamsOf(film);
        ASSERT_FALSE(s.video.is_null());
        ASSERT_FALSE(s.audio.is_null());
        EXPECT_EQ(s.video["codec_name"], "h264");
        EXPECT_EQ(s.video["pix_fmt"], "yuv420p");
        EXPECT_EQ(s.audio["codec_name"], "aac");
        const double frame = 1.0 / (std::strstr(c.options, "--fps 24") ? 24.0 : 12.0);
        EXPECT_NEAR(durationOf(s.video), c.seconds, frame / 2);
        EXPECT_NEAR(durationOf(s.audio), durationOf(s.video), frame);

        // Loud where the tone falls in the stretch, silent elsewhere, away
        // from the edges (AAC smears a step over a few milliseconds).
        const std::vector<float> samples = soundOf(film);
        const double window = 0.05;
        for (double t = 0.0; t + window <= c.seconds; t += window) {
            const double at = c.start + t;
            const bool tone = at > 1.0 && at + window < 2.0;
            const bool silent = at + window < 1.0 || at > 2.0;
            const size_t from = size_t(t * 8000), to = std::min(size_t((t + window) * 8000), samples.size());
            if (tone) {
                EXPECT_GT(rms(samples, from, to), 0.3) << "at scene time " << at;
            }
            if (silent) {
                EXPECT_LT(rms(samples, from, to), 0.01) << "at scene time " << at;
            }
        }
    }
}

TEST(VideoSound, SceneWithoutSoundMakesASilentFilm) {
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    const std::string scene = fxtest::writeScratch(
        "video_silent.json", R"({"size": [64, 48], "frames": 6, "chain": [{"effect": "_MeshSphere"}]})");
    const std::string film = fxtest::scratch("video_silent.mp4");
    const CommandRun r =
        fxtest::fxhost("render " + scene + " -q -o " + fxtest::scratchFolder("video_silent") + " --video " + film);
    ASSERT_EQ(r.status, 0) << r.err;
    const Streams s = streamsOf(film);
    EXPECT_FALSE(s.video.is_null());
    EXPECT_TRUE(s.audio.is_null());
}

}  // namespace
