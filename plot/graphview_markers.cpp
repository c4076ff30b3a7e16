// The marker pass of a graph: glyphs and stimulus indicators of a
// rectangular trace, the search-range edges and the bandwidth points. Runs
// inside the paint, which holds the channel's data lock.
#include <QPainter>
#include <algorithm>
#include <mutex>

#include "core/globals.h"
#include "core/numbertext.h"
#include "core/siformat.h"
#include "model/channel.h"
#include "plot/graphview.h"
#include "plot/markerglyphs.h"
#include "plot/plotpen.h"
#include "plot/solidshapes.h"
#include "ui/autogdiobj.h"

namespace
{
// What every marker view takes from its graph: the client size, the legend
// band, the number of traces shown, the active colour and the colour
// selector (0 data, 1 memory).
template <typename View>
View GraphFrame(const QRect& client, int band, const std::vector<PlotTrace>* traces, uint32_t activeColor,
                int selector)
{
    // RectGraphView and ChartGraphView have these fields in common, which is why one template
    // fills both. What differs, such as the chart's centre and radius, is set by the caller
    // afterwards.
    View view;
    view.clientWidth = client.width();
    view.clientHeight = client.height();
    view.band = band;
    // Without a list of painted traces the graph counts as showing one.
    view.tracesShown = traces ? int(traces->size()) : 1;
    view.activeColor = activeColor;
    view.memory = selector;
    return view;
}
} // namespace

// Draws each marker with its stimulus indicator, and records where it was drawn. Markers of
// rectangular and chart traces both pass through here, so they share the same 16 slots and the
// last one drawn with a number keeps the slot.
void CGraphView::DrawMarkerGlyphs(QPainter* dc, const std::vector<MarkerGlyph>& glyphs)
{
    for (const MarkerGlyph& g : glyphs)
    {
        DrawMarkerGlyph(dc, g.x, g.y, g.color, g.number, g.kind);
        if (g.indicator == MarkerGlyph::kArrowUp)
            DrawArrowGlyph(dc, g.indicatorX, g.indicatorY, g.indicatorColor, 3);
        else
            DrawMarkerGlyph(dc, g.indicatorX, g.indicatorY, g.indicatorColor, 0, 5);
        // Marker 1 goes to slot 0 and marker 16 to slot 15. The mask keeps every number inside the
        // array; a number of 0 wraps to slot 15.
        m_markerRects[size_t(g.number - 1) & 15] = g.rects;
    }
}

// Search range and bandwidth points are drawn first and so lie under the glyphs, while the target
// lines come last, on top of them.
void CGraphView::DrawMarkers(QPainter* dc, int traceNumber, int selector)
{
    if (!m_pChannel)
        return;
    const CTrace* t = m_pChannel->GetTrace(traceNumber);
    if (!t)
        return;
    m_paintedTrace = traceNumber;
    DrawSearchRange(dc);
    DrawBandwidthPoints(dc, traceNumber);

    // DrawBandwidthPoints takes this same lock by itself and has released it by now. Moving this
    // line above that call would nest the two. From here on it is held to the end, through the
    // target lines.
    std::lock_guard lock(TraceDataCritSect);
    auto view = GraphFrame<RectGraphView>(m_client, m_bandHeight, m_paintTraces, m_activeColor, selector);
    // The active trace of the active channel, painted here.
    view.referenceOnActiveTrace = m_pChannel->IsActive() && m_pChannel->GetActiveTrace() == m_activeTrace &&
                                  traceNumber == m_activeTrace;
    const SolidShapes::Scope shapes(dc);
    // The trace's plot pen for the pass: the glyphs of its colour (most of
    // them) draw their numbers with it as selected.
    const CPlotPen pen(dc, 1, t->GetColor());
    DrawMarkerGlyphs(dc, RectMarkerGlyphs(*m_pChannel, *t, view));
    DrawTargetLines(dc, traceNumber);
}

// Draws the dotted line in a dimmed trace colour, then the label above its left end and the value
// above its right end.
void CGraphView::DrawTargetLine(QPainter* dc, const std::string& label, const std::string& value, int x1,
                                int y1, int x2, int y2, COLORREF color)
{
    // Integer halves of each channel: (255, 128, 0) becomes (127, 64, 0).
    const COLORREF half = RGB(GetRValue(color) / 2, GetGValue(color) / 2, GetBValue(color) / 2);
    dc->save();
    dc->setPen(QPen(QColor(GetRValue(half), GetGValue(half), GetBValue(half)), 1, Qt::DotLine));
    dc->drawLine(x1, y1, x2, y2);
    dc->restore();
    if (y1 < 0 || y2 < 0)
        return;
    // The font must be selected before the boxes are built, since TextWidth measures with it.
    AutoGdiObj::CAutoFont font(dc, GetMarkerFontSize(), "Kelta Lucida", 400);
    const QRect labelRect = GdiRect(x1 + 3, y1 - 12, x1 + TextWidth(dc, label) + 10, y1);
    const QRect valueRect = GdiRect(x2 - TextWidth(dc, value) - 3, y1 - 12, x2 - 3, y1);
    DrawHotText(dc, labelRect, label, half, DT_VCENTER);
    DrawHotText(dc, valueRect, value, half, DT_RIGHT | DT_VCENTER);
}

void CGraphView::DrawTargetLines(QPainter* dc, int traceNumber)
{
    CTrace* t = m_pChannel ? m_pChannel->GetTrace(traceNumber) : nullptr;
    if (!t)
        return;
    CTraceMarker& m = t->Markers();
    // At most kSlots - 1 numbered markers are looked at; the reference marker is handled apart, by
    // its own index.
    const int count = std::min<int>(int(m.Markers().size()), CTraceMarker::kSlots - 1);
    // Looks for one visible line first, so that the usual texts and scale are not worked out when
    // there is nothing to draw.
    bool anyShown = t->IsReferenceMarkerOn() && t->IsTargetLineShown(CTraceMarker::kReferenceIndex);
    for (int i = 0; i < count && !anyShown; ++i)
        anyShown = t->IsTargetLineShown(i);
    if (!anyShown)
        return;
    std::string unit;
    FormatFormatValue(unit, t->GetFormatName(), t->GetParameterName());
    // Value at the plot's top edge: a reference of 0 at position 5 of 10 divisions, 10 each, gives
    // 50.
    const double top = t->GetRefValue() + (t->GetDivisions() - t->GetRefPosition()) * t->GetScalePerDiv();
    const int height = m_client.height();
    auto line = [&](int slot, const std::string& label)
    {
        const double target = m.GetTargetValue(slot);
        const int y =
            MarkerValueToY(target, m_bandHeight, top, t->GetDivisions(), t->GetScalePerDiv(), height);
        // Both limits are inclusive. In a client 400 high from y = 0 with a band of 30, rows 30 to
        // 375 are drawn.
        if (y < m_client.top() + m_bandHeight || y > m_client.top() + height - 25)
            return; // off the plot: not drawn, the last row kept
        std::string prefix, text;
        FormatSIValue(target, prefix, text);
        TrimNumberText(text);
        DrawTargetLine(dc, label, text + unit, m_client.left() + 80, y,
                       m_client.left() + m_client.width() - 10, y, t->GetColor());
        // Keeps the row with the marker, in the same slot the target value came from.
        m.SetTargetLineY(slot, y);
    };
    if (t->IsReferenceMarkerOn() && t->IsTargetLineShown(CTraceMarker::kReferenceIndex))
        line(CTraceMarker::kReferenceIndex, "R");
    for (int i = 0; i < count; ++i)
        if (t->IsTargetLineShown(i))
            line(i, std::to_string(i + 1));
}

void CGraphView::DrawSearchRangeLine(QPainter* dc, int x, COLORREF color, int linesShown)
{
    // QRect::bottom() is the last row inside, one less than top plus height, hence the + 1 here
    // and for right() below.
    const int bottom = m_client.bottom() + 1;
    // std::clamp needs its upper bound not below the lower one. In a client 60 px wide from x = 0
    // the right limit would be 50, so max raises it to 80 and x becomes 80.
    x = std::clamp(x, m_client.left() + 80, std::max(m_client.left() + 80, m_client.right() + 1 - 10));
    {
        CPlotPen pen(dc, 1, color);
        // A polyline doesn't close itself, so the first corner is repeated as the fourth point.
        const QPoint triangle[4] = {
            {x - 3, bottom - 26}, {x + 3, bottom - 26}, {x, bottom - 32}, {x - 3, bottom - 26}};
        dc->drawPolyline(triangle, 4);
    }
    // Drag mode 6 brings up the full-height line even while linesShown is 0; the triangle is there
    // in either case.
    if (linesShown || (m_dragging && m_dragMode == 6))
    {
        QPen dotted(QColor(GetRValue(color), GetGValue(color), GetBValue(color)), 1, Qt::DotLine);
        dc->save();
        dc->setPen(dotted);
        dc->drawLine(x, bottom - 32, x, m_client.top() + m_bandHeight);
        dc->restore();
    }
}

// Works on m_activeTrace, not on the trace DrawMarkers was called for, so every rectangular trace
// painted repeats the same two edges.
void CGraphView::DrawSearchRange(QPainter* dc)
{
    CTrace* t = m_pChannel ? m_pChannel->GetTrace(m_activeTrace) : nullptr;
    if (!t)
        return;
    int on = 0, lines = 0;
    t->GetSearchRangeState(on, lines);
    if (!on)
        return;
    CTraceMarker& m = t->Markers();
    // Active markers are numbered from 1, the search range is looked up from 0.
    const int marker = m.GetActiveMarker() - 1;
    const double start = m_pChannel->GetDisplayStartX(m_activeTrace),
                 stop = m_pChannel->GetDisplayStopX(m_activeTrace);
    const int width = m_client.width();
    const bool logAxis = OnLogFrequencyAxis(*m_pChannel, *t);
    const int xs = SearchRangeLineX(m.GetSearchStart(marker, *m_pChannel), start, stop, width, logAxis);
    const int xe = SearchRangeLineX(m.GetSearchStop(marker, *m_pChannel), start, stop, width, logAxis);
    // Stores the positions as computed; the clamp in DrawSearchRangeLine affects only what is
    // drawn.
    m.SetSearchLineX(xs, xe);
    DrawSearchRangeLine(dc, xs, m_activeColor, lines);
    DrawSearchRangeLine(dc, xe, m_activeColor, lines);
}

// Expects a channel to be set, which DrawMarkers has checked before calling.
void CGraphView::DrawBandwidthPoints(QPainter* dc, int traceNumber)
{
    CTrace* t = m_pChannel->GetTrace(traceNumber);
    if (!t || !t->GetBandwidthSearchState())
        return;
    std::lock_guard lock(TraceDataCritSect);
    RectGraphView view;
    view.clientWidth = m_client.width();
    view.clientHeight = m_client.height();
    view.band = m_bandHeight;
    for (const QPoint& p : BandwidthGlyphPoints(*m_pChannel, *t, view))
        DrawArrowGlyph(dc, p.x(), p.y(), t->GetColor(), 3);
}

void CGraphView::DrawPolarMarkers(QPainter* dc, int traceNumber, int selector)
{
    CTrace* t = m_pChannel ? m_pChannel->GetTrace(traceNumber) : nullptr;
    if (!t)
        return;
    std::lock_guard lock(TraceDataCritSect);
    auto view = GraphFrame<ChartGraphView>(m_client, m_bandHeight, m_paintTraces, m_activeColor, selector);
    // One painted trace that is not a chart is enough to set this, and the marker axis recorded
    // below follows from it.
    if (m_paintTraces)
        for (const PlotTrace& p : *m_paintTraces)
            view.sharedWithRect = view.sharedWithRect || !IsChartDisplay(p.displayType);
    view.onActiveTrace = m_pChannel->IsActive() && m_pChannel->GetActiveTrace() == m_activeTrace &&
                         traceNumber == m_activeTrace;
    m_chartMarkerAxis = view.sharedWithRect ? MarkerAxis::ChartBesideRectangular : MarkerAxis::Chart;
    QPoint centre;
    PlotRect square;
    // The same square that DrawChartPolyline scales with, so the glyphs share centre and radius
    // with the curve.
    GetChartSquare(view.radius, centre, square);
    view.centreX = centre.x();
    view.centreY = centre.y();
    const SolidShapes::Scope shapes(dc);
    DrawMarkerGlyphs(dc, ChartMarkerGlyphs(*m_pChannel, *t, view));
}
