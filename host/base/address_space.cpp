/*
 * Reads the soft RLIMIT_AS cap and the VmSize this process maps now into an AddressSpace, and
 * formats byte counts as whole megabytes.
 */
#include "host/base/address_space.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

namespace fxhost {

namespace {

// VmSize of /proc/self/status in bytes; 0 when it cannot be read.
uint64_t mappedBytes() {
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (!status) return 0;
    char line[256];
    unsigned long long kib = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status)) found = std::sscanf(line, "VmSize: %llu kB", &kib) == 1;
    std::fclose(status);
    return found ? uint64_t(kib) * 1024 : 0;
}

}  // namespace

AddressSpace readAddressSpace() {
    AddressSpace space;
    struct rlimit limit {};
    // A failed getrlimit is treated as no cap, and then VmSize is not read.
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return space;
    space.capped = true;
    space.capBytes = uint64_t(limit.rlim_cur);
    space.usedBytes = mappedBytes();
    return space;
}

std::string megabytesText(uint64_t bytes) {
    // Rounds up: 2^20 + 1 bytes give "2 MB", and 0 gives "0 MB".
    const uint64_t mb = bytes / (1u << 20) + (bytes % (1u << 20) ? 1 : 0);
    return std::to_string(mb) + " MB";
}

}  // namespace fxhost
