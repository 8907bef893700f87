// What the host knows of some parameters' meanings beyond their kind: the
// named entries of a choice (a plain value an effect reads as one of n
// entries), and why an effect replaces a value the host set. One table here,
// kept in the host until the module's own table of meanings carries them.
#pragma once

#include <string>
#include <vector>

namespace fxhost {

// A choice: entry i of count is stored as i / count. Entries past the named
// ones (the blend modes' 8 to 63) draw like the first and have no name.
struct ChoiceParam {
    const char* name;  // the parameter's base name
    int count;
    std::vector<std::string> entries;  // names of entries 0, 1, ...

    float storedValue(size_t entry) const { return float(entry) / float(count); }
    // The entry a name gives; -1 when it names none.
    int entryNamed(const std::string& entry) const;
    // The name of the entry a stored value is exactly; "" for any other value.
    std::string nameOf(float stored) const;
};

// The choice a plain value of this base name is; null when it is none. The
// renderers' shared choices mean the same in every effect that declares them.
const ChoiceParam* choiceParam(const std::string& baseName);

// Why the effect of that class replaces a value the host set for this
// parameter ("follows ... while ... is on"); "" when the table has no reason.
std::string overrideReason(const std::string& className, const std::string& baseName);

}  // namespace fxhost
