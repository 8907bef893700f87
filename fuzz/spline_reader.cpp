// Fuzz target: the spline reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/io/readers.h"
#include "host/base/host_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        // The whole input is the file's text under a fixed name; any exception other than
        // HostError escapes to the fuzzer.
        fxhost::decodeSpline(std::string(reinterpret_cast<const char*>(data), size), "fuzz.json");
    } catch (const fxhost::HostError&) {}
    return 0;
}
