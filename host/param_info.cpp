/*
 * Turns a registry's parameter groups into the scene file's notation and into descriptions for
 * listing. notation reads one group, either its declared defaults or what its fields hold now, and
 * shapes the result by the first member's kind: a bool, one number, or an array of three or four
 * numbers. describeParameters and currentValue both go through notation, so a listed default and a
 * current value have the same form. describeInputs gives each declared input its position and the
 * text a scene uses to set it.
 */
#include "host/param_info.h"

#include <cstdio>
#include <cstdlib>

namespace fxhost {

Json shortNumber(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", double(value));
    return Json(std::strtod(text, nullptr));
}

namespace {

// A group's stored values (its defaults, or what its fields hold now) in the
// scene's notation.
Json notation(const std::vector<const Parameter*>& group, bool defaults) {
    // Each member's value comes from its declared default or, for live values, from the field it
    // points to.
    auto value = [defaults](const Parameter* p) { return defaults ? p->defaultValue : *p->field; };
    const Parameter& first = *group.front();
    switch (first.kind) {
        // A toggle is on from 0.5 up, so a stored 0.5 reads as true.
        case ParamKind::Toggle: return value(&first) >= 0.5f;
        // Signed values are stored in 0..1 and shown in -1..1: a stored 0.75 gives 2 * 0.75 - 1 =
        // 0.5.
        case ParamKind::Signed: return shortNumber(2.0f * value(&first) - 1.0f);
        case ParamKind::Plain: return shortNumber(value(&first));
        case ParamKind::PointX:
        case ParamKind::PointY:
        case ParamKind::PointZ: {
            // Members are placed by kind, not by their order in the group, and a component with no
            // member stays 0.
            float xyz[3] = {};
            for (const Parameter* m : group)
                xyz[m->kind == ParamKind::PointX ? 0 : m->kind == ParamKind::PointY ? 1 : 2] = value(m);
            return Json::array({shortNumber(xyz[0]), shortNumber(xyz[1]), shortNumber(xyz[2])});
        }
        // Every kind not handled above is taken as a colour component, and any kind other than
        // red, green or blue counts as alpha.
        default: {
            float rgba[4] = {};
            bool alpha = false;
            for (const Parameter* m : group) {
                const int c = m->kind == ParamKind::Red ? 0 : m->kind == ParamKind::Green ? 1 : m->kind == ParamKind::Blue ? 2 : 3;
                rgba[c] = value(m);
                alpha = alpha || c == 3;
            }
            Json rgb = Json::array({shortNumber(rgba[0]), shortNumber(rgba[1]), shortNumber(rgba[2])});
            // A four-element array comes out only when some member supplied alpha, so a
            // three-member colour gives [r, g, b].
            if (alpha) rgb.push_back(shortNumber(rgba[3]));
            return rgb;
        }
    }
}

}  // namespace

Json currentValue(const ParameterRegistry& registry, const std::string& baseName) {
    const std::vector<const Parameter*> group = registry.group(baseName);
    // An unknown base name gives an empty group, which is answered with null instead of reaching
    // notation, since notation reads the group's first member.
    return group.empty() ? Json() : notation(group, false);
}

std::vector<ParamInfo> describeParameters(const ParameterRegistry& registry) {
    std::vector<ParamInfo> result;
    for (const std::string& name : registry.baseNames()) {
        ParamInfo info;
        info.name = name;
        const std::vector<const Parameter*> group = registry.group(name);
        for (const Parameter* member : group) info.declaredNames.push_back(member->name);
        info.defaultValue = notation(group, true);
        switch (group.front()->kind) {
            case ParamKind::Toggle: info.kind = "toggle"; break;
            case ParamKind::Signed: info.kind = "signed -1..1"; break;
            case ParamKind::Plain: info.kind = "value 0..1"; break;
            case ParamKind::PointX:
            case ParamKind::PointY:
            case ParamKind::PointZ: info.kind = "point [x, y, z]"; break;
            // The colour label follows the default's length, which notation makes 4 only when an
            // alpha member exists.
            default: info.kind = info.defaultValue.size() == 4 ? "colour [r, g, b, a]" : "colour [r, g, b]"; break;
        }
        result.push_back(std::move(info));
    }
    return result;
}

std::vector<InputInfo> describeInputs(const ParameterRegistry& registry) {
    std::vector<InputInfo> result;
    const auto& inputs = registry.inputs();
    for (size_t i = 0; i < inputs.size(); ++i) {
        const InputDecl& d = inputs[i];
        std::string key;
        switch (d.type) {
            case kInputMeshFile: key = "\"mesh\": \"file.obj\""; break;
            case kInputEffectList: key = "\"children\": [effects]"; break;
            // For an integer input labelled "steps", the key reads "steps": <whole number>.
            case kInputInteger: key = "\"" + d.label + "\": <whole number>"; break;
            default: key = "(not settable from a scene)"; break;
        }
        // The index is the input's position in the registry's list.
        result.push_back({int(i), d.type, d.label, d.name, key});
    }
    return result;
}

}  // namespace fxhost
