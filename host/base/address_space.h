// How much address space this process may still map: the cap the system holds
// it to (RLIMIT_AS, as `ulimit -v` sets it) less what it has mapped now. Under
// a tight cap the graphics driver crashes or hangs when its own allocations
// fail, so a host compares what a render needs with what is left before it
// makes a context.
#pragma once

#include <cstdint>
#include <string>

namespace fxhost {

struct AddressSpace {
    bool capped = false;     // false: no cap (RLIM_INFINITY), left() is unbounded
    uint64_t capBytes = 0;   // the soft limit
    uint64_t usedBytes = 0;  // VmSize of /proc/self/status; 0 when it cannot be read
    uint64_t left() const { return !capped ? UINT64_MAX : capBytes > usedBytes ? capBytes - usedBytes : 0; }
};

AddressSpace readAddressSpace();

// Bytes in whole megabytes (1 MB = 2^20 bytes, as `ulimit -v` counts in KiB),
// rounded up: "613 MB".
std::string megabytesText(uint64_t bytes);

}  // namespace fxhost
