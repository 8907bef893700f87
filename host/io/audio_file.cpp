/*
 * Turns a sound file into mono float samples by running ffmpeg as a child process whose output
 * comes back on a pipe, then returns those samples, feeds them to an AudioAnalyser, or estimates
 * what they cost in memory; writeWav goes the other way and stores samples as a 16-bit WAV.
 * decodedBytes does the shared work: it checks the path, finds ffmpeg, runs it under the limits
 * decodeRun sets, and turns each way the child can end into a HostError naming the file.
 * decodeAudioFile and analyseAudioFile both start from its bytes.
 */
#include "host/io/audio_file.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstring>

#include "host/base/child_process.h"
#include "host/base/file_output.h"
#include "host/base/host_error.h"
#include "host/base/paths.h"

namespace fxhost {

namespace {

// Only ffmpeg's first line reaches a message, so 16 KiB of its error text is plenty.
constexpr size_t kMaxErrorBytes = 16 << 10;

// The first line of what ffmpeg said, for the message.
std::string firstLine(const std::string& text) {
    // With no newline, find gives npos and substr keeps the whole text.
    std::string line = text.substr(0, text.find('\n'));
    if (line.size() > 200) line = line.substr(0, 200) + "...";
    return line;
}

// The output cap equals AudioLimits::kMaxSampleBytes, so a sound longer than kMaxSeconds stops the
// child as Oversized instead of growing without bound.
ChildOptions decodeRun(const std::string& ffmpeg, const std::string& path) {
    ChildOptions run;
    run.program = ffmpeg;
    // "file:" keeps a name that starts with '-' or holds ':' a plain file
    // name; -vn leaves any picture (a cover image) undecoded.
    run.arguments = {"ffmpeg",
                     "-hide_banner",
                     "-nostdin",
                     "-loglevel",
                     "error",
                     "-threads",
                     "1",
                     "-i",
                     "file:" + path,
                     "-vn",
                     "-ac",
                     "1",
                     "-ar",
                     std::to_string(AudioLimits::kSampleRate),
                     "-f",
                     "f32le",
                     "-c:a",
                     "pcm_f32le",
                     "pipe:1"};
    // With no input stream and -nostdin, ffmpeg cannot sit waiting for a keypress.
    run.input = ChildStream::Null;
    run.output = run.errors = ChildStream::Pipe;
    run.maxOutputBytes = size_t(AudioLimits::kMaxSampleBytes);
    run.maxErrorBytes = kMaxErrorBytes;
    run.seconds = double(AudioLimits::kDecodeSeconds);
    // Passing a CPU limit makes the child receive SIGXCPU when it runs out, which the Signalled
    // case below reports as a slow decode.
    run.cpuSeconds = AudioLimits::kDecodeSeconds;
    run.memoryBytes = AudioLimits::kDecodeMemoryBytes;
    run.defaultSignals = true;
    return run;
}

}  // namespace

namespace {

// The decoder's answer: the samples' bytes, f32le.
std::string decodedBytes(const std::string& path) {
    // These checks run before ffmpeg starts, so a missing, non-regular or unreadable file gets the
    // system's reason rather than ffmpeg's text.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) throw HostError(path + ": cannot read the sound: " + std::strerror(errno));
    if (!S_ISREG(info.st_mode)) throw HostError(path + ": cannot read the sound: not a file");
    if (::access(path.c_str(), R_OK) != 0) throw HostError(path + ": cannot read the sound: " + std::strerror(errno));
    const std::string ffmpeg = findOnPath("ffmpeg");
    if (ffmpeg.empty())
        throw HostError(path + ": cannot read the sound: ffmpeg is not installed (apt-get install ffmpeg)");
    ChildProcess decoder;
    if (const int error = decoder.start(decodeRun(ffmpeg, path)))
        throw HostError(path + ": cannot start ffmpeg: " + std::strerror(error));
    ChildResult result = decoder.finish();
    const std::string late =
        path + ": decoding the sound took longer than " + std::to_string(AudioLimits::kDecodeSeconds) + " s";
    switch (result.end) {
        case ChildEnd::Late: throw HostError(late);
        case ChildEnd::Oversized:
            throw HostError(path + ": the sound is longer than " + std::to_string(AudioLimits::kMaxSeconds / 60) +
                            " minutes, the most a scene takes");
        case ChildEnd::Signalled:
            // SIGXCPU is the signal a CPU-time limit sends, so it reads the same as the wall-clock
            // deadline.
            if (result.status == SIGXCPU) throw HostError(late);
            throw HostError(path + ": ffmpeg crashed on this file");
        case ChildEnd::Exited:
            if (result.status == 0) break;
            throw HostError(path + ": not a sound ffmpeg can decode" +
                            (result.errors.empty() ? std::string() : ": " + firstLine(result.errors)));
        // Unknown falls through to the output check below.
        case ChildEnd::Unknown: break;
    }
    // Fewer than 4 bytes is not even one whole sample.
    if (result.output.size() < sizeof(float)) throw HostError(path + ": the file holds no sound");
    return std::move(result.output);
}

}  // namespace

std::vector<float> decodeAudioFile(const std::string& path) {
    const std::string bytes = decodedBytes(path);
    // Trailing bytes of a partial sample are dropped: 10 bytes give 2 samples.
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

AudioAnalysis analyseAudioFile(const std::string& path, const std::vector<AudioBand>& bands) {
    const std::string bytes = decodedBytes(path);
    try {
        AudioAnalyser analyser(AudioLimits::kSampleRate, bands);
        // Fed a block at a time from the decoder's answer, not copied whole.
        float block[4096];
        const size_t count = bytes.size() / sizeof(float);
        for (size_t done = 0; done < count;) {
            const size_t n = std::min(count - done, sizeof block / sizeof block[0]);
            std::memcpy(block, bytes.data() + done * sizeof(float), n * sizeof(float));
            analyser.feed(block, n);
            done += n;
        }
        analyser.finish();
        return analyser.analysis();
    } catch (const std::bad_alloc&) {
        throw HostError(path + ": not enough memory to analyse the sound");
    } catch (const std::runtime_error& e) {
        throw HostError(path + ": " + e.what());
    }
}

// The whole file is built in memory, a 44-byte header then 2 bytes per sample, and written in one
// atomic step; put emits v little-endian in size bytes.
void writeWav(const std::string& path, const std::vector<float>& samples, int sampleRate) {
    std::string bytes;
    auto put = [&](uint32_t v, int size) {
        for (int i = 0; i < size; ++i) bytes.push_back(char((v >> (8 * i)) & 0xff));
    };
    // For example, 44100 samples give 88200 data bytes; the RIFF size 36 + data counts everything
    // after the first 8 bytes.
    const uint32_t data = uint32_t(samples.size() * 2);
    bytes += "RIFF";
    put(36 + data, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // one channel
    put(uint32_t(sampleRate), 4);
    // Byte rate is rate × 2 (one channel of 2 bytes); next come block align 2 and 16 bits per
    // sample.
    put(uint32_t(sampleRate) * 2, 4);
    put(2, 2);
    put(16, 2);
    bytes += "data";
    put(data, 4);
    for (float s : samples) {
        // NaN fails every comparison and becomes 0.
        const float v = s > 1.0f ? 1.0f : (s >= -1.0f ? s : (s < -1.0f ? -1.0f : 0.0f));
        // -1.0 becomes -32767, whose 16-bit pattern 0x8001 goes out as bytes 01 80.
        put(uint32_t(uint16_t(int16_t(std::lround(v * 32767.0f)))), 2);
    }
    writeFileAtomically(path, bytes.data(), bytes.size());
}

uint64_t audioDecodeBytes(uint64_t fileBytes) {
    // The estimate is doubled after capping: a 1,000,000-byte file gives 2 × 12,000,000; a 30 MB
    // file hits the 211,680,000-byte cap and gives 423,360,000.
    return 2 * std::min<uint64_t>(fileBytes * 12, AudioLimits::kMaxSampleBytes);
}

// Counts only the floats of each series, not the vectors' own overhead.
uint64_t audioAnalysisBytes(const AudioAnalysis& analysis) {
    uint64_t bytes = analysis.level.size() * sizeof(float);
    for (const auto& band : analysis.bands) bytes += band.size() * sizeof(float);
    return bytes + (analysis.onsets.size() + analysis.beats.size()) * sizeof(float);
}

}  // namespace fxhost
