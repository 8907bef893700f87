// What an effect and each of its parameters mean to the people who set them.
// Every effect keeps these texts beside its declareParameters(); the module's
// catalogue points at them and the SDK's catalogue header carries them to the
// hosts, so that the effects reference, `fxhost params` and the viewer's
// tooltips all show one text.
#pragma once

#include <array>
#include <cstddef>

namespace fx {

struct ParamMeaning {
    // The name a scene sets: the declared name without its kind suffix, one
    // entry for a colour's or a point's components together.
    const char* name;
    // One to three sentences in users' words.
    const char* meaning;
    // When the effect replaces a value the host set, and with what; null when
    // it never does.
    const char* overrides = nullptr;
    // A choice parameter's named entries in index order (null for any other
    // parameter) and its number of entries n: entry k is picked by the value
    // k / n. Entries past the named ones behave as the text says.
    const char* const* choices = nullptr;
    int namedChoices = 0;
    int choiceCount = 0;
};

// A run of rows.
struct MeaningRows {
    const ParamMeaning* rows = nullptr;
    size_t count = 0;
};

template <size_t N>
constexpr MeaningRows rowsOf(const ParamMeaning (&rows)[N]) {
    return {rows, N};
}

// An effect's texts: what it does, then its parameters' rows in two runs (its
// own, and those of the shared part it declares through; either may be
// empty). Their order is free: hosts look rows up by name.
struct EffectMeaning {
    const char* about;
    MeaningRows own;
    MeaningRows shared;
};

// A choice's named entries with their count, for a row's initialiser.
template <size_t N>
constexpr ParamMeaning choiceMeaning(const char* name, const char* meaning, const char* const (&names)[N], int count,
                                     const char* overrides = nullptr) {
    return {name, meaning, overrides, names, int(N), count};
}
template <size_t N>
constexpr ParamMeaning choiceMeaning(const char* name, const char* meaning, const std::array<const char*, N>& names,
                                     int count, const char* overrides = nullptr) {
    return {name, meaning, overrides, names.data(), int(N), count};
}

}  // namespace fx
