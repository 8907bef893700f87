// The environment a child process is given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fxhost {

// This process's environment ("NAME=value" each) with options added to the
// colon-separated option list name (such as a sanitizer's ASAN_OPTIONS):
// every other variable as it is and in its order, then
// "name=<what name held>:<options>" (just "name=<options>" when it was unset).
std::vector<std::string> environmentWithOptions(const std::string& name, const std::string& options);

// A whole number from the environment variable name within [low, high]; unset
// or empty gives the fallback. Anything else (a sign, a fraction, trailing
// text, a number out of range) is refused with a HostError naming the
// variable: a cap the user set and did not get would be worse than a message.
uint64_t environmentNumber(const char* name, uint64_t fallback, uint64_t low, uint64_t high, const char* unit);

}  // namespace fxhost
