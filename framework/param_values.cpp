#include "framework/param_values.h"

namespace fx {

int choiceIndex(float value, int n) {
    const float x = value * float(n);
    // A host that does not clamp its sliders may send anything: below 0 or
    // NaN picks the first entry, beyond the range the last.
    if (!(x > 0.0f)) return 0;
    if (x >= float(n)) return n - 1;
    int k = int(x);  // truncates towards zero
    if (x - float(k) >= 0.5f) ++k;
    return k >= n ? n - 1 : k;
}

}  // namespace fx
