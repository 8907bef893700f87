#include "host/param_info.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace fxhost {

Json shortNumber(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", double(value));
    return Json(std::strtod(text, nullptr));
}

std::vector<ParamInfo> describeParameters(const ParameterRegistry& registry) {
    std::vector<ParamInfo> result;
    for (const Parameter& p : registry.parameters()) {
        if (std::any_of(result.begin(), result.end(), [&](const ParamInfo& i) { return i.name == p.baseName; }))
            continue;
        ParamInfo info;
        info.name = p.baseName;
        const std::vector<const Parameter*> group = registry.group(p.baseName);
        for (const Parameter* member : group) info.declaredNames.push_back(member->name);
        switch (p.kind) {
            case ParamKind::Toggle:
                info.kind = "toggle";
                info.defaultValue = p.defaultValue >= 0.5f;
                break;
            case ParamKind::Signed:
                info.kind = "signed -1..1";
                info.defaultValue = shortNumber(2.0f * p.defaultValue - 1.0f);
                break;
            case ParamKind::Plain:
                info.kind = "value 0..1";
                info.defaultValue = shortNumber(p.defaultValue);
                break;
            case ParamKind::PointX:
            case ParamKind::PointY:
            case ParamKind::PointZ: {
                info.kind = "point [x, y, z]";
                float xyz[3] = {};
                for (const Parameter* m : group)
                    xyz[m->kind == ParamKind::PointX ? 0 : m->kind == ParamKind::PointY ? 1 : 2] = m->defaultValue;
                info.defaultValue = Json::array({shortNumber(xyz[0]), shortNumber(xyz[1]), shortNumber(xyz[2])});
                break;
            }
            default: {
                float rgba[4] = {};
                bool alpha = false;
                for (const Parameter* m : group) {
                    const int c = m->kind == ParamKind::Red ? 0 : m->kind == ParamKind::Green ? 1 : m->kind == ParamKind::Blue ? 2 : 3;
                    rgba[c] = m->defaultValue;
                    alpha = alpha || c == 3;
                }
                info.kind = alpha ? "colour [r, g, b, a]" : "colour [r, g, b]";
                info.defaultValue = Json::array({shortNumber(rgba[0]), shortNumber(rgba[1]), shortNumber(rgba[2])});
                if (alpha) info.defaultValue.push_back(shortNumber(rgba[3]));
                break;
            }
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
            case kInputInteger: key = "\"" + d.label + "\": <whole number>"; break;
            default: key = "(not settable from a scene)"; break;
        }
        result.push_back({int(i), d.type, d.label, d.name, key});
    }
    return result;
}

}  // namespace fxhost
