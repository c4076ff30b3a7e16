#include "model/channelfactorydata.h"

#include <algorithm>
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
    for (size_t p = 0; p < size_t(std::clamp(ports, 0, 4)); ++p)
    {
        const auto& a = data.termA[p];
        const auto& b = data.termB[p];
        const auto& c = data.termC[p];
        if (a.size() != n || b.size() != n || c.size() != n)
            continue;
        for (size_t j = 0; j < n; ++j)
        {
            // The arrays hold (magnitude, phase in degrees) pairs.
            const double x = data.grid[j];
            const std::complex<double> readings[3] = {InterpolateStoredMagPhase(a[j], a[j], x, x, x),
                                                      InterpolateStoredMagPhase(b[j], b[j], x, x, x),
                                                      InterpolateStoredMagPhase(c[j], c[j], x, x, x)};
            std::complex<double> terms[3];
            math.TGetOnePortCalError(data.standards.data(), x, readings, terms, model);
            const std::complex<float> row[3] = {std::complex<float>(terms[0]), std::complex<float>(terms[1]),
                                                std::complex<float>(terms[2])};
            if (!UsableOnePortTerms(row))
                return false;
        }
    }
    return true;
}
