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

// The length a run transforms at: the shortest of 2^k, 3·2^k and 5·2^k (the
// lengths the FFT is fastest at) that holds `need` elements, and never longer
// than `longest`. The convolutions do not wrap at either length, and their
// scale follows the length, so the results agree to rounding.
inline std::size_t TdFastLength(std::size_t need, std::size_t longest)
{
    std::size_t best = longest;
    for (std::size_t odd : {1u, 3u, 5u})
    {
        std::size_t m = odd;
        while (m < need)
            m *= 2;
        if (m < best)
            best = m;
    }
    return best;
}
