#pragma once
// A distance along a trace's stimulus axis, in the unit the axis shows:
// hertz, dBm in a power sweep, and for a transformed trace seconds, or metres
// while the time domain shows distance.

struct StimulusSpan
{
    double value = 0;
    const char* unit = "Hz";
    double zeroBelow = 1e-3; // a smaller distance reads as 0
};

StimulusSpan StimulusSpanOf(double span, bool powerSweep, bool timeDomain, int timeUnit, double velocityFactor);
