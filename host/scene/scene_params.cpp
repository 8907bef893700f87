/*
 * Reads an effect's "params" and "animate" into stored parameter values and tracks, and samples
 * those tracks at scene time. readParameters resolves each name to its parameter group through the
 * registry and converts the scene's notation with groupValues. Fixed values go straight into the
 * fields and are recorded as ParamSetting. Each animated name becomes a ParamTrack whose keys come
 * from readTrackKeys, or whose AudioDrive comes from readAudioDrive and is also gathered into the
 * scene's drive list. apply samples a track and writes it back through the field pointers, and
 * overriddenSettings compares those fields with what was written.
 */
#include "host/scene/scene_params.h"

#include <cmath>

#include "host/scene/param_info.h"
#include "host/base/param_meanings.h"

namespace fxhost {

std::array<float, 4> ParamTrack::sample(float time) const {
    // A sound follower takes over entirely: keys, ease and loop are not consulted.
    if (audio) return audio->sample(time, componentCount);
    std::array<float, 4> out{};
    // With no keys, every component is 0.
    if (keys.empty()) return out;
    if (loop > 0.0f) {
        // fmod keeps the sign of time, so a negative result is shifted up: with loop 2 and time
        // -0.5, fmod gives -0.5, then 1.5.
        time = std::fmod(time, loop);
        if (time < 0.0f) time += loop;
    }
    const Key* a = &keys.front();
    const Key* b = a;
    // Before the first key, or at or after the last, a and b are the same key, so the span is 0
    // and that key's value holds. Otherwise the scan finds the first key later than time. Key
    // times strictly increase (readTrackKeys), so a and b bracket time.
    if (time >= keys.back().time) {
        a = b = &keys.back();
    } else if (time > keys.front().time) {
        for (size_t i = 1; i < keys.size(); ++i)
            if (time < keys[i].time) {
                a = &keys[i - 1];
                b = &keys[i];
                break;
            }
    }
    const float span = b->time - a->time;
    // Hold keeps f at 0, giving a's value right up to b's time. Example: with keys at 1 and 3 and
    // time 2, f is 0.5.
    float f = (ease == Ease::Hold || span <= 0.0f) ? 0.0f : (time - a->time) / span;
    // Smoothstep: the same ends as linear, with zero slope at both keys. An f of 0.25 becomes
    // 0.0625 * 2.5 = 0.15625.
    if (ease == Ease::Smooth) f = f * f * (3.0f - 2.0f * f);
    for (size_t c = 0; c < size_t(componentCount); ++c) out[c] = a->values[c] + (b->values[c] - a->values[c]) * f;
    return out;
}

void ParamTrack::apply(float time) const {
    const std::array<float, 4> values = sample(time);
    // fields holds pointers into the effect's parameters, set by readParameters. Only the first
    // componentCount of them are written.
    for (size_t c = 0; c < size_t(componentCount); ++c) *fields[c] = values[c];
}

namespace {

// "audio": what the follower follows.
void readAudioSource(AudioDrive& drive, const Json& v, const std::string& where, const SceneFields& fields) {
    using Source = AudioDrive::Source;
    const char* const valid = "bass, mid, treble, level, beat, onset or [low, high] in hertz";
    if (v.is_array()) {
        if (v.size() != 2) fields.fail(where, std::string("must be one of ") + valid);
        drive.source = Source::Band;
        // Edges lie in 0..96000 Hz. The !(high > low) test below also rejects equal edges.
        drive.band.low = fields.numberIn(v[0], where + "[0]", 0.0f, 96000.0f);
        drive.band.high = fields.numberIn(v[1], where + "[1]", 0.0f, 96000.0f);
        if (!(drive.band.high > drive.band.low))
            fields.fail(where, "the band's high edge (" + Json(drive.band.high).dump() +
                                   " Hz) must lie above its low edge (" + Json(drive.band.low).dump() + " Hz)");
        // Named the same way bandsIn names a band found in a raw document, so the same edges give
        // the same name whichever path reads them.
        drive.band.name = Json(drive.band.low).dump() + "-" + Json(drive.band.high).dump();
        return;
    }
    if (!v.is_string()) fields.fail(where, std::string("must be one of ") + valid);
    const std::string name = v.get<std::string>();
    if (name == "level") {
        drive.source = Source::Level;
    } else if (name == "beat") {
        drive.source = Source::Beat;
    } else if (name == "onset") {
        drive.source = Source::Onset;
    } else {
        // Any other string must name one of standardBands(); the drive copies that band whole,
        // name and edges.
        for (const AudioBand& band : standardBands())
            if (band.name == name) {
                drive.source = Source::Band;
                drive.band = band;
                return;
            }
        fields.fail(where, "unknown sound \"" + name + "\" (valid: " + valid + ")");
    }
}

void readAudioDrive(ParamTrack& track, const Json& follower, const std::string& where, bool stepOnly,
                    const KeyValueReader& value, const SceneFields& fields) {
    // onlyKeys runs first, so an unknown key is reported before any other problem.
    fields.onlyKeys(follower, where, {"audio", "range", "attack", "release"});
    if (stepOnly) fields.fail(where, "a toggle or a choice cannot follow the sound: key it");
    // A scene read without a drive list has nothing to follow, so any follower in it is refused.
    if (!fields.audioDrives())
        fields.fail(where, "follows the sound, but the scene has no \"audio\": \"file\" to follow");
    auto drive = std::make_shared<AudioDrive>();
    drive->where = where;
    // follower["audio"] is present here, because readTrackKeys calls in only when the object
    // contains "audio".
    readAudioSource(*drive, follower["audio"], where + ".audio", fields);
    if (!follower.contains("range")) fields.fail(where, "needs \"range\": [value at silence, value at full]");
    const Json& range = follower["range"];
    if (!range.is_array() || range.size() != 2) fields.fail(where + ".range", "must be [low, high]");
    // value converts each end just as a key value of this parameter would be read, so low and high
    // hold stored values, component by component.
    value(range[0], where + ".range[0]", drive->low);
    value(range[1], where + ".range[1]", drive->high);
    const bool pulse = drive->source == AudioDrive::Source::Beat || drive->source == AudioDrive::Source::Onset;
    if (follower.contains("attack"))
        drive->attack = fields.numberIn(follower["attack"], where + ".attack", 0.0f, 60.0f);
    // A pulse needs a length to be seen: a quarter of a second unless given.
    drive->release = pulse ? 0.25f : 0.0f;
    if (follower.contains("release"))
        drive->release = fields.numberIn(follower["release"], where + ".release", 0.0f, 60.0f);
    // follower["audio"] is a string here, because only a named sound yields Beat or Onset.
    if (pulse && !(drive->release > 0.0f))
        fields.fail(where + ".release", "a pulse on each " + follower["audio"].get<std::string>() +
                                            " falls off over its release: it must be above 0");
    // The drive is shared: the scene's list holds it so that followSound can fill in its envelope,
    // and the track holds it to sample.
    fields.audioDrives()->push_back(drive);
    track.audio = std::move(drive);
}

}  // namespace

void readTrackKeys(ParamTrack& track, const Json& keySet, const std::string& where, bool stepOnly,
                   const KeyValueReader& value, const SceneFields& fields) {
    // An object that contains "audio" is a follower; any other object, and any array, holds keys.
    if (keySet.is_object() && keySet.contains("audio")) {
        readAudioDrive(track, keySet, where, stepOnly, value, fields);
        return;
    }
    const Json* keys = &keySet;
    // The default ease is Hold for toggles and choices and Linear otherwise; an object may change
    // it below.
    track.ease = stepOnly ? Ease::Hold : Ease::Linear;
    if (keySet.is_object()) {
        fields.onlyKeys(keySet, where, {"keys", "ease", "loop"});
        if (!keySet.contains("keys")) fields.fail(where, "needs \"keys\": [[time, value], ...]");
        keys = &keySet["keys"];
        if (keySet.contains("ease")) {
            const std::string ease = fields.string(keySet["ease"], where + ".ease");
            if (ease == "linear")
                track.ease = Ease::Linear;
            else if (ease == "smooth")
                track.ease = Ease::Smooth;
            else if (ease == "hold")
                track.ease = Ease::Hold;
            else
                fields.fail(where + ".ease", "unknown ease \"" + ease + "\" (valid: linear, smooth, hold)");
            // A step-only parameter switches at its keys, so "hold" is the only ease it accepts.
            if (stepOnly && track.ease != Ease::Hold)
                fields.fail(where + ".ease",
                            "a toggle or a choice switches at its keys: the ease can only be \"hold\"");
        }
        // loop is read before the keys so that each key's time can be checked against it.
        if (keySet.contains("loop")) track.loop = fields.numberIn(keySet["loop"], where + ".loop", 1e-3f, 1e6f);
    } else if (!keySet.is_array()) {
        fields.fail(where,
                    "must be [[time, value], ...] or {\"keys\": [[time, value], ...], \"ease\": ..., \"loop\": "
                    "seconds}");
    }
    // Messages name the "keys" array when the keys sit inside an object, and the track itself
    // otherwise.
    const std::string keysWhere = keySet.is_object() ? where + ".keys" : where;
    if (!keys->is_array() || keys->empty()) fields.fail(keysWhere, "must be a non-empty array of [time, value] keys");
    for (size_t k = 0; k < keys->size(); ++k) {
        const Json& key = (*keys)[k];
        const std::string at = keysWhere + "[" + std::to_string(k) + "]";
        if (!key.is_array() || key.size() != 2) fields.fail(at, "must be a [time, value] pair");
        ParamTrack::Key parsed{fields.number(key[0], at + "[0]"), {}};
        // Times must strictly increase, which the bracketing scan in sample relies on; equal times
        // fail.
        if (!track.keys.empty() && parsed.time <= track.keys.back().time) fields.fail(at, "key times must increase");
        // With a loop, each key time must lie in 0..loop, inclusive at both ends.
        if (track.loop > 0.0f && (parsed.time < 0.0f || parsed.time > track.loop))
            fields.fail(at + "[0]",
                        "a looped key's time lies in 0.." + Json(track.loop).dump() + ", the loop's length");
        value(key[1], at + "[1]", parsed.values);
        track.keys.push_back(parsed);
    }
}

namespace {

// A plain value: a number 0..1, or for a choice also an entry's name.
float plainValue(const Parameter& p, int classIndex, const Json& value, const std::string& where,
                 const SceneFields& fields) {
    const std::optional<ChoiceParam> choice = choiceParam(classIndex, p.name);
    // A parameter that is not a choice is a plain number in 0..1.
    if (!choice) return fields.numberIn(value, where, 0, 1);
    if (value.is_string()) {
        // A string picks a choice entry by name, and storedValue gives that entry's stored value.
        const int entry = choice->entryNamed(value.get<std::string>());
        if (entry < 0)
            fields.fail(where,
                        "unknown " + p.name + " \"" + value.get<std::string>() + "\" (valid: " + choice->list() + ")");
        return choice->storedValue(size_t(entry));
    }
    // A number outside 0..1 gets a message explaining entry values: with 4 entries, entry i is i /
    // 4. A non-number falls through to numberIn, which reports its kind.
    if (value.is_number() && !(value.get<double>() >= 0.0 && value.get<double>() <= 1.0))
        fields.fail(where, "is a choice: give its name (" + choice->list() + ") or a value 0..1 (entry i of " +
                               std::to_string(choice->count) + " is i / " + std::to_string(choice->count) + "), not " +
                               value.dump());
    return fields.numberIn(value, where, 0, 1);
}

// The stored values of a parameter group, in the group's declaration order,
// from a value in the scene's notation.
void groupValues(const std::vector<const Parameter*>& group, int classIndex, const Json& value,
                 const std::string& where, const SceneFields& fields, std::array<float, 4>& out) {
    const ParamShape shape = shapeOf(group);
    // A Value or Signed group given as an object is read as {"units": n}. sliderForUnits inverts
    // the parameter's curve, and the read fails if there is no curve or the units lie outside the
    // slider's reach.
    if (value.is_object() && (shape == ParamShape::Value || shape == ParamShape::Signed)) {
        // A curved slider given in its unit: the curve's inverse gives the slider.
        fields.onlyKeys(value, where, {"units"});
        if (!value.contains("units")) fields.fail(where, "give {\"units\": number} or the slider's value");
        const float units = fields.number(value["units"], where + ".units");
        const UnitsAnswer answer = sliderForUnits(classIndex, group[0]->baseName, double(units));
        if (!answer.curved)
            fields.fail(where, "has no curve to a unit: give the slider's value (" +
                                   std::string(shape == ParamShape::Signed ? "-1 to 1" : "0 to 1") + ")");
        if (!answer.inRange)
            fields.fail(where + ".units",
                        value["units"].dump() + " is outside what the slider reaches (" + answer.range + ")");
        // storedValue maps the slider position onto the field's stored form for this shape.
        out[0] = storedValue(shape, float(answer.slider));
        return;
    }
    switch (shape) {
        case ParamShape::Toggle: out[0] = fields.boolean(value, where) ? 1.0f : 0.0f; return;
        case ParamShape::Signed: out[0] = storedValue(shape, fields.numberIn(value, where, -1, 1)); return;
        case ParamShape::Value: out[0] = plainValue(*group[0], classIndex, value, where, fields); return;
        case ParamShape::Point: {
            const Vec3 p = fields.vec3(value, where);
            const float xyz[3] = {p.x, p.y, p.z};
            // Each member of a point group takes the x, y or z that its kind names, so the group's
            // declaration order need not be x, y, z.
            for (size_t i = 0; i < group.size(); ++i) out[i] = xyz[kindInfo(group[i]->kind).component];
            return;
        }
        case ParamShape::Colour: {
            const bool alpha = hasAlpha(group);
            // Four elements are allowed only when the group has an alpha member.
            if (!value.is_array() || value.size() < 3 || value.size() > (alpha ? 4u : 3u))
                fields.fail(where, alpha ? "is a colour with alpha: give [r, g, b] or [r, g, b, a] in 0..1"
                                         : "is a colour: give [r, g, b] in 0..1");
            // A component the value leaves out (alpha) keeps what the field holds.
            for (size_t i = 0; i < group.size(); ++i) {
                const size_t c = kindInfo(group[i]->kind).component;
                out[i] = c < value.size() ? fields.numberIn(value[c], where + "[" + std::to_string(c) + "]", 0, 1)
                                          : *group[i]->field;
            }
            return;
        }
    }
}

// Whether two stored values differ by more than rounding.
bool differs(float a, float b) { return std::fabs(a - b) > 1e-5f * std::fmax(1.0f, std::fabs(a)); }

}  // namespace

std::vector<ParamTrack> readParameters(const EffectInstance& effect, const std::string& label, const Json& params,
                                       const Json* animate, const SceneFields& fields,
                                       std::vector<ParamSetting>* settings) {
    const ParameterRegistry& registry = effect.registry();
    // Fails on an unknown name, listing the class's base names. A single-valued name declared more
    // than once also fails, since its fields cannot be told apart; colours and points may span
    // several declarations.
    auto groupOf = [&](const std::string& name, const std::string& where) {
        std::vector<const Parameter*> group = registry.group(name);
        if (group.empty()) {
            const std::vector<std::string> names = registry.baseNames();
            fields.fail(where, "unknown parameter \"" + name + "\" of " + effect.className() +
                                   "; valid names: " + (names.empty() ? std::string("(it has none)") : joined(names)));
        }
        const ParamShape shape = shapeOf(group);
        const bool single = shape != ParamShape::Colour && shape != ParamShape::Point;
        if (single && group.size() > 1)
            fields.fail(where, "\"" + name + "\" is declared " + std::to_string(group.size()) +
                                   " times; the host cannot tell them apart");
        return group;
    };

    // Each value is written straight into the effect's fields and recorded together with its
    // written JSON, so that overriddenSettings can later detect a change.
    for (const auto& item : params.items()) {
        const std::string where = label + ": params.\"" + item.key() + "\"";
        const auto group = groupOf(item.key(), where);
        std::array<float, 4> values{};
        groupValues(group, effect.classIndex(), item.value(), where, fields, values);
        ParamSetting setting;
        setting.name = item.key();
        setting.written = item.value();
        setting.componentCount = int(group.size());
        for (size_t i = 0; i < group.size(); ++i) {
            *group[i]->field = values[i];
            setting.fields[i] = group[i]->field;
            setting.stored[i] = values[i];
        }
        if (settings) settings->push_back(std::move(setting));
    }
    std::vector<ParamTrack> tracks;
    // Without an animate object there are only fixed params and no tracks.
    if (!animate) return tracks;
    for (const auto& item : animate->items()) {
        // The entry's own keys: its transform's, and whether it runs (entry_timing).
        if (item.key().rfind("transform.", 0) == 0 || item.key() == "enabled") continue;
        const std::string where = label + ": animate.\"" + item.key() + "\"";
        const auto group = groupOf(item.key(), where);
        ParamTrack track;
        track.name = item.key();
        track.componentCount = int(group.size());
        for (size_t i = 0; i < group.size(); ++i) track.fields[i] = group[i]->field;
        const ParamShape shape = shapeOf(group);
        // Toggles, and plain values that are choices, may only hold or switch.
        const bool stepOnly =
            shape == ParamShape::Toggle || (shape == ParamShape::Value && choiceParam(effect.classIndex(), item.key()));
        readTrackKeys(
            track, item.value(), where, stepOnly,
            [&](const Json& v, const std::string& at, std::array<float, 4>& out) {
                groupValues(group, effect.classIndex(), v, at, fields, out);
            },
            fields);
        tracks.push_back(std::move(track));
    }
    return tracks;
}

std::vector<std::string> overriddenSettings(int classIndex, const std::string& label,
                                            const std::vector<ParamSetting>& settings,
                                            const ParameterRegistry& registry) {
    std::vector<std::string> lines;
    for (const ParamSetting& s : settings) {
        bool replaced = false;
        // A component counts as replaced when it now differs from what was stored by more than
        // 1e-5, scaled by the stored value's size once that size exceeds 1.
        for (size_t c = 0; c < size_t(s.componentCount); ++c) replaced = replaced || differs(*s.fields[c], s.stored[c]);
        if (!replaced) continue;
        std::string line = label + ": \"" + s.name + "\" set to " + s.written.dump() + " is now " +
                           currentValue(registry, s.name, classIndex).dump();
        // The reason is appended only when overrideReason gives a non-empty string.
        const std::string why = overrideReason(classIndex, s.name);
        if (!why.empty()) line += ": " + why;
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace fxhost
