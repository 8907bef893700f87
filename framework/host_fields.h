// The one boundary between what a host writes into the registered fields and
// what an effect reads from them. A host may write anything (NaN, infinities,
// huge or negative values); before an effect reads its fields, sanitize() puts
// each one back where the effect can use it:
//   - a value that is not finite returns to the field's last accepted value
//     (the default before any), so a bad write leaves no trace in the state;
//   - a finite value is held within its kind's range: 0..1 for plain values,
//     toggles, signed scalars (as stored) and colours; -kPointBound..
//     kPointBound for point coordinates.
// Values within range are never touched, so write-backs stay as they are.
#pragma once

#include <cstddef>
#include <vector>

#include "framework/host.h"

namespace fx {

inline constexpr float kPointBound = kParamPointBound;

class HostFields {
public:
    HostFields() = default;
    HostFields(const HostFields&) = delete;
    HostFields& operator=(const HostFields&) = delete;

    // A list that registers every field with host and remembers it with the
    // kind its name gives; forgets the fields of an earlier declaration.
    ParameterList* record(ParameterList* host);
    // Makes every remembered field usable, in place, and accepts the results.
    void sanitize();
    size_t size() const { return fields_.size(); }

    // The range of a field registered under name.
    static void rangeOf(const char* name, float* lo, float* hi);

private:
    class Recorder final : public ParameterList {
    public:
        explicit Recorder(HostFields* owner) : owner_(owner) {}
        bool addParameter(const char* name, float* field) override;
        bool addInput(int type, const char* label, const char* name) override;
        ParameterList* host = nullptr;

    private:
        HostFields* owner_;
    };
    struct Field {
        float* field;
        float lo, hi;
        float accepted;
    };

    std::vector<Field> fields_;
    Recorder recorder_{this};
};

}  // namespace fx
