#pragma once

// The scale operations the Scale page and the DISPlay commands share: the
// grid of a trace (per division, reference position and value), the
// channel's divisions and auto scale. Each acts on the channel and trace it
// is given (0-based trace); the Scale page's keys and the repaint are the
// caller's.

class CChannel;

namespace ops
{
// A value of the grid as the Scale page shows it on its key.
enum class ScaleSetting
{
    PerDivision,
    Divisions,
    RefPosition,
    RefValue,
};

// The per-division values the Scale key's entry takes; the DISPlay command
// refuses the others as out of range.
constexpr double kMinScalePerDivision = 1e-11;
constexpr double kMaxScalePerDivision = 1e6;
// The electrical delay's range in seconds, -kMaxElectricalDelay to it: the
// Scale page's entry, CALC:CORR:EDEL and Marker -> Electrical Delay.
constexpr double kMaxElectricalDelay = 10.0;

// Each returns true when the trace (or, for the divisions, the channel's
// active trace) took a new value; false for the value it had or without the
// trace.
bool SetScalePerDivision(CChannel& channel, int trace, double value);
// Odd counts drop by one, then 4 .. 30; on the channel's active trace.
bool SetDivisions(CChannel& channel, int n);
bool SetRefPosition(CChannel& channel, int trace, int position);
bool SetRefValue(CChannel& channel, int trace, double value);
// The divisions of the channel's active trace (0 without one).
int Divisions(const CChannel& channel);

// Fits the trace's grid to its formatted values over the sweep (its memory
// in display mode 1): a rounded step per division and the reference value
// at mid height; points without a finite value take no part. False, and
// the grid kept, without the trace or a point with a finite value.
bool AutoScale(CChannel& channel, int trace);

// Per-division values rounded up to 1, 2 or 5 times a power of ten; an
// infinite one gives the largest entry, kMaxScalePerDivision.
double NiceScaleStep(double x);
// The reference value: mid cut toward zero to a whole number of steps.
double AlignRefValue(double step, double mid);
// The largest finite magnitude of a trace's two formatted parts over the
// sweep (of its memory in display mode 1).
double PolarFullScale(CChannel& channel, int trace);
// Largest and smallest formatted value of a trace over the sweep (its
// memory in display mode 1), of its finite values; false without one.
bool TraceMinMax(CChannel& channel, int trace, double& max, double& min);
} // namespace ops
