// The boundary between a host and an effect object of the module.
#pragma once

#include "framework/effect.h"
#include "framework/host_fields.h"

namespace fx {

// What the module hands out: an effect class behind every slot of the
// interface. Two things never cross it:
//   - a value a host wrote into a registered field that the effect cannot use:
//     the fields are made usable (HostFields::sanitize) before every operation
//     that reads them;
//   - an exception (memory running short inside a frame, say): the call ends
//     with its failure value (false, 0, nothing done), the scopes of the
//     effect having put their GL state back on the way out, and the next call
//     runs as usual.
template <class EffectClass>
class HostBoundary final : public EffectClass {
public:
    bool setInput(int inputIndex, InputReader* reader) noexcept override {
        return guarded(false, [&] { return EffectClass::setInput(inputIndex, reader); });
    }
    bool reset(int n) noexcept override {
        return guarded(false, [&] {
            fields.sanitize();
            return EffectClass::reset(n);
        });
    }
    void clear(int n) noexcept override {
        attempt([&] { EffectClass::clear(n); });
    }
    void prepare(float time) noexcept override {
        attempt([&] {
            fields.sanitize();
            EffectClass::prepare(time);
        });
    }
    bool process(Context* context) noexcept override {
        return guarded(false, [&] {
            fields.sanitize();
            return EffectClass::process(context);
        });
    }
    bool drawEditionView() noexcept override {
        return guarded(false, [&] {
            fields.sanitize();
            return EffectClass::drawEditionView();
        });
    }
    float floatProperty() noexcept override {
        return guarded(0.0f, [&] { return EffectClass::floatProperty(); });
    }
    bool flagProperty() noexcept override {
        return guarded(false, [&] { return EffectClass::flagProperty(); });
    }
    void notify(int a, int b) noexcept override {
        attempt([&] { EffectClass::notify(a, b); });
    }
    void declareInputs(ParameterList* list) noexcept override {
        attempt([&] { EffectClass::declareInputs(list); });
    }
    void declareParameters(ParameterList* list) noexcept override {
        attempt([&] { EffectClass::declareParameters(fields.record(list)); });
    }
    const char* getDescription() noexcept override {
        return guarded<const char*>("", [&] { return EffectClass::getDescription(); });
    }
    const char* getAuthor() noexcept override {
        return guarded<const char*>("", [&] { return EffectClass::getAuthor(); });
    }
    int getCategory() noexcept override {
        return guarded(0, [&] { return EffectClass::getCategory(); });
    }
    int interfaceVersion() noexcept override {
        return guarded(0, [&] { return EffectClass::interfaceVersion(); });
    }
    bool query(int what) noexcept override {
        return guarded(false, [&] { return EffectClass::query(what); });
    }

    HostFields fields;

private:
    template <class Call>
    static void attempt(Call&& call) noexcept {
        try {
            call();
        } catch (...) {}
    }
    template <class Result, class Call>
    static Result guarded(Result onFailure, Call&& call) noexcept {
        try {
            return call();
        } catch (...) {
            return onFailure;
        }
    }
};

// A new object of the class behind the host boundary; null when memory is
// short, also when it runs short inside the class's constructor.
template <class EffectClass>
Effect* createEffect() noexcept {
    try {
        return new HostBoundary<EffectClass>();
    } catch (...) {
        return nullptr;
    }
}

}  // namespace fx
