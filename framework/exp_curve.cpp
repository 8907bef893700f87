/*
 * Evaluates the curve as lo + scale·(k^(2x) − 1) in double precision from its float32 constants,
 * and inverts it with a logarithm.
 */
#include "framework/exp_curve.h"

#include <cmath>

namespace fx {

ExpCurve::ExpCurve(double lo, double mid, double hi) : lo_(float(lo)) {
    const double h = hi - lo;
    const double m = mid - lo;
    // Chooses k so that m·(k + 1) = h, which puts mid at x = 0.5 and hi at x = 1; for example, lo
    // 0, mid 1, hi 3 gives k 2 and scale 1.
    const double k = (h + std::sqrt(h * h - 4.0 * m * (h - m))) / (2.0 * m);
    k_ = float(k);
    scale_ = float(m / (k - 1.0));
    twoLnK_ = float(2.0 * std::log(double(k_)));
    // These two must come last because operator() reads the constants set above.
    atZero_ = (*this)(0.0f);
    atOne_ = (*this)(1.0f);
}

float ExpCurve::operator()(float x) const {
    return float((std::exp(double(twoLnK_) * double(x)) - 1.0) * double(scale_) + double(lo_));
}

float ExpCurve::clamped(float x) const {
    const float value = (*this)(x);
    if (!(value >= atZero_)) return atZero_;
    return value > atOne_ ? atOne_ : value;
}

float ExpCurve::inverse(float v) const {
    return float(std::log((double(v) - double(lo_)) / double(scale_) + 1.0) / double(twoLnK_));
}

}  // namespace fx
