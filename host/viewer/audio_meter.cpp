/*
 * Samples an AudioAnalysis at a time into a MeterReading and draws it with Dear ImGui. soundMeter
 * chooses what the meter listens to: the live capture at its latest moment when the session has
 * one, otherwise the scene's audio file at the shown frame's time. drawSoundMeter ties the two
 * steps together under a separator.
 */
#include "host/viewer/audio_meter.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "host/viewer/live_sound.h"
#include "host/viewer/viewer_session.h"

namespace fxhost {

namespace {

// Whether an event of times (increasing) falls in (t - kMeterFlashSeconds, t].
bool eventNear(const std::vector<float>& times, double t) {
    // after is the first event later than t, so the one before it is the latest at or before t.
    // With beats {1.0, 2.0}, the lamp is lit at t 2.05 because 2.0 > 1.95, and unlit at t 2.2
    // because 2.0 is not > 2.1.
    const auto after = std::upper_bound(times.begin(), times.end(), t, [](double a, float b) { return a < double(b); });
    return after != times.begin() && double(*(after - 1)) > t - kMeterFlashSeconds;
}

void lamp(const char* name, bool lit, const ImVec4& colour) {
    // An unlit lamp is a dark grey square of the same 14 px size, so the layout does not shift.
    ImGui::ColorButton(name, lit ? colour : ImVec4(0.15f, 0.15f, 0.17f, 1.0f),
                       ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoDragDrop, ImVec2(14, 14));
    ImGui::SameLine();
    ImGui::TextUnformatted(name);
}

}  // namespace

MeterReading meterAt(const AudioAnalysis& analysis, double t) {
    MeterReading reading;
    // The bands are sized before the early return, so a reading before the sound still draws one
    // zero bar per band.
    reading.bands.assign(analysis.bands.size(), 0.0f);
    // A NaN fails t >= 0.0 as well, so it also yields silence.
    if (!(t >= 0.0)) return reading;  // before the sound begins (NaN too)
    reading.level = analysis.at(analysis.level, float(t));
    for (size_t b = 0; b < analysis.bands.size(); ++b) reading.bands[b] = analysis.at(analysis.bands[b], float(t));
    reading.beat = eventNear(analysis.beats, t);
    reading.onset = eventNear(analysis.onsets, t);
    return reading;
}

void drawAudioMeter(const MeterReading& reading, const std::vector<AudioBand>& bands, const std::string& source) {
    ImGui::TextDisabled("sound: %s", source.c_str());
    const auto bar = [](const char* name, float value) {
        // Only the bar is clamped; the text shows the raw value.
        ImGui::ProgressBar(std::clamp(value, 0.0f, 1.0f), ImVec2(160.0f, 0.0f), "");
        ImGui::SameLine();
        ImGui::Text("%-8s %.2f", name, double(value));
    };
    bar("level", reading.level);
    for (size_t b = 0; b < reading.bands.size(); ++b)
        bar(b < bands.size() ? bands[b].name.c_str() : "band", reading.bands[b]);
    lamp("beat", reading.beat, ImVec4(1.0f, 0.35f, 0.2f, 1.0f));
    ImGui::SameLine();
    lamp("onset", reading.onset, ImVec4(0.3f, 0.8f, 1.0f, 1.0f));
}

bool soundMeter(ViewerSession& session, MeterReading& reading, std::string& source) {
    if (const LiveSound* live = session.live()) {
        reading = meterAt(live->live().analysis(), live->live().now());
        const std::string error = live->error();
        source = error.empty() ? "capture device (live)" : error;
        return true;
    }
    const SceneAudio* audio = session.scene().audio.get();
    if (!audio || !audio->analysis) return false;
    reading = meterAt(*audio->analysis, double(session.renderer().timeOf(session.frame())));
    // Keeps the part after the last '/'; without a '/', npos + 1 wraps to 0 and the whole name is
    // kept.
    source = audio->file.substr(audio->file.find_last_of('/') + 1);
    return true;
}

void drawSoundMeter(ViewerSession& session) {
    MeterReading reading;
    std::string source;
    if (!soundMeter(session, reading, source)) return;
    ImGui::Separator();
    const LiveSound* live = session.live();
    // Without live sound, soundMeter returned true only with a scene audio present, so audio is
    // not null here.
    drawAudioMeter(reading, live ? live->live().bands() : session.scene().audio->bands, source);
}

}  // namespace fxhost
