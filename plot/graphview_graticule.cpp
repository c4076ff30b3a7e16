// Rectangular graticule: division lines, response and stimulus labels, the
// frame, the reference arrows, and the mappings from stimulus and response
// values to pixels that traces, limits and markers share.
#include <QPainter>
#include <cmath>

#include "core/numbertext.h"
#include "core/utils.h"
#include "plot/graphview.h"
#include "plot/plotpen.h"
#include "ui/autogdiobj.h"

using AutoGdiObj::CAutoFont;

namespace
{
// A response label's box (18 px font) and a little air between two labels.
constexpr int kResponseLabelHeight = 20;

// Text for one end of a power sweep.
std::string PowerText(double dbm)
{
    // snprintf cuts at the buffer's size, so even a huge value, whose %f form runs to hundreds of
    // digits, can't write past it.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", dbm);
    std::string text = buf;
    TrimNumberText(text);
    return text + "dBm";
}
} // namespace

// Top of the scale the graticule is labelled with, which comes from GetGridScale. Curves are
// placed by GetTraceTopValue instead, from each trace's own scale.
double CGraphView::GetGraticuleTopValue() const
{
    const GridScale s = GetGridScale();
    return ScaleTopValue(s.refValue, s.divisions, s.refPosition, s.scalePerDiv);
}

double CGraphView::GetTraceTopValue(const PlotTrace& trace)
{
    return ScaleTopValue(trace.refValue, trace.divisions, trace.refPosition, trace.scalePerDiv);
}

// The value span from the plot's bottom to its top: 10 divisions of 5 make 50. MapValueToY needs
// it together with the top value.
double CGraphView::GetTraceFullScale(const PlotTrace& trace)
{
    return trace.divisions * trace.scalePerDiv;
}

// Yields powers for a power sweep and the channel's start and stop for any other, so the unit
// depends on the sweep type. Time domain is not considered here; GetDisplayRange covers that.
void CGraphView::GetSweepRange(const PlotChannel& channel, double& start, double& stop)
{
    if (ToSweepType(channel.sweepType) == SweepType::PowerSweep)
    {
        start = channel.powerSweepStart;
        stop = channel.powerSweepStop;
        return;
    }
    start = channel.startStimulus;
    stop = channel.stopStimulus;
}

// Only the low side is bounded. For a sweep from 1 to 3, a stimulus of 2.5 gives 0.75, 0.5 gives 0
// and 4 gives 1.5, so a caller that needs to stay inside the plot has to clamp.
double CGraphView::GetStimulusFraction(const PlotChannel& channel, double x)
{
    double start = 0, stop = 0;
    GetSweepRange(channel, start, stop);
    const double d = x - start;
    const double span = stop - start;
    // The negated test also catches NaN, and the second one prevents a division by zero in a sweep
    // that stands at one value.
    if (!(d > 0) || span == 0)
        return 0;
    return d / span;
}

// The time-domain twin of GetStimulusFraction, with the same results before the start and for an
// empty span.
double CGraphView::GetTimeFraction(const PlotTrace& trace, double t)
{
    const double d = t - trace.timeDomainStart;
    const double span = trace.timeDomainStop - trace.timeDomainStart;
    if (!(d > 0) || span == 0)
        return 0;
    return d / span;
}

// Unlike std::clamp this has a defined result even when low lies above high, as it can in a graph
// too small for its margins.
void CGraphView::ClampToRange(int& v, int low, int high)
{
    if (v > high)
        v = high;
    else if (v < low)
        v = low;
}

// The order of the tests matters: a time-domain trace shows its time span whatever the channel
// sweeps. A segment sweep takes its ends from the first and last measured points, and falls back
// to the channel's start and stop when there are none.
void CGraphView::GetDisplayRange(const PlotChannel& channel, const PlotTrace& trace, double& start,
                                 double& stop)
{
    if (trace.timeDomainOn)
    {
        start = trace.timeDomainStart;
        stop = trace.timeDomainStop;
    }
    else if (ToSweepType(channel.sweepType) == SweepType::PowerSweep)
    {
        start = channel.powerSweepStart;
        stop = channel.powerSweepStop;
    }
    else if (ToSweepType(channel.sweepType) == SweepType::Segment && channel.stimulus && channel.points > 0)
    {
        start = channel.stimulus[0];
        stop = channel.stimulus[channel.points - 1];
    }
    else
    {
        start = channel.startStimulus;
        stop = channel.stopStimulus;
    }
}

// Places a single value, where MapTracePoints places a whole curve. On a linear axis with the
// plot's left at 80 and a width of 400, a stimulus of 2.5 in a sweep from 1 to 3 has the fraction
// 0.75 and lands at x = 380.
QPoint CGraphView::ValueToPoint(const PlotChannel& channel, const PlotTrace& trace, double stimulus,
                                double value) const
{
    const PlotRect plot = GetPlotRect();
    const double f =
        trace.timeDomainOn ? GetTimeFraction(trace, stimulus) : GetStimulusFraction(channel, stimulus);
    int x = f == 0 ? plot.left : PixelFromDouble(plot.left + plot.Width() * f);
    // A time axis is linear on every sweep type.
    const SweepType type = ToSweepType(channel.sweepType);
    // On these two sweep types position is not the plain fraction of the span, so the x found
    // above is replaced.
    if (!trace.timeDomainOn && (type == SweepType::LogFrequency || type == SweepType::Segment))
    {
        // std::clamp requires its bounds in order; min and max provide that even for a sweep that
        // runs downwards.
        const double s = std::clamp(stimulus, std::min(channel.startStimulus, channel.stopStimulus),
                                    std::max(channel.startStimulus, channel.stopStimulus));
        x = MapStimulusToX(s, channel.startStimulus, channel.stopStimulus, plot.left, plot.right,
                           channel.sweepType);
    }
    const int y =
        MapValueToY(value, GetTraceTopValue(trace), GetTraceFullScale(trace), plot.top, plot.bottom, false);
    return QPoint(x, y);
}

// values must hold n entries, and so must the axis when there is one; out needs room for n points.
// Scale and range are read once before the loop because they are the same for every point.
void CGraphView::MapTracePoints(const PlotChannel& channel, const PlotTrace& trace, const double* values,
                                int n, QPoint* out) const
{
    const PlotRect plot = GetPlotRect();
    const double topValue = GetTraceTopValue(trace);
    const double fullScale = GetTraceFullScale(trace);
    double start = 0, stop = 0;
    GetDisplayRange(channel, trace, start, stop);
    // With no span to divide by, or on a power sweep, points are spread by their index. The
    // spacing comes from channel.points, not n, so a shorter run keeps the places it would have in
    // the full trace.
    const bool even = ToSweepType(channel.sweepType) == SweepType::PowerSweep || start == stop;
    const double* axis = trace.timeDomainOn ? trace.timeDomainAxis : channel.stimulus;
    // A time-domain axis is linear whatever the sweep.
    const SweepType type = trace.timeDomainOn ? SweepType::LinearFrequency : ToSweepType(channel.sweepType);
    // Points that are neither even nor linear go through MapStimulusToX: a logarithmic sweep, or a
    // trace without an axis array, whose points are all mapped from the start value.
    const bool linear =
        !even && axis && (type == SweepType::LinearFrequency || type == SweepType::Segment) && stop != start;
    const double span = stop - start;
    const int width = plot.right - plot.left;
    for (int i = 0; i < n; ++i)
    {
        const int y = MapValueToY(values[i], topValue, fullScale, plot.top, plot.bottom, true);
        int x;
        // With start 1, span 2, left 80 and width 400, an axis value of 1.5 gives 80 + 0.25 * 400
        // = 180.
        if (linear)
            x = PixelFromDouble(plot.left + (axis[i] - start) / span * width);
        else if (even)
            x = EvenPointX(i, channel.points, plot.left, plot.right);
        else
            x = MapStimulusToX(axis ? axis[i] : start, start, stop, plot.left, plot.right, CodeOf(type));
        out[i] = QPoint(x, y);
    }
}

// Has to run before DrawReferenceArrows, which reads the m_vStep set here. The steps are therefore
// stored ahead of the early return. The frame comes last and covers the ends of the division
// lines.
void CGraphView::DrawGraticule(QPainter* dc, const PlotChannel& channel, const PlotTrace& trace)
{
    const PlotRect plot = GetPlotRect();
    const unsigned divisions = GetGridScale().divisions;
    m_hStep = plot.Width() / 10.0;
    // No divisions would mean dividing by zero; a step of 0 puts the reference arrows at the
    // plot's top.
    m_vStep = divisions ? double(plot.Height()) / divisions : 0;
    // A graph smaller than the plot's margins: the lines, labels and frame
    // would lie in the legend.
    if (plot.Height() < 0)
        return;
    if (channel.gridOn)
    {
        CPlotPen pen(dc, 1, kPlotGridColor);
        // Inner lines only, since the frame draws the edges: 8 divisions over 400 px give 7 lines,
        // 50 px apart.
        for (unsigned i = 1; i < divisions; ++i)
        {
            const int y = PixelFromDouble(plot.top + i * m_vStep);
            dc->drawLine(plot.left, y, plot.right, y);
        }
        if (ToSweepType(channel.sweepType) == SweepType::LogFrequency)
            DrawLogFrequencyLines(dc, channel.startStimulus, channel.stopStimulus, plot);
        else
            for (int i = 1; i <= 9; ++i)
            {
                const int x = PixelFromDouble(plot.left + i * m_hStep);
                dc->drawLine(x, plot.top, x, plot.bottom);
            }
    }
    {
        CAutoFont font(dc, 18, "Verdana", 400);
        DrawResponseLabels(dc);
        DrawStimulusLabels(dc, channel, trace);
    }
    DrawFrameRect(dc, plot.left, plot.top, plot.Width() + 1, plot.Height() + 1, kPlotLabelColor);
}

void CGraphView::DrawLogFrequencyLines(QPainter* dc, double start, double stop, const PlotRect& rect)
{
    // Both logarithms need positive arguments, and d below must not be 0. A sweep from zero, one
    // that runs downwards or an empty one gets no vertical lines.
    if (!(start > 0) || !(stop > start))
        return;
    CPlotPen pen(dc, 1, kPlotGridColor);
    const double ls = std::log10(start);
    const double d = std::log10(stop) - ls;
    for (double f : LogGridFrequencies(start, stop))
    {
        // Position goes by decades: from 1 MHz to 100 MHz, 10 MHz is one decade of two and lies at
        // half the width.
        const int x = PixelFromDouble(rect.left + (std::log10(f) - ls) / d * rect.Width());
        DrawGdiLine(dc, QPoint(x, rect.bottom), QPoint(x, rect.top));
    }
}

// Text is drawn in the font that DrawGraticule has selected. Each box ends 10 px left of the plot
// and the text is aligned to that end, so labels of any length line up beside the axis.
void CGraphView::DrawResponseLabels(QPainter* dc)
{
    const PlotRect plot = GetPlotRect();
    const COLORREF offsetColor = COLORREF(CUtils::ShiftByteLanes(int(m_activeColor)));
    const GridScale s = GetGridScale();
    const std::vector<ResponseLabel> labels =
        FittingResponseLabels(ResponseLabels(plot, s.divisions, s.refValue, s.scalePerDiv, s.refPosition),
                              plot, s.divisions, s.refPosition, kResponseLabelHeight);
    for (const ResponseLabel& label : labels)
    {
        const COLORREF color = label.relative == 0   ? kPlotLabelColor
                               : label.relative == 1 ? m_activeColor
                                                     : offsetColor;
        DrawTextBox(dc, GdiRect(0, label.y - 7, plot.left - 10, label.y + 11), label.text, color, 0,
                    BK_TRANSPARENT, DT_RIGHT);
    }
}

// Sweep ends only; for a time-domain trace DrawStimulusLabels uses the trace's own texts instead.
void CGraphView::GetStimulusRangeTexts(const PlotChannel& channel, std::string& start, std::string& stop)
{
    if (ToSweepType(channel.sweepType) == SweepType::PowerSweep)
    {
        start = PowerText(channel.powerSweepStart);
        stop = PowerText(channel.powerSweepStop);
        return;
    }
    start = CUtils::FormatSignedFrequency(channel.startStimulus);
    stop = CUtils::FormatSignedFrequency(channel.stopStimulus);
}

void CGraphView::DrawStimulusLabels(QPainter* dc, const PlotChannel& channel, const PlotTrace& trace)
{
    std::string start, stop;
    if (trace.timeDomainOn)
    {
        start = trace.timeDomainStartText;
        stop = trace.timeDomainStopText;
    }
    else
        GetStimulusRangeTexts(channel, start, stop);
    const PlotRect plot = GetPlotRect();
    // The widths are only right if the font selected now is the one the text is drawn with.
    const int ws = TextWidth(dc, start);
    const int we = TextWidth(dc, stop);
    const QRect c = m_client.isValid() ? m_client : rect();
    // Each label is judged on its own, so one may be shown without the other.
    const StimulusLabelFit fit = FittingStimulusLabels(plot, ws, we, c.left() + c.width());
    // The box is exactly as wide as the text, so right alignment still starts it at plot.left.
    if (fit.start)
        DrawTextBox(dc, GdiRect(plot.left, plot.bottom + 5, plot.left + ws, plot.bottom + 21), start,
                    kPlotLabelColor, 0, BK_TRANSPARENT, DT_RIGHT);
    if (fit.stop)
        DrawTextBox(dc, GdiRect(plot.right - we, plot.bottom + 5, plot.right, plot.bottom + 21), stop,
                    kPlotLabelColor, 0, BK_TRANSPARENT, DT_RIGHT);
}

void CGraphView::DrawReferenceArrows(QPainter* dc, const PlotTrace& trace)
{
    const PlotRect plot = GetPlotRect();
    // Counts divisions down from the top: with 10 divisions, a reference position of 3 and a step
    // of 40, the arrows lie 280 px below it. The signed 64-bit cast lets a position above the
    // division count give a negative offset, where an unsigned difference would wrap.
    const int y = PixelFromDouble(plot.top + (int64_t(trace.divisions) - trace.refPosition) * m_vStep);
    DrawArrowGlyph(dc, plot.left, y, trace.color, 0);
    DrawArrowGlyph(dc, plot.right, y, trace.color, 1);
}
