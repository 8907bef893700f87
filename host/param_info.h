// What the host knows about parameter kinds, and an effect's parameters and
// inputs as a scene file sets them: one entry per base name (a colour or a
// point is one entry), with its kind and its default in the scene's notation.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/json_util.h"
#include "host/runtime.h"

namespace fxhost {

// How a parameter group is set and shown: one number, a toggle, a colour of
// three or four components or a point of three.
enum class ParamShape { Value, Signed, Toggle, Colour, Point };

// One row of the kind table.
struct ParamKindInfo {
    ParamKind kind;
    const char* suffix;  // ends a declared name of this kind; "" for a plain value
    ParamShape shape;
    size_t component;  // place in the group's values: r, g, b, a or x, y, z
};

// The table's row for a kind.
const ParamKindInfo& kindInfo(ParamKind kind);

// The kind a declared name's suffix gives, with the name less its suffix in
// baseName. " [b]" reads as a toggle: only the order of declaration tells a
// colour's blue apart, which is the registry's to judge.
ParamKind kindOfName(const std::string& name, std::string& baseName);

// A group's shape (its first member's); the group must not be empty.
ParamShape shapeOf(const std::vector<const Parameter*>& group);
// True for a colour group that has an alpha component.
bool hasAlpha(const std::vector<const Parameter*>& group);

// A stored field value in the units a scene and the panel use (a signed
// value in -1..1, a toggle 0 or 1), and a value in those units as stored.
float shownValue(ParamShape shape, float stored);
float storedValue(ParamShape shape, float shown);

struct ParamInfo {
    std::string name;                        // base name, the scene's key
    std::string kind;                        // "toggle", "signed -1..1", "value 0..1", "colour [r, g, b]", ...
    Json defaultValue;                       // in the scene's notation
    std::vector<std::string> declaredNames;  // the full display names
};

struct InputInfo {
    int index;
    int type;
    std::string label;
    std::string name;
    std::string sceneKey;  // how a scene delivers it, e.g. "\"mesh\": \"file.obj\""
};

std::vector<ParamInfo> describeParameters(const ParameterRegistry& registry);
std::vector<InputInfo> describeInputs(const ParameterRegistry& registry);

// What a parameter (by base name) holds now, in the scene's notation; null
// when the registry has no such name.
Json currentValue(const ParameterRegistry& registry, const std::string& baseName);

// A float as a short JSON number (six significant digits).
Json shortNumber(float value);

}  // namespace fxhost
