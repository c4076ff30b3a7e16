// Rectangular traces with their limit lines, single-stimulus brackets, ripple
// bands, fail marks and the "FAIL" and "Pass" banners.
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/utils.h"
#include "core/valueatstimulus.h"
#include "model/ripplecheck.h"
#include "plot/graphview.h"
#include "plot/plotpen.h"
#include "plot/polyline.h"
#include "ui/autogdiobj.h"

using AutoGdiObj::CAutoFont;

void CGraphView::DrawRectTrace(QPainter* dc, const PlotChannel& channel, PlotTrace& trace)
{
    // A graph lower than the plot's margins has no plot area: the lines, their
    // numbers, limits and markers are worked out (the drawn limit result and
    // the marker positions come from them) but not painted, as they would lie
    // in the legend.
    struct NothingPainted
    {
        QPainter* dc;
        bool on;
        NothingPainted(QPainter* p, bool noPlotArea) : dc(p), on(noPlotArea)
        {
            if (on)
            {
                dc->save();
                dc->setClipRegion(QRegion());
            }
        }
        ~NothingPainted()
        {
            if (on)
                dc->restore();
        }
    } const nothingPainted(dc, GetPlotRect().Height() < 0);
    switch (trace.displayMode)
    {
    case TraceDisplay::Data:
        DrawRectPolyline(dc, channel, trace, 0);
        break;
    case TraceDisplay::Memory:
        DrawRectPolyline(dc, channel, trace, 1);
        break;
    case TraceDisplay::DataAndMemory:
        // Memory first, so that the data lies on top.
        DrawRectPolyline(dc, channel, trace, 1);
        DrawRectPolyline(dc, channel, trace, 0);
        break;
    default:
        return;
    }
    if (trace.number < channel.traceCount)
        DrawMarkers(dc, trace.number, trace.displayMode == TraceDisplay::Memory ? 1 : 0);
}

void CGraphView::DrawRectPolyline(QPainter* dc, const PlotChannel& channel, PlotTrace& trace, int which)
{
    if (trace.number >= channel.traceCount)
        return;
    const double* values = which == 0 ? trace.data : trace.memory;
    const COLORREF color = which == 0 ? trace.color : trace.memoryColor;
    const int n = std::clamp(channel.points, 0, kMaxTracePoints);
    if (values && n > 0)
    {
        {
            CPlotPen pen(dc, 1, color);
            MapTracePoints(channel, trace, values, n, m_points.data());
            if (m_decimate)
                DrawDecimatedPolyline(dc, m_points.data(), n, m_scratch.data());
            else if (n >= 2)
                dc->drawPolyline(m_points.data(), n);
        }
        DrawGateHandles(dc, trace.number, n);
        {
            CAutoFont font(dc, 16, "Kelta Lucida", 400);
            const QPoint last = m_points[n - 1];
            DrawTextBox(dc, QRect(last.x(), last.y() - 7, 10, 13), std::to_string(trace.number + 1), color, 0,
                        BK_TRANSPARENT, DT_CENTER);
        }
        DrawRippleLimits(dc, channel, trace);
        DrawLimitLines(dc, channel, trace);
    }
    DrawReferenceArrows(dc, trace);
}

double CGraphView::InterpolateLimitValue(const PlotChannel& channel, const PlotTrace& trace, double stimulus,
                                         const double* values)
{
    const int n = std::clamp(channel.points, 0, kMaxTracePoints);
    const double* const data = values ? values : trace.data;
    if (!data || n <= 0)
        return 0;
    // A time axis, or a channel without a stimulus array, spaces the points
    // evenly over the display range.
    if (trace.timeDomainOn || !channel.stimulus)
    {
        double start = 0, stop = 0;
        GetDisplayRange(channel, trace, start, stop);
        std::vector<double> axis(size_t(n), start);
        for (int i = 1; i < n; ++i)
            axis[size_t(i)] = i == n - 1 ? stop : start + (stop - start) * i / (n - 1);
        return ValueAtStimulus(axis.data(), data, n, stimulus);
    }
    return ValueAtStimulus(channel.stimulus, data, n, stimulus);
}

void CGraphView::CheckPointLimits(QPainter*, const PlotChannel& channel, PlotTrace& trace)
{
    // A single-stimulus segment fails when the data at its stimulus lies
    // outside its two response values (the bracket then shows dark red).
    trace.drawnLimitPassed = 1;
    // A segment sweep's points span its table, whatever the start and stop
    // settings say: a stimulus beyond its points is not tested, as after
    // the sweep.
    double first = 0, last = 0;
    GetSweepRange(channel, first, last);
    if (ToSweepType(channel.sweepType) == SweepType::Segment)
        GetDisplayRange(channel, trace, first, last);
    // On a Smith or polar chart the value the chart reads out, as the
    // limit test takes it.
    const TraceFormat format = TraceFormat(CUtils::GetFormatIndex(trace.formatName));
    std::vector<double> readout;
    if (IsChartFormat(format) && trace.data2)
        readout = RippleTestValues(format, trace.data, trace.data2, channel.points);
    const double* const values = readout.empty() ? nullptr : readout.data();
    for (const PlotLimitSegment& seg : trace.limitSegments)
    {
        if (seg.type != 3 || seg.stimulusStart != seg.stimulusStop)
            continue;
        double s = seg.stimulusStart;
        double r1 = seg.responseStart, r2 = seg.responseStop;
        if (!trace.timeDomainOn)
        {
            s += trace.limitStimulusOffset;
            r1 += trace.limitResponseOffset;
            r2 += trace.limitResponseOffset;
            if (s < first || s > last)
                continue;
        }
        else if (s < trace.timeDomainStart || s > trace.timeDomainStop)
            continue;
        const double v = InterpolateLimitValue(channel, trace, s, values);
        if ((v > r1 && v > r2) || (v < r1 && v < r2))
            trace.drawnLimitPassed = 0;
    }
}

void CGraphView::DrawLimitLines(QPainter* dc, const PlotChannel& channel, PlotTrace& trace)
{
    if (trace.limitSegments.empty())
        return;
    const int n = std::clamp(channel.points, 0, kMaxTracePoints);
    // The fail flags belong to the points of the last test: none on a time
    // axis, where the test does not run.
    if (trace.LimitTestRunning() && !trace.limitPassed && trace.limitFailFlags)
        for (int i = 0; i < n; ++i)
            if (trace.limitFailFlags[i])
                DrawFailDot(dc, m_points[i].x(), m_points[i].y());
    if (trace.LimitTestRunning())
        CheckPointLimits(dc, channel, trace);
    if (trace.limitLineShown)
    {
        // The pieces of the sloped lines of a logarithmic sweep; a table of
        // very many such segments has the rest drawn straight.
        int logPieces = kLogSlopePieceBudget;
        double sweepStart = 0, sweepStop = 0;
        GetSweepRange(channel, sweepStart, sweepStop);
        for (const PlotLimitSegment& seg : trace.limitSegments)
        {
            if (seg.type == 0)
                continue;
            double s1, s2;
            double r1 = seg.responseStart, r2 = seg.responseStop;
            if (trace.timeDomainOn)
            {
                s1 = std::max(seg.stimulusStart, trace.timeDomainStart);
                s2 = std::min(seg.stimulusStop, trace.timeDomainStop);
            }
            else
            {
                const double f1 = seg.stimulusStart + trace.limitStimulusOffset;
                const double f2 = seg.stimulusStop + trace.limitStimulusOffset;
                // A segment wholly outside the sweep limits no point: it
                // shows nowhere, not as a stroke at the plot's edge.
                if (std::max(f1, f2) < sweepStart || std::min(f1, f2) > sweepStop)
                    continue;
                s1 = std::max(f1, sweepStart);
                s2 = std::min(f2, sweepStop);
                r1 += trace.limitResponseOffset;
                r2 += trace.limitResponseOffset;
                // A sweep of no span (a CW time sweep) measures every point
                // at its one stimulus, drawn evenly across the plot: a
                // segment reaching over that stimulus limits every point, at
                // its value there, and is drawn across the plot.
                if (sweepStart == sweepStop && f1 != f2 && s1 == s2)
                {
                    const double v = r1 == r2 ? r1 : (s1 - f1) * r2 / (f2 - f1) + (f2 - s1) * r1 / (f2 - f1);
                    DrawAcrossPlot(dc, channel, trace, v, seg.type);
                    continue;
                }
                // A sloped segment that reaches past a sweep end is cut there
                // on its own line: the limit the test takes at that end.
                if (r1 != r2 && f1 != f2 && s1 < s2)
                {
                    auto on = [&](double x) { return (x - f1) * r2 / (f2 - f1) + (f2 - x) * r1 / (f2 - f1); };
                    const double cut1 = s1 != f1 ? on(s1) : r1;
                    const double cut2 = s2 != f2 ? on(s2) : r2;
                    r1 = cut1;
                    r2 = cut2;
                }
            }
            const QPoint p1 = ValueToPoint(channel, trace, s1, r1);
            const QPoint p2 = ValueToPoint(channel, trace, s2, r2);
            if (s1 != s2 && r1 != r2 && !trace.timeDomainOn &&
                ToSweepType(channel.sweepType) == SweepType::LogFrequency && s1 > 0 && s2 > 0)
                DrawLogAxisSlope(dc, channel, trace, s1, r1, s2, r2, seg.type, logPieces);
            else if (s1 != s2)
                DrawLimitSegment(dc, p1, p2, kLimitLineColor, seg.type);
            else
            {
                const double v = InterpolateLimitValue(channel, trace, s1);
                const bool outside = (v > r1 && v > r2) || (v < r1 && v < r2);
                DrawPointLimitBracket(dc, p1.x(), p1.y(), p2.x(), p2.y(),
                                      outside ? kLimitLineColor : trace.color);
            }
        }
    }
    if (trace.IsAnyTestFailed())
        DrawFailBanner(dc);
    else if (m_paintTraces && std::all_of(m_paintTraces->begin(), m_paintTraces->end(),
                                          [](const PlotTrace& t) { return t.IsAllTestsPassed(); }))
    {
        CAutoFont font(dc, 60, "Kelta Lucida", 400);
        const PlotRect plot = GetPlotRect();
        DrawTextBox(dc, GdiRect(plot.left, plot.top, plot.right, plot.bottom), "Pass", kPassColor, 0,
                    BK_TRANSPARENT, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    // A failed test clears the overall result, shown or not; a trace that
    // runs no test leaves it alone.
    if (trace.IsTestFailed())
        m_overallPass = 0;
}

void CGraphView::DrawRippleLimits(QPainter* dc, const PlotChannel& channel, PlotTrace& trace)
{
    // The bands are stimulus ranges of the sweep: on a time axis there is
    // nothing to evaluate, so no band lines, no fail dots and no result.
    if (trace.RippleTestRunning())
    {
        std::vector<RippleCheck> checks;
        double sweepStart = 0, sweepStop = 0;
        GetSweepRange(channel, sweepStart, sweepStop);
        const std::vector<double> values = RippleTestValues(
            TraceFormat(CUtils::GetFormatIndex(trace.formatName)), trace.data, trace.data2, channel.points);
        trace.ripplePassed =
            EvaluateRipple(channel.stimulus, values.data(), channel.points, sweepStart, sweepStop,
                           trace.rippleSegments, checks, trace.rippleValue,
                           trace.rippleMargin, trace.rippleBand, &trace.rippleBandTested);
        trace.rippleFailFlags.assign(trace.rippleSegments.size(), 0);
        for (size_t k = 0; k < checks.size(); ++k)
        {
            const RippleCheck& c = checks[k];
            if (!c.tested)
                continue;
            trace.rippleFailFlags[k] = c.failed;
            if (trace.rippleLineShown && sweepStart == sweepStop)
            {
                // A sweep of no span has all its points at the band's one
                // stimulus: the band's lines run across the plot.
                DrawAcrossPlot(dc, channel, trace, c.upper, 1);
                DrawAcrossPlot(dc, channel, trace, c.lower, 2);
            }
            else if (trace.rippleLineShown)
            {
                DrawLimitSegment(dc, ValueToPoint(channel, trace, c.start, c.upper),
                                 ValueToPoint(channel, trace, c.stop, c.upper), kLimitLineColor, 1);
                DrawLimitSegment(dc, ValueToPoint(channel, trace, c.start, c.lower),
                                 ValueToPoint(channel, trace, c.stop, c.lower), kLimitLineColor, 2);
            }
            for (int i = c.first; i <= c.last; ++i)
                if (values[size_t(i)] > c.upper || values[size_t(i)] < c.lower)
                    DrawFailDot(dc, m_points[i].x(), m_points[i].y());
        }
    }
    if (trace.IsAnyTestFailed())
        DrawFailBanner(dc);
}

void CGraphView::DrawAcrossPlot(QPainter* dc, const PlotChannel& channel, const PlotTrace& trace, double value,
                                int flag)
{
    const PlotRect plot = GetPlotRect();
    const int y = ValueToPoint(channel, trace, channel.startStimulus, value).y();
    DrawLimitSegment(dc, QPoint(plot.left, y), QPoint(plot.right, y), kLimitLineColor, flag);
}

void CGraphView::DrawPointLimitBracket(QPainter* dc, int xs, int ys, int xe, int ye, COLORREF color)
{
    CPlotPen pen(dc, 2, color);
    dc->drawLine(xs + 1, ys, xs - 4, ys + 8);
    dc->drawLine(xs + 6, ys + 8, xs + 1, ys);
    dc->drawLine(xe + 1, ye, xe - 4, ye - 8);
    dc->drawLine(xe + 6, ye - 8, xe + 1, ye);
}

void CGraphView::DrawLimitSegment(QPainter* dc, QPoint p1, QPoint p2, COLORREF, int flag)
{
    if (flag == 0)
        return;
    const PlotRect plot = GetPlotRect();
    GeoPoint a{p1.x(), p1.y()}, b{p2.x(), p2.y()};
    CUtils::ClipSegmentToRect(plot.left, plot.top, plot.right, plot.bottom, a, b);
    // A segment wholly outside the plot comes back as a point at the origin.
    if (a == b && !(a.x >= plot.left && a.x <= plot.right && a.y >= plot.top && a.y <= plot.bottom))
        return;
    DrawLine(dc, a.x, a.y, b.x, b.y, kLimitLineColor, 1);
}

void CGraphView::DrawLogAxisSlope(QPainter* dc, const PlotChannel& channel, const PlotTrace& trace, double s1,
                                  double r1, double s2, double r2, int flag, int& budget)
{
    // The limit runs straight in hertz, as the test takes it; on a
    // logarithmic axis that is a curve, drawn in pieces about two pixels wide
    // at frequencies spread evenly over the axis.
    const QPoint a = ValueToPoint(channel, trace, s1, r1);
    const QPoint b = ValueToPoint(channel, trace, s2, r2);
    const int pieces = std::clamp(std::min(std::abs(b.x() - a.x()) / 2, budget), 1, kMaxLogSlopePieces);
    budget = std::max(budget - pieces, 0);
    const double ratio = s2 / s1;
    QPoint from = a;
    for (int j = 1; j <= pieces; ++j)
    {
        const double s = j == pieces ? s2 : s1 * std::pow(ratio, double(j) / pieces);
        const double v = r1 + (r2 - r1) * (s - s1) / (s2 - s1);
        const QPoint to = ValueToPoint(channel, trace, s, v);
        DrawLimitSegment(dc, from, to, kLimitLineColor, flag);
        from = to;
    }
}

void CGraphView::DrawFailDot(QPainter* dc, int x, int y)
{
    dc->fillRect(QRect(x - 1, y - 1, 3, 3), ToQColor(kFailColor));
}

void CGraphView::DrawFailBanner(QPainter* dc)
{
    CAutoFont font(dc, 48, "Kelta Lucida", 400);
    const PlotRect plot = GetPlotRect();
    const QRect box = GdiRect(plot.left, plot.top, plot.right, plot.bottom);
    DrawTextBox(dc, box, "FAIL", kFailColor, 0, BK_TRANSPARENT, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    const QRect extent = MeasureText(dc, box, "FAIL", DT_CALCRECT | DT_SINGLELINE);
    const QPoint c((plot.left + plot.right) / 2, (plot.top + plot.bottom) / 2);
    DrawFrameRect(dc, c.x() - extent.width() / 2, c.y() - extent.height() / 2, extent.width(),
                  extent.height(), kPlotLabelColor);
}
