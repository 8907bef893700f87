// The one error type of the reference host: a single line that names the file
// or the name at fault and says what is wrong with it. The scene text it
// quotes may hold control characters: they are escaped here, once for every
// message, so that no line breaks and nothing reaches the terminal raw.
#pragma once

#include <stdexcept>
#include <string>

#include "host/base/printable.h"

namespace fxhost {

class HostError : public std::runtime_error {
public:
    explicit HostError(const std::string& line) : std::runtime_error(printable(line)) {}
};

}  // namespace fxhost
