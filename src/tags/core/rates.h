// Rates and counts computed in floating point from header fields a damaged
// file can set to anything: rounded, with what no integer can hold (NaN,
// infinity, out of range) saturated instead of being undefined.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace tags {

// Nearest integer (halves to even), 0 for NaN or below 0, the largest
// uint32_t above it.
inline uint32_t RoundedUInt32(double v) {
    if (!(v > 0)) return 0;
    v = std::nearbyint(v);
    return v >= 4294967295.0 ? std::numeric_limits<uint32_t>::max() : uint32_t(v);
}

// The same for a signed 64-bit count (2^63 is the first double out of range).
inline int64_t RoundedInt64(double v) {
    if (!(v > 0)) return 0;
    v = std::nearbyint(v);
    return v >= 9223372036854775808.0 ? std::numeric_limits<int64_t>::max() : int64_t(v);
}

}  // namespace tags
