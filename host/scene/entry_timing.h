// When a chain entry runs: "start" and "end" place it in the scene's time,
// "enabled" keyed in "animate" switches it on and off. Outside its time, or
// switched off, an entry is skipped: the mesh passes it unchanged.
#pragma once

#include <limits>
#include <string>

#include "host/io/json_reading.h"
#include "host/scene/scene_fields.h"
#include "host/scene/scene_params.h"

namespace fxhost {

struct EntryTiming {
    // "start" given: the entry's effect starts afresh there, its clock
    // reading 0 at start; without it the effect's clock begins with the run
    // (at -preroll).
    bool timed = false;
    float start = 0.0f;
    float end = std::numeric_limits<float>::infinity();
    ParamTrack enabled;  // no keys: always on; a key's value is 1 (on) or 0 (off), held

    // Whether the entry runs at scene time t.
    bool runsAt(float t) const;
    // Whether scene time t lies before the entry's start (it has not begun).
    bool before(float t) const { return timed && t < start; }
    // The time the entry's effect is given at scene time t, when the scene
    // runs preroll seconds before its frame 0.
    float effectTime(float t, float preroll) const { return t - (timed ? start : -preroll); }
};

// Reads "start", "end" and "animate"."enabled" of the chain entry v (an
// object); label names it in messages. Child effects take none of them:
// child says which the entry is.
EntryTiming readEntryTiming(const Json& v, const std::string& label, bool child, const SceneFields& fields);

}  // namespace fxhost
