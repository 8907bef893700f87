#include "host/io/audio_analysis.h"

#include <aubio/aubio.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

#include "host/base/lazy_library.h"

namespace fxhost {

namespace {

// aubio, opened when a sound is first analysed (lazy_library.h says why);
// each call through the pointer its header declares.
struct Aubio {
    LazyLibrary library{"libaubio.so.5", "aubio, the sound analysis library"};
    decltype(&new_aubio_onset) newOnset = library.function<decltype(new_aubio_onset)>("new_aubio_onset");
    decltype(&del_aubio_onset) delOnset = library.function<decltype(del_aubio_onset)>("del_aubio_onset");
    decltype(&aubio_onset_do) onsetDo = library.function<decltype(aubio_onset_do)>("aubio_onset_do");
    decltype(&aubio_onset_get_last_s) onsetLast =
        library.function<decltype(aubio_onset_get_last_s)>("aubio_onset_get_last_s");
    decltype(&new_aubio_tempo) newTempo = library.function<decltype(new_aubio_tempo)>("new_aubio_tempo");
    decltype(&del_aubio_tempo) delTempo = library.function<decltype(del_aubio_tempo)>("del_aubio_tempo");
    decltype(&aubio_tempo_do) tempoDo = library.function<decltype(aubio_tempo_do)>("aubio_tempo_do");
    decltype(&aubio_tempo_get_last_s) tempoLast =
        library.function<decltype(aubio_tempo_get_last_s)>("aubio_tempo_get_last_s");
    decltype(&aubio_tempo_get_bpm) tempoBpm = library.function<decltype(aubio_tempo_get_bpm)>("aubio_tempo_get_bpm");
    decltype(&new_fvec) newVector = library.function<decltype(new_fvec)>("new_fvec");
    decltype(&del_fvec) delVector = library.function<decltype(del_fvec)>("del_fvec");
};

// The calls, looked up once; a failed lookup throws and is tried again by
// the next analyser.
const Aubio& aubio() {
    static const Aubio calls;
    return calls;
}

// FFTW's planner is not safe to call from two threads at once (a file's
// analysis beside a live capture's).
std::mutex planLock;

// aubio's detection frame: twice the hop, as its own tools use.
constexpr size_t kEventWindow = 2 * kAudioHop;

// An amplitude (a sine's, 1 = full scale) on the 0..1 scale of levels.
float scaled(double amplitude) {
    if (!(amplitude > 1e-3)) return 0.0f;
    const double v = (20.0 * std::log10(amplitude) + 60.0) / 60.0;
    return float(std::min(1.0, v));
}

}  // namespace

std::vector<AudioBand> standardBands() {
    return {{"bass", 20.0f, 250.0f}, {"mid", 250.0f, 4000.0f}, {"treble", 4000.0f, 16000.0f}};
}

double AudioAnalysis::seconds() const { return sampleRate > 0 ? double(samples) / double(sampleRate) : 0.0; }

float AudioAnalysis::at(const std::vector<float>& series, float t) const {
    if (series.empty() || !(hopSeconds > 0)) return 0.0f;
    const float x = t / hopSeconds;
    if (!(x > 0)) return series.front();
    const float last = float(series.size() - 1);
    if (!(x < last)) return series.back();
    const size_t i = size_t(x);
    const float f = x - float(i);
    return series[i] + (series[i + 1] - series[i]) * f;
}

struct AudioAnalyser::Engine {
    float* in = nullptr;
    fftwf_complex* out = nullptr;
    fftwf_plan plan = nullptr;
    std::vector<float> window;
    double windowPower = 0;                       // sum of the window's squares
    std::vector<std::pair<size_t, size_t>> bins;  // by band: first, one past the last
    aubio_onset_t* onset = nullptr;
    aubio_tempo_t* tempo = nullptr;
    fvec_t* hop = nullptr;
    fvec_t* onsetOut = nullptr;
    fvec_t* tempoOut = nullptr;

    ~Engine() {
        if (tempoOut) aubio().delVector(tempoOut);
        if (onsetOut) aubio().delVector(onsetOut);
        if (hop) aubio().delVector(hop);
        if (tempo) aubio().delTempo(tempo);
        if (onset) aubio().delOnset(onset);
        std::lock_guard<std::mutex> hold(planLock);
        if (plan) fftwf_destroy_plan(plan);
        if (out) fftwf_free(out);
        if (in) fftwf_free(in);
    }
};

AudioAnalyser::AudioAnalyser(int sampleRate, std::vector<AudioBand> bands)
    : bandSpecs_(std::move(bands)), engine_(std::make_unique<Engine>()) {
    if (sampleRate < 8000 || sampleRate > 192000)
        throw std::runtime_error("cannot analyse sound at " + std::to_string(sampleRate) + " Hz");
    analysis_.sampleRate = sampleRate;
    analysis_.hopSeconds = float(kAudioHop) / float(sampleRate);
    analysis_.bands.resize(bandSpecs_.size());
    Engine& e = *engine_;
    {
        std::lock_guard<std::mutex> hold(planLock);
        e.in = fftwf_alloc_real(kAudioWindow);
        e.out = fftwf_alloc_complex(kAudioWindow / 2 + 1);
        if (e.in && e.out) e.plan = fftwf_plan_dft_r2c_1d(int(kAudioWindow), e.in, e.out, FFTW_ESTIMATE);
    }
    if (!e.plan) throw std::runtime_error("cannot set up the FFT for sound analysis");
    e.window.resize(kAudioWindow);
    for (size_t n = 0; n < kAudioWindow; ++n) {
        e.window[n] = float(0.5 - 0.5 * std::cos(2.0 * M_PI * double(n) / double(kAudioWindow)));
        e.windowPower += double(e.window[n]) * double(e.window[n]);
    }
    // A band takes the bins whose centres lie within it, and at least the one
    // nearest its middle (a band narrower than a bin).
    const double binHz = double(sampleRate) / double(kAudioWindow);
    const size_t lastBin = kAudioWindow / 2;
    for (const AudioBand& band : bandSpecs_) {
        size_t first = size_t(std::clamp(std::ceil(double(band.low) / binHz), 1.0, double(lastBin)));
        size_t end = size_t(std::clamp(std::floor(double(band.high) / binHz) + 1.0, 1.0, double(lastBin + 1)));
        if (end <= first) {
            first = size_t(std::clamp(std::round(0.5 * double(band.low + band.high) / binHz), 1.0, double(lastBin)));
            end = first + 1;
        }
        e.bins.emplace_back(first, end);
    }
    const Aubio& a = aubio();
    const uint_t rate = uint_t(sampleRate);
    e.onset = a.newOnset("default", uint_t(kEventWindow), uint_t(kAudioHop), rate);
    e.tempo = a.newTempo("default", uint_t(kEventWindow), uint_t(kAudioHop), rate);
    e.hop = a.newVector(uint_t(kAudioHop));
    e.onsetOut = a.newVector(1);
    e.tempoOut = a.newVector(2);
    if (!e.onset || !e.tempo || !e.hop || !e.onsetOut || !e.tempoOut)
        throw std::runtime_error("cannot set up aubio for sound analysis");
    // The first hop's window is centred on the first sample.
    frame_.assign(kAudioWindow / 2, 0.0f);
}

AudioAnalyser::~AudioAnalyser() = default;

void AudioAnalyser::feed(const float* mono, size_t count) {
    if (finished_) return;
    for (size_t done = 0; done < count;) {
        const size_t take = std::min(count - done, kAudioHop);
        for (size_t i = 0; i < take; ++i) {
            // A sample outside -1..1 (or not a number) counts as the nearest it can be.
            const float s = mono[done + i];
            const float v = s > 1.0f ? 1.0f : (s >= -1.0f ? s : (s < -1.0f ? -1.0f : 0.0f));
            frame_.push_back(v);
            eventHop_.push_back(v);
        }
        done += take;
        analysis_.samples += take;
        if (eventHop_.size() >= kAudioHop) {
            detectEvents(eventHop_.data());
            eventHop_.erase(eventHop_.begin(), eventHop_.begin() + long(kAudioHop));
        }
        while (frame_.size() >= kAudioWindow) {
            analyseFrame();
            frame_.erase(frame_.begin(), frame_.begin() + long(kAudioHop));
        }
    }
}

void AudioAnalyser::finish() {
    if (finished_) return;
    // Hops up to the last sample: their windows reach past it into silence.
    const size_t hops = (analysis_.samples + kAudioHop - 1) / kAudioHop;
    while (analysis_.level.size() < hops) {
        frame_.resize(std::max(frame_.size(), kAudioWindow), 0.0f);
        analyseFrame();
        frame_.erase(frame_.begin(), frame_.begin() + long(kAudioHop));
    }
    if (!eventHop_.empty()) {
        eventHop_.resize(kAudioHop, 0.0f);
        detectEvents(eventHop_.data());
        eventHop_.clear();
    }
    finished_ = true;
}

void AudioAnalyser::analyseFrame() {
    Engine& e = *engine_;
    double power = 0;
    for (size_t n = 0; n < kAudioWindow; ++n) {
        const float v = frame_[n] * e.window[n];
        e.in[n] = v;
        power += double(v) * double(v);
    }
    // A sine of amplitude A has a mean square of A^2 / 2.
    analysis_.level.push_back(scaled(std::sqrt(2.0 * power / e.windowPower)));
    fftwf_execute(e.plan);
    for (size_t b = 0; b < e.bins.size(); ++b) {
        double sum = 0;
        for (size_t k = e.bins[b].first; k < e.bins[b].second; ++k)
            sum += double(e.out[k][0]) * double(e.out[k][0]) + double(e.out[k][1]) * double(e.out[k][1]);
        // Parseval: a sine of amplitude A puts N * A^2 / 4 * sum(w^2) into the
        // positive frequencies.
        analysis_.bands[b].push_back(scaled(std::sqrt(4.0 * sum / (double(kAudioWindow) * e.windowPower))));
    }
}

void AudioAnalyser::detectEvents(const float* hop) {
    Engine& e = *engine_;
    const Aubio& a = aubio();
    std::copy(hop, hop + kAudioHop, e.hop->data);
    a.onsetDo(e.onset, e.hop, e.onsetOut);
    if (e.onsetOut->data[0] != 0) {
        const float t = std::max(0.0f, float(a.onsetLast(e.onset)));
        if (analysis_.onsets.empty() || t > analysis_.onsets.back()) analysis_.onsets.push_back(t);
    }
    a.tempoDo(e.tempo, e.hop, e.tempoOut);
    if (e.tempoOut->data[0] != 0) {
        const float t = std::max(0.0f, float(a.tempoLast(e.tempo)));
        if (analysis_.beats.empty() || t > analysis_.beats.back()) analysis_.beats.push_back(t);
        const float bpm = float(a.tempoBpm(e.tempo));
        analysis_.tempo = std::isfinite(bpm) && bpm > 0 ? bpm : 0.0f;
    }
}

}  // namespace fxhost
