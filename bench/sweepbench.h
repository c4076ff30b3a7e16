#pragma once

// Set-up shared by the sweep benchmarks: a channel of a four-port instrument
// with full capacity, the error terms of a port pair taken from the
// simulator's model, and the raw readings a read of every source leaves.

#include <complex>
#include <memory>
#include <vector>

#include "core/settings.h"
#include "core/utils.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "sim/devicemodel.h"

namespace sweepbench
{

using CD = std::complex<double>;
using CF = std::complex<float>;

constexpr double kScale = 134217728.0; // the simulator's reading scale

struct Bench
{
    std::unique_ptr<CChannel> channel;
    sim::CDeviceModel model;
    int points = 0;
    int block = 401;
};

// The twelve terms of the pair (a, b), forward direction first.
inline std::vector<CD> PairTerms(sim::CDeviceModel& m, int a, int b, double f)
{
    auto direction = [&](int s, int r)
    {
        const sim::ErrorBoxTerms es = m.ErrorBox(s).At(f);
        const sim::ErrorBoxTerms er = m.ErrorBox(r).At(f);
        return std::vector<CD>{
            es.directivity,
            es.sourceMatch,
            es.ReflectionTracking(),
            m.Isolation(r, s),
            er.LoadMatch(),
            es.forwardTracking * er.reverseTracking / (1.0 - er.directivity * er.switchTerm)};
    };
    std::vector<CD> t = direction(a, b);
    const auto r = direction(b, a);
    t.insert(t.end(), r.begin(), r.end());
    return t;
}

// A channel of 0.5 to 1.5 GHz over the points, with the traces given.
inline std::unique_ptr<Bench> MakeChannel(int points, int traces)
{
    Instrument().portCount = 4;
    Instrument().portPairCount = 6;
    g_MaxTraces = 16;
    g_MaxPoints = 20001;
    Instrument().minFrequency = 1e6;
    Instrument().maxFrequency = 8.5e9;
    auto b = std::make_unique<Bench>();
    b->points = points;
    b->model.SetDemonstrationSetup();
    b->channel = std::make_unique<CChannel>(0);
    CChannel& ch = *b->channel;
    ch.SetStimulusAll(0.5e9, 1.5e9, 1.0e9, 1.0e9);
    ch.SetSweepPoints(points, true);
    ch.InitGraphsAndTraces();
    ch.SetTraceCount(traces);
    return b;
}

// The raw readings of sources 1 to `sources` at every point, as a read leaves them.
inline void FillRawReadings(Bench& b, int sources)
{
    CChannel& ch = *b.channel;
    const double* f = ch.GetStimulusArray();
    for (int s = 1; s <= sources; ++s)
        for (int i = 0; i < b.points; ++i)
        {
            const sim::ReceiverWaves w = b.model.Measure(f[i], s);
            ch.GetRawComplexArray(s - 1)[2 * i] = CF(w.a[size_t(s - 1)] * kScale);
            ch.GetRawComplexArray(s - 1)[2 * i + 1] = CF(w.b[size_t(s - 1)] * kScale);
            for (int r = 1; r <= sources; ++r)
                if (r != s)
                    ch.GetRawReceiverArray(GetPortPairIndex(r, s))[i] = CF(w.b[size_t(r - 1)] * kScale);
        }
}

} // namespace sweepbench
