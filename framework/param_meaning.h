// What an effect and each of its parameters mean to the people who set them.
// Every effect keeps these texts beside its declareParameters(); the module's
// catalogue points at them and the SDK's catalogue header carries them to the
// hosts, so that the effects reference, `fxhost params` and the viewer's
// tooltips all show one text.
#pragma once

#include <array>
#include <cmath>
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
    // A curved slider: the value in its unit is the curve E(lo, mid, hi) =
    // lo + M (k^(2x) - 1) / (k - 1) of x, with M = mid - lo, H = hi - lo and
    // k = (H + sqrt(H^2 - 4 M (H - M))) / 2M. curveOf says what x is: 1 the
    // slider; 2 the size of a signed slider, its sign kept; 3 a signed
    // slider's (value + 1) / 2; 0 no curve.
    int curveOf = 0;
    double curve[3] = {0.0, 0.0, 0.0};

    // The slider value (in a scene's notation: -1..1 for a signed slider)
    // whose curve gives units: the curve's inverse. NaN when the parameter
    // has no curve or no slider value gives units.
    double sliderFor(double units) const {
        const double lo = curve[0], m = curve[1] - curve[0], h = curve[2] - curve[0];
        const double k = (h + std::sqrt(h * h - 4.0 * m * (h - m))) / (2.0 * m);
        auto inverse = [&](double v) { return std::log((v - lo) * (k - 1.0) / m + 1.0) / (2.0 * std::log(k)); };
        double x = std::nan("");
        double lowest = -1.0;
        if (curveOf == 1) {
            x = inverse(units);
            lowest = 0.0;
        } else if (curveOf == 2) {
            x = units < 0.0 ? -inverse(-units) : inverse(units);
            if (x * units < 0.0) x = std::nan("");  // a size below the curve's least
        } else if (curveOf == 3) {
            x = inverse(units) * 2.0 - 1.0;
        }
        // Rounding at the ends of the range is not a value outside it.
        if (!(x >= lowest - 1e-9 && x <= 1.0 + 1e-9)) return std::nan("");
        return x < lowest ? lowest : x > 1.0 ? 1.0 : x;
    }
};

// A row with its slider's curve (ParamMeaning::curveOf, curve).
constexpr ParamMeaning curved(ParamMeaning row, int of, double lo, double mid, double hi) {
    row.curveOf = of;
    row.curve[0] = lo;
    row.curve[1] = mid;
    row.curve[2] = hi;
    return row;
}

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
