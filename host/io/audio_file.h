// Sound files: any file ffmpeg decodes, decoded in a child process (ffmpeg,
// never through a shell) to mono 32-bit float samples on a pipe, held to a
// wall-clock deadline, CPU time, memory and the size of its output, then
// analysed (audio_analysis.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/io/audio_analysis.h"

namespace fxhost {

// What one decode may take. The samples arrive at kAudioSampleRate, 4 bytes
// each: kMaxSeconds of them is the largest answer taken (about 200 MB).
struct AudioLimits {
    static constexpr int kSampleRate = 44100;
    static constexpr unsigned kMaxSeconds = 20 * 60;
    static constexpr unsigned kDecodeSeconds = 120;  // CPU and wall-clock
    static constexpr uint64_t kDecodeMemoryBytes = 4ull << 30;
    static constexpr uint64_t kMaxSampleBytes = uint64_t(kSampleRate) * kMaxSeconds * 4;
};

// The file's samples, mono, at AudioLimits::kSampleRate. Throws HostError with
// one line naming the file when it is missing or unreadable, ffmpeg is not
// installed, the file holds no sound ffmpeg decodes, or it is longer than
// AudioLimits::kMaxSeconds or takes longer than kDecodeSeconds to decode.
std::vector<float> decodeAudioFile(const std::string& path);

// The file decoded and analysed for bands (in that order in the analysis);
// throws what decodeAudioFile throws.
AudioAnalysis analyseAudioFile(const std::string& path, const std::vector<AudioBand>& bands);

// Writes mono samples (-1..1, clamped) as a 16-bit PCM WAV file at
// sampleRate: the sounds the tools and tests make. Throws HostError naming
// the file when it cannot be written.
void writeWav(const std::string& path, const std::vector<float>& samples, int sampleRate);

// What decoding a sound file of fileBytes takes at most while it runs: the
// decoder's answer as it grows (a compressed sound decodes to about 12 times
// its size, at most AudioLimits::kMaxSampleBytes). The address-space
// estimate of a render counts it.
uint64_t audioDecodeBytes(uint64_t fileBytes);

// What an analysis holds in memory.
uint64_t audioAnalysisBytes(const AudioAnalysis& analysis);

}  // namespace fxhost
