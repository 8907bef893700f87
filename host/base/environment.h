// The environment a child process is given.
#pragma once

#include <string>
#include <vector>

namespace fxhost {

// This process's environment ("NAME=value" each) with options added to the
// colon-separated option list name (such as a sanitizer's ASAN_OPTIONS):
// every other variable as it is and in its order, then
// "name=<what name held>:<options>" (just "name=<options>" when it was unset).
std::vector<std::string> environmentWithOptions(const std::string& name, const std::string& options);

}  // namespace fxhost
