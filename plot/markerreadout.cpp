/*
 * Places a trace's marker annotation and builds its texts as plain strings, with no drawing. The
 * stimulus functions pick the unit from the StimulusAxis in a fixed order: power sweep first, then
 * time domain, then the caller's frequency formatter. The block functions read results already
 * held by CTraceMarker and return one string per line. Distances depend on the global g_pErrCorr
 * and come out empty while it is null.
 */
#include "plot/markerreadout.h"

#include <cmath>
#include <cstdio>

#include "core/globals.h"
#include "core/numbertext.h"
#include "core/siformat.h"
#include "errcorr.h"
#include "model/stimulusspan.h"
#include "model/tracemarker.h"

namespace
{
// Fills a format of at most two %s; one that uses a single %s ignores `b`. Text beyond 127
// characters is cut.
std::string Printf(const char* format, const std::string& a, const std::string& b = "")
{
    char text[128];
    std::snprintf(text, sizeof text, format, a.c_str(), b.c_str());
    return text;
}
} // namespace

AnnotationPoint MarkerAnnotationOrigin(int left, int top, int width, int height, int xPercent, int yPercent)
{
    // Keeps 200 px free for the rows: a width of 500 at 50 percent gives (500 - 200) * 50 / 100 =
    // 150. The division drops fractions.
    const int dx = width < 301 ? 0 : (width - 200) * xPercent / 100;
    const int dy = height > 13 ? (height - 13) * yPercent / 100 : 0;
    return {left + dx, top + dy};
}

AnnotationPoint BlockAnnotationOrigin(int left, int top, int width, int height, int xPercent, int yPercent)
{
    // A width of 325 at 50 percent gives (325 - 125) * 50 / 100 = 100.
    const int dx = width < 126 ? 0 : (width - 125) * xPercent / 100;
    const int dy = height > 13 ? (height - 13) * yPercent / 100 : 0;
    return {left + dx, top + dy};
}

void SnapMarkersToReference(std::vector<MarkerPoint>& markers, double reference, bool timeDomain)
{
    // The limits are inclusive. A snapped marker subtracts to exactly 0 from the same reference,
    // with no rounding residue left to show in a delta row.
    const double within = timeDomain ? 1e-15 : 1e-6;
    for (MarkerPoint& m : markers)
        if (std::fabs(m.stimulus - reference) <= within)
            m.stimulus = reference;
}

namespace
{
// A time (or a difference of times) in the axis' time-domain unit.
std::string TimeText(const StimulusAxis& axis, double s)
{
    // A unit code other than 0 or 1 gives an empty text.
    if (axis.timeUnit == 0)
        return FormatSeconds(s);
    if (axis.timeUnit == 1 && g_pErrCorr)
        return DistanceText(s, axis.velocityFactor);
    return "";
}
} // namespace

std::string DistanceText(double s, double velocityFactor)
{
    if (!g_pErrCorr)
        return "";
    char text[64];
    // The conversion is handed nanoseconds: 5e-9 s goes in as 5.
    std::snprintf(text, sizeof text, " %f m", g_pErrCorr->TDTFTime2Distance(s * 1e9, velocityFactor));
    return text;
}

std::string MarkerStimulusText(const StimulusAxis& axis, double s, std::string (*frequencyText)(double))
{
    if (ToSweepType(axis.sweepType) == SweepType::PowerSweep)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%f", s);
        std::string t = text;
        TrimNumberText(t);
        return t + "dBm";
    }
    if (axis.timeDomain)
        return TimeText(axis, ClampValue(s, axis.timeStart, axis.timeStop));
    // Without a formatter the row keeps an empty stimulus instead of calling a null pointer.
    return frequencyText ? frequencyText(s) : "";
}

std::string MarkerDeltaStimulusText(const StimulusAxis& axis, double s, double reference,
                                    std::string (*frequencyText)(double))
{
    if (ToSweepType(axis.sweepType) == SweepType::PowerSweep)
        return MarkerStimulusText(axis, s, frequencyText);
    // Both positions are clamped before subtracting. In a range of 0 to 10 ns, a marker at 12 ns
    // and a reference at 4 ns read 6 ns, not 8; a marker before the reference reads negative.
    if (axis.timeDomain)
        return TimeText(axis, ClampValue(s, axis.timeStart, axis.timeStop) -
                                  ClampValue(reference, axis.timeStart, axis.timeStop));
    return frequencyText ? frequencyText(s - reference) : "";
}

std::string MarkerRowNumberText(int index)
{
    char text[16];
    // `index` counts from 0: 0 gives " 1" and 9 gives "10", both two characters wide.
    std::snprintf(text, sizeof text, "%2d", index + 1);
    return text;
}

std::string ReferenceRowNumberText()
{
    return " \u0394";
}

std::vector<std::string> StatisticsBlockLines(const CTraceMarker& markers, bool rangeLine,
                                              const std::string& parameter, const std::string& format)
{
    const MarkerDeltaStats& d = markers.GetDeltaStats();
    std::vector<std::string> lines;
    if (rangeLine)
        lines.push_back(d.strText);
    std::string mean, dev, pp;
    GetReadoutValueText(parameter, format, d.dMean, mean, 5);
    GetReadoutValueText(parameter, format, d.dStdDev, dev, 5);
    GetReadoutValueText(parameter, format, d.dPeakToPeak, pp, 5);
    // The labels are padded to equal length so that the colons line up in a fixed-pitch font.
    lines.push_back(Printf(" mean : %s", mean));
    lines.push_back(Printf("s.dev : %s", dev));
    lines.push_back(Printf("  p-p : %s", pp));
    return lines;
}

std::vector<std::string> BandwidthBlockLines(const CTraceMarker& markers, const StimulusAxis& axis,
                                             const std::string& parameter, const std::string& format)
{
    // Result slots: 0 bandwidth, 1 centre, 2 low, 3 high, 4 Q, 5 loss. The first four are stimuli
    // and carry the axis unit, Q is a bare number, and the loss is formatted like a trace value.
    const CTraceMarker::BandwidthResult& r = markers.GetBandwidthResult();
    auto span = [&](double v)
    {
        return StimulusSpanOf(v, ToSweepType(axis.sweepType) == SweepType::PowerSweep, axis.timeDomain,
                              axis.timeUnit, axis.velocityFactor);
    };
    auto stimulus = [&](double v)
    {
        const StimulusSpan s = span(v);
        return FormatSIValueDigits(s.value, 8) + s.unit;
    };
    std::string loss;
    GetReadoutValueText(parameter, format, r[5], loss, 5);
    return {Printf("  BW : %s", stimulus(r[0])),
            Printf("cent : %s", stimulus(r[1])),
            Printf(" low : %s", stimulus(r[2])),
            Printf("high : %s", stimulus(r[3])),
            Printf("   Q : %s", FormatSIValueDigits(r[4], 5)),
            Printf("loss : %s", loss)};
}
