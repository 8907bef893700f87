// A chain entry's parameter values: "params" sets an effect's fields once,
// "animate" gives it keyframed tracks that the renderer applies each frame.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "host/base/host_objects.h"
#include "host/scene/scene_audio.h"
#include "host/scene/scene_fields.h"

namespace fxhost {

// How a track moves from one key to the next: straight, eased in and out
// (a cubic Hermite curve with zero slopes at both keys), or not until the next.
enum class Ease { Linear, Smooth, Hold };

// A parameter's value over time: keys of stored component values, eased
// between keys, held before the first and after the last key. With a loop
// the keys repeat every loop seconds: time t reads the keys at t mod loop.
// Or, in place of keys, the scene's sound followed (audio): it reads the
// scene's clock, not the entry's (sampleTime).
struct ParamTrack {
    struct Key {
        float time;
        std::array<float, 4> values;
    };
    std::string name;
    std::array<float*, 4> fields{};
    int componentCount = 0;
    Ease ease = Ease::Linear;
    float loop = 0.0f;  // seconds; 0 plays the keys once
    std::vector<Key> keys;
    std::shared_ptr<const AudioDrive> audio;

    // The values at time, by component.
    std::array<float, 4> sample(float time) const;
    void apply(float time) const;
    // The time to sample at, given the entry's clock and the scene's.
    float sampleTime(float entryTime, float sceneTime) const { return audio ? sceneTime : entryTime; }
};

// A value the scene's "params" set, kept to tell afterwards whether the
// effect replaced it.
struct ParamSetting {
    std::string name;  // base name
    Json written;      // as the scene wrote it
    std::array<float*, 4> fields{};
    std::array<float, 4> stored{};
    int componentCount = 0;
};

// Reads a key set: [[time, value], ...] or {"keys": [...], "ease": ..., "loop": seconds},
// or a follower of the sound: {"audio": ..., "range": [low, high], "attack": s,
// "release": s} (added to fields.audioDrives()). value reads one key's value
// (or one end of the range) into its stored components; stepOnly marks a
// value that only switches (a toggle, a choice), whose ease can only be
// "hold" and which cannot follow the sound.
using KeyValueReader = std::function<void(const Json& value, const std::string& where, std::array<float, 4>& out)>;
void readTrackKeys(ParamTrack& track, const Json& keySet, const std::string& where, bool stepOnly,
                   const KeyValueReader& value, const SceneFields& fields);

// Sets the effect's fields from params (an object of base name: value) and
// returns a track for each entry of animate (an object of base name: a key
// set, or null) that names a parameter; keys of animate that begin with
// "transform." and "enabled" are left to the caller. label names the chain entry in
// messages. settings receives what params set.
std::vector<ParamTrack> readParameters(const EffectInstance& effect, const std::string& label, const Json& params,
                                       const Json* animate, const SceneFields& fields,
                                       std::vector<ParamSetting>* settings = nullptr);

// One line for each setting whose fields no longer hold what the scene set:
// "<label>: "<name>" set to <value> is now <value>[: <why>]".
std::vector<std::string> overriddenSettings(int classIndex, const std::string& label,
                                            const std::vector<ParamSetting>& settings,
                                            const ParameterRegistry& registry);

}  // namespace fxhost
