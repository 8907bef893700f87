// The effect interface of the host SDK: the virtual operations, declared in
// the order of the binary interface, and the module's three exports.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/host.h"

// Effect categories returned by getCategory().
enum EffectCategory : int {
    kCategoryGenerator = 0,
    kCategoryModifier = 1,
    kCategoryRenderer = 2,
    kCategorySplineGenerator = 3,
    kCategorySplineEffect = 8,
};

inline constexpr int kInterfaceVersion = 100;

class Effect {
public:
    Effect() = default;
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    virtual ~Effect() = default;                                                         //  0
    virtual bool setInput(int /*inputIndex*/, InputReader* /*reader*/) { return true; }  //  1
    virtual bool reset(int) { return true; }                                             //  2
    virtual void clear(int) {}                                                           //  3
    virtual void prepare(float /*time*/) {}                                              //  4
    virtual bool process(Context* /*context*/) { return false; }                         //  5
    virtual bool drawEditionView() { return false; }                                     //  6
    virtual float floatProperty() { return 0.0f; }                                       //  7
    virtual bool flagProperty() { return false; }                                        //  8
    virtual void notify(int, int) {}                                                     //  9
    virtual void declareInputs(ParameterList* /*list*/) {}                               // 10
    virtual void declareParameters(ParameterList* /*list*/) {}                           // 11
    virtual const char* getDescription() = 0;                                            // 12
    virtual const char* getAuthor() = 0;                                                 // 13
    virtual int getCategory() = 0;                                                       // 14
    virtual int interfaceVersion() { return kInterfaceVersion; }                         // 15
    virtual bool query(int) { return false; }                                            // 16

    float hostValue = -1.0f;  // the host's; SplineLoft skips children still at -1
    uint32_t hostData = 0;    // the host's; unused by the library
};

// Longest class name with its terminating zero ("MeshMappingTransform").
inline constexpr size_t kEffectNameCapacity = 21;
inline constexpr int kEffectClassCount = 16;

extern "C" {
using FxLibInfoFn = const char* (*)();
using FxCreateFn = Effect* (*)(int index, char* nameOut);
using FxDeleteFn = void (*)(Effect* effect);
}
