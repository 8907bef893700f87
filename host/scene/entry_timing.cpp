/*
 * Decides, for any scene time, whether a chain entry runs and what clock its effect reads.
 * readEntryTiming builds an EntryTiming from an entry's JSON and seeds the restart list with
 * "start". addSoundRestarts and restartAt later insert further restart times in order, and
 * restartIndex finds the latest one at or before a time for the header's effectTime. runsAt
 * combines the start/end window with the keyed "enabled" track.
 */
#include "host/scene/entry_timing.h"

#include <algorithm>
#include <cmath>

#include "host/scene/scene_limits.h"

namespace fxhost {

bool EntryTiming::runsAt(float t) const {
    // The start bound applies only when "start" was given; end defaults to infinity, and the
    // negated comparison below also turns a NaN time away.
    if (timed && t < start) return false;
    if (!(t < end)) return false;
    // Keys hold 1 or 0 and the 0.5 threshold turns the sampled value back into on or off; with no
    // keys the entry is always on inside its window.
    return enabled.keys.empty() || enabled.sample(t)[0] >= 0.5f;
}

void EntryTiming::restartAt(float t) {
    // A non-finite time is dropped, so restarts stays an ordered list of real times that
    // upper_bound can search.
    if (!std::isfinite(t)) return;
    // upper_bound places an equal time after those already there, so duplicates are kept and the
    // list stays non-decreasing.
    restarts.insert(std::upper_bound(restarts.begin(), restarts.end(), t), t);
}

int EntryTiming::restartIndex(float t) const {
    const auto after = std::upper_bound(restarts.begin(), restarts.end(), t);
    // This counts the restarts at or before t, minus one: with restarts {2, 5}, t = 5 gives
    // upper_bound at the end and index 1, t = 3 gives 0, and t = 1 gives -1.
    return int(after - restarts.begin()) - 1;
}

void addSoundRestarts(EntryTiming& timing, const std::vector<float>& events) {
    // For a timed entry, events at or before its start are skipped, because start is already its
    // first restart; an untimed entry takes every event.
    for (float t : events)
        if (!timing.timed || t > timing.start) timing.restartAt(t);
}

EntryTiming readEntryTiming(const Json& v, const std::string& label, bool child, const SceneFields& fields) {
    EntryTiming timing;
    // keyed is worked out first because it decides both the child refusal and whether the
    // "enabled" track is read at the end.
    const bool keyed = v.contains("animate") && v["animate"].is_object() && v["animate"].contains("enabled");
    if (child && (v.contains("start") || v.contains("end") || keyed))
        fields.fail(label, "\"start\", \"end\" and keyed \"enabled\" go on entries of the chain, not on child effects");
    if (child && v.contains("restart on"))
        fields.fail(label, "\"restart on\" goes on entries of the chain, not on child effects");
    const float limit = SceneLimits::kMaxSeconds;
    if (v.contains("start")) {
        timing.timed = true;
        timing.start = fields.numberIn(v["start"], label + ": start", 0.0f, limit);
        // start is the first restart, so the effect's clock reads 0 there.
        timing.restarts.push_back(timing.start);
    }
    if (v.contains("restart on")) {
        const std::string on = fields.string(v["restart on"], label + ": restart on");
        if (on == "beat")
            timing.restartOn = RestartOn::Beat;
        else if (on == "onset")
            timing.restartOn = RestartOn::Onset;
        else
            fields.fail(label + ": restart on", "unknown event \"" + on + "\" (valid: beat, onset)");
    }
    if (v.contains("end")) {
        timing.end = fields.numberIn(v["end"], label + ": end", 0.0f, limit);
        // The negated test also refuses a NaN; end equal to start is refused as well.
        if (!(timing.end > timing.start))
            fields.fail(label + ": end", "must be later than \"start\" (" + Json(timing.start).dump() + " s), not " +
                                             Json(timing.end).dump() + " s: the entry would never run");
    }
    if (!keyed) return timing;
    const std::string where = label + ": animate.\"enabled\"";
    // The plain "enabled" and keyed "enabled" cannot be combined.
    if (v.contains("enabled")) fields.fail(where, "keys switch the entry on and off: leave out the plain \"enabled\"");
    timing.enabled.name = "enabled";
    timing.enabled.componentCount = 1;
    readTrackKeys(
        timing.enabled, v["animate"]["enabled"], where, true,
        [&](const Json& value, const std::string& at, std::array<float, 4>& out) {
            // Booleans are stored as 1 or 0, the values runsAt tests against 0.5.
            out[0] = fields.boolean(value, at) ? 1.0f : 0.0f;
        },
        fields);
    return timing;
}

}  // namespace fxhost
