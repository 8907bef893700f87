/*
 * Turns an effect's parameter registry into the descriptions a scene file works with. Each base
 * name's group of Parameter entries is rendered in the scene's JSON notation (a boolean, a number,
 * a choice's name or a list of components) and labelled with a kind text. Catalogue meaning,
 * overrides and choices are attached when the factory index finds a row for the name.
 * describeInputs maps each declared input to the scene key that delivers it, and currentValue
 * reads the live fields through the same notation.
 */
#include "host/scene/param_info.h"

#include <meshfx/catalogue.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "host/base/param_meanings.h"

namespace fxhost {

namespace {

// A group's stored values (its defaults, or what its fields hold now) in the
// scene's notation; a choice's named entry by its name when the class is known.
Json notation(const std::vector<const Parameter*>& group, bool defaults, int classIndex) {
    // defaults selects the declared default over the live field, so the same routine serves
    // describeParameters and currentValue.
    auto value = [defaults](const Parameter* p) { return defaults ? p->defaultValue : *p->field; };
    const ParamShape shape = shapeOf(group);
    switch (shape) {
        // A toggle is true whenever its shown value is non-zero.
        case ParamShape::Toggle: return shownValue(shape, value(group.front())) != 0.0f;
        case ParamShape::Value:
            // A value the catalogue lists as a choice shows its entry's name; an empty name falls
            // back to the number.
            if (const auto choice = choiceParam(classIndex, group.front()->name)) {
                const std::string name = choice->nameOf(value(group.front()));
                if (!name.empty()) return name;
            }
            return shortNumber(value(group.front()));
        case ParamShape::Signed: return shortNumber(shownValue(shape, value(group.front())));
        case ParamShape::Colour:
        case ParamShape::Point: break;
    }
    std::array<float, 4> components{};
    // Each member's kind gives its slot, so members may come in any order; slots no member fills
    // stay 0.
    for (const Parameter* m : group) components[kindInfo(m->kind).component] = value(m);
    // Only a colour with an alpha member gives four numbers; points and other colours give three.
    const size_t count = shape == ParamShape::Colour && hasAlpha(group) ? 4 : 3;
    Json list = Json::array();
    for (size_t c = 0; c < count; ++c) list.push_back(shortNumber(components[c]));
    return list;
}

const char* shapeText(ParamShape shape, bool alpha) {
    switch (shape) {
        case ParamShape::Toggle: return "toggle";
        case ParamShape::Signed: return "signed -1..1";
        case ParamShape::Value: return "value 0..1";
        case ParamShape::Point: return "point [x, y, z]";
        case ParamShape::Colour: break;
    }
    return alpha ? "colour [r, g, b, a]" : "colour [r, g, b]";
}

}  // namespace

ParamShape shapeOf(const std::vector<const Parameter*>& group) { return kindInfo(group.front()->kind).shape; }

bool hasAlpha(const std::vector<const Parameter*>& group) {
    return std::any_of(group.begin(), group.end(), [](const Parameter* p) { return p->kind == ParamKind::Alpha; });
}

Json shortNumber(float value) {
    char text[32];
    // Printing six significant digits and reading back drops float noise: 0.1f, stored as
    // 0.100000001..., comes back as 0.1.
    std::snprintf(text, sizeof text, "%.6g", double(value));
    return Json(std::strtod(text, nullptr));
}

Json currentValue(const ParameterRegistry& registry, const std::string& baseName, int classIndex) {
    const std::vector<const Parameter*> group = registry.group(baseName);
    return group.empty() ? Json() : notation(group, false, classIndex);
}

std::vector<ParamInfo> describeParameters(const ParameterRegistry& registry, int classIndex) {
    std::vector<ParamInfo> result;
    for (const std::string& name : registry.baseNames()) {
        ParamInfo info;
        info.name = name;
        const std::vector<const Parameter*> group = registry.group(name);
        for (const Parameter* member : group) info.declaredNames.push_back(member->name);
        info.defaultValue = notation(group, true, classIndex);
        info.kind = shapeText(shapeOf(group), hasAlpha(group));
        // Without a row, meaning, overrides and choices stay empty and choiceCount stays 0.
        if (const meshfx::ParamMeaning* row = meshfx::findParamMeaning(classIndex, name.c_str())) {
            info.meaning = row->meaning;
            if (row->overrides) info.overrides = row->overrides;
            // Only the namedChoices entries are copied by name; choiceCount is kept separately as
            // the divisor of the choice's values.
            for (int c = 0; c < row->namedChoices; ++c) info.choices.emplace_back(row->choices[c]);
            info.choiceCount = row->choiceCount;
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
        // The index is the position in the registry's input list, the same position the scene's
        // input setters are given.
        result.push_back({int(i), d.type, d.label, d.name, key});
    }
    return result;
}

}  // namespace fxhost
