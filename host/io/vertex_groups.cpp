#include "host/io/vertex_groups.h"

#include <chrono>
#include <cstring>

namespace fxhost {

namespace {

// The table's layout changes from process to process, so that no file can be
// made to collide in it; which keys form a group, and their order, do not
// depend on it.
uint64_t processSeed() {
    static const uint64_t seed = [] {
        const auto ticks = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
        return (ticks * 0x9E3779B97F4A7C15ull) ^ uint64_t(reinterpret_cast<uintptr_t>(&ticks));
    }();
    return seed;
}

inline uint32_t bitsOf(float value, FloatMatch match) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if (match == FloatMatch::Value && bits == 0x80000000u) bits = 0;  // -0.0 == 0.0
    return bits;
}

// Two 32-bit words at a time through a multiply and a shift, and a final mix;
// the table takes the top bits.
template <unsigned Width>
inline uint64_t hashOf(const uint32_t* key, uint64_t seed) {
    uint64_t h = seed;
    for (unsigned w = 0; w < Width; w += 2) {
        uint64_t word = key[w];
        if (w + 1 < Width) word |= uint64_t(key[w + 1]) << 32;
        h = (h ^ word) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 32;
    }
    h *= 0xD6E8FEB86659FD93ull;
    return h ^ (h >> 32);
}

}  // namespace

template <unsigned Width>
unsigned groupKeys(const float* keys, size_t stride, size_t count, FloatMatch match, std::vector<int32_t>& group,
                   std::vector<uint32_t>& first) {
    group.resize(count);
    first.clear();
    // Each group's key once, as compared: one cache line holds several, and a
    // probe that meets another group reads only these.
    std::vector<uint32_t> unique;
    // Group number + 1 per slot, 0 for an empty slot. It starts small and
    // doubles at half full: meshes share most of their vertices, so sizing it
    // by the key count would waste memory and cache.
    unsigned bits = 4;
    while (bits < 17 && (size_t(1) << bits) < 2 * count) ++bits;
    std::vector<uint32_t> table(size_t(1) << bits, 0);
    size_t mask = table.size() - 1;
    const uint64_t seed = processSeed();

    auto slotOf = [&](const uint32_t* key) { return size_t(hashOf<Width>(key, seed) >> (64 - bits)); };
    auto grow = [&] {
        ++bits;
        table.assign(size_t(1) << bits, 0);
        mask = table.size() - 1;
        for (size_t g = 0; g < first.size(); ++g) {
            size_t slot = slotOf(&unique[g * Width]);
            while (table[slot] != 0) slot = (slot + 1) & mask;
            table[slot] = uint32_t(g + 1);
        }
    };

    uint32_t key[Width];
    for (size_t i = 0; i < count; ++i) {
        const float* values = keys + i * stride;
        for (unsigned w = 0; w < Width; ++w) key[w] = bitsOf(values[w], match);
        size_t slot = slotOf(key);
        for (;;) {
            const uint32_t entry = table[slot];
            if (entry == 0) {
                const auto g = uint32_t(first.size());
                first.push_back(uint32_t(i));
                unique.insert(unique.end(), key, key + Width);
                table[slot] = g + 1;
                group[i] = int32_t(g);
                if (2 * first.size() > table.size()) grow();
                break;
            }
            if (std::memcmp(&unique[size_t(entry - 1) * Width], key, sizeof key) == 0) {
                group[i] = int32_t(entry - 1);
                break;
            }
            slot = (slot + 1) & mask;
        }
    }
    return unsigned(first.size());
}

template unsigned groupKeys<2>(const float*, size_t, size_t, FloatMatch, std::vector<int32_t>&, std::vector<uint32_t>&);
template unsigned groupKeys<3>(const float*, size_t, size_t, FloatMatch, std::vector<int32_t>&, std::vector<uint32_t>&);
template unsigned groupKeys<6>(const float*, size_t, size_t, FloatMatch, std::vector<int32_t>&, std::vector<uint32_t>&);

}  // namespace fxhost
