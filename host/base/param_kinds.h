// The parameter kinds the host tells apart by a declared name's suffix, and
// how each kind is set and shown. The registry reads a kind from each name it
// is given; scenes and the panel write values through the shapes.
#pragma once

#include <cstddef>
#include <string>

namespace fxhost {

// A parameter's kind, read from its name's suffix.
enum class ParamKind { Plain, Signed, Toggle, Red, Green, Blue, Alpha, PointX, PointY, PointZ };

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

// A stored field value in the units a scene and the panel use (a signed
// value in -1..1, a toggle 0 or 1), and a value in those units as stored.
float shownValue(ParamShape shape, float stored);
float storedValue(ParamShape shape, float shown);

}  // namespace fxhost
