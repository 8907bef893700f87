/*
 * Records each field that a declaration registers through the Recorder, then passes the
 * registration on to the host. Each field gets a range chosen by its name's suffix, and its value
 * at registration becomes its first accepted value. sanitize() later walks the recorded fields in
 * registration order. It puts back the last accepted value where a field is not finite and clamps
 * finite values to their range.
 */
#include "framework/host_fields.h"

#include <cmath>
#include <cstring>

namespace fx {

ParameterList* HostFields::record(ParameterList* host) {
    fields_.clear();
    recorder_.host = host;
    return &recorder_;
}

void HostFields::rangeOf(const char* name, float* lo, float* hi) {
    const size_t n = std::strlen(name);
    for (const char* suffix : {ParamKindSuffix::kPointX, ParamKindSuffix::kPointY, ParamKindSuffix::kPointZ}) {
        const size_t k = std::strlen(suffix);
        // The suffix is matched only at the end of the name, so "center [p3x]" gets the point
        // range while a name holding the suffix elsewhere gets 0..1.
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
    // The field's value now, which is the default the declare* helper has just written, becomes
    // the first accepted value; rangeOf then overwrites lo and hi.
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

}  // namespace fx
