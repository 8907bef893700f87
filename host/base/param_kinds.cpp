/*
 * Maps each parameter kind to its suffix, shape and component slot in one table indexed by the
 * enum. It reads a kind from a declared name by suffix match, and converts stored field values to
 * and from the units a scene and the panel show. kindInfo relies on the table being in enum order,
 * which a compile-time check enforces.
 */
#include "host/base/param_kinds.h"

#include <iterator>

#include "framework/host.h"

namespace fxhost {

namespace {

// Every kind once, in the enum's order, with the suffixes the library
// declares (framework/host.h). A colour's blue shares the toggle's suffix; the
// toggle comes first so that a suffix reads as the toggle.
using Suffix = ParamKindSuffix;
constexpr ParamKindInfo kKinds[] = {
    {ParamKind::Plain, "", ParamShape::Value, 0},
    {ParamKind::Signed, Suffix::kSigned, ParamShape::Signed, 0},
    {ParamKind::Toggle, Suffix::kToggle, ParamShape::Toggle, 0},
    {ParamKind::Red, Suffix::kRed, ParamShape::Colour, 0},
    {ParamKind::Green, Suffix::kGreen, ParamShape::Colour, 1},
    {ParamKind::Blue, Suffix::kBlue, ParamShape::Colour, 2},
    {ParamKind::Alpha, Suffix::kAlpha, ParamShape::Colour, 3},
    {ParamKind::PointX, Suffix::kPointX, ParamShape::Point, 0},
    {ParamKind::PointY, Suffix::kPointY, ParamShape::Point, 1},
    {ParamKind::PointZ, Suffix::kPointZ, ParamShape::Point, 2},
};

// constexpr so that the static_assert below runs it while compiling.
constexpr bool inEnumOrder() {
    for (size_t i = 0; i < std::size(kKinds); ++i)
        if (size_t(kKinds[i].kind) != i) return false;
    return true;
}
static_assert(inEnumOrder(), "kindInfo indexes the table by kind");

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

const ParamKindInfo& kindInfo(ParamKind kind) { return kKinds[size_t(kind)]; }

ParamKind kindOfName(const std::string& name, std::string& baseName) {
    for (const ParamKindInfo& row : kKinds)
        if (*row.suffix && endsWith(name, row.suffix)) {
            // Removes exactly the suffix's length, so baseName is the name without its suffix.
            baseName = name.substr(0, name.size() - std::char_traits<char>::length(row.suffix));
            return row.kind;
        }
    baseName = name;
    return ParamKind::Plain;
}

float shownValue(ParamShape shape, float stored) {
    switch (shape) {
        // Maps stored 0..1 to -1..1: a stored 0.25 shows as -0.5.
        case ParamShape::Signed: return 2.0f * stored - 1.0f;
        // Any stored value reads as 0 or 1, split at 0.5.
        case ParamShape::Toggle: return stored >= 0.5f ? 1.0f : 0.0f;
        default: return stored;
    }
}

float storedValue(ParamShape shape, float shown) {
    switch (shape) {
        // Inverse of shownValue: a shown -0.5 is stored as 0.25; values outside -1..1 are not
        // clamped.
        case ParamShape::Signed: return (shown + 1.0f) * 0.5f;
        case ParamShape::Toggle: return shown >= 0.5f ? 1.0f : 0.0f;
        default: return shown;
    }
}

}  // namespace fxhost
