/*
 * Turns a sweep request into a plan of tiles. It reads and builds the scene once to check the
 * request, then finds the chain entry by index or class name. It resolves the parameter to a whole
 * group or to one component of a point or colour, and turns --values, or --from, --to and --steps,
 * into a list of settings. Each tile gets a copy of the scene document with the parameter written
 * into the entry's params and its animation dropped, plus a loader that builds that copy through
 * the shared read cache and a relabel check on the built effect. Every refusal is a one-line
 * HostError naming the option.
 */
#include "host/render/sweep.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "host/base/host_error.h"
#include "host/base/param_meanings.h"
#include "host/io/json_reading.h"
#include "host/scene/param_info.h"
#include "host/scene/scene.h"

namespace fxhost {

namespace {

// Caps both the number of --values and --steps, so one sweep never asks for more than 64 tiles.
constexpr int kMaxTiles = 64;
constexpr int kDefaultSteps = 5;
// A point component's accepted range: it bounds --from, --to and --values, but is never a default
// sweep range.
constexpr float kMaxPoint = 1e6f;  // a point's component has no range of its own

// What one tile sets: the parameter's value in the scene's notation, and its label.
struct Setting {
    Json value;
    std::string shown;
};

// The character check comes before strtod, so "inf", "nan", hex and leading spaces all fail.
// strtod must then consume the whole text and give a finite, in-range double: "1e3" gives 1000,
// while "1.5x" fails the first check.
bool parseNumber(const std::string& text, float& value) {
    if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string::npos) return false;
    char* end = nullptr;
    // Cleared so that an ERANGE seen below can only come from this strtod call.
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (*end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
    value = float(v);
    return true;
}

// Four significant digits: 0.333333 shows as "0.3333" and 12345 as "1.234e+04". A step that lands
// on negative zero is labelled "0".
std::string numberText(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", double(value));
    return std::string(text) == "-0" ? "0" : text;
}

// Splits at every comma, trims spaces at both ends and keeps empty parts: "0, ,1" gives "0", "",
// "1", and empty text gives one empty part, which number() later refuses as "".
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        while (!part.empty() && part.front() == ' ') part.erase(0, 1);
        while (!part.empty() && part.back() == ' ') part.pop_back();
        parts.push_back(part);
        if (comma == std::string::npos) return parts;
        start = comma + 1;
    }
}

// The parameter being swept: a whole group, or one component of a point or colour.
struct Target {
    std::string base;
    int component = -1;  // index in the group's notation, -1 for a single value
    ParamShape shape = ParamShape::Value;
    // The range a typed number must lie in, and the default sweep range when --from or --to is
    // left empty.
    float lo = 0.0f, hi = 1.0f;
    // Ends the error message for a refused number, naming what the parameter accepts.
    const char* kindText = "a value: give 0 to 1";
    std::optional<ChoiceParam> choice;  // a choice's entries, shown by name
};

// A value as a tile's label shows it: a toggle as off or on, a choice's
// entry by its name, any other number in four digits.
std::string labelText(const Target& t, float v) {
    // Any value from 0.5 up shows as on.
    if (t.shape == ParamShape::Toggle) return v >= 0.5f ? "on" : "off";
    if (t.choice && t.choice->count > 0) {
        // A range's steps land on an entry within rounding (2/3 as 0.666667).
        const long entry = std::lround(double(v) * t.choice->count);
        if (entry >= 0 && size_t(entry) < t.choice->entries.size() &&
            std::fabs(double(v) - double(entry) / t.choice->count) < 1e-5)
            return t.choice->entries[size_t(entry)];
    }
    return numberText(v);
}

// First tries param as a whole base name; a point or colour named whole is refused in favour of
// one component. Otherwise param splits at its last dot into a base and a single component letter,
// checked against the base's shape.
Target findTarget(const EffectInstance& effect, const std::string& entry, const std::string& param) {
    const ParameterRegistry& registry = effect.registry();
    const std::string names = joined(registry.baseNames());
    // Built only when thrown; lists the entry's base names so the user can pick a valid one.
    auto unknown = [&] {
        return HostError("--param \"" + param + "\": " + entry + " has no such parameter; valid names: " +
                         (names.empty() ? std::string("(it has none)") : names));
    };
    Target t;
    std::vector<const Parameter*> group = registry.group(param);
    if (!group.empty()) {
        t.base = param;
        t.shape = shapeOf(group);
        if (t.shape == ParamShape::Point || t.shape == ParamShape::Colour) {
            const std::string first = t.shape == ParamShape::Point ? ".x" : ".r";
            throw HostError("--param \"" + param + "\": " + entry + "'s \"" + param + "\" is a " +
                            (t.shape == ParamShape::Point ? "point" : "colour") +
                            ": sweep one component, e.g. --param \"" + param + first + "\"");
        }
        // Two parameters under one base name leave no way to tell which to set, so the sweep is
        // refused.
        if (group.size() > 1)
            throw HostError("--param \"" + param + "\": declared " + std::to_string(group.size()) + " times by " +
                            entry + "; the host cannot tell them apart");
    } else {
        const size_t dot = param.rfind('.');
        // The suffix after the last dot must be exactly one character, so "pos.xy" or a name
        // ending in a dot is unknown.
        if (dot == std::string::npos || dot + 2 != param.size()) throw unknown();
        t.base = param.substr(0, dot);
        group = registry.group(t.base);
        if (group.empty()) throw unknown();
        t.shape = shapeOf(group);
        const char c = param.back();
        // A component's index is its place in these letters: "col.b" is 2, and "a" is accepted
        // only when the colour group has alpha.
        const std::string components = t.shape == ParamShape::Point    ? "xyz"
                                       : t.shape == ParamShape::Colour ? (hasAlpha(group) ? "rgba" : "rgb")
                                                                       : "";
        if (components.empty() || components.find(c) == std::string::npos) throw unknown();
        t.component = int(components.find(c));
    }
    // Fixes the accepted range per shape: toggle, value and colour keep 0 to 1, signed widens to
    // -1 to 1, and point uses ±1e6.
    switch (t.shape) {
        case ParamShape::Toggle: t.kindText = "a toggle: give off or on (0 or 1)"; break;
        case ParamShape::Signed:
            t.lo = -1.0f;
            t.kindText = "a signed value: give -1 to 1";
            break;
        case ParamShape::Value: break;
        case ParamShape::Colour: t.kindText = "a colour component: give 0 to 1"; break;
        case ParamShape::Point:
            t.lo = -kMaxPoint, t.hi = kMaxPoint;
            t.kindText = "a point's component: give a number within -1e6 to 1e6";
            break;
    }
    return t;
}

// Gives one Setting per tile: --values taken in their typed order, or an evenly spaced range.
// Every number is checked against the target's range before any tile is made.
std::vector<Setting> settings(const Target& t, const SweepRequest& r, const Json& current) {
    const std::string name = "\"" + r.param + "\" is ";
    auto setting = [&](float v) {
        Setting s;
        // A toggle is written as a JSON boolean, not as a number.
        if (t.shape == ParamShape::Toggle) {
            s.value = v >= 0.5f;
        } else if (t.component >= 0) {
            s.value = current;
            s.value[size_t(t.component)] = shortNumber(v);
        } else {
            s.value = shortNumber(v);
        }
        s.shown = labelText(t, v);
        return s;
    };
    // Toggles also take the names on, off, true and false. A number must parse, lie in lo..hi, and
    // for a toggle be exactly 0 or 1.
    auto number = [&](const std::string& option, const std::string& text) {
        float v = 0.0f;
        const bool named =
            t.shape == ParamShape::Toggle && (text == "on" || text == "off" || text == "true" || text == "false");
        if (named) return text == "on" || text == "true" ? 1.0f : 0.0f;
        if (!parseNumber(text, v) || v < t.lo || v > t.hi || (t.shape == ParamShape::Toggle && v != 0.0f && v != 1.0f))
            throw HostError(option + " " + (text.empty() ? "\"\"" : text) + ": " + name + t.kindText);
        return v;
    };

    // Giving any one of from, to or steps counts as asking for a range.
    const bool range = !r.from.empty() || !r.to.empty() || !r.steps.empty();
    std::vector<Setting> result;
    if (!r.values.empty()) {
        // --values excludes every range option, even one that was given empty-handed.
        if (range) throw HostError("--values: give either --values or --from, --to and --steps, not both");
        const std::vector<std::string> parts = split(r.values);
        if (parts.size() > size_t(kMaxTiles))
            throw HostError("--values: at most " + std::to_string(kMaxTiles) + " values");
        for (const std::string& part : parts) result.push_back(setting(number("--values", part)));
        return result;
    }
    // A toggle has only two values, so only 1 or 2 steps are accepted.
    if (t.shape == ParamShape::Toggle && !r.steps.empty() && r.steps != "1" && r.steps != "2")
        throw HostError("--steps " + r.steps + ": " + name + "a toggle: it has two values, off and on");
    // Without both ends the default would run from -1e6 to 1e6, so a point component must name its
    // own range.
    if (t.shape == ParamShape::Point && (r.from.empty() || r.to.empty()))
        throw HostError("--param \"" + r.param + "\": a point's component has no range of its own: give --from and " +
                        "--to, or --values");
    const float from = r.from.empty() ? t.lo : number("--from", r.from);
    const float to = r.to.empty() ? t.hi : number("--to", r.to);
    // With no --steps, a toggle gets two tiles (off, on) and anything else gets five.
    int steps = t.shape == ParamShape::Toggle ? 2 : kDefaultSteps;
    if (!r.steps.empty()) {
        float v = 0.0f;
        // "3.0" passes as 3, while "3.5", "0" and "65" are refused.
        if (!parseNumber(r.steps, v) || v != std::floor(v) || v < 1.0f || v > float(kMaxTiles))
            throw HostError("--steps " + r.steps + ": give a whole number of tiles, 1 to " + std::to_string(kMaxTiles));
        steps = int(v);
    }
    // Evenly spaced with both ends included: 0 to 1 in 5 steps gives 0, 0.25, 0.5, 0.75 and 1. One
    // step gives from alone, and from above to gives a descending sweep.
    for (int i = 0; i < steps; ++i)
        result.push_back(setting(steps == 1 ? from : from + (to - from) * float(i) / float(steps - 1)));
    return result;
}

}  // namespace

// Checks the request against a fully built scene, then turns each setting into a tile that owns
// its own changed document.
SweepPlan planSweep(const Module& module, const SweepRequest& request) {
    // Built once in full, so that a bad scene fails with its own line first.
    auto file = std::make_shared<const SceneDocument>(readSceneDocument(request.scene));
    // Shared by the check build and every tile's build, so each image or mesh is read once.
    auto cache = std::make_shared<ReadCache>();
    std::unique_ptr<Scene> scene = buildScene(*file, module, cache.get());
    const std::vector<ChainEntry>& chain = scene->entries;

    // Entries are listed as "index class", or "index spline source" when the class is empty. The
    // list is used both for matching a name and for the error message.
    std::vector<std::string> entries;
    for (size_t i = 0; i < chain.size(); ++i)
        entries.push_back(std::to_string(i) + " " + (chain[i].effect.empty() ? "spline source" : chain[i].effect));
    size_t index = chain.size();
    float number = 0.0f;
    // Only all-digit text counts as an index; an index past the chain's end leaves index at
    // chain.size() and fails below.
    if (parseNumber(request.effect, number) && request.effect.find_first_not_of("0123456789") == std::string::npos) {
        if (number < float(chain.size())) index = size_t(number);
    } else {
        // Takes the first entry whose class name matches; the loop stops once index is set.
        for (size_t i = 0; i < chain.size() && index == chain.size(); ++i)
            if (entries[i] == std::to_string(i) + " " + request.effect) index = i;
    }
    if (index == chain.size())
        throw HostError("--effect " + request.effect + ": no such entry in " + request.scene + "'s chain; give an " +
                        "index or a class name: " + joined(entries));

    const std::string entry =
        "chain[" + std::to_string(index) + "] (" + entries[index].substr(entries[index].find(' ') + 1) + ")";
    // A null node marks an entry disabled in the scene.
    if (!chain[index].node) throw HostError("--effect " + request.effect + ": " + entry + " is disabled in the scene");
    const ChainNode& n = *chain[index].node;
    if (!n.instance) throw HostError("--effect " + request.effect + ": " + entry + " has no parameters");

    Target target = findTarget(*n.instance, entry, request.param);
    // Only a plain value can be a choice; when it is, its labels show entry names instead of
    // numbers.
    if (target.shape == ParamShape::Value) target.choice = choiceParam(n.instance->classIndex(), target.base);
    // Read before the scene is freed; a component setting starts from this value.
    const Json current = currentValue(n.instance->registry(), target.base);
    const int frames = scene->frames;
    scene.reset();  // its effects free their GL objects while the context lives

    SweepPlan plan;
    plan.cache = cache;
    plan.frames = frames;
    plan.what = "\"" + request.param + "\" of " + entry;
    for (const Setting& s : settings(target, request, current)) {
        // Each tile gets its own copy of the document, so a setting never leaks into the next
        // tile.
        auto changed = std::make_shared<SceneDocument>(*file);
        Json& e = changed->doc["chain"][index];
        e["params"][target.base] = s.value;
        // Dropping the parameter's animation keeps the set value in force on every frame.
        if (e.contains("animate") && e["animate"].is_object()) e["animate"].erase(target.base);
        // A value the effect replaced (a size slider under its axes, a
        // precision that follows the other) shows what won, so that equal
        // tiles say why.
        const std::string label = request.param + " = " + s.shown;
        // Captures by value so it outlives planSweep. It finds the swept parameter in the rendered
        // entry, or the matching component's parameter, and compares its shown label with the one
        // set. It returns empty when they match or the entry has no parameters.
        auto relabel = [target, index, label, shown = s.shown](const Scene& rendered) -> std::string {
            const ChainNode* node = rendered.entries[index].node;
            if (!node || !node->instance) return "";
            const std::vector<const Parameter*> group = node->instance->registry().group(target.base);
            for (const Parameter* p : group) {
                if (target.component >= 0 && int(kindInfo(p->kind).component) != target.component) continue;
                const std::string now = labelText(target, shownValue(target.shape, *p->field));
                return now == shown ? "" : label + " -> " + now + " (replaced)";
            }
            return "";
        };
        plan.tiles.push_back(
            {label, [&module, changed, cache] { return buildScene(*changed, module, cache.get()); }, relabel});
    }
    return plan;
}

}  // namespace fxhost
