// Grouping equal tuples of floats in one pass: the mesh reader's sharing of
// vertices and texture coordinates, and its welding of positions.
//
// An open-addressing hash on the floats' bits: linear probing in a
// power-of-two table kept at most half full, whose slots hold a group number
// and the key's hash; each group's key is kept once, densely, for the
// comparisons. Linear in the number of keys; nothing is allocated per key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fxhost {

enum class FloatMatch {
    // Identical bit patterns: the values exactly as the file stores them.
    Bits,
    // Equal as floats (==) in every component: -0.0 and 0.0 match. The keys
    // must be finite (the reader refuses NaN and infinities before this).
    Value,
};

// Groups count keys of Width floats each; key i starts at keys[i * stride]
// (stride >= Width, so a key can be the front of a longer record). Groups
// are numbered 0, 1, ... in the order their first key appears: group[i]
// receives key i's group and first[g] the index of group g's first key.
// Returns the number of groups. count must be below 2^31.
template <unsigned Width>
unsigned groupKeys(const float* keys, size_t stride, size_t count, FloatMatch match, std::vector<int32_t>& group,
                   std::vector<uint32_t>& first);

extern template unsigned groupKeys<2>(const float*, size_t, size_t, FloatMatch, std::vector<int32_t>&,
                                      std::vector<uint32_t>&);
extern template unsigned groupKeys<3>(const float*, size_t, size_t, FloatMatch, std::vector<int32_t>&,
                                      std::vector<uint32_t>&);
extern template unsigned groupKeys<6>(const float*, size_t, size_t, FloatMatch, std::vector<int32_t>&,
                                      std::vector<uint32_t>&);

}  // namespace fxhost
