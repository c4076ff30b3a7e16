#pragma once

#include <cmath>
#include <cstddef>

// Transform length for an output of outPoints samples: four times the largest
// power of two not above it, at least 128, so that the chirp-z convolution of
// up to outPoints + 1 inputs never wraps.
inline std::size_t TdTransformLength(int outPoints)
{
    if (outPoints < 52)
        return 128;
    const int t = static_cast<int>(std::log(static_cast<double>(outPoints)) / std::log(2.0));
    return std::size_t{1} << (t + 2);
}
