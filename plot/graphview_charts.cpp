// Smith and polar charts and the traces drawn on them. A complex point
// (re, im) lies at re / s and im / s of the chart radius from the centre, s
// being the trace's scale per division, so the outline is |value| = s.
#include <QPainter>
#include <QRegion>
#include <cmath>

#include "plot/graphview.h"
#include "plot/plotpen.h"
#include "plot/polyline.h"
#include "plot/smithgrid.h"
#include "ui/autogdiobj.h"

using AutoGdiObj::CAutoStockObj;

namespace
{
// Draws the half-open range [from, to) with whatever pen and brush the caller has selected. The
// second loop test cuts the range at the list's end, so an index past it draws nothing instead of
// reading beyond the vector.
void DrawShapes(QPainter* dc, const std::vector<ChartShape>& shapes, size_t from, size_t to)
{
    for (size_t i = from; i < to && i < shapes.size(); ++i)
    {
        const ChartShape& s = shapes[i];
        switch (s.kind)
        {
        case ChartShape::Line:
            DrawGdiLine(dc, s.a, s.b);
            break;
        case ChartShape::Circle:
            CGraphView::DrawCircle(dc, s.a.x(), s.a.y(), s.radius);
            break;
        case ChartShape::Arc:
            CGraphView::DrawArc(dc, s.box, s.a, s.b);
            break;
        }
    }
}
} // namespace

// The margins are 30 px left, 10 right, 25 below and the legend band above; the shorter side left
// over sets the radius. A 440 x 360 widget at the origin with a band of 35 leaves x 30..430 and y
// 35..335, so the centre is (230, 185), r is 150 and the square is 80..380 by 35..335.
void CGraphView::GetChartSquare(int& r, QPoint& centre, PlotRect& square) const
{
    const QRect c = rect();
    const int left = c.left() + 30;
    const int right = c.left() + c.width() - 10;
    const int top = c.top() + m_bandHeight;
    const int bottom = c.top() + c.height() - 25;
    centre = QPoint((left + right) / 2, (top + bottom) / 2);
    // A widget smaller than its margins gives a negative side; the radius then becomes 0, which
    // the drawing code tests for.
    r = std::max(0, int(std::min(bottom - top, right - left) / 2.0));
    square = PlotRect{centre.x() - r, centre.y() - r, centre.x() + r, centre.y() + r};
}

void CGraphView::DrawCircle(QPainter* dc, int x, int y, int radius)
{
    if (radius <= 0)
        return;
    dc->drawEllipse(QPoint(x, y), radius, radius);
}

// The arc runs counter-clockwise from start to end. Both points count only by their direction from
// the box's centre, so they need not lie on the curve.
void CGraphView::DrawArc(QPainter* dc, const QRect& box, QPoint start, QPoint end)
{
    const double cx = box.left() + box.width() / 2.0;
    const double cy = box.top() + box.height() / 2.0;
    // Screen y grows downwards while Qt's angles grow counter-clockwise, hence the negated y.
    const double a1 = std::atan2(-(start.y() - cy), start.x() - cx) * 180 / M_PI;
    const double a2 = std::atan2(-(end.y() - cy), end.x() - cx) * 180 / M_PI;
    // fmod keeps the sign of its dividend, so a negative span is turned into the way round. From 0
    // to 90 degrees the span is 90; from 90 to 0 it is -90, drawn as 270. Equal angles give 0,
    // drawn as the full 360.
    double span = std::fmod(a2 - a1, 360.0);
    if (span <= 0)
        span += 360;
    // Qt takes angles in sixteenths of a degree: a span of 90 is passed as 1440.
    dc->drawArc(QRectF(box.left(), box.top(), box.width(), box.height()), int(std::lround(a1 * 16)),
                int(std::lround(span * 16)));
}

// The key must hold everything that changes the grid's pixels, or DrawChartCached would show an
// image made for another setting. Anything new that SmithGridShapes comes to depend on belongs in
// it too.
void CGraphView::DrawSmithChart(QPainter* dc, const PlotTrace& trace)
{
    ChartKey key;
    key.type = 1;
    key.scale = trace.scalePerDiv;
    key.admittance = trace.formatName == "Smith(G+jB)";
    PlotRect sq;
    GetChartSquare(key.r, key.centre, sq);
    DrawChartCached(dc, trace, key);
}

// Scale stays at the key's default because the polar grid is built from radius, centre and square
// alone; traces of different scales thus share one image.
void CGraphView::DrawPolarChart(QPainter* dc, const PlotTrace& trace)
{
    ChartKey key;
    key.type = 2;
    PlotRect sq;
    GetChartSquare(key.r, key.centre, sq);
    DrawChartCached(dc, trace, key);
}

// With m_decimate off the chart is drawn directly on each call. Otherwise an equal
// m_lastChartThisPaint suppresses drawing altogether, so that field has to be reset before the
// same chart can appear in a new paint.
void CGraphView::DrawChartCached(QPainter* dc, const PlotTrace& trace, const ChartKey& key)
{
    if (!m_decimate)
    {
        if (key.type == 1)
            DrawSmithChartDirect(dc, trace);
        else
            DrawPolarChartDirect(dc);
        return;
    }
    // The same chart again on top of itself sets no new pixel.
    if (key == m_lastChartThisPaint)
        return;
    m_lastChartThisPaint = key;
    // Chart pixels are opaque, so drawing them into a clear image and
    // copying that over the graph gives the picture of drawing them there.
    const QPoint origin(key.centre.x() - key.r - 1, key.centre.y() - key.r - 1);
    if (!(key == m_chartKey) || m_chartImage.isNull())
    {
        // A circle of radius r covers 2r + 1 pixels, and one more is kept on each side. For r =
        // 150 the image is 303 wide and its origin lies 151 left of and above the centre.
        const int side = 2 * key.r + 3;
        m_chartImage = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        m_chartImage.fill(Qt::transparent);
        QPainter p(&m_chartImage);
        // The direct functions work in widget coordinates; the shift puts the chart's centre at (r
        // + 1, r + 1) of the image.
        p.translate(-origin);
        if (key.type == 1)
            DrawSmithChartDirect(&p, trace);
        else
            DrawPolarChartDirect(&p);
        m_chartKey = key;
    }
    dc->drawImage(origin, m_chartImage);
}

// Without a positive scale or radius the grid is left out, and only the outline call remains.
void CGraphView::DrawSmithChartDirect(QPainter* dc, const PlotTrace& trace)
{
    CPlotPen pen(dc, 1, kPlotLabelColor);
    CAutoStockObj hollow(dc, AutoGdiObj::NULL_BRUSH);
    int r = 0;
    QPoint c;
    PlotRect sq;
    GetChartSquare(r, c, sq);
    const QRect square = GdiRect(sq.left, sq.top, sq.right, sq.bottom);
    if (trace.scalePerDiv > 0 && r > 0)
    {
        // The round clip cuts grid arcs at the chart's edge. It has to be undone before the
        // outline, which lies on that edge and would lose pixels to it.
        dc->save();
        dc->setClipRegion(QRegion(square, QRegion::Ellipse), Qt::IntersectClip);
        DrawSmithGrid(dc, trace);
        DrawLine(dc, sq.left, c.y(), sq.right, c.y(), kPlotGridColor, 1);
        dc->restore();
    }
    {
        CPlotPen outline(dc, 1, kPlotLabelColor);
        DrawCircle(dc, c.x(), c.y(), r);
    }
}

void CGraphView::DrawSmithGrid(QPainter* dc, const PlotTrace& trace)
{
    int r = 0;
    QPoint c;
    PlotRect sq;
    GetChartSquare(r, c, sq);
    const std::vector<ChartShape> shapes =
        SmithGridShapes(r, c, GdiRect(sq.left, sq.top, sq.right, sq.bottom), trace.scalePerDiv,
                        trace.formatName == "Smith(G+jB)");
    // size() - 1 splits off the last shape below, and on an empty list it would wrap round.
    if (shapes.empty())
        return;
    CAutoStockObj hollow(dc, AutoGdiObj::NULL_BRUSH);
    {
        CPlotPen pen(dc, 1, kPlotGridColor);
        DrawShapes(dc, shapes, 0, shapes.size() - 1);
    }
    CPlotPen pen(dc, 1, kPlotLabelColor);
    DrawShapes(dc, shapes, shapes.size() - 1, shapes.size());
}

// Relies on PolarGridShapes placing the outline at kPolarOutlineIndex. The shapes are drawn in
// list order, with only that one in the label colour.
void CGraphView::DrawPolarChartDirect(QPainter* dc)
{
    int r = 0;
    QPoint c;
    PlotRect sq;
    GetChartSquare(r, c, sq);
    const std::vector<ChartShape> shapes =
        PolarGridShapes(r, c, GdiRect(sq.left, sq.top, sq.right, sq.bottom));
    CAutoStockObj hollow(dc, AutoGdiObj::NULL_BRUSH);
    {
        CPlotPen pen(dc, 1, kPlotGridColor);
        DrawShapes(dc, shapes, 0, kPolarOutlineIndex);
    }
    {
        CPlotPen pen(dc, 1, kPlotLabelColor);
        DrawShapes(dc, shapes, kPolarOutlineIndex, kPolarOutlineIndex + 1);
    }
    CPlotPen pen(dc, 1, kPlotGridColor);
    DrawShapes(dc, shapes, kPolarOutlineIndex + 1, shapes.size());
}

void CGraphView::DrawChartTrace(QPainter* dc, const PlotChannel& channel, PlotTrace& trace)
{
    switch (trace.displayMode)
    {
    case TraceDisplay::Data:
        DrawChartPolyline(dc, channel, trace, 0);
        break;
    case TraceDisplay::Memory:
        DrawChartPolyline(dc, channel, trace, 1);
        break;
    // Memory goes first so that the data trace lies on top where they cross.
    case TraceDisplay::DataAndMemory:
        DrawChartPolyline(dc, channel, trace, 1);
        DrawChartPolyline(dc, channel, trace, 0);
        break;
    default:
        return;
    }
    // Markers follow the memory values only when memory alone is shown; with both shown they sit
    // on the data.
    if (trace.number < channel.traceCount)
        DrawPolarMarkers(dc, trace.number, trace.displayMode == TraceDisplay::Memory ? 1 : 0);
}

void CGraphView::DrawChartPolyline(QPainter* dc, const PlotChannel& channel, PlotTrace& trace, int which)
{
    const double* first = which == 0 ? trace.data : trace.memory;
    const double* second = which == 0 ? trace.data2 : trace.memory2;
    const COLORREF color = which == 0 ? trace.color : trace.memoryColor;
    // A scale of zero or below has no chart to draw on.
    if (!first || !second || !(trace.scalePerDiv > 0))
        return;
    int r = 0;
    QPoint c;
    PlotRect sq;
    GetChartSquare(r, c, sq);
    // Pixels per unit of value. With a scale of 2 and r = 150, k is 75, so the value (1, -1) lies
    // 75 px right of and 75 px below the centre.
    const double k = (1 / trace.scalePerDiv) * r;
    const int n = std::clamp(channel.points, 0, kMaxTracePoints);
    {
        CPlotPen pen(dc, 1, color);
        for (int i = 0; i < n; ++i)
        {
            int x = PixelFromDouble(c.x() + first[i] * k);
            int y = PixelFromDouble(c.y() - second[i] * k);
            // Each coordinate is held to the square by itself, so a value far outside ends on the
            // square's edge, not on the circle.
            ClampToRange(y, sq.top, sq.bottom);
            ClampToRange(x, sq.left, sq.right);
            m_points[i] = QPoint(x, y);
        }
        if (m_decimate)
        {
            const int m = DropRepeatedPoints(m_points.data(), n, m_scratch.data());
            if (m >= 2)
                dc->drawPolyline(m_scratch.data(), m);
        }
        else if (n >= 2)
            dc->drawPolyline(m_points.data(), n);
    }
    DrawLimitLines(dc, channel, trace);
    DrawRippleLimits(dc, channel, trace);
}
