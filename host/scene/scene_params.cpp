#include "host/scene/scene_params.h"

#include "host/plugin/param_info.h"

namespace fxhost {

void ParamTrack::apply(float time) const {
    if (keys.empty()) return;
    const Key* a = &keys.front();
    const Key* b = a;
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
    const float f = (step || span <= 0.0f) ? 0.0f : (time - a->time) / span;
    for (int c = 0; c < componentCount; ++c)
        *fields[size_t(c)] = a->values[size_t(c)] + (b->values[size_t(c)] - a->values[size_t(c)]) * f;
}

namespace {

// The stored values of a parameter group, in the group's declaration order,
// from a value in the scene's notation.
void groupValues(const std::vector<const Parameter*>& group, const Json& value, const std::string& where,
                 const SceneFields& fields, std::array<float, 4>& out) {
    const ParamShape shape = shapeOf(group);
    switch (shape) {
        case ParamShape::Toggle: out[0] = fields.boolean(value, where) ? 1.0f : 0.0f; return;
        case ParamShape::Signed: out[0] = storedValue(shape, fields.numberIn(value, where, -1, 1)); return;
        case ParamShape::Value: out[0] = fields.numberIn(value, where, 0, 1); return;
        case ParamShape::Point: {
            const Vec3 p = fields.vec3(value, where);
            const float xyz[3] = {p.x, p.y, p.z};
            for (size_t i = 0; i < group.size(); ++i) out[i] = xyz[kindInfo(group[i]->kind).component];
            return;
        }
        case ParamShape::Colour: {
            const bool alpha = hasAlpha(group);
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

}  // namespace

std::vector<ParamTrack> readParameters(const EffectInstance& effect, const std::string& label, const Json& params,
                                       const Json* animate, const SceneFields& fields) {
    const ParameterRegistry& registry = effect.registry();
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

    for (const auto& item : params.items()) {
        const std::string where = label + ": params.\"" + item.key() + "\"";
        const auto group = groupOf(item.key(), where);
        std::array<float, 4> values{};
        groupValues(group, item.value(), where, fields, values);
        for (size_t i = 0; i < group.size(); ++i) *group[i]->field = values[i];
    }
    std::vector<ParamTrack> tracks;
    if (!animate) return tracks;
    for (const auto& item : animate->items()) {
        const std::string where = label + ": animate.\"" + item.key() + "\"";
        const auto group = groupOf(item.key(), where);
        const Json& keys = item.value();
        if (!keys.is_array() || keys.empty()) fields.fail(where, "must be a non-empty array of [time, value] keys");
        ParamTrack track;
        track.name = item.key();
        track.componentCount = int(group.size());
        track.step = shapeOf(group) == ParamShape::Toggle;
        for (size_t i = 0; i < group.size(); ++i) track.fields[i] = group[i]->field;
        for (size_t k = 0; k < keys.size(); ++k) {
            const std::string at = where + "[" + std::to_string(k) + "]";
            if (!keys[k].is_array() || keys[k].size() != 2) fields.fail(at, "must be a [time, value] pair");
            ParamTrack::Key key{fields.number(keys[k][0], at + "[0]"), {}};
            if (!track.keys.empty() && key.time <= track.keys.back().time) fields.fail(at, "key times must increase");
            groupValues(group, keys[k][1], at + "[1]", fields, key.values);
            track.keys.push_back(key);
        }
        tracks.push_back(std::move(track));
    }
    return tracks;
}

}  // namespace fxhost
