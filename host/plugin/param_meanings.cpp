/*
 * Holds two fixed tables the host looks up by name: choices, whose named entries map to stored
 * fractions of a count, and reasons why an effect replaces a parameter value the host set. Both
 * lookups scan their small static arrays in order with exact string comparison and return the
 * first matching row. choiceParam hands out a pointer into the static table, so it stays valid for
 * the program's life; overrideReason returns the reason as a new string.
 */
#include "host/plugin/param_meanings.h"

#include <cstring>

namespace fxhost {

namespace {

// Named after what each mode does to the picture behind.
const ChoiceParam kChoices[] = {
    {"blending mode", 64, {"none", "add", "alpha", "multiply", "reverse-subtract", "subtract", "min", "max"}},
    {"culling", 3, {"none", "back", "front"}},
};

// A row with a null className matches any class, so the generic rows apply to every effect that
// declares that parameter.
struct OverrideRow {
    const char* className;  // null: any class that declares the parameter
    const char* param;
    const char* reason;
};

// Reason text shared by the three axis-handle rows.
const char* const kFrame =
    "the generator keeps its axis handles in one frame (\"orthogonal\", \"uniform scale\", \"enable scale\") and "
    "reconciles them on the first frame";

// overrideReason stops at the first row whose class and parameter both match, so among rows for
// the same parameter the earlier one wins.
const OverrideRow kOverrides[] = {
    {"MeshPlan", "width precision", "follows \"length precision\" while \"uniform precision\" is on"},
    {"MeshPlan", "length precision", "follows \"width precision\" while \"uniform precision\" is on"},
    {"_MeshSphere", "lat. precision", "follows \"long. precision\" while \"uniform precision\" is on"},
    {"_MeshSphere", "long. precision", "follows \"lat. precision\" while \"uniform precision\" is on"},
    {"MeshPlan", "width", "is the length of the \"axis x\" handle, which the frame keeps"},
    {"MeshPlan", "length", "is the length of the \"axis z\" handle, which the frame keeps"},
    {"_MeshSphere", "width", "is the length of the \"axis x\" handle, which the frame keeps"},
    {"_MeshSphere", "height", "is the length of the \"axis y\" handle, which the frame keeps"},
    {"_MeshSphere", "length", "is the length of the \"axis z\" handle, which the frame keeps"},
    {nullptr, "axis x", kFrame},
    {nullptr, "axis y", kFrame},
    {nullptr, "axis z", kFrame},
    {"MeshMappingTransform", "x scale", "follows \"y scale\" while \"scale uniform\" is on"},
    {"MeshMappingTransform", "y scale", "follows \"x scale\" while \"scale uniform\" is on"},
    {"SplineLoft", "invalidate", "clears itself once the loft is rebuilt"},
    {nullptr, "color", "its alpha is 1 while \"blending mode\" is none or multiply, which draw opaque"},
};

}  // namespace

// Matching is exact and case-sensitive; the first equal entry's index is returned.
int ChoiceParam::entryNamed(const std::string& entry) const {
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i] == entry) return int(i);
    return -1;
}

// Compares by exact float equality with entry / count, so only values produced by storedValue map
// back to a name: with 64 blend modes, 1/64 = 0.015625 gives "add", while 0.016 or an unnamed
// entry such as 8/64 gives "".
std::string ChoiceParam::nameOf(float stored) const {
    for (size_t i = 0; i < entries.size(); ++i)
        if (stored == storedValue(i)) return entries[i];
    return "";
}

const ChoiceParam* choiceParam(const std::string& baseName) {
    for (const ChoiceParam& choice : kChoices)
        if (baseName == choice.name) return &choice;
    return nullptr;
}

// A null row class matches every className, an empty one included.
std::string overrideReason(const std::string& className, const std::string& baseName) {
    for (const OverrideRow& row : kOverrides)
        if ((!row.className || className == row.className) && baseName == row.param) return row.reason;
    return "";
}

}  // namespace fxhost
