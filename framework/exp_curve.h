// The exponential curves that map a 0..1 slider to counts, sizes and speeds.
#pragma once

namespace fx {

// Three-point exponential curve E(lo, mid, hi): lo at 0, mid at 0.5, hi at 1,
// exponential in between. Its constants are computed once (double precision,
// kept as float32) and are the only inputs of every evaluation, so values at
// 0.5 or 1 may miss mid or hi in the last digits; counts truncated from them
// follow those constants.
class ExpCurve {
public:
    ExpCurve(double lo, double mid, double hi);

    float operator()(float x) const;
    // The curve's value held between its values at 0 and 1, for sliders a
    // host does not clamp; NaN gives the value at 0.
    float clamped(float x) const;
    // The slider value that gives v.
    float inverse(float v) const;

    float lo() const { return lo_; }
    float k() const { return k_; }

private:
    float lo_;
    float k_;       // growth base
    float scale_;   // M / (k - 1), from the unrounded k
    float twoLnK_;  // 2 ln k, from the float32 k
    float atZero_;  // the curve's values at 0 and 1
    float atOne_;
};

}  // namespace fx
