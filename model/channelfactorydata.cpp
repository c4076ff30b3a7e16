/*
 * Checks whether factory calibration data yields one-port error terms that can correct. The stored
 * arrays of the ports go through the one-port solver as readings, point by point over the factory
 * grid, and each port's resulting terms must pass the finite, non-zero test. The first failure
 * ends the check with false; an empty grid passes.
 */
#include "model/channelfactorydata.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/utils.h"
#include "errcorr.h"

bool UsableOnePortTerms(const std::complex<float> terms[3])
{
    for (int w = 0; w < 3; ++w)
        if (!std::isfinite(terms[w].real()) || !std::isfinite(terms[w].imag()))
            return false;
    return terms[2] != std::complex<float>(0.0f, 0.0f);
}

bool FactoryTermsUsable(const ChannelFactoryData& data, int ports)
{
    CErrCorr math;
    const int model = data.modelSelection == 1 ? 0 : 1;
    const size_t n = data.grid.size();
    // The ports with data, worked out together point by point: the
    // standards are modelled once per point for them all.
    std::array<size_t, 4> with{};
    int count = 0;
    // A port joins only when its three arrays match the grid's length. With data for ports 0 and 2
    // alone, `with` begins {0, 2} and port 2 fills slots 3 to 5.
    for (size_t p = 0; p < size_t(std::clamp(ports, 0, 4)); ++p)
        if (data.termA[p].size() == n && data.termB[p].size() == n && data.termC[p].size() == n)
            with[size_t(count++)] = p;
    for (size_t j = 0; j < n && count > 0; ++j)
    {
        // The arrays hold (magnitude, phase in degrees) pairs.
        const double x = data.grid[j];
        std::complex<double> readings[3 * 4], terms[3 * 4];
        for (int q = 0; q < count; ++q)
        {
            const size_t p = with[size_t(q)];
            readings[3 * q] = InterpolateStoredMagPhase(data.termA[p][j], data.termA[p][j], x, x, x);
            readings[3 * q + 1] = InterpolateStoredMagPhase(data.termB[p][j], data.termB[p][j], x, x, x);
            readings[3 * q + 2] = InterpolateStoredMagPhase(data.termC[p][j], data.termC[p][j], x, x, x);
        }
        math.TGetOnePortCalErrors(data.standards.data(), x, count, readings, terms, model);
        for (int q = 0; q < count; ++q)
        {
            // The test is made in float, so a tracking term of 1e-50 rounds to zero here and
            // fails.
            const std::complex<float> row[3] = {std::complex<float>(terms[3 * q]),
                                                std::complex<float>(terms[3 * q + 1]),
                                                std::complex<float>(terms[3 * q + 2])};
            if (!UsableOnePortTerms(row))
                return false;
        }
    }
    return true;
}
