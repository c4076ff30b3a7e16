// Marker readouts of a graph: one row per marker (number, stimulus, up to
// three values), the reference row, and the statistics and bandwidth
// blocks below them. Each text's rectangle goes back to the trace, where a
// click on a readout finds its marker.
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "core/globals.h"
#include "core/utils.h"
#include "model/channel.h"
#include "plot/graphview.h"
#include "plot/markerreadout.h"
#include "plot/plotpen.h"
#include "plot/readouttexts.h"
#include "ui/autogdiobj.h"

using AutoGdiObj::CAutoFont;

namespace
{
// The right and bottom edges come out exclusive, one past the last pixel, because the readout hit
// tests compare with p.x() < r.right and p.y() < r.bottom. QRect::right() would lose a column:
// left 10 and width 20 give 30 here, but QRect::right() is 29.
ScreenRect ToScreen(const QRect& r)
{
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// Exclusive right edge, so that a following text's left can be this value plus a gap;
// QRect::right() is one less.
int Right(const QRect& r)
{
    return r.left() + r.width();
}

// The key of a readout row's number: the row's slot, the colour and the
// marker font's size decide its pixels (marked apart from the keys of the
// numbers beside marker glyphs).
std::uint64_t RowNumberStamp(int slot, COLORREF color, int fontSize)
{
    constexpr std::uint64_t kRowNumbers = std::uint64_t(1) << 63;
    constexpr int kSlotShift = 24;
    constexpr int kFontSizeShift = 32;
    // Colour in bits 0-23, slot in 24-31, font size in 32-62 and the mark in bit 63. Each mask
    // keeps its value out of the neighbouring field. Slot 2, colour 0x0000ff and size 16 give
    // 0x80000010020000ff.
    return kRowNumbers | std::uint64_t(color & 0xffffff) | (std::uint64_t(slot & 0xff) << kSlotShift) |
           (std::uint64_t(std::uint32_t(fontSize) & 0x7fffffff) << kFontSizeShift);
}
// The stimulus axis a trace's readouts stand on.
StimulusAxis AxisOf(const CChannel& channel, const CTrace& t)
{
    StimulusAxis axis;
    axis.sweepType = channel.GetSweepType();
    axis.timeDomain = t.IsTimeDomainOn() != 0;
    axis.timeUnit = t.GetTimeDomainUnit();
    axis.timeStart = t.GetTimeDomainStart();
    axis.timeStop = t.GetTimeDomainStop();
    axis.velocityFactor = t.GetVelocityFactor();
    return axis;
}
} // namespace

// Rows are placed partly from what the previous call left behind: m_textRect, m_columnLeft,
// m_refRowRect, m_statsRect and m_bandwidthRect carry the column positions from trace to trace,
// and *yOffset the height used so far. The first trace of the list therefore has to be drawn
// before the others. With align 1 the traces stack downwards through *yOffset; with align 2 later
// traces stand as value columns to the right of the earlier ones.
void CGraphView::DrawTraceOverlay(QPainter* dc, int traceNumber, TraceDisplay displayMode, int* yOffset,
                                  int activeOnly, int align, int showStimulus)
{
    CTrace* t = m_pChannel ? m_pChannel->GetTrace(traceNumber) : nullptr;
    if (!t || !yOffset)
        return;
    const bool firstTrace = m_traceList.empty() || m_traceList.front() == traceNumber;
    if (m_traceList.size() > 1 && traceNumber != m_activeTrace && activeOnly)
        return;
    CTraceMarker& m = t->Markers();
    const int count = std::min<int>(int(m.Markers().size()), CTraceMarker::kSlots - 1);
    const bool refOn = t->IsReferenceMarkerOn() != 0;
    const bool showsData = displayMode == TraceDisplay::Data || ShowsMemory(displayMode);
    const int M = GetMarkerFontSize();
    CAutoFont font(dc, M, "Kelta Lucida", 400);

    // Annotation area.
    QRect area = m_client;
    // One trace outside a chart display is enough for the wide left margin; without a trace list
    // to paint the narrow one applies.
    bool anyRect = false;
    if (m_paintTraces)
        for (const PlotTrace& p : *m_paintTraces)
            anyRect = anyRect || !IsChartDisplay(p.displayType);
    if (anyRect)
        area.setCoords(area.left() + 85, area.top() + m_bandHeight + 5, area.right(), area.bottom());
    else
        area.setCoords(area.left() + 10, area.top() + m_bandHeight, area.right(), area.bottom());
    const int areaRight = Right(area);

    // With any alignment on, all traces take their position from the first trace of the list, so
    // that their rows share one origin.
    const CTrace* origin = t;
    if (align != 0 && !m_traceList.empty())
        if (const CTrace* first = m_pChannel->GetTrace(m_traceList.front()))
            origin = first;
    const int xPct = origin->Markers().GetAnnotationXPos(), yPct = origin->Markers().GetAnnotationYPos();

    if (!showsData || (count == 0 && !refOn))
    {
        // Blocks only.
        const AnnotationPoint o = BlockAnnotationOrigin(area.left(), area.top(), area.width(), area.height(),
                                                        t->Markers().GetAnnotationXPos(), yPct);
        // setTopLeft moves only that corner: the block's right and bottom edges stay where they
        // were.
        m_annotBlock.setTopLeft(QPoint(o.x, o.y));
        area.setLeft(o.x);
        int width = 0;
        // The area's top cancels out: the line is o.y + *yOffset + 2, below whatever earlier
        // traces have used.
        const int lineY = area.top() + (o.y - area.top()) + *yOffset + 2;
        const int statsHeight = DrawStatisticsBlock(dc, area, lineY, width, traceNumber);
        const int bandwidthHeight = DrawBandwidthBlock(dc, area, lineY + statsHeight, width, traceNumber);
        *yOffset += statsHeight + bandwidthHeight;
        return;
    }

    const AnnotationPoint o =
        MarkerAnnotationOrigin(area.left(), area.top(), area.width(), area.height(), xPct, yPct);
    // Starts empty at the origin; each row then sets the right and bottom edges, and the
    // statistics line is taken from the result.
    m_annotBlock = QRect(o.x, o.y, 0, 0);
    if (refOn)
        SnapMarkersToReference(m.Markers(), m.ReferenceMarker().stimulus, t->IsTimeDomainOn() != 0);

    const MarkerPoint ref = m.ReferenceMarker();
    const int paramCode = FormatMeasParamCode(t->GetParameterName());
    const int formatIndex = CUtils::GetFormatIndex(t->GetFormatName());
    const StimulusAxis axis = AxisOf(*m_pChannel, *t);
    const COLORREF color = t->GetColor();
    // The hover underline is drawn with the pen selected: the trace's.
    CPlotPen pen(dc, 1, color);
    // Value-only columns need an earlier trace's rows beside them to supply the number and
    // stimulus. With the trace maximised or only the active one shown those may be absent, so full
    // rows are drawn.
    const bool horizontal = align == 2 && !firstTrace && !m_pChannel->IsMaximizeTrace() && !activeOnly;
    // Only one trace may show a highlighted number: the active trace of this graph, and only while
    // it is also the active trace of an active channel.
    const bool activeTraceHere = m_pChannel->IsActive() && m_pChannel->GetActiveTrace() == m_activeTrace &&
                                 traceNumber == m_activeTrace;

    // One row: number (and stimulus) unless aligned beside an earlier trace,
    // then the value texts cut at the area's right edge.
    auto valueTexts = [&](int slot, QRect& rect, const ReadoutValueTexts& texts)
    {
        // rect is both input and output: it holds the last box drawn, and each text starts M / 3
        // after it. With M 15 and a box ending at 100, a text 40 wide goes from 105 to 160. The
        // first value is drawn even when empty; the other two are skipped then.
        const std::string* parts[3] = {&texts.value1, &texts.value2, &texts.component};
        for (int k = 0; k < 3; ++k)
        {
            if (k > 0 && parts[k]->empty())
                continue;
            int left = Right(rect) + M / 3;
            // The caller has already added the gap to a column's left edge.
            if (k == 0 && horizontal)
                left = rect.left();
            int right = left + 15 + TextWidth(dc, *parts[k]);
            // Only a text that straddles the edge is cut: with the edge at 500, a box from 480 to
            // 540 ends at 500, while one starting at 510 keeps its width.
            if (left < areaRight && areaRight < right)
                right = areaRight;
            rect = GdiRect(left, rect.top(), right, rect.top() + rect.height());
            DrawHotText(dc, rect, *parts[k], color, DT_VCENTER);
            // Readout parts of a slot: 0 is the number, 1 the stimulus, 2 to 4 the values. The
            // press handling relies on part 1 being the stimulus.
            m.SetReadoutRect(slot, 2 + k, ToScreen(rect));
        }
    };
    // The memory trace's value after the row, in half intensity; it leaves
    // no readout rectangle.
    const bool memoryShown = ShowsMemory(displayMode) && t->GetMarkerMemoryValueShown() &&
                             !IsChartDisplay(t->GetDisplayType()) && t->IsMemoryStored();
    const COLORREF halfColor = COLORREF(CUtils::ShiftByteLanes(int(color)));
    auto memoryAt = [&](const MarkerPoint& marker, double out[2])
    {
        const double stimulus = marker.stimulus;
        // A marker placed on one of two points that share its stimulus reads
        // that point's memory.
        if (const int p = m_pChannel->PlacedPoint(*t, marker); p >= 0 && t->GetFormattedMemory())
        {
            out[0] = out[1] = t->GetFormattedMemory()[p];
            return;
        }
        const int n = std::min(m_pChannel->GetPoints(), kMaxTracePoints);
        const double* xs = axis.timeDomain ? t->GetTimeDomainAxis() : m_pChannel->GetStimulusArray();
        // The stimulus array may hold fewer points than the trace, and the interpolation must not
        // read past it.
        const int count = axis.timeDomain ? n : std::min(n, m_pChannel->GetStimulusPointCount());
        // The time axis is interpolated as a linear sweep, even when the channel itself sweeps
        // logarithmically.
        InterpolateAtStimulus(axis.timeDomain ? CodeOf(SweepType::LinearFrequency) : axis.sweepType,
                              m_pChannel->GetDisplayStartX(traceNumber),
                              m_pChannel->GetDisplayStopX(traceNumber), stimulus, t->GetFormattedMemory(), xs,
                              count, out);
    };
    auto memoryTexts = [&](QRect& rect, const MarkerPoint& marker, const MarkerPoint* reference)
    {
        if (!memoryShown)
            return;
        const double stimulus = marker.stimulus;
        double values[2] = {0, 0};
        memoryAt(marker, values);
        // Rows that show differences subtract the memory at the reference marker too; the
        // reference row passes null and shows its memory value as it is.
        if (reference)
        {
            double r[2] = {0, 0};
            memoryAt(*reference, r);
            values[0] -= r[0];
            values[1] -= r[1];
        }
        ReadoutValueTexts texts;
        FormatReadoutValueTexts(paramCode, formatIndex, stimulus, values, texts);
        for (const std::string* text : {&texts.value1, &texts.value2})
        {
            if (text == &texts.value2 && text->empty())
                continue;
            const int left = Right(rect) + M / 3;
            int right = left + 15 + TextWidth(dc, *text);
            if (left < areaRight && areaRight < right)
                right = areaRight;
            rect = GdiRect(left, rect.top(), right, rect.top() + rect.height());
            DrawHotText(dc, rect, *text, halfColor, DT_VCENTER);
        }
    };
    auto numberAndStimulus =
        [&](int slot, QRect& rect, const std::string& number, const std::string& stimulus, bool highlighted)
    {
        // The box is 24 high whatever the font, while rows are M + 1 apart. With M 15 a row
        // reaches 8 pixels into the next one, which the hit tests allow for by trying lower rows
        // first.
        rect = GdiRect(o.x, rect.top(), o.x + 15 + TextWidth(dc, number), rect.top() + 24);
        if (highlighted)
            DrawTextBox(dc, rect, number, RGB(0, 0, 0), color, BK_OPAQUE, DT_VCENTER);
        else
            DrawStampedHotText(dc, RowNumberStamp(slot, color, M), rect, number, color, DT_VCENTER);
        m.SetReadoutRect(slot, 0, ToScreen(rect));
        // Without the stimulus, rect stays on the number, and the values move up next to it.
        if (showStimulus)
        {
            const int left = Right(rect) + M / 2;
            rect = GdiRect(left, rect.top(), left + 20 + TextWidth(dc, stimulus), rect.top() + rect.height());
            DrawHotText(dc, rect, stimulus, color, DT_VCENTER);
            m.SetReadoutRect(slot, 1, ToScreen(rect));
        }
    };

    for (int i = 0; i < count; ++i)
    {
        const MarkerPoint& p = m.Markers()[size_t(i)];
        // With the reference marker on, the row shows differences: a value of 5.5 against a
        // reference of 3.0 reads 2.5.
        double values[2] = {p.value1 - (refOn ? ref.value1 : 0), p.value2 - (refOn ? ref.value2 : 0)};
        ReadoutValueTexts texts;
        FormatReadoutValueTexts(paramCode, formatIndex, p.stimulus, values, texts);
        QRect rect;
        if (horizontal)
        {
            const int top = o.y + (M + 1) * i;
            // The first row starts the column after the earlier trace's last row. The left edge is
            // kept in m_columnLeft because m_textRect is overwritten by each row, and later rows
            // would otherwise drift to the right.
            const int left = i == 0 ? Right(m_textRect) + M / 3 : m_columnLeft;
            if (i == 0)
                m_columnLeft = left;
            // Each row its own height, so that rows below an earlier
            // trace's last row are not clipped away.
            rect = GdiRect(left, top, left, top + 24);
        }
        else
        {
            // Stacked rows follow the running offset, which grows by M per row; otherwise every
            // trace counts its rows from the origin.
            const int top = o.y + (align == 1 ? *yOffset : (M + 1) * i);
            rect = GdiRect(o.x, top, o.x, top + 24);
            // The active marker number counts from 1, so a value of 0 highlights no row.
            numberAndStimulus(
                i, rect, MarkerRowNumberText(i),
                refOn ? MarkerDeltaStimulusText(axis, p.stimulus, ref.stimulus, &FormatStimulusText)
                      : MarkerStimulusText(axis, p.stimulus, &FormatStimulusText),
                activeTraceHere && i == m.GetActiveMarker() - 1);
        }
        valueTexts(i, rect, texts);
        memoryTexts(rect, p, refOn ? &ref : nullptr);
        m_textRect = rect;
        if (align == 1)
            *yOffset += M;
        // setRight and setBottom take the last pixel inside, hence the - 1 on the exclusive edges.
        m_annotBlock.setRight(Right(rect) - 1);
        m_annotBlock.setBottom(rect.top() + rect.height() - 1);
    }

    if (refOn)
    {
        // The reference row shows its own values, not differences, and stands below the last
        // marker row.
        double values[2] = {ref.value1, ref.value2};
        ReadoutValueTexts texts;
        FormatReadoutValueTexts(paramCode, formatIndex, ref.stimulus, values, texts);
        const int top = o.y + (align == 1 ? *yOffset : (M + 1) * count);
        QRect rect;
        if (horizontal)
        {
            // The reference row keeps its own column edge, since its width can differ from that of
            // the marker rows that m_textRect follows.
            const int left = Right(m_refRowRect) + M / 3;
            rect = GdiRect(left, top, left, top + 24);
        }
        else
        {
            rect = GdiRect(o.x, top, o.x, top + 24);
            numberAndStimulus(CTraceMarker::kReferenceIndex, rect, ReferenceRowNumberText(),
                              MarkerStimulusText(axis, ref.stimulus, &FormatStimulusText),
                              activeTraceHere && m.GetActiveMarker() == 16);
        }
        valueTexts(CTraceMarker::kReferenceIndex, rect, texts);
        memoryTexts(rect, ref, nullptr);
        m_refRowRect = rect;
        if (align == 1)
            *yOffset += M;
        m_annotBlock.setRight(Right(rect) - 1);
        m_annotBlock.setBottom(rect.top() + rect.height() - 1);
    }

    // Statistics and bandwidth below the rows.
    if (firstTrace || m_pChannel->IsMaximizeTrace() || activeOnly)
    {
        // The blocks start at the rows' left edge, o.x. Later traces skip this reset and continue
        // from the edges the previous trace left.
        const int xOffset = o.x - area.left();
        m_statsRect = GdiRect(area.left() + xOffset, area.top(), areaRight, area.top() + area.height());
        m_bandwidthRect = m_statsRect;
    }
    // First line below the last row. With o.y 100, M 15, align 0 and three rows without a
    // reference row, the last row starts at 132 and the line is 156.
    const int lineY = m_annotBlock.top() + m_annotBlock.height();
    int width = 0;
    const int statsHeight = DrawStatisticsBlock(dc, m_statsRect, lineY, width, traceNumber);
    // The next trace's block then stands beside this one. A block that is off leaves width at 0
    // and the edge in place.
    if (align == 2)
        m_statsRect.setLeft(m_statsRect.left() + width);
    // Cleared because a bandwidth block that is off does not touch width, and the statistics width
    // would be added again.
    width = 0;
    const int bandwidthHeight =
        DrawBandwidthBlock(dc, m_bandwidthRect, lineY + statsHeight, width, traceNumber);
    if (align == 2)
        m_bandwidthRect.setLeft(m_bandwidthRect.left() + width);
    if (align == 1)
        *yOffset += statsHeight + bandwidthHeight;
}

// Returns the height the block takes, 0 when statistics are off, so that the caller can place the
// bandwidth block below it. width is written only when a block is drawn.
int CGraphView::DrawStatisticsBlock(QPainter* dc, const QRect& block, int lineY, int& width, int traceNumber)
{
    CTrace* t = m_pChannel ? m_pChannel->GetTrace(traceNumber) : nullptr;
    if (!t || !t->IsStatisticsOn())
        return 0;
    const int M = GetMarkerFontSize();
    CAutoFont font(dc, M, "Kelta Lucida", 400);
    const bool range = t->IsStatisticsRangeOn() != 0;
    // Has to come before the lines are built, which read the same marker object.
    if (range)
        t->Markers().FormatDeltaTable(*m_pChannel, traceNumber);
    const std::vector<std::string> lines =
        StatisticsBlockLines(t->Markers(), range, t->GetParameterName(), t->GetFormatName());
    int y = lineY;
    int lastRight = 0;
    for (size_t k = 0; k < lines.size(); ++k)
    {
        const int w = TextWidth(dc, lines[k]);
        const QRect r = GdiRect(block.left(), y, block.left() + w + 35, block.top() + block.height());
        DrawHotText(dc, r, lines[k], t->GetColor(), DT_VCENTER);
        // Written as k + 2 because size() - 2 would wrap round for a list of fewer than two lines.
        if (k + 2 == lines.size())
            width = w + 35; // the deviation line
        lastRight = Right(r);
        y += M;
    }
    m_annotBlock.setRight(int(float(1.5) * float(lastRight)));
    // A fixed allowance, not the number of lines drawn: with M 15 it is 55, or 70 with the range
    // line.
    return 3 * M + 10 + (range ? M : 0);
}

// Same contract as the statistics block, but the first line gives the width, and the height is
// always 6 * M + 10, which is 100 for M 15.
int CGraphView::DrawBandwidthBlock(QPainter* dc, const QRect& block, int lineY, int& width, int traceNumber)
{
    CTrace* t = m_pChannel ? m_pChannel->GetTrace(traceNumber) : nullptr;
    if (!t || !t->GetBandwidthSearchState())
        return 0;
    const int M = GetMarkerFontSize();
    CAutoFont font(dc, M, "Kelta Lucida", 400);
    const std::vector<std::string> lines =
        BandwidthBlockLines(t->Markers(), AxisOf(*m_pChannel, *t), t->GetParameterName(), t->GetFormatName());
    int y = lineY;
    int lastRight = 0;
    for (size_t k = 0; k < lines.size(); ++k)
    {
        const int w = TextWidth(dc, lines[k]);
        const QRect r =
            GdiRect(block.left(), y, block.left() + w + (k == 1 ? 20 : 25), block.top() + block.height());
        DrawHotText(dc, r, lines[k], t->GetColor(), DT_VCENTER);
        if (k == 0)
            width = w + 25;
        lastRight = Right(r);
        y += M;
    }
    m_annotBlock.setRight(int(float(1.5) * float(lastRight)));
    return 6 * M + 10;
}

// Estimates an index from the sweep, corrects it against the real axis, then interpolates linearly
// between the points around the stimulus. With xs 1, 2, 3, 4, values 10, 20, 30, 40 and stimulus
// 2.5, f is 1.5, i is 1, j is 2 and the result 25. Both entries of out receive the same value; the
// return value is 0 on every path.
int CGraphView::InterpolateAtStimulus(int sweepType, double start, double stop, double stimulus,
                                     const double* values, const double* xs, int n, double out[2])
{
    out[0] = out[1] = 0;
    if (!values || n <= 0)
        return 0;
    // A zero span would divide by zero below, and without an axis there is nothing to search, so
    // the first value stands in.
    if (start == stop || !xs)
    {
        out[0] = out[1] = values[0];
        return 0;
    }
    int i = 0;
    if (ToSweepType(sweepType) == SweepType::LogFrequency && start > 0 && stop > 0)
    {
        // The logarithmic grid of the sweep.
        thread_local std::vector<double> grid;
        // The buffer is kept per thread, so repeated calls reuse its memory without sharing it
        // between threads.
        grid.resize(size_t(n));
        const double a = std::log10(start), b = std::log10(stop);
        // Equal steps in the exponent: 1e3 to 1e6 with four points gives 1e3, 1e4, 1e5, 1e6. A
        // single point takes the start, as n - 1 would be 0.
        for (int k = 0; k < n; ++k)
            grid[size_t(k)] = std::pow(10.0, n > 1 ? a + k * (b - a) / (n - 1) : a);
        int above = 0;
        CUtils::FindBracket(grid.data(), stimulus, n, &i, &above);
    }
    else
    {
        const double f = (stimulus - start) / (stop - start) * (n - 1);
        // Clamped while still a double, because converting a value outside the range of int is
        // undefined; a NaN or infinity falls back to index 0.
        i = std::isfinite(f) ? int(std::clamp(f, 0.0, double(n - 1))) : 0;
    }
    i = std::clamp(i, 0, n - 1);
    // The estimate assumes evenly spaced points; where the axis is not even it can land above the
    // stimulus, and this steps back down.
    while (i > 0 && xs[i] > stimulus)
        --i;
    // A stimulus that two points share names the first of them.
    while (i > 0 && xs[i - 1] == stimulus && xs[i] == stimulus)
        --i;
    double value = values[i];
    // At or beyond the stop the value of point i is used without interpolation.
    if (stimulus < stop)
    {
        int j = i;
        // Looks for the first point above the stimulus, which also steps over points sharing it.
        // With xs 1, 2, 2, 3 and stimulus 2, i is 1 and j is 3, and the result is exactly
        // values[1].
        while (j < n - 1 && xs[j] <= stimulus)
            ++j;
        const double x0 = xs[i], x1 = xs[j];
        // Both are the same point when i is the last one; the division would fail.
        if (x1 != x0)
            value = values[i] + (values[j] - values[i]) * (stimulus - x0) / (x1 - x0);
    }
    out[0] = out[1] = value;
    return 0;
}

// Inversion by XOR with white means that drawing the same frame a second time over the same pixels
// removes it, and that a pixel touched twice in one call would vanish.
void CGraphView::DrawSelectionFrame(QPainter* dc, const QRect& rect, COLORREF color, int penStyle)
{
    // The focus rectangle: every other pixel of the outline inverted, each
    // pixel once (corners included), whatever the pen.
    (void)color;
    (void)penStyle;
    // r and b are the last pixels inside the rectangle; an empty one ends below without drawing.
    const int l = rect.left(), t = rect.top(), r = GdiRight(rect) - 1, b = GdiBottom(rect) - 1;
    if (r < l || b < t)
        return;
    dc->save();
    dc->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    dc->setPen(QPen(QColor(255, 255, 255), 1));
    // Antialiasing would spread a dot over neighbouring pixels, and the inversion would no longer
    // be exact.
    dc->setRenderHint(QPainter::Antialiasing, false);
    auto dot = [&](int x, int y)
    {
        // The pattern follows the absolute coordinates, so it runs on evenly round the corners. A
        // 3 by 3 frame at 0, 0 gets its four corners and nothing between them.
        if (((x + y) & 1) == 0)
            dc->drawPoint(x, y);
    };
    for (int x = l; x <= r; ++x)
    {
        dot(x, t);
        // In a frame one pixel high both edges are the same row, and a second XOR would undo the
        // first; the r != l test does the same for one pixel of width.
        if (b != t)
            dot(x, b);
    }
    // Leaves out the top and bottom rows, whose corners are already drawn.
    for (int y = t + 1; y < b; ++y)
    {
        dot(l, y);
        if (r != l)
            dot(r, y);
    }
    dc->restore();
}
