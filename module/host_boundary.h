// The boundary between a host and an effect object of the module.
#pragma once

#include "framework/parameters.h"

namespace fx {

// What the module hands out: an effect class whose registered fields are made
// usable (HostFields::sanitize) before every operation that reads them, so
// that whatever a host writes into them never reaches the effect's code.
template <class EffectClass>
class HostBoundary final : public EffectClass {
public:
    void declareParameters(ParameterList* list) override { EffectClass::declareParameters(fields.record(list)); }
    bool reset(int n) override {
        fields.sanitize();
        return EffectClass::reset(n);
    }
    void prepare(float time) override {
        fields.sanitize();
        EffectClass::prepare(time);
    }
    bool process(Context* context) override {
        fields.sanitize();
        return EffectClass::process(context);
    }
    bool drawEditionView() override {
        fields.sanitize();
        return EffectClass::drawEditionView();
    }

    HostFields fields;
};

}  // namespace fx
