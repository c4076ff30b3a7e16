/*
 * Moves the frequency range and the power sweep range of a channel while keeping their limits
 * consistent, and builds the label texts for both. The frequency setters compare the request with
 * the stored range, work out start, stop, center and span, and pass them to Apply, which stores
 * them and then fits markers, search ranges and trace axes. The power setters take a guard, read
 * the range and write it through ApplyPower. Center and span requests go through helpers that
 * narrow the range at the instrument's limits.
 */
#include "ops/stimulus.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/globals.h"
#include "core/numbertext.h"
#include "core/siformat.h"
#include "core/threadutils.h"
#include "core/utils.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"

namespace ops
{
namespace
{
constexpr double kDeadBand = 1e-5;
constexpr int kStartLabel = 0;
constexpr int kStopLabel = 4;
constexpr unsigned kCalibratedRange = 5;
constexpr unsigned kOutsideCalibration = 4;

StimulusStatus Apply(CChannel& c, double start, double stop, double center, double span)
{
    // Traces show data only again, and a range beyond the calibrated one
    // switches correction off.
    const int wasOn = c.IsCorrectionOn();
    // The new limits go in as arguments, since the channel still holds the old range here. The
    // correction state is read before and after this call, and a difference is reported as
    // CorrectionSwitched.
    c.CheckCalRange(start, stop);
    const bool switched = c.IsCorrectionOn() != wasOn;
    c.SetStimulusAll(start, stop, center, span);
    c.ClampMarkersToSpan();
    c.ClampSearchRanges();
    c.RecalcTraceAxes();
    return switched ? StimulusStatus::CorrectionSwitched : StimulusStatus::Changed;
}

// The range of width w around f, shrunk to fit the instrument's range.
StimulusStatus ApplyAround(CChannel& c, double f, double w)
{
    const InstrumentInfo& instrument = Instrument(); // one record for both limits
    if (f + w / 2 > instrument.maxFrequency || f - w / 2 < instrument.minFrequency)
    {
        // The distance to the nearer limit becomes the half width, so f stays the center. With
        // limits 0 and 100, f = 90 and w = 40, the upper edge would be 110; d is 10 and the range
        // becomes 80 to 100 with a span of 20.
        const double d = std::min(instrument.maxFrequency - f, f - instrument.minFrequency);
        return Apply(c, f - d, f + d, f, 2 * d);
    }
    return Apply(c, f - w / 2, f + w / 2, f, w);
}

// The four setters hold g_hParamGuardEvent around this. The channel and its sweep parameters each
// keep the range, so both pairs have to be written together.
void ApplyPower(CChannel& c, double start, double stop)
{
    c.SetPowerSweepStart(start);
    c.SetPowerSweepStop(stop);
    // The engine sends a power sweep's range with the sweep parameters.
    c.GetSweepParameters()->SetPowerSweepStart(start);
    c.GetSweepParameters()->SetPowerSweepStop(stop);
    c.ClampMarkersToSpan();
    c.ClampSearchRanges();
}

void ApplyPowerAround(CChannel& c, double x, double w)
{
    const InstrumentInfo& instrument = Instrument();
    const double lo = instrument.minSourcePower, hi = instrument.maxSourcePower;
    if (x + w / 2 > hi || x - w / 2 < lo)
    {
        const double d = std::min(x - lo, hi - x);
        ApplyPower(c, x - d, x + d);
    }
    else
        ApplyPower(c, x - w / 2, x + w / 2);
}
} // namespace

double SnapIfBandwidthToList(double hz)
{
    // Built once, on the first call, in falling order, which the search below relies on. Two
    // entries plus seven decades of seven make up the 51, so a change to the multipliers or
    // decades needs a new array size.
    static const std::array<double, 51> list = []
    {
        std::array<double, 51> l{};
        l[0] = 1.5e7;
        l[1] = 1e7;
        size_t i = 2;
        for (double decade = 1e6; decade >= 1; decade /= 10)
            for (double m : {7.0, 5.0, 4.0, 3.0, 2.0, 1.5, 1.0})
                l[i++] = m * decade;
        return l;
    }();
    // Both comparisons are strict, so a listed value falls through unchanged. 8000 lies between
    // 10000 and 7000 and becomes 7000.
    for (size_t i = 0; i + 1 < list.size(); ++i)
        if (hz < list[i] && hz > list[i + 1])
            return list[i + 1];
    return hz;
}

std::string BandwidthLabelText(double hz)
{
    std::string prefix, text;
    FormatSIValue(hz, prefix, text);
    return "BW " + text + "Hz";
}

StimulusStatus SetStimulusStart(CChannel& c, double f)
{
    const double s = c.GetStartStimulus(), p = c.GetStopStimulus();
    if (std::fabs(s - f) < kDeadBand)
        return StimulusStatus::Unchanged;
    if (f > p)
        return Apply(c, f, f, f, 0);
    return Apply(c, f, p, (f + p) / 2, p - f);
}

StimulusStatus SetStimulusStop(CChannel& c, double f)
{
    const double s = c.GetStartStimulus(), p = c.GetStopStimulus();
    if (std::fabs(p - f) < kDeadBand)
        return StimulusStatus::Unchanged;
    if (f < s)
        return Apply(c, f, f, f, 0);
    return Apply(c, s, f, (s + f) / 2, f - s);
}

StimulusStatus SetStimulusCenter(CChannel& c, double f)
{
    if (std::fabs(c.GetCenterStimulus() - f) < kDeadBand)
        return StimulusStatus::Unchanged;
    return ApplyAround(c, f, c.GetSpanStimulus());
}

StimulusStatus SetStimulusSpan(CChannel& c, double w)
{
    // Rounding comes before the comparison, so 0.7 on a channel whose span is 1 is Unchanged.
    // Negative widths become 0.
    if (w >= 0.5 && w < 1)
        w = 1;
    else if (w < 0.5)
        w = 0;
    if (std::fabs(c.GetSpanStimulus() - w) < kDeadBand)
        return StimulusStatus::Unchanged;
    return ApplyAround(c, c.GetCenterStimulus(), w);
}

bool IsFrequencySweep(const CChannel& c)
{
    const int type = c.GetSweepType();
    return type != 3 && type != 4;
}

unsigned StimulusCorrectionCode(const CChannel& c)
{
    // Both limits must match exactly, without the dead band; a narrower range inside the
    // calibrated one also gives 4.
    const bool calRange = c.GetStartStimulus() == c.GetCalStart() && c.GetStopStimulus() == c.GetCalStop();
    return calRange ? kCalibratedRange : kOutsideCalibration;
}

std::vector<StatusLabel> StimulusLabels(const CChannel& c, bool centerSpan)
{
    if (!IsFrequencySweep(c))
        return {};
    if (centerSpan)
        return {{kStartLabel, "Center " + CUtils::FormatSignedFrequency(c.GetCenterStimulus())},
                {kStopLabel, "Span " + CUtils::FormatSignedFrequency(c.GetSpanStimulus())}};
    return {{kStartLabel, "Start " + CUtils::FormatSignedFrequency(c.GetStartStimulus())},
            {kStopLabel, "Stop " + CUtils::FormatSignedFrequency(c.GetStopStimulus())}};
}

void SetPowerStart(CChannel& c, double x)
{
    // Taken before the stop is read, so that reading the old range and writing the new one happen
    // under one hold of the guard.
    ThreadUtils::CSyncEvent guard(g_hParamGuardEvent);
    const double p = c.GetPowerSweepStop();
    ApplyPower(c, x, x > p ? x : p);
}

void SetPowerStop(CChannel& c, double x)
{
    ThreadUtils::CSyncEvent guard(g_hParamGuardEvent);
    const double s = c.GetPowerSweepStart();
    ApplyPower(c, s, x < s ? s : x);
}

void SetPowerCenter(CChannel& c, double x)
{
    ThreadUtils::CSyncEvent guard(g_hParamGuardEvent);
    ApplyPowerAround(c, x, c.GetPowerSweepStop() - c.GetPowerSweepStart());
}

void SetPowerSpan(CChannel& c, double y)
{
    ThreadUtils::CSyncEvent guard(g_hParamGuardEvent);
    ApplyPowerAround(c, (c.GetPowerSweepStart() + c.GetPowerSweepStop()) / 2, y);
}

std::string PowerText(double v, const char* unit)
{
    std::string prefix, text;
    FormatSIValue(v, prefix, text);
    TrimNumberText(text);
    return text + unit;
}

std::vector<StatusLabel> PowerRangeLabels(const CChannel& c, bool centerSpan)
{
    if (c.SweepTypeSetting() != SweepType::PowerSweep)
        return {};
    // Center and span are derived from the two limits: -10 and 0 give -5 and 10.
    const double s = c.GetPowerSweepStart(), p = c.GetPowerSweepStop();
    if (centerSpan)
        return {{kStartLabel, "Center " + PowerText((s + p) / 2, "dBm")},
                {kStopLabel, "Span " + PowerText(p - s, "dBm")}};
    return {{kStartLabel, "Start " + PowerText(s, "dBm")}, {kStopLabel, "Stop " + PowerText(p, "dBm")}};
}
} // namespace ops
