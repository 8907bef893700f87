#include "host/viewer/live_sound.h"

#include <algorithm>
#include <cmath>

#include "host/base/host_error.h"
#include "host/viewer/audio_capture.h"

namespace fxhost {

namespace {

bool sameBands(const std::vector<AudioBand>& a, const std::vector<AudioBand>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const AudioBand& x, const AudioBand& y) { return x.low == y.low && x.high == y.high; });
}

// Events within this long before now still matter to a pulse: the longest
// attack and release a scene may give.
constexpr double kEventsKept = 120.0;

}  // namespace

LiveAnalysis::LiveAnalysis(int sampleRate)
    : sampleRate_(sampleRate),
      bands_(standardBands()),
      analyser_(std::make_unique<AudioAnalyser>(sampleRate, bands_)) {}

void LiveAnalysis::feed(const float* mono, size_t count, const SceneAudio* audio) {
    if (audio && !audio->bands.empty() && !sameBands(audio->bands, bands_)) {
        bands_ = audio->bands;
        analyser_ = std::make_unique<AudioAnalyser>(sampleRate_, bands_);
    }
    if (count > 0) analyser_->feed(mono, count);
}

LiveSound::LiveSound() : live_(AudioCapture::kSampleRate) {
    try {
        capture_ = std::make_unique<AudioCapture>();
    } catch (const HostError& e) {
        throw HostError(std::string("--audio-in: ") + e.what());
    }
}

LiveSound::~LiveSound() = default;

std::string LiveSound::error() const { return capture_->error(); }

void LiveSound::update(const SceneAudio* audio) {
    samples_.clear();
    capture_->take(samples_);
    live_.feed(samples_.data(), samples_.size(), audio);
}

float LiveAnalysis::valueNow(const AudioDrive& drive) const {
    const AudioAnalysis& a = analysis();
    const double now = a.seconds();
    using Source = AudioDrive::Source;
    if (drive.source == Source::Beat || drive.source == Source::Onset) {
        const std::vector<float>& events = drive.source == Source::Beat ? a.beats : a.onsets;
        if (events.empty()) return 0.0f;
        const double since = now - double(events.back());
        if (since < 0.0 || since > double(drive.attack + drive.release)) return 0.0f;
        const double fall = since - double(drive.attack);
        const double p = since < double(drive.attack) ? since / double(drive.attack)
                         : drive.release > 0.0f       ? 1.0 - fall / double(drive.release)
                                                      : double(fall <= 0.0);
        return float(std::clamp(p, 0.0, 1.0));
    }
    const std::vector<float>* input = &a.level;
    if (drive.source == Source::Band) {
        input = nullptr;
        for (size_t b = 0; b < bands_.size() && b < a.bands.size(); ++b)
            if (bands_[b].low == drive.band.low && bands_[b].high == drive.band.high) input = &a.bands[b];
        if (!input) return 0.0f;
    }
    if (input->empty() || !(a.hopSeconds > 0.0f)) return 0.0f;
    // The follower run over the last five of its time constants (what came
    // before weighs less than 1 %), at most half a minute of hops.
    const float slowest = std::max(drive.attack, drive.release);
    const size_t span = std::min(size_t(std::ceil(5.0f * slowest / a.hopSeconds)) + 1, size_t(30.0f / a.hopSeconds));
    const size_t from = input->size() > span ? input->size() - span : 0;
    const auto step = [&a](float seconds) { return seconds > 0.0f ? 1.0f - std::exp(-a.hopSeconds / seconds) : 1.0f; };
    const float up = step(drive.attack), down = step(drive.release);
    float e = 0.0f;
    for (size_t i = from; i < input->size(); ++i) {
        const float x = (*input)[i];
        e += (x > e ? up : down) * (x - e);
    }
    return std::clamp(e, 0.0f, 1.0f);
}

void LiveAnalysis::drive(SceneAudio* audio, float t) const {
    if (!audio || audio->drives.empty()) return;
    // Each follower reads a one-hop analysis holding its value now at any
    // time, and the events moved so that the scene's time t is the capture's
    // now (a pulse then counts from the event as heard).
    const AudioAnalysis& a = analysis();
    const double now = a.seconds();
    auto shifted = std::make_shared<AudioAnalysis>();
    shifted->hopSeconds = a.hopSeconds > 0.0f ? a.hopSeconds : 1.0f;
    shifted->sampleRate = a.sampleRate;
    const auto move = [&](const std::vector<float>& from, std::vector<float>& to) {
        for (const float e : from)
            if (double(e) > now - kEventsKept) to.push_back(float(double(e) - now + double(t)));
    };
    move(a.beats, shifted->beats);
    move(a.onsets, shifted->onsets);
    for (const auto& drive : audio->drives) {
        drive->envelope.assign(1, valueNow(*drive));
        drive->analysis = shifted;
    }
}

}  // namespace fxhost
