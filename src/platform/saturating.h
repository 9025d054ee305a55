// 16-bit sums that saturate instead of wrapping, as the mouse motion counters of the driver and
// of the key source keep them.
#pragma once

#include <algorithm>
#include <cstdint>

// sum + delta held to -32768 ... 32767.
inline int16_t addSaturated(int16_t sum, int delta)
{
    const long long value = static_cast<long long>(sum) + delta;
    return static_cast<int16_t>(std::clamp(value, -32768LL, 32767LL));
}
