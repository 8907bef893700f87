#include "host/io/vertex_groups.h"

#include <chrono>
#include <cstring>

namespace fxhost {

namespace {

// Offsets for the hash below, drawn once per process: which keys share a
// slot then changes from run to run, so that no file can be made to collide
// in the table. Which keys form a group, and their order, do not depend on
// them.
struct HashOffsets {
    uint32_t add[6];
};

const HashOffsets& hashOffsets() {
    static const HashOffsets offsets = [] {
        uint64_t state = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
        state ^= uint64_t(reinterpret_cast<uintptr_t>(&state));
        HashOffsets o{};
        for (uint32_t& a : o.add) {  // splitmix64
            uint64_t z = (state += 0x9E3779B97F4A7C15ull);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            a = uint32_t(z ^ (z >> 31));
        }
        return o;
    }();
    return offsets;
}

inline uint32_t bitsOf(float value, FloatMatch match) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if (match == FloatMatch::Value && bits == 0x80000000u) bits = 0;  // -0.0 == 0.0
    return bits;
}

// NH: the words in pairs, each offset, multiplied, the products summed (a
// collision depends on the offsets, which a file cannot know); then a mix
// that carries every bit into the top ones, which pick the slot.
template <unsigned Width>
inline uint32_t hashOf(const uint32_t* key, const uint32_t* add) {
    uint64_t h = 0;
    for (unsigned w = 0; w < Width; w += 2) {
        const uint32_t second = w + 1 < Width ? key[w + 1] : 0;
        h += uint64_t(uint32_t(key[w] + add[w])) * uint64_t(uint32_t(second + add[w + 1]));
    }
    h ^= h >> 32;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return uint32_t(h >> 32);
}

}  // namespace

template <unsigned Width>
unsigned groupKeys(const float* keys, size_t stride, size_t count, FloatMatch match, std::vector<int32_t>& group,
                   std::vector<uint32_t>& first) {
    group.resize(count);
    first.clear();
    // Each group's key once, as compared: a probe reads one only where the
    // stored hashes agree. Reserved for every key to be its own group: that
    // takes address space only (pages are committed as groups fill them),
    // where growing would copy the keys again and again.
    std::vector<uint32_t> unique;
    unique.reserve(count * Width);
    first.reserve(count);
    // A slot holds its group's number + 1 (0: empty) and the top 32 bits of
    // its key's hash, whose top bits are the slot's home. The table starts
    // small and doubles at half full (meshes share most of their vertices, so
    // sizing it by the key count would waste memory and cache); doubling reads
    // the old table in order and, since a home h becomes 2h or 2h + 1, writes
    // the new one almost in order too.
    struct Slot {
        uint32_t group;
        uint32_t hash;
    };
    unsigned bits = 4;
    while (bits < 17 && (size_t(1) << bits) < 2 * count) ++bits;
    std::vector<Slot> table(size_t(1) << bits, Slot{0, 0});
    size_t mask = table.size() - 1;
    const uint32_t* add = hashOffsets().add;

    auto place = [&](std::vector<Slot>& into, Slot slot) {
        size_t at = size_t(slot.hash >> (32 - bits));
        while (into[at].group != 0) at = (at + 1) & mask;
        into[at] = slot;
    };
    auto grow = [&] {
        std::vector<Slot> old(table.size() * 2, Slot{0, 0});
        old.swap(table);
        ++bits;
        mask = table.size() - 1;
        for (const Slot& slot : old)
            if (slot.group != 0) place(table, slot);
    };

    // Hashes are taken a few keys ahead and their slots fetched, so that the
    // probe finds its slot in the cache.
    constexpr size_t kAhead = 8;
    uint32_t ahead[kAhead];
    uint32_t key[Width], next[Width];
    auto keyAt = [&](size_t i, uint32_t* out) {
        const float* values = keys + i * stride;
        for (unsigned w = 0; w < Width; ++w) out[w] = bitsOf(values[w], match);
    };
    for (size_t i = 0; i < kAhead && i < count; ++i) {
        keyAt(i, next);
        ahead[i] = hashOf<Width>(next, add);
    }
    for (size_t i = 0; i < count; ++i) {
        const uint32_t hash = ahead[i % kAhead];
        if (i + kAhead < count) {
            keyAt(i + kAhead, next);
            ahead[i % kAhead] = hashOf<Width>(next, add);
            __builtin_prefetch(&table[ahead[i % kAhead] >> (32 - bits)]);
        }
        keyAt(i, key);
        for (size_t at = size_t(hash >> (32 - bits));; at = (at + 1) & mask) {
            const Slot slot = table[at];
            if (slot.group == 0) {
                const auto g = uint32_t(first.size());
                first.push_back(uint32_t(i));
                unique.insert(unique.end(), key, key + Width);
                table[at] = Slot{g + 1, hash};
                group[i] = int32_t(g);
                if (2 * first.size() > table.size()) grow();
                break;
            }
            if (slot.hash == hash && std::memcmp(&unique[size_t(slot.group - 1) * Width], key, sizeof key) == 0) {
                group[i] = int32_t(slot.group - 1);
                break;
            }
        }
    }
    return unsigned(first.size());
}

template unsigned groupKeys<2>(const float*, size_t, size_t, FloatMatch, std::vector<int32_t>&, std::vector<uint32_t>&);
template unsigned groupKeys<3>(const float*, size_t, size_t, FloatMatch, std::vector<int32_t>&, std::vector<uint32_t>&);
template unsigned groupKeys<6>(const float*, size_t, size_t, FloatMatch, std::vector<int32_t>&, std::vector<uint32_t>&);

}  // namespace fxhost
