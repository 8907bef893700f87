// The one error type of the reference host: a single line that names the file
// or the name at fault and says what is wrong with it.
#pragma once

#include <stdexcept>
#include <string>

namespace fxhost {

class HostError : public std::runtime_error {
public:
    explicit HostError(const std::string& line) : std::runtime_error(line) {}
};

}  // namespace fxhost
