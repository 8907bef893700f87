/*
 * Turns rows of the SDK's parameter-meaning catalogue, found by factory index and base name, into
 * what the host needs: a choice's named entries, the reason an effect overrides a value, and a
 * curved slider's value for a value in units. Each function does its own lookup and returns an
 * empty answer when the catalogue has no row.
 */
#include "host/base/param_meanings.h"

#include <cmath>
#include <cstdio>

#include <meshfx/catalogue.h>

namespace fxhost {

int ChoiceParam::entryNamed(const std::string& entry) const {
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i] == entry) return int(i);
    return -1;
}

std::string ChoiceParam::nameOf(float stored) const {
    for (size_t i = 0; i < entries.size(); ++i)
        if (stored == storedValue(i)) return entries[i];
    return "";
}

std::string ChoiceParam::list() const {
    std::string text;
    for (const std::string& e : entries) text += (text.empty() ? "" : ", ") + e;
    return text;
}

std::optional<ChoiceParam> choiceParam(int classIndex, const std::string& baseName) {
    const meshfx::ParamMeaning* row = meshfx::findParamMeaning(classIndex, baseName.c_str());
    // A row with a count but no named entries is not treated as a choice.
    if (!row || row->choiceCount <= 0 || row->namedChoices <= 0) return std::nullopt;
    ChoiceParam choice;
    choice.count = row->choiceCount;
    for (int i = 0; i < row->namedChoices; ++i) choice.entries.emplace_back(row->choices[i]);
    return choice;
}

std::string overrideReason(int classIndex, const std::string& baseName) {
    const meshfx::ParamMeaning* row = meshfx::findParamMeaning(classIndex, baseName.c_str());
    return row && row->overrides ? row->overrides : "";
}

UnitsAnswer sliderForUnits(int classIndex, const std::string& baseName, double units) {
    UnitsAnswer answer;
    const meshfx::ParamMeaning* row = meshfx::findParamMeaning(classIndex, baseName.c_str());
    if (!row || row->curveOf == 0) return answer;
    answer.curved = true;
    answer.slider = row->sliderFor(units);
    // A non-finite result from sliderFor marks the units as outside what the slider reaches.
    answer.inRange = std::isfinite(answer.slider);
    auto text = [](double v) {
        char s[32];
        std::snprintf(s, sizeof s, "%.6g", v);
        return std::string(s);
    };
    const std::string lo = text(row->curve[0]), hi = text(row->curve[2]);
    // curveOf 2 gives both signs: with curve[0] 0.1 and curve[2] 5 the range reads "-5 to -0.1 and
    // 0.1 to 5"; otherwise "0.1 to 5".
    answer.range = row->curveOf == 2 ? "-" + hi + " to -" + lo + " and " + lo + " to " + hi : lo + " to " + hi;
    return answer;
}

}  // namespace fxhost
