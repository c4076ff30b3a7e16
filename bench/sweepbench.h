#pragma once

// Set-up shared by the sweep benchmarks: a channel of a four-port instrument
// with full capacity, the error terms of a port pair taken from the
// simulator's model, and the raw readings a read of every source leaves.

#include <complex>
#include <memory>
#include <vector>

#include "tests/fullinstrument.h"
#include "calibration/calset.h"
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
    fullinstrument::SetUp();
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

// A full two-port calibration of ports 1 and 2 from the model's error boxes,
// installed and on, its term table built.
inline void InstallPairCalibration(Bench& b)
{
    CChannel& ch = *b.channel;
    auto* set = new CCalSet;
    set->Init(12, b.points, 1);
    const double* f = ch.GetStimulusArray();
    for (int i = 0; i < b.points; ++i)
    {
        set->GetFrequencies()[i] = f[i];
        const std::vector<CD> t = PairTerms(b.model, 1, 2, f[i]);
        for (int w = 0; w < 12; ++w)
            set->GetPointTerms(i)[w] = CF(t[size_t(w)]);
    }
    ch.InstallCalSet(CChannel::CalSlot::FullTwoPort, 0, set);
    ch.GetCalPorts() = {{1, 2}};
    ch.SetTwoPortPair(0);
    ch.UpdateCalTypeMatrix(6);
    ch.SetCorrectionOn(1);
    ch.SaveCalStimulus();
    ch.BuildFullTwoPortTermTable(0);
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
