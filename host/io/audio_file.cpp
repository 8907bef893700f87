#include "host/io/audio_file.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/base/child_process.h"
#include "host/base/host_error.h"
#include "host/base/paths.h"

namespace fxhost {

namespace {

constexpr size_t kMaxErrorBytes = 16 << 10;

// The first line of what ffmpeg said, for the message.
std::string firstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    if (line.size() > 200) line = line.substr(0, 200) + "...";
    return line;
}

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
    run.input = ChildStream::Null;
    run.output = run.errors = ChildStream::Pipe;
    run.maxOutputBytes = size_t(AudioLimits::kMaxSampleBytes);
    run.maxErrorBytes = kMaxErrorBytes;
    run.seconds = double(AudioLimits::kDecodeSeconds);
    run.cpuSeconds = AudioLimits::kDecodeSeconds;
    run.memoryBytes = AudioLimits::kDecodeMemoryBytes;
    run.defaultSignals = true;
    return run;
}

}  // namespace

std::vector<float> decodeAudioFile(const std::string& path) {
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
            if (result.status == SIGXCPU) throw HostError(late);
            throw HostError(path + ": ffmpeg crashed on this file");
        case ChildEnd::Exited:
            if (result.status == 0) break;
            throw HostError(path + ": not a sound ffmpeg can decode" +
                            (result.errors.empty() ? std::string() : ": " + firstLine(result.errors)));
        case ChildEnd::Unknown: break;
    }
    if (result.output.size() < sizeof(float)) throw HostError(path + ": the file holds no sound");
    std::vector<float> samples(result.output.size() / sizeof(float));
    std::memcpy(samples.data(), result.output.data(), samples.size() * sizeof(float));
    return samples;
}

AudioAnalysis analyseAudioFile(const std::string& path, const std::vector<AudioBand>& bands) {
    std::vector<float> samples = decodeAudioFile(path);
    try {
        AudioAnalyser analyser(AudioLimits::kSampleRate, bands);
        analyser.feed(samples.data(), samples.size());
        analyser.finish();
        return analyser.analysis();
    } catch (const std::bad_alloc&) {
        throw HostError(path + ": not enough memory to analyse the sound");
    } catch (const std::runtime_error& e) {
        throw HostError(path + ": " + e.what());
    }
}

uint64_t audioAnalysisBytes(const AudioAnalysis& analysis) {
    uint64_t bytes = analysis.level.size() * sizeof(float);
    for (const auto& band : analysis.bands) bytes += band.size() * sizeof(float);
    return bytes + (analysis.onsets.size() + analysis.beats.size()) * sizeof(float);
}

}  // namespace fxhost
