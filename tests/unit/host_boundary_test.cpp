// The boundary every exported effect passes: no exception crosses it, a
// failed call returns its failure value, and the effect works on afterwards.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "framework/param_declare.h"
#include "host/base/host_objects.h"
#include "module/host_boundary.h"

namespace {

// An effect that throws from the slots a host drives while failNext is set.
class Fragile : public Effect {
public:
    // Shared by every instance: while set, the constructor throws std::bad_alloc, so the test that
    // sets it must clear it again before creating another Fragile.
    static inline bool failConstruction = false;
    Fragile() {
        if (failConstruction) throw std::bad_alloc();
    }
    // Every host slot goes through step(), so one armed failNext makes exactly the next slot
    // called throw, whichever slot that is.
    bool setInput(int, InputReader*) override { return step(); }
    bool reset(int) override { return step(); }
    void prepare(float) override { step(); }
    bool process(Context*) override { return step(); }
    bool drawEditionView() override { return step(); }
    void declareParameters(ParameterList* list) override {
        // step() runs before the parameter is declared, so a throwing call leaves the list
        // untouched and a later call can declare it cleanly.
        step();
        fx::declarePlain(list, "amount", &amount, 0.25f);
    }
    const char* getDescription() override { return "fragile"; }
    const char* getAuthor() override { return "tests"; }
    int getCategory() override { return kCategoryRenderer; }

    bool failNext = false;
    int calls = 0;
    float amount = 0.0f;

private:
    // Counts every call, and clears failNext before throwing, so only the first armed call fails
    // and the next one returns true.
    bool step() {
        ++calls;
        if (failNext) {
            failNext = false;
            throw std::bad_alloc();
        }
        return true;
    }
};

TEST(HostBoundary, AThrowingCallReturnsItsFailureValueAndTheNextCallRuns) {
    fx::HostBoundary<Fragile> effect;
    Effect& host = effect;
    struct Slot {
        const char* name;
        bool (*call)(Effect&);  // what the slot returned; true for void slots
        bool failed;            // what it returns when it throws
    } slots[] = {
        {"setInput", [](Effect& e) { return e.setInput(0, nullptr); }, false},
        {"reset", [](Effect& e) { return e.reset(0); }, false},
        {"prepare", [](Effect& e) { return e.prepare(1.0f), true; }, true},
        {"process", [](Effect& e) { return e.process(nullptr); }, false},
        {"drawEditionView", [](Effect& e) { return e.drawEditionView(); }, false},
    };
    for (const Slot& slot : slots) {
        SCOPED_TRACE(slot.name);
        effect.failNext = true;
        // The armed call throws inside HostBoundary, which must turn it into the slot's failure
        // value; the following unarmed call shows the effect still runs.
        EXPECT_EQ(slot.call(host), slot.failed);
        EXPECT_TRUE(slot.call(host));
    }
}

TEST(HostBoundary, ADeclarationThatThrowsCanBeRepeated) {
    fx::HostBoundary<Fragile> effect;
    fxhost::ParameterRegistry registry;
    effect.failNext = true;
    effect.declareParameters(&registry);
    EXPECT_TRUE(registry.parameters().empty());
    effect.declareParameters(&registry);
    ASSERT_EQ(registry.parameters().size(), 1u);
    EXPECT_EQ(effect.fields.size(), 1u);
}

TEST(HostBoundary, AConstructorThatThrowsGivesNoObject) {
    Fragile::failConstruction = true;
    // A throwing constructor makes createEffect return nullptr instead of letting the exception
    // out.
    EXPECT_EQ(fx::createEffect<Fragile>(), nullptr);
    Fragile::failConstruction = false;
    Effect* effect = fx::createEffect<Fragile>();
    ASSERT_NE(effect, nullptr);
    EXPECT_STREQ(effect->getDescription(), "fragile");
    delete effect;
}

}  // namespace
