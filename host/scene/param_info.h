// An effect's parameters and inputs as a scene file sets them: one entry per
// base name (a colour or a point is one entry), with its kind, its default in
// the scene's notation and what it means (the SDK catalogue's text).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/base/host_objects.h"
#include "host/io/json_reading.h"
#include "host/base/param_kinds.h"

namespace fxhost {

// A group's shape (its first member's); the group must not be empty.
ParamShape shapeOf(const std::vector<const Parameter*>& group);
// True for a colour group that has an alpha component.
bool hasAlpha(const std::vector<const Parameter*>& group);

struct ParamInfo {
    std::string name;                        // base name, the scene's key
    std::string kind;                        // "toggle", "signed -1..1", "value 0..1", "colour [r, g, b]", ...
    Json defaultValue;                       // in the scene's notation
    std::vector<std::string> declaredNames;  // the full display names
    // From the SDK catalogue's row of the name: empty (and no choices) when
    // the class is not known or the catalogue has no row for the name.
    std::string meaning;               // what it does, in users' words
    std::string overrides;             // when the effect replaces what the host set
    std::vector<std::string> choices;  // a choice's named entries, in index order
    int choiceCount = 0;               // n: entry k is the value k / n; 0 for no choice
};

struct InputInfo {
    int index;
    int type;
    std::string label;
    std::string name;
    std::string sceneKey;  // how a scene delivers it, e.g. "\"mesh\": \"file.obj\""
};

// classIndex, the effect's factory index, finds the parameters' texts in the
// SDK catalogue (and shows a choice's default by its name); -1 leaves them empty.
std::vector<ParamInfo> describeParameters(const ParameterRegistry& registry, int classIndex = -1);
std::vector<InputInfo> describeInputs(const ParameterRegistry& registry);

// What a parameter (by base name) holds now, in the scene's notation; null
// when the registry has no such name.
// With the class's factory index, a choice's named entry shows as its name.
Json currentValue(const ParameterRegistry& registry, const std::string& baseName, int classIndex = -1);

// A float as a short JSON number (six significant digits).
Json shortNumber(float value);

}  // namespace fxhost
