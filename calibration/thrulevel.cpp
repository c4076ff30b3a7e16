/*
 * Reduces a thru's readings to one whole-dB level for its path: each point is corrected with the
 * factory term, converted to dB and averaged. Both public overloads run the same template, and the
 * result goes to the channel.
 */
#include "calibration/thrulevel.h"

#include <algorithm>
#include <cmath>

#include "core/globals.h"
#include "errcorr.h"
#include "model/channel.h"
#include "model/systemcorrection.h"

namespace
{
constexpr double kNoLevel = -100.0;

template <typename T>
void StoreCorrectedLevel(CChannel& channel, const std::complex<T>* points, int n, int path)
{
    if (path < 0 || path >= CChannel::kPaths)
        return;
    n = std::min(n, CChannel::kPoints);
    // Storing kNoLevel here replaces a level left from an earlier thru.
    if (channel.SweepTypeSetting() == SweepType::PowerSweep || !points || n <= 0 || g_FactoryValid == 0 ||
        !channel.GetFactoryPathData(path) || !g_pErrCorr)
    {
        channel.SetPathLevelOffset(path, kNoLevel);
        return;
    }
    const CErrCorr& math = *g_pErrCorr;
    const double* stimulus = channel.GetStimulusArray();
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        std::complex<double> term(1.0, 0.0);
        channel.GetFactoryTransmissionTerm(path, stimulus[i], &term, i);
        std::complex<double> corrected;
        math.TResponseCorrect(std::complex<double>(points[i]), &term, corrected);
        // The mean is taken in dB, not in linear power: points of 0 and -20 dB give -10.
        sum += math.TGetMagnRL(corrected) / n;
    }
    // A mean of -3.7 is stored as -3; one non-finite point spoils the whole sum and gives
    // kNoLevel.
    channel.SetPathLevelOffset(path, std::isfinite(sum) ? std::trunc(sum) : kNoLevel);
}
} // namespace

void ComputeCorrectedLevel(CChannel& channel, const std::complex<float>* points, int n, int path)
{
    StoreCorrectedLevel(channel, points, n, path);
}

void ComputeCorrectedLevel(CChannel& channel, const std::complex<double>* points, int n, int path)
{
    StoreCorrectedLevel(channel, points, n, path);
}
