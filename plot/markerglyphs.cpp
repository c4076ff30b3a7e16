#include "plot/markerglyphs.h"

#include <algorithm>

#include "model/graphdlgcontainer.h"

namespace
{
// Point of the segment between two sample pixels at stimulus s.
int ColumnOnSegment(int x1, double s1, int x2, double s2, double s)
{
    if (s2 == s1)
        return x1;
    return static_cast<int>(x1 + (x2 - x1) * (s - s1) / (s2 - s1));
}
} // namespace

std::vector<MarkerGlyph> RectMarkerGlyphs(const CGraphDlgContainer& channel, const CTraceInfo& trace,
                                          const RectGraphView& v)
{
    std::vector<MarkerGlyph> glyphs;
    const CTraceMarker& m = trace.Markers();
    const int n = channel.GetPoints();
    const int traceIndex = trace.GetTraceIndex();
    const double start = channel.GetDisplayStartX(traceIndex), stop = channel.GetDisplayStopX(traceIndex);
    const double top =
        trace.GetRefValue() + (trace.GetDivisions() - trace.GetRefPosition()) * trace.GetScalePerDiv();
    const uint32_t selectorColor = v.memory ? trace.GetMemoryColor() : trace.GetColor();
    const uint32_t passive = v.tracesShown < 2 ? selectorColor : v.activeColor;
    const int plotLeft = 80, plotRight = v.clientWidth - 10, plotTop = v.band,
              plotBottom = v.clientHeight - 25;
    auto rowOf = [&](double value) {
        return MarkerValueToY(value, v.band, top, trace.GetDivisions(), trace.GetScalePerDiv(),
                              v.clientHeight);
    };

    auto place = [&](int slot, const MarkerPoint& marker, int number, bool reference, bool active)
    {
        const int j = m.GetBracketIndex(slot);
        if (j < 0)
            return;
        const MarkerPoint& lo = m.GetBracketPoint(slot, 0);
        const MarkerPoint& hi = m.GetBracketPoint(slot, 1);
        MarkerGlyph g;
        g.number = number;
        g.x =
            ColumnOnSegment(MarkerSampleX(j, n, v.clientWidth, reference), lo.stimulus,
                            MarkerSampleX(j + 1, n, v.clientWidth, reference), hi.stimulus, marker.stimulus);
        if (channel.GetSweepType() == 3)
            g.x = SegmentSweepMarkerX(marker.stimulus, start, stop, v.clientWidth);
        g.y = rowOf(marker.value1);
        g.x = std::clamp(g.x, plotLeft, std::max(plotLeft, plotRight));
        g.y = std::clamp(g.y, plotTop, std::max(plotTop, plotBottom));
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
            g.indicatorColor = reference ? (v.tracesShown < 2 ? trace.GetColor() : v.activeColor) : passive;
        }
        g.rects = RectMarkerHitRects(g.x, g.y, v.clientHeight, active);
        glyphs.push_back(g);
    };

    const int activeIndex = m.GetActiveMarker() - 1;
    const int listed = std::min<int>(int(m.Markers().size()), CTraceMarker::kSlots - 1);
    for (int i = 0; i < listed; ++i)
        place(i, m.Markers()[size_t(i)], i + 1, false, i == activeIndex);
    if (trace.IsReferenceMarkerOn())
        place(CTraceMarker::kReferenceIndex, m.ReferenceMarker(), 16, true,
              m.GetActiveMarker() == 16 && v.referenceOnActiveTrace);
    return glyphs;
}
