/*
 * Declares parameters, sanitises their fields, reads them as values and animates them.
 * Declarations write defaults and register the composed names; HostFields records each
 * registration so that sanitize() can hold fields to their range. The readers and Oscillator turn
 * the stored values into toggles, signed values, indices and animated values, and ExpCurve maps a
 * 0..1 slider onto a three-point exponential.
 */
#include "framework/parameters.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace fx {
namespace {

// Composes name + suffix into buffer (bounded) and registers it.
template <size_t N>
void registerNamed(char (&buffer)[N], ParameterList* list, const char* name, const char* suffix, float* field) {
    std::snprintf(buffer, N, "%s%s", name, suffix);
    list->addParameter(buffer, field);
}

char toggleName[256];
char scalarName[256];
char colorName[256];
char colorAlphaName[256];
char pointName[256];

}  // namespace

void declareToggle(ParameterList* list, const char* name, float* field, bool defaultOn) {
    *field = defaultOn ? 1.0f : 0.0f;
    // " [b]" is also the suffix of a colour's blue component, so a toggle and a blue component
    // share one name form.
    registerNamed(toggleName, list, name, " [b]", field);
}

void declareScalar(ParameterList* list, const char* name, float* field, float defaultSigned) {
    *field = (defaultSigned + 1.0f) * 0.5f;
    registerNamed(scalarName, list, name, " [s]", field);
}

void declareColor(ParameterList* list, const char* name, float* rgba, const float* defaultRgba) {
    for (int i = 0; i < 4; ++i) rgba[i] = defaultRgba[i];
    registerNamed(colorName, list, name, " [r]", &rgba[0]);
    registerNamed(colorName, list, name, " [g]", &rgba[1]);
    registerNamed(colorName, list, name, " [b]", &rgba[2]);
}

void declareColorAlpha(ParameterList* list, const char* name, float* rgba, const float* defaultRgba) {
    for (int i = 0; i < 4; ++i) rgba[i] = defaultRgba[i];
    registerNamed(colorAlphaName, list, name, " [a]", &rgba[3]);
    registerNamed(colorAlphaName, list, name, " [r]", &rgba[0]);
    registerNamed(colorAlphaName, list, name, " [g]", &rgba[1]);
    registerNamed(colorAlphaName, list, name, " [b]", &rgba[2]);
}

void declarePoint(ParameterList* list, const char* name, float* xyz, const float* defaultXyz) {
    for (int i = 0; i < 3; ++i) xyz[i] = defaultXyz[i];
    registerNamed(pointName, list, name, " [p3x]", &xyz[0]);
    registerNamed(pointName, list, name, " [p3y]", &xyz[1]);
    registerNamed(pointName, list, name, " [p3z]", &xyz[2]);
}

void declarePlain(ParameterList* list, const char* name, float* field, float defaultValue) {
    *field = defaultValue;
    list->addParameter(name, field);
}

ParameterList* HostFields::record(ParameterList* host) {
    fields_.clear();
    recorder_.host = host;
    return &recorder_;
}

void HostFields::rangeOf(const char* name, float* lo, float* hi) {
    const size_t n = std::strlen(name);
    // Only these three suffixes widen the range; every other name, bare or suffixed, falls through
    // to 0..1.
    const char* const kPointSuffixes[3] = {" [p3x]", " [p3y]", " [p3z]"};
    for (const char* suffix : kPointSuffixes) {
        const size_t k = std::strlen(suffix);
        if (n >= k && std::strcmp(name + n - k, suffix) == 0) {
            *lo = -kPointBound;
            *hi = kPointBound;
            return;
        }
    }
    *lo = 0.0f;
    *hi = 1.0f;
}

bool HostFields::Recorder::addParameter(const char* name, float* field) {
    Field entry{field, 0.0f, 1.0f, *field};
    rangeOf(name, &entry.lo, &entry.hi);
    owner_->fields_.push_back(entry);
    return host->addParameter(name, field);
}

bool HostFields::Recorder::addInput(int type, const char* label, const char* name) {
    return host->addInput(type, label, name);
}

void HostFields::sanitize() {
    for (Field& f : fields_) {
        float v = *f.field;
        if (!std::isfinite(v))
            v = f.accepted;
        else if (v < f.lo)
            v = f.lo;
        else if (v > f.hi)
            v = f.hi;
        if (!(v == *f.field)) *f.field = v;
        f.accepted = v;
    }
}

int choiceIndex(float value, int n) {
    const float x = value * float(n);
    // A host that does not clamp its sliders may send anything: below 0 or
    // NaN picks the first entry, beyond the range the last.
    if (!(x > 0.0f)) return 0;
    if (x >= float(n)) return n - 1;
    int k = int(x);  // truncates towards zero
    // With n = 4: value 0.3 gives x = 1.2, which stays 1; value 0.4 gives 1.6, which rounds up to
    // 2; value 0.9 gives 3.6, which rounds to 4 and is then held to 3.
    if (x - float(k) >= 0.5f) ++k;
    return k >= n ? n - 1 : k;
}

void Oscillator::declare(ParameterList* list, float speedDefault, float phaseDefault) {
    declareScalar(list, "speed", &speed, speedDefault);
    declareScalar(list, "phase", &phase, phaseDefault);
}

void Oscillator::advance(float factor, float gain) {
    const float s = signedValue(speed);
    // wave is called only past this point, so it may stay null while the stored speed is exactly
    // 0.5.
    if (s == 0.0f) return;
    // The wave sees only the magnitude, and the sign is put back afterwards, so speeds s and -s
    // give equal and opposite steps.
    float v = wave(std::fabs(s)) * gain;
    if (s < 0.0f) v = -v;
    accumulator += v * factor;
}

ExpCurve::ExpCurve(double lo, double mid, double hi) : lo_(float(lo)) {
    const double h = hi - lo;
    const double m = mid - lo;
    // With H > 2M this is k = H / M - 1, which makes lo + M (k + 1), the curve at x = 1, equal hi.
    const double k = (h + std::sqrt(h * h - 4.0 * m * (h - m))) / (2.0 * m);
    k_ = float(k);
    scale_ = float(m / (k - 1.0));
    twoLnK_ = float(2.0 * std::log(double(k_)));
    // The end values are computed through operator() after the other constants are set, so
    // clamped() holds values to what the rounded constants give at 0 and 1.
    atZero_ = (*this)(0.0f);
    atOne_ = (*this)(1.0f);
}

float ExpCurve::operator()(float x) const {
    return float((std::exp(double(twoLnK_) * double(x)) - 1.0) * double(scale_) + double(lo_));
}

float ExpCurve::clamped(float x) const {
    const float value = (*this)(x);
    // The negated >= is false for NaN, which therefore returns atZero_.
    if (!(value >= atZero_)) return atZero_;
    return value > atOne_ ? atOne_ : value;
}

float ExpCurve::inverse(float v) const {
    // At v = lo the log's argument is 1, giving x = 0; at v = lo - scale it gives -infinity, and
    // below that NaN.
    return float(std::log((double(v) - double(lo_)) / double(scale_) + 1.0) / double(twoLnK_));
}

float speedWave(float x) {
    // Built on first call. With lo 0.01, mid 0.1 and hi 1, M = 0.09 and H = 0.99, so k = 10 and
    // scale = 0.01: the curve is 0.01 * 10^(2x), which is 0.01 at 0, 0.1 at 0.5 and 1 at 1.
    static const ExpCurve curve(0.01, 0.1, 1.0);
    return curve(x);
}

}  // namespace fx
