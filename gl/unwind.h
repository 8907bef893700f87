// OnUnwind: an action run when its scope is left by an exception, and only
// then.
//
// Memory can run short in the middle of an effect's call; the exception ends
// the call at the module's boundary. What the call had changed by then (a
// flag consumed, a cache half rebuilt, a state pushed on the host) is put
// back on the way out with one of these, so that the next call starts from a
// whole state.
//
// It sits in the GL layer, the lowest one with a call to guard (a display
// list being compiled), so that every effect family may use it; it is no part
// of the SDK.
#pragma once

#include <exception>
#include <utility>

namespace fx {

template <class Action>
class OnUnwind {
public:
    explicit OnUnwind(Action action) : action_(std::move(action)) {}
    ~OnUnwind() {
        if (std::uncaught_exceptions() > pending_) action_();
    }
    OnUnwind(const OnUnwind&) = delete;
    OnUnwind& operator=(const OnUnwind&) = delete;

private:
    Action action_;
    int pending_ = std::uncaught_exceptions();
};

}  // namespace fx
