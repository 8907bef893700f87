// What a sound holds for the pictures that follow it: hop by hop its level and
// the energy of bands of its spectrum, and the times of its onsets and beats
// with its tempo. Onsets and beats come from aubio; the band energies from an
// FFT (FFTW) of a Hann-windowed 2048-sample frame centred on each hop.
//
// Levels read on a fixed scale so that a file and a live capture compare: the
// amplitude a sine would need to carry the energy measured, in dB below full
// scale, mapped from -60 dB (0) to 0 dB (1). A full-scale sine reads 1 as the
// level and in the band that holds it; silence reads 0.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace fxhost {

// A band of the spectrum whose energy a scene follows: "bass", "mid", "treble"
// or [low, high] in hertz (its name then "60-250").
struct AudioBand {
    std::string name;
    float low = 0, high = 0;
};

// "bass" 20-250 Hz, "mid" 250-4000 Hz, "treble" 4000-16000 Hz.
std::vector<AudioBand> standardBands();

// What a sound holds, hop by hop (hopSeconds apart) from its first sample.
struct AudioAnalysis {
    float hopSeconds = 0;  // kAudioHop / sampleRate
    int sampleRate = 0;
    size_t samples = 0;                     // fed so far
    std::vector<float> level;               // per hop, 0..1
    std::vector<std::vector<float>> bands;  // [band][hop], 0..1, in the order the analyser was given
    std::vector<float> onsets, beats;       // event times in seconds, increasing
    float tempo = 0;                        // beats per minute, 0 when unknown

    double seconds() const;  // length analysed
    // The value of a per-hop series (level or a band) at time t, interpolated
    // between hops and held past either end; 0 for an empty series.
    float at(const std::vector<float>& series, float t) const;
};

// Samples between hops, and those of the frame whose spectrum gives the bands.
constexpr size_t kAudioHop = 512;
constexpr size_t kAudioWindow = 2048;

// Analyses a sound as its samples arrive (a file's all at once, a capture
// device's block by block). Hop n describes the window centred on sample
// n * kAudioHop, so it lags the samples fed by half a window until finish().
class AudioAnalyser {
public:
    // sampleRate 8000..192000; bands as the analysis orders them (their edges
    // are clamped to the sound's frequencies). Throws std::runtime_error when
    // aubio or FFTW cannot be set up.
    AudioAnalyser(int sampleRate, std::vector<AudioBand> bands);
    ~AudioAnalyser();
    AudioAnalyser(const AudioAnalyser&) = delete;
    AudioAnalyser& operator=(const AudioAnalyser&) = delete;

    void feed(const float* mono, size_t count);  // appends hops and events
    // Analyses the last half window (the sound has ended); feed() after it
    // starts no new sound.
    void finish();
    const AudioAnalysis& analysis() const { return analysis_; }

private:
    struct Engine;
    void analyseFrame();
    void detectEvents(const float* hop);

    std::vector<AudioBand> bandSpecs_;
    AudioAnalysis analysis_;
    std::vector<float> frame_;     // samples not yet past the window's start
    std::vector<float> eventHop_;  // samples waiting for aubio's next hop
    bool finished_ = false;
    std::unique_ptr<Engine> engine_;
};

}  // namespace fxhost
