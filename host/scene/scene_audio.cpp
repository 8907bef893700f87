#include "host/scene/scene_audio.h"

#include <algorithm>
#include <cmath>

namespace fxhost {

namespace {

// The share of the way to a new value a follower goes in one hop, for a time
// constant of seconds (0: all of it).
float step(float seconds, float hopSeconds) { return seconds > 0.0f ? 1.0f - std::exp(-hopSeconds / seconds) : 1.0f; }

// A pulse at each event: rising over attack to 1, falling over release to 0;
// where pulses overlap the higher counts (the rising ones and the latest that
// has risen: the older have fallen further).
float pulses(const std::vector<float>& events, float t, float attack, float release) {
    float v = 0.0f;
    auto it = std::upper_bound(events.begin(), events.end(), t);
    while (it != events.begin()) {
        const float since = t - *--it;
        if (since > attack + release) break;
        // (A release of 0, which a scene cannot give, leaves the event's instant alone.)
        const float fall = since - attack;
        const float p = since < attack ? since / attack : release > 0.0f ? 1.0f - fall / release : float(fall <= 0.0f);
        v = std::max(v, p);
        if (since >= attack) break;  // older pulses have fallen further
    }
    return std::clamp(v, 0.0f, 1.0f);
}

bool sameBand(const AudioBand& a, const AudioBand& b) { return a.low == b.low && a.high == b.high; }

}  // namespace

float AudioDrive::value(float t) const {
    if (!analysis) return 0.0f;
    switch (source) {
        case Source::Beat: return pulses(analysis->beats, t, attack, release);
        case Source::Onset: return pulses(analysis->onsets, t, attack, release);
        case Source::Level:
        case Source::Band: break;
    }
    return std::clamp(analysis->at(envelope, t), 0.0f, 1.0f);
}

std::array<float, 4> AudioDrive::sample(float t, int componentCount) const {
    const float v = value(t);
    std::array<float, 4> out{};
    for (size_t c = 0; c < size_t(componentCount) && c < out.size(); ++c) out[c] = low[c] + (high[c] - low[c]) * v;
    return out;
}

namespace {

// The standard bands, then the others by their edges, each once: the same
// list whatever order the scene names them in (the read cache's key).
std::vector<AudioBand> withStandard(std::vector<AudioBand> others) {
    std::sort(others.begin(), others.end(),
              [](const AudioBand& a, const AudioBand& b) { return a.low != b.low ? a.low < b.low : a.high < b.high; });
    std::vector<AudioBand> bands = standardBands();
    for (const AudioBand& band : others)
        if (std::none_of(bands.begin(), bands.end(), [&](const AudioBand& b) { return sameBand(b, band); }))
            bands.push_back(band);
    return bands;
}

void bandsIn(const Json& v, std::vector<AudioBand>& out, int depth) {
    if (depth > 64) return;
    if (v.is_object()) {
        const auto audio = v.find("audio");
        if (audio != v.end() && audio->is_array() && audio->size() == 2 && (*audio)[0].is_number() &&
            (*audio)[1].is_number() && v.contains("range")) {
            const float low = (*audio)[0].get<float>(), high = (*audio)[1].get<float>();
            out.push_back({Json(low).dump() + "-" + Json(high).dump(), low, high});
        }
    }
    if (v.is_object() || v.is_array())
        for (const Json& item : v) bandsIn(item, out, depth + 1);
}

}  // namespace

std::vector<AudioBand> bandsFor(const AudioDrives& drives) {
    std::vector<AudioBand> others;
    for (const auto& d : drives)
        if (d->source == AudioDrive::Source::Band) others.push_back(d->band);
    return withStandard(std::move(others));
}

std::vector<AudioBand> bandsOfDocument(const Json& doc) {
    std::vector<AudioBand> others;
    bandsIn(doc, others, 0);
    return withStandard(std::move(others));
}

void followSound(const AudioDrives& drives, const std::shared_ptr<const AudioAnalysis>& analysis,
                 const std::vector<AudioBand>& bands) {
    for (const auto& d : drives) {
        d->analysis = analysis;
        d->envelope.clear();
        const std::vector<float>* input = nullptr;
        if (d->source == AudioDrive::Source::Level) {
            input = &analysis->level;
        } else if (d->source == AudioDrive::Source::Band) {
            for (size_t b = 0; b < bands.size() && b < analysis->bands.size(); ++b)
                if (sameBand(bands[b], d->band)) {
                    input = &analysis->bands[b];
                    break;
                }
        }
        if (!input) continue;  // a pulse reads the events themselves
        const float up = step(d->attack, analysis->hopSeconds), down = step(d->release, analysis->hopSeconds);
        d->envelope.resize(input->size());
        float e = 0.0f;
        for (size_t i = 0; i < input->size(); ++i) {
            const float x = (*input)[i];
            e += (x > e ? up : down) * (x - e);
            d->envelope[i] = e;
        }
    }
}

}  // namespace fxhost
