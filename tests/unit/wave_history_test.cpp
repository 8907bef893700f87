// The wave's delayed lookup against the backward walk it replaces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "modifiers/mesh_wave.h"

namespace {

constexpr int kSize = fx::WaveHistoryIndex::kSize;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The lookup as the ring defines it: walk back from the record before the
// newest to the first whose clock value is at most q.
float walk(const float* times, const float* values, int historyIndex, float q) {
    const int newest = historyIndex == 0 ? kSize - 1 : historyIndex - 1;
    const int oldest = historyIndex;
    if (q < times[oldest]) return values[oldest];
    if (q > times[newest]) return values[newest];
    int j = newest == 0 ? kSize - 1 : newest - 1;
    while (j != oldest && !(times[j] <= q)) j = j == 0 ? kSize - 1 : j - 1;
    const int j1 = j == kSize - 1 ? 0 : j + 1;
    if (times[j1] == times[j]) return values[j1];
    return values[j] + (q - times[j]) / (times[j1] - times[j]) * (values[j1] - values[j]);
}

bool sameFloat(float a, float b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

struct History {
    float times[kSize];
    float values[kSize];
    int index;
};

// Clock values in ring order from the oldest slot, as each generator gives
// them.
enum class Clock { Rising, RisingWithPauses, Standing, Falling, Jumping, WithNaN, AfterReset };

History makeHistory(Clock clock, std::mt19937& rng) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    History h{};
    h.index = int(rng() % kSize);
    float t = unit(rng) * 10.0f - 5.0f;
    for (int k = 0; k < kSize; ++k) {
        const int slot = (h.index + k) % kSize;
        switch (clock) {
            case Clock::Rising: t += 0.001f + unit(rng) * 0.05f; break;
            case Clock::RisingWithPauses: t += unit(rng) < 0.3f ? 0.0f : unit(rng) * 0.02f; break;
            case Clock::Standing: break;
            case Clock::Falling: t -= unit(rng) * 0.02f; break;
            case Clock::Jumping: t = unit(rng) * 4.0f - 2.0f; break;
            case Clock::WithNaN: t += unit(rng) * 0.02f; break;
            case Clock::AfterReset: t = k < 600 ? 0.0f : float(k - 599) * 0.016f; break;
        }
        h.times[slot] = (clock == Clock::WithNaN && unit(rng) < 0.05f) ? kNaN : t;
        h.values[slot] = clock == Clock::AfterReset && k < 600 ? 0.0f : unit(rng) * 2.0f - 1.0f;
    }
    return h;
}

TEST(WaveHistory, LookupGivesTheWalksValuesBitForBit) {
    std::mt19937 rng(12345);
    const Clock clocks[] = {Clock::Rising,  Clock::RisingWithPauses, Clock::Standing,  Clock::Falling,
                            Clock::Jumping, Clock::WithNaN,          Clock::AfterReset};
    auto index = std::make_unique<fx::WaveHistoryIndex>();
    for (Clock clock : clocks) {
        for (int round = 0; round < 8; ++round) {
            const History h = makeHistory(clock, rng);
            index->build(h.times, h.values, h.index);

            std::vector<float> queries = {kNaN, kInf, -kInf, 0.0f, -0.0f, 1e30f, -1e30f};
            float lo = kInf, hi = -kInf;
            for (int s = 0; s < kSize; ++s) {
                const float t = h.times[s];
                if (std::isnan(t)) continue;
                lo = std::fmin(lo, t);
                hi = std::fmax(hi, t);
                queries.push_back(t);  // exactly on records, including repeated ones
                queries.push_back(std::nextafter(t, kInf));
                queries.push_back(std::nextafter(t, -kInf));
            }
            std::uniform_real_distribution<float> span(lo - 1.0f, hi + 1.0f);
            for (int k = 0; k < 2000; ++k) queries.push_back(span(rng));

            // One cursor carried through the queries (runs of nearby values,
            // then scattered ones), and a random one for each query.
            int cursor = 0;
            for (float q : queries) {
                const float expected = walk(h.times, h.values, h.index, q);
                int randomCursor = int(rng() % kSize);
                for (int* c : {&cursor, &randomCursor}) {
                    const float actual = index->lookup(q, *c);
                    ASSERT_TRUE(sameFloat(actual, expected)) << "clock " << int(clock) << " round " << round << " q "
                                                             << q << ": " << actual << " instead of " << expected;
                    ASSERT_TRUE(*c >= 0 && *c < kSize);
                }
            }
        }
    }
}

// The ring is unrolled from the slot written next, wherever that is.
TEST(WaveHistory, OldestAndNewestFollowTheWriteIndex) {
    auto index = std::make_unique<fx::WaveHistoryIndex>();
    float times[kSize], values[kSize];
    for (int writeIndex : {0, 1, 511, kSize - 1}) {
        for (int k = 0; k < kSize; ++k) {
            const int slot = (writeIndex + k) % kSize;
            times[slot] = float(k);
            values[slot] = float(k) * 10.0f;
        }
        index->build(times, values, writeIndex);
        int cursor = 0;
        EXPECT_EQ(index->lookup(-1.0f, cursor), 0.0f) << writeIndex;        // before the oldest
        EXPECT_EQ(index->lookup(5000.0f, cursor), 10230.0f) << writeIndex;  // after the newest
        EXPECT_EQ(index->lookup(100.25f, cursor), 1002.5f) << writeIndex;   // interpolated
        EXPECT_EQ(index->lookup(1022.5f, cursor), 10225.0f) << writeIndex;  // the last interval
    }
}

}  // namespace
