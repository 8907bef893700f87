/*
 * Builds the environment for a child process with extra entries merged into one option variable,
 * and reads bounded whole numbers from environment variables, refusing any malformed value with a
 * HostError.
 */
#include "host/base/environment.h"

#include <cstdlib>

#include "host/base/host_error.h"

extern char** environ;

namespace fxhost {

std::vector<std::string> environmentWithOptions(const std::string& name, const std::string& options) {
    const std::string prefix = name + "=";
    std::vector<std::string> environment;
    std::string merged = prefix;
    for (char** e = environ; *e; ++e) {
        const std::string variable = *e;
        // Every entry of name is folded into one value, in environ order, so duplicates all
        // survive: with name=a and options b the result ends with name=a:b. The merged entry is
        // always placed last.
        if (variable.compare(0, prefix.size(), prefix) == 0)
            merged += variable.substr(prefix.size()) + ":";
        else
            environment.push_back(variable);
    }
    environment.push_back(merged + options);
    return environment;
}

uint64_t environmentNumber(const char* name, uint64_t fallback, uint64_t low, uint64_t high, const char* unit) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    uint64_t value = 0;
    bool whole = true;
    for (const char* c = text; *c && whole; ++c) {
        // The guard keeps value * 10 + 9 within 64 bits; a longer number fails it and is refused
        // like any other bad text.
        whole = *c >= '0' && *c <= '9' && value <= (UINT64_MAX - 9) / 10;
        value = value * 10 + uint64_t(*c - '0');
    }
    if (!whole || value < low || value > high)
        throw HostError(std::string(name) + " must be a whole number of " + unit + " from " + std::to_string(low) +
                        " to " + std::to_string(high));
    return value;
}

}  // namespace fxhost
