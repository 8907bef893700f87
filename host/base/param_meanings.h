// What the module's table of meanings (the SDK catalogue) says of a
// parameter that a scene and the panel need beyond its text: the named
// entries of a choice (a plain value an effect reads as one of n entries),
// and why an effect replaces a value the host set.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace fxhost {

// A choice: entry i of count is stored as i / count. Entries past the named
// ones (the blend modes' 8 to 63) have no name.
struct ChoiceParam {
    int count = 0;
    std::vector<std::string> entries;  // names of entries 0, 1, ...

    float storedValue(size_t entry) const { return float(entry) / float(count); }
    // The entry a name gives; -1 when it names none.
    int entryNamed(const std::string& entry) const;
    // The name of the entry a stored value is exactly; "" for any other value.
    std::string nameOf(float stored) const;
    // The names separated by ", ", for messages.
    std::string list() const;
};

// The choice that parameter (by base name) of the class at a factory index
// is; none when it is no choice or the catalogue does not know it.
std::optional<ChoiceParam> choiceParam(int classIndex, const std::string& baseName);

// A curved slider's value for a value in its unit ("x scale": {"units":
// -0.5}), through the curve's inverse in the SDK catalogue.
struct UnitsAnswer {
    bool curved = false;  // false: the parameter has no unit curve
    bool inRange = false;
    double slider = 0.0;  // in the scene's notation (-1..1 for a signed slider)
    std::string range;    // the units the slider reaches, for messages: "-2 to 500"
};
UnitsAnswer sliderForUnits(int classIndex, const std::string& baseName, double units);

// When the effect of that class replaces a value the host set for this
// parameter ("follows ... while ... is on"); "" when the catalogue says nothing.
std::string overrideReason(int classIndex, const std::string& baseName);

}  // namespace fxhost
