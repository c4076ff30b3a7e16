#pragma once

// The terms of a full two-port calibration of pair 1-2 worked out the first
// way the table was built, for tests to hold the table to.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <complex>
#include <cstdint>
#include <vector>

#include "calibration/calset.h"
#include "core/globals.h"
#include "core/utils.h"
#include "errcorr.h"
#include "model/channel.h"

namespace termreference
{
using CF = std::complex<float>;
using CD = std::complex<double>;

constexpr int kRecords = 12;

// The terms of every point of the channel's stimulus from the stored
// standards and the set, point by point (the isolation terms zero unless
// `isolation`); the standards modelled at the point's stimulus, or at `cw`
// when it is given (a power sweep's points).
inline std::vector<CF> ReferenceTerms(const CChannel& ch, const CCalSet& set,
                                      const std::vector<std::vector<CF>>& stored, bool isolation = false,
                                      double cw = 0.0)
{
    CalParaStd apart[kRecords];
    for (int r = 0; r < kRecords; ++r)
    {
        apart[r] = set.GetStandards()[r];
        apart[r].reserved[0] = uint8_t(r + 1); // no record shares another's model
    }
    const int n = ch.GetPoints();
    const int count = set.GetPointCount();
    const double* f = set.GetFrequencies();
    std::vector<CF> terms(size_t(n) * kRecords);
    CErrCorr math(*g_pErrCorr);
    for (int i = 0; i < n; ++i)
    {
        const double x = ch.GetStimulusArray()[i];
        int lo = 0, hi = 0;
        CUtils::FindBracket(f, x, count, &lo, &hi);
        lo = std::clamp(lo, 0, count - 1);
        hi = std::clamp(hi, lo, count - 1);
        CD values[kRecords];
        for (int k = 0; k < kRecords; ++k)
            values[k] = InterpolateStoredMagPhase(CD(stored[size_t(k)][size_t(lo)]),
                                                  CD(stored[size_t(k)][size_t(hi)]), f[lo], x, f[hi]);
        CD row[kRecords];
        EXPECT_EQ(math.TGetFullTwoPortCalError(apart, cw > 0.0 ? cw : x, values, row, !isolation, 1), 0);
        // The table keeps single precision.
        for (int w = 0; w < kRecords; ++w)
            terms[size_t(kRecords * i + w)] = CF(row[w]);
    }
    return terms;
}

// The stored standards of pair 1-2 in record order.
inline std::array<const CF*, kRecords> StoredArrays(const CChannel& ch)
{
    return {ch.GetInstalledOpen(0),      ch.GetInstalledShort(0),          ch.GetInstalledLoad(0),
            ch.GetInstalledIsolation(0), ch.GetInstalledThruReflection(0), ch.GetInstalledThruTransmission(0),
            ch.GetInstalledOpen(1),      ch.GetInstalledShort(1),          ch.GetInstalledLoad(1),
            ch.GetInstalledIsolation(1), ch.GetInstalledThruReflection(1), ch.GetInstalledThruTransmission(1)};
}

} // namespace termreference
