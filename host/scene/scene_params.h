// A chain entry's parameter values: "params" sets an effect's fields once,
// "animate" gives it keyframed tracks that the renderer applies each frame.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "host/plugin/host_objects.h"
#include "host/scene/scene_fields.h"

namespace fxhost {

// A parameter's value over time: keys of stored component values, linear in
// between (toggles step), held before the first and after the last key.
struct ParamTrack {
    struct Key {
        float time;
        std::array<float, 4> values;
    };
    std::string name;
    std::array<float*, 4> fields{};
    int componentCount = 0;
    bool step = false;
    std::vector<Key> keys;

    void apply(float time) const;
};

// Sets the effect's fields from params (an object of base name: value) and
// returns a track for each entry of animate (an object of base name:
// [[time, value], ...], or null). label names the chain entry in messages.
std::vector<ParamTrack> readParameters(const EffectInstance& effect, const std::string& label, const Json& params,
                                       const Json* animate, const SceneFields& fields);

}  // namespace fxhost
