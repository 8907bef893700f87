// When a chain entry runs: "start" and "end" place it in the scene's time,
// "enabled" keyed in "animate" switches it on and off. Outside its time, or
// switched off, an entry is skipped: the mesh passes it unchanged. "restart
// on" ("beat" or "onset" of the scene's sound) and live callers start it
// afresh at further times, as "start" does.
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "host/io/json_reading.h"
#include "host/scene/scene_fields.h"
#include "host/scene/scene_params.h"

namespace fxhost {

// The events of the scene's sound an entry restarts on.
enum class RestartOn { Nothing, Beat, Onset };

struct EntryTiming {
    // "start" given: the entry's effect starts afresh there, its clock
    // reading 0 at start; without it the effect's clock begins with the run
    // (at -preroll).
    bool timed = false;
    float start = 0.0f;
    float end = std::numeric_limits<float>::infinity();
    ParamTrack enabled;  // no keys: always on; a key's value is 1 (on) or 0 (off), held
    // Scene times at which the entry starts afresh, increasing: "start" (the
    // first), the sound's events of "restart on", and live restarts.
    std::vector<float> restarts;
    RestartOn restartOn = RestartOn::Nothing;

    // Adds a restart at scene time t, keeping the order (live restarts).
    void restartAt(float t);
    // The index in restarts of the latest restart at or before t; -1 when
    // there is none (the effect runs on the run's own clock).
    int restartIndex(float t) const;

    // Whether the entry runs at scene time t.
    bool runsAt(float t) const;
    // Whether scene time t lies before the entry's start (it has not begun).
    bool before(float t) const { return timed && t < start; }
    // The time the entry's effect is given at scene time t, when the scene
    // runs preroll seconds before its frame 0.
    // The clock reads 0 at the latest restart.
    float effectTime(float t, float preroll) const {
        const int i = restartIndex(t);
        return i >= 0 ? t - restarts[size_t(i)] : t + preroll;
    }
};

// Reads "start", "end", "restart on" and "animate"."enabled" of the chain
// entry v (an object); label names it in messages. Child effects take none of
// them: child says which the entry is. The restarts of "restart on" are added
// once the sound is analysed (addSoundRestarts).
EntryTiming readEntryTiming(const Json& v, const std::string& label, bool child, const SceneFields& fields);

// Adds the events of "restart on" (times in seconds, increasing) at or after
// the entry's start.
void addSoundRestarts(EntryTiming& timing, const std::vector<float>& events);

}  // namespace fxhost
