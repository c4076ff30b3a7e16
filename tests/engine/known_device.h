#pragma once

// A known 4-port device for the multi-port corrections: no symmetry, every
// element moves with frequency.

#include <algorithm>
#include <complex>
#include <numbers>
#include <vector>

#include "sim/devicemodel.h"

inline sim::SMatrix KnownFourPort(double f)
{
    sim::SMatrix s{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            const double magnitude = 0.08 + 0.05 * ((i * 4 + j) % 7) + (i == j ? 0.1 : 0.0);
            const double delay = (0.2 + 0.13 * i + 0.07 * j) * 1e-9;
            s[size_t(i)][size_t(j)] = std::polar(magnitude, -2 * std::numbers::pi * f * delay + 0.3 * j);
        }
    return s;
}

// The same device on `ports` only: the other ports are matched and
// isolated, so that what these ports show does not depend on how the
// others are terminated.
inline sim::SMatrix KnownDeviceOn(const std::vector<int>& ports, double f)
{
    sim::SMatrix s = KnownFourPort(f);
    for (int k = 1; k <= 4; ++k)
        if (std::find(ports.begin(), ports.end(), k) == ports.end())
            for (int m = 0; m < 4; ++m)
                s[size_t(k - 1)][size_t(m)] = s[size_t(m)][size_t(k - 1)] = 0.0;
    return s;
}
