/*
 * Works out in pixels where a trace's markers and bandwidth points stand on a graph, and paints
 * nothing itself: callers get vectors to draw and hit-test. On rectangular graphs the markers rely
 * on the bracketing samples stored in CTraceMarker, so those must be current, while chart markers
 * and bandwidth points search the trace arrays for their bracket here. Positions are then clamped
 * to the plot area, and markers also gain an indicator near the bottom edge. A stimulus without a
 * bracket yields no entry, so a result can be shorter than the marker list.
 */
#include "plot/markerglyphs.h"

#include <algorithm>

#include "model/channel.h"
#include "plot/graphview.h"
#include "plot/scalemap.h"

std::vector<MarkerGlyph> RectMarkerGlyphs(const CChannel& channel, const CTrace& trace,
                                          const RectGraphView& v)
{
    std::vector<MarkerGlyph> glyphs;
    const CTraceMarker& m = trace.Markers();
    const int n = channel.GetPoints();
    const int traceIndex = trace.GetTraceIndex();
    const double start = channel.GetDisplayStartX(traceIndex), stop = channel.GetDisplayStopX(traceIndex);
    // The scale of the trace's format, looked up once for all its glyphs.
    const int divisions = trace.GetDivisions();
    const double scale = trace.GetScalePerDiv();
    // Value at the top edge of the grid, from which rowOf measures. With reference value 0 at
    // position 5 of 10 divisions and 10 per division, it is 0 + (10 - 5) * 10 = 50.
    const double top = trace.GetRefValue() + (divisions - trace.GetRefPosition()) * scale;
    const uint32_t selectorColor = v.memory ? trace.GetMemoryColor() : trace.GetColor();
    // A lone trace keeps its own colour on the passive indicators; with two or more traces they
    // take the graph's active colour.
    const uint32_t passive = v.tracesShown < 2 ? selectorColor : v.activeColor;
    const int plotLeft = 80, plotRight = v.clientWidth - 10, plotTop = v.band,
              plotBottom = v.clientHeight - 25;
    auto rowOf = [&](double value) { return MarkerValueToY(value, v.band, top, divisions, scale, v.clientHeight); };

    // `slot` finds the stored bracket and `number` is what the glyph shows; they are separate
    // because the reference marker sits at kReferenceIndex but shows 16.
    auto place = [&](int slot, const MarkerPoint& marker, int number, bool reference, bool active)
    {
        const int j = m.GetBracketIndex(slot);
        if (j < 0)
            return;
        const MarkerPoint& lo = m.GetBracketPoint(slot, 0);
        const MarkerPoint& hi = m.GetBracketPoint(slot, 1);
        MarkerGlyph g;
        g.number = number;
        QPoint a(MarkerSampleX(j, n, v.clientWidth, reference), rowOf(lo.value1));
        QPoint b(MarkerSampleX(j + 1, n, v.clientWidth, reference), rowOf(hi.value1));
        // Just the column is taken from the line between the two samples; the row comes from the
        // marker's own value1 below.
        g.x = CGraphView::PointOnSegment(a, b, lo.stimulus, hi.stimulus, marker.stimulus).x();
        if (channel.SweepTypeSetting() == SweepType::Segment)
            g.x = SegmentSweepMarkerX(marker.stimulus, start, stop, v.clientWidth);
        g.y = rowOf(marker.value1);
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires. A client width of 60 gives plotRight 50, so the bound becomes 80 and the glyph
        // stands at 80.
        g.x = std::clamp(g.x, plotLeft, std::max(plotLeft, plotRight));
        g.y = std::clamp(g.y, plotTop, std::max(plotTop, plotBottom));
        g.indicatorX = g.x;
        g.indicatorY = v.clientHeight - 25;
        if (active)
        {
            g.kind = 2;
            g.color = reference ? trace.GetColor() : selectorColor;
            g.indicator = MarkerGlyph::kArrowUp;
            g.indicatorColor = g.color;
        }
        else
        {
            g.kind = 3;
            g.color = trace.GetColor();
            g.indicator = MarkerGlyph::kSmallTriangle;
            // The reference marker stays in the data colour even while memory is selected, so with
            // a single trace it cannot share `passive`, which would then be the memory colour.
            g.indicatorColor = reference ? (v.tracesShown < 2 ? trace.GetColor() : v.activeColor) : passive;
        }
        g.rects = RectMarkerHitRects(g.x, g.y, v.clientHeight, active);
        glyphs.push_back(g);
    };

    // Marker numbers count from 1 and list positions from 0; an active marker of 0 gives -1, which
    // matches no entry.
    const int activeIndex = m.GetActiveMarker() - 1;
    const int listed = std::min<int>(int(m.Markers().size()), CTraceMarker::kSlots - 1);
    for (int i = 0; i < listed; ++i)
        place(i, m.Markers()[size_t(i)], i + 1, false, i == activeIndex);
    if (trace.IsReferenceMarkerOn())
        place(CTraceMarker::kReferenceIndex, m.ReferenceMarker(), 16, true,
              m.GetActiveMarker() == 16 && v.referenceOnActiveTrace);
    return glyphs;
}

std::vector<MarkerGlyph> ChartMarkerGlyphs(const CChannel& channel, CTrace& trace,
                                           const ChartGraphView& v)
{
    std::vector<MarkerGlyph> glyphs;
    const double scale = trace.GetScalePerDiv();
    // Written as a negated comparison so that NaN is refused along with zero and negative scales,
    // before the division by `scale` below.
    if (!(scale > 0))
        return glyphs;
    const CTraceMarker& m = trace.Markers();
    const int n = std::min(channel.GetPoints(), channel.GetStimulusPointCount());
    const int traceIndex = trace.GetTraceIndex();
    const double start = channel.GetDisplayStartX(traceIndex), stop = channel.GetDisplayStopX(traceIndex);
    const double* x = trace.IsTimeDomainOn() ? trace.GetTimeDomainAxis() : channel.GetStimulusArray();
    const bool logAxis = OnLogFrequencyAxis(channel, trace);
    // Pixels per unit, with `scale` as the value at the chart's rim. A radius of 200 and a scale
    // of 1 put value1 = 0.5 100 px right of the centre, and value2 = 0.5 100 px above it, since
    // rows grow downwards.
    const double k = v.radius / scale;
    const int left = v.centreX - v.radius, right = v.centreX + v.radius, bottom = v.centreY + v.radius;
    const uint32_t color = trace.GetColor();
    const uint32_t passive = v.tracesShown < 2 ? color : v.activeColor;
    auto clampPoint = [&](QPoint p)
    {
        return QPoint(std::clamp(p.x(), left, std::max(left, right)),
                      std::clamp(p.y(), v.band, std::max(v.band, bottom)));
    };
    auto pixel = [&](const MarkerPoint& p)
    {
        // A point far off the chart (the smallest full scale) keeps its side.
        return clampPoint(
            QPoint(PixelFromDouble(v.centreX + p.value1 * k), PixelFromDouble(v.centreY - p.value2 * k)));
    };
    // Looks for the bracket in the arrays it is given instead of using the stored one, so the same
    // stimulus can be placed on either the data or the memory curve.
    auto place = [&](const MarkerPoint& marker, int number, const double* v1, const double* v2, bool active)
    {
        double at = marker.stimulus;
        MarkerPoint lo, hi;
        if (FindBracketingSamples(at, x, v1, v2, start, stop, n, lo, hi) < 0)
            return;
        QPoint a = pixel(lo), b = pixel(hi);
        const QPoint p = clampPoint(CGraphView::PointOnSegment(a, b, lo.stimulus, hi.stimulus, at));
        // The indicator marks the stimulus along the bottom edge, so its column is unrelated to
        // the glyph's column on the chart.
        const int qx = ChartIndicatorX(
            at, start, stop, v.clientWidth,
            v.sharedWithRect ? MarkerAxis::ChartBesideRectangular : MarkerAxis::Chart, logAxis);
        // Beside a rectangular trace the indicators share the row RectMarkerGlyphs uses, 25 px
        // above the bottom; otherwise they sit at 12 px.
        const int qy = v.clientHeight - (v.sharedWithRect ? 25 : 12);
        MarkerGlyph g;
        g.number = number;
        g.x = p.x();
        g.y = p.y();
        g.kind = active ? 2 : 3;
        g.color = color;
        g.indicator = active ? MarkerGlyph::kArrowUp : MarkerGlyph::kSmallTriangle;
        g.indicatorX = qx;
        g.indicatorY = qy;
        g.indicatorColor = active ? color : passive;
        g.rects = ChartMarkerHitRects(g.x, g.y, qx, qy, active);
        glyphs.push_back(g);
    };
    const double* v1 = v.memory ? trace.GetFormattedMemory() : trace.GetFormattedData();
    const double* v2 = v.memory ? trace.GetFormattedMemory2() : trace.GetFormattedData2();
    const int activeIndex = m.GetActiveMarker() - 1;
    const int listed = std::min<int>(int(m.Markers().size()), CTraceMarker::kSlots - 1);
    // The active look also needs the active trace here, whereas RectMarkerGlyphs asks that of the
    // reference marker alone.
    for (int i = 0; i < listed; ++i)
        place(m.Markers()[size_t(i)], i + 1, v1, v2, i == activeIndex && v.onActiveTrace);
    if (trace.IsReferenceMarkerOn())
        place(m.ReferenceMarker(), 16, trace.GetFormattedData(), trace.GetFormattedData2(),
              m.GetActiveMarker() == 16 && v.onActiveTrace);
    return glyphs;
}

std::vector<QPoint> BandwidthGlyphPoints(const CChannel& channel, CTrace& trace, const RectGraphView& v)
{
    std::vector<QPoint> points;
    const int traceIndex = trace.GetTraceIndex();
    const CTraceMarker::BandwidthResult& r = trace.Markers().GetBandwidthResult();
    const double start = channel.GetDisplayStartX(traceIndex), stop = channel.GetDisplayStopX(traceIndex);
    const int n = std::min(channel.GetPoints(), channel.GetStimulusPointCount());
    const double top =
        trace.GetRefValue() + (trace.GetDivisions() - trace.GetRefPosition()) * trace.GetScalePerDiv();
    auto rowOf = [&](double value)
    { return MarkerValueToY(value, v.band, top, trace.GetDivisions(), trace.GetScalePerDiv(), v.clientHeight); };
    const int plotLeft = 80, plotRight = v.clientWidth - 10, plotTop = v.band, plotBottom = v.clientHeight - 25;
    // The results hold the centre at 1, the low point at 2 and the high point at 3; this order
    // returns them from low to high. Skipped results leave no gap, so a point's position in the
    // vector does not tell which of the three it is.
    for (double s : {r[2], r[1], r[3]})
    {
        if (s < start)
            continue;
        MarkerPoint lo, hi;
        double at = s;
        // A transformed trace's results are times on its own axis.
        const double* x = trace.IsTimeDomainOn() ? trace.GetTimeDomainAxis() : channel.GetStimulusArray();
        const int j = FindBracketingSamples(at, x, trace.GetFormattedData(), trace.GetFormattedData2(), start, stop,
                                            n, lo, hi);
        if (j < 0)
            continue;
        QPoint a(MarkerSampleX(j, n, v.clientWidth, true), rowOf(lo.value1));
        QPoint b(MarkerSampleX(j + 1, n, v.clientWidth, true), rowOf(hi.value1));
        // A segment sweep draws its points at their stimulus, not evenly by
        // index: the glyph stands on the trace where the markers do, on the
        // line between the two points as the trace draws it.
        const bool segment = channel.SweepTypeSetting() == SweepType::Segment;
        if (segment)
        {
            a.setX(SegmentSweepMarkerX(lo.stimulus, start, stop, v.clientWidth));
            b.setX(SegmentSweepMarkerX(hi.stimulus, start, stop, v.clientWidth));
        }
        // A bandwidth result is a bare stimulus with no value of its own, so the row, too, must
        // come from the line between the samples.
        QPoint p = CGraphView::PointOnSegment(a, b, lo.stimulus, hi.stimulus, at);
        if (segment)
            p.setX(SegmentSweepMarkerX(at, start, stop, v.clientWidth));
        p.setX(std::clamp(p.x(), plotLeft, std::max(plotLeft, plotRight)));
        p.setY(std::clamp(p.y(), plotTop, std::max(plotTop, plotBottom)));
        points.push_back(p);
    }
    return points;
}
