// The control panel's sound meter: the level, the energy of each band and a
// flash at each beat and onset, read from an analysis at the time the viewer
// shows (the scene's clock for its "audio" file, the latest moment for the
// live capture).
#pragma once

#include <string>
#include <vector>

#include "host/io/audio_analysis.h"

namespace fxhost {

// How long a beat or an onset stays lit: long enough to be seen at any frame
// rate the viewer runs at, short enough that quick events stay apart.
constexpr double kMeterFlashSeconds = 0.1;

struct MeterReading {
    float level = 0.0f;                // 0..1
    std::vector<float> bands;          // 0..1, in the analysis's order
    bool beat = false, onset = false;  // an event within kMeterFlashSeconds up to the time
};

// The analysis at time t (held past its end; silent before 0 and for an
// empty analysis).
MeterReading meterAt(const AudioAnalysis& analysis, double t);

// Draws the meter into the current Dear ImGui window: what it listens to
// (source), a level bar, one bar per band named by bands (as many as the
// reading holds) and the beat and onset lamps.
void drawAudioMeter(const MeterReading& reading, const std::vector<AudioBand>& bands, const std::string& source);

class ViewerSession;

// What the session's meter shows: the live sound at its latest moment, else
// the scene's "audio" at the frame's time; false when there is no sound.
// source names it.
bool soundMeter(ViewerSession& session, MeterReading& reading, std::string& source);
// The session's meter in the panel, under a separator; nothing without sound.
void drawSoundMeter(ViewerSession& session);

}  // namespace fxhost
