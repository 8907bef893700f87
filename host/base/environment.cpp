#include "host/base/environment.h"

extern char** environ;

namespace fxhost {

std::vector<std::string> environmentWithOptions(const std::string& name, const std::string& options) {
    const std::string prefix = name + "=";
    std::vector<std::string> environment;
    std::string merged = prefix;
    for (char** e = environ; *e; ++e) {
        const std::string variable = *e;
        if (variable.compare(0, prefix.size(), prefix) == 0)
            merged += variable.substr(prefix.size()) + ":";
        else
            environment.push_back(variable);
    }
    environment.push_back(merged + options);
    return environment;
}

}  // namespace fxhost
