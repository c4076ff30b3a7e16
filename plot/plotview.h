#pragma once

#include <QRect>
#include <cstdint>
#include <string>
#include <vector>

#include "core/colorref.h"
#include "model/displaytype.h"
#include "model/limitsegment.h"
#include "model/sweepmodes.h"
#include "model/tracedisplay.h"

// What one paint of a graph reads of its channel and traces, copied (or
// pointed at) while the paint holds the channel's data lock, and what the
// drawing hands back to the traces afterwards. The drawing routines work on
// these plain records only, so they can be driven from arrays in tests and
// benchmarks.

struct PlotLimitSegment
{
    int type = 0; // 0 off, 1 upper, 2 lower, 3 single
    double stimulusStart = 0;
    double stimulusStop = 0;
    double responseStart = 0;
    double responseStop = 0;
};

using PlotRippleSegment = RippleSegment;

struct PlotChannel
{
    int sweepType = CodeOf(SweepType::LinearFrequency); // a SweepType's code
    double startStimulus = 0;
    double stopStimulus = 0;
    double powerSweepStart = 0;
    double powerSweepStop = 0;
    int points = 0;
    const double* stimulus = nullptr; // points entries
    int traceCount = 0;
    int activeTrace = 0;   // the channel's active trace number
    int maximizeTrace = 0; // each graph shows only the active trace
    int gridOn = 1; // the Display panel's Grid setting
};

// One trace as a graph draws it.
struct PlotTrace
{
    int number = 0;      // trace number within the channel
    DisplayType displayType = DisplayType::Rectangular;
    TraceDisplay displayMode = TraceDisplay::Data;
    std::string formatName = "Log Mag";
    COLORREF color = RGB(255, 255, 0);
    COLORREF memoryColor = RGB(0, 255, 255);
    std::string title;
    std::string legendText;
    int highlighted = 0;

    // Scale for the current display format.
    unsigned divisions = 10;
    double scalePerDiv = 10;
    int refPosition = 5;
    double refValue = 0;

    const double* data = nullptr;
    const double* data2 = nullptr; // second component (Smith and polar)
    const double* memory = nullptr;
    const double* memory2 = nullptr;

    // Time domain.
    int timeDomainOn = 0;
    double timeDomainStart = 0;
    double timeDomainStop = 0;
    const double* timeDomainAxis = nullptr;
    std::string timeDomainStartText;
    std::string timeDomainStopText;

    // Limit test.
    std::vector<PlotLimitSegment> limitSegments;
    double limitStimulusOffset = 0;
    double limitResponseOffset = 0;
    int limitLineShown = 0;
    int limitTestOn = 0;
    int failSignOn = 0;
    int limitPassed = 1; // the trace's own limit-test result
    const int* limitFailFlags = nullptr;

    // Ripple test.
    std::vector<PlotRippleSegment> rippleSegments;
    int rippleTestOn = 0;
    int rippleLineShown = 0;
    int rippleValueMode = 0; // 0 off, 1 absolute, 2 margin
    int rippleBand = 1;
    std::string formatUnit; // unit text of the display format

    // Results written by the drawing, handed back to the trace.
    int drawnLimitPassed = 1;
    int ripplePassed = 1;
    double rippleValue = 0;
    double rippleMargin = 0;
    int rippleBandTested = 0; // the selected band was computed: value and margin hold
    std::vector<int> rippleFailFlags;
    QRect legendRect;

    // The limit test ran on the data shown (it does not in the time domain):
    // only then do the limit results give a verdict.
    bool LimitTestRunning() const { return limitTestOn && !timeDomainOn; }
    // Likewise the ripple test: its bands are stimulus ranges of the sweep.
    bool RippleTestRunning() const { return rippleTestOn && !timeDomainOn; }
    // A test that is on but did not run: the trace passes nothing.
    bool TestNotRunning() const
    {
        return (limitTestOn && !LimitTestRunning()) || (rippleTestOn && !RippleTestRunning());
    }
    // A failed test, the fail sign not considered.
    bool IsTestFailed() const
    {
        return (LimitTestRunning() && (!limitPassed || !drawnLimitPassed)) ||
               (RippleTestRunning() && !ripplePassed);
    }
    // A failed test that the trace shows ("FAIL").
    bool IsAnyTestFailed() const { return failSignOn && IsTestFailed(); }
    // Every shown test passed ("Pass").
    bool IsAllTestsPassed() const
    {
        if (TestNotRunning())
            return false; // a test that did not run passes nothing
        return failSignOn && ((LimitTestRunning() && limitPassed && drawnLimitPassed) ||
                              (RippleTestRunning() && ripplePassed));
    }
};
