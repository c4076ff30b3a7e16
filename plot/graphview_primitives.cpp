// The small set of drawing calls every plot drawing goes through. Lines keep
// the classic rule that a line's end pixel is not set, so shapes made of
// lines close exactly and polylines never set a join twice.
#include <QCursor>
#include <QFontMetrics>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "plot/graphview.h"
#include "plot/plotpen.h"
#include "plot/plottext.h"
#include "plot/solidshapes.h"
#include "ui/autogdiobj.h"

using AutoGdiObj::CAutoStockObj;

namespace
{
std::atomic<int> g_markerFontSize{24};

Qt::Alignment QtAlignment(unsigned flags)
{
    Qt::Alignment a = Qt::AlignLeft;
    if (flags & DT_CENTER)
        a = Qt::AlignHCenter;
    else if (flags & DT_RIGHT)
        a = Qt::AlignRight;
    // Vertical placement only applies to single lines, as in the classic call.
    if ((flags & DT_SINGLELINE) && (flags & DT_VCENTER))
        a |= Qt::AlignVCenter;
    else if ((flags & DT_SINGLELINE) && (flags & DT_BOTTOM))
        a |= Qt::AlignBottom;
    else
        a |= Qt::AlignTop;
    return a;
}

// Names of the kept shapes: a marker glyph of each kind, an arrow of each
// direction.
constexpr int kMarkerGlyphShapes = 0x100;
constexpr int kArrowShapes = 0x200;

constexpr const char* kMarkerFace = "Kelta Lucida";
constexpr int kMarkerWeight = 400;

// Selects the marker font for a scope unless the painter has it already
// (the readouts select it once for all their texts), and puts the
// previous font back afterwards. The painter's fonts are all resolved
// against its device's font, so one equal to the marker font is what
// selecting it would give.
class MarkerFontScope
{
  public:
    explicit MarkerFontScope(QPainter* dc) : m_dc(dc), m_previous(dc->font())
    {
        const QFont font = PlotText::Font(kMarkerFace, g_markerFontSize.load(), kMarkerWeight);
        m_selected = !(m_previous == font);
        if (m_selected)
            m_dc->setFont(font);
    }
    ~MarkerFontScope()
    {
        if (m_selected)
            m_dc->setFont(m_previous);
    }
    MarkerFontScope(const MarkerFontScope&) = delete;
    MarkerFontScope& operator=(const MarkerFontScope&) = delete;

  private:
    QPainter* m_dc;
    QFont m_previous;
    bool m_selected = false;
};

// Selects the background mode and colour a text box leaves selected, each
// only when it changes.
void SelectTextBackground(QPainter* dc, int backMode, COLORREF backColor)
{
    const Qt::BGMode mode = backMode == BK_OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode;
    if (dc->backgroundMode() != mode)
        dc->setBackgroundMode(mode);
    const QColor back = ToQColor(backColor);
    if (const QBrush& current = dc->background();
        current.style() != Qt::SolidPattern || current.color() != back || !current.transform().isIdentity())
        dc->setBackground(QBrush(back));
}

// The key of a marker's number beside its glyph: the glyph's kind, the
// marker, the colour and the marker font's size decide its pixels.
std::uint64_t MarkerNumberStamp(int kind, int marker, COLORREF color)
{
    constexpr int kKindShift = 24;
    constexpr int kMarkerShift = 28;
    constexpr int kFontSizeShift = 36;
    return std::uint64_t(color & 0xffffff) | (std::uint64_t(kind & 0xf) << kKindShift) |
           (std::uint64_t(marker & 0xff) << kMarkerShift) |
           (std::uint64_t(std::uint32_t(g_markerFontSize.load())) << kFontSizeShift);
}

int QtTextFlags(unsigned flags)
{
    int f = int(QtAlignment(flags));
    if (flags & DT_SINGLELINE)
        f |= Qt::TextSingleLine;
    if (flags & DT_NOCLIP)
        f |= Qt::TextDontClip;
    return f;
}
} // namespace

int CGraphView::GetMarkerFontSize()
{
    return g_markerFontSize.load();
}

void CGraphView::SetMarkerFontSize(int height)
{
    g_markerFontSize.store(height);
}

void CGraphView::DrawLine(QPainter* dc, int x1, int y1, int x2, int y2, COLORREF color, int width)
{
    // A thin level or upright line sets one row or column of pixels, from
    // its start up to its end pixel, which it leaves out: the same pixels as
    // a rectangle filled in the line's colour where the painter fills on
    // whole pixels as it draws thin lines (moved by whole pixels, no
    // antialiasing, source-over at full opacity, onto an image or window).
    if (width <= 1 && (x1 == x2) != (y1 == y2) && FillsAsThinLines(dc))
    {
        const QRect pixels = y1 == y2 ? QRect(std::min(x1, x2) + (x2 < x1), y1, std::abs(x2 - x1), 1)
                                      : QRect(x1, std::min(y1, y2) + (y2 < y1), 1, std::abs(y2 - y1));
        dc->fillRect(pixels, ToQColor(color));
        return;
    }
    CPlotPen pen(dc, width, color);
    DrawGdiLine(dc, QPoint(x1, y1), QPoint(x2, y2));
}

bool CGraphView::FillsAsThinLines(QPainter* dc)
{
    const QPaintEngine* engine = dc->paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster)
        return false;
    if ((dc->renderHints() & QPainter::Antialiasing) ||
        dc->compositionMode() != QPainter::CompositionMode_SourceOver || dc->opacity() != 1.0)
        return false;
    const QTransform& t = dc->deviceTransform();
    return t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy());
}

void CGraphView::DrawFrameRect(QPainter* dc, int x, int y, int width, int height, COLORREF color)
{
    CPlotPen pen(dc, 1, color);
    CAutoStockObj hollow(dc, AutoGdiObj::NULL_BRUSH);
    // The outline covers x .. x + width - 1 and y .. y + height - 1.
    if (width <= 0 || height <= 0)
        return;
    const QPoint corners[5] = {
        {x, y}, {x + width - 1, y}, {x + width - 1, y + height - 1}, {x, y + height - 1}, {x, y}};
    if (width == 1 || height == 1)
        dc->drawLine(corners[0], corners[2]);
    else
        dc->drawPolyline(corners, 5);
    if (width == 1 && height == 1)
        dc->drawPoint(x, y);
}

void CGraphView::DrawTextBox(QPainter* dc, const QRect& rect, const std::string& text, COLORREF textColor,
                            COLORREF backColor, int backMode, unsigned flags)
{
    // The background mode and colour stay selected after the call, as the
    // classic calls leave them.
    SelectTextBackground(dc, backMode, backColor);
    if (text.empty() || rect.isEmpty())
        return;
    // Text takes the pen in Qt; the line pen comes back afterwards. Glyphs
    // are filled with the pen's brush alone, so a solid pen of the text's
    // colour is kept as it is.
    const QPen linePen = dc->pen();
    const QColor color = ToQColor(textColor);
    const bool penKept = linePen.style() == Qt::SolidLine && linePen.brush().style() == Qt::SolidPattern &&
                         linePen.color() == color;
    if (!penKept)
        dc->setPen(color);
    if (backMode == BK_OPAQUE)
    {
        // An opaque background fills the cells of the text only.
        const QRect cells = PlotText::BoundingRect(dc, rect, QtTextFlags(flags), text);
        dc->fillRect((flags & DT_NOCLIP) ? cells : cells.intersected(rect), ToQColor(backColor));
    }
    PlotText::Draw(dc, rect, QtTextFlags(flags), text);
    if (!penKept)
        dc->setPen(linePen);
}

QRect CGraphView::MeasureText(QPainter* dc, const QRect& rect, const std::string& text, unsigned flags)
{
    int width = 0;
    int lines = 0;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t end = (flags & DT_SINGLELINE) ? std::string::npos : text.find('\n', start);
        width = std::max(width, PlotText::Advance(dc, text.substr(start, end - start)));
        ++lines;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return QRect(rect.left(), rect.top(), width, lines * dc->fontMetrics().height());
}

int CGraphView::TextWidth(QPainter* dc, const std::string& text)
{
    return PlotText::Advance(dc, text);
}

void CGraphView::SetCursorOverride(const QPoint* p)
{
    m_hasCursorOverride = p != nullptr;
    if (p)
        m_cursorOverride = *p;
}

void CGraphView::DrawHotText(QPainter* dc, const QRect& rect, const std::string& text, COLORREF color,
                            unsigned flags)
{
    MarkerFontScope font(dc);
    DrawTextBox(dc, rect, text, color, 0, BK_TRANSPARENT, flags);
    if (!m_hover)
        return;
    const QPoint cursor = m_hasCursorOverride ? m_cursorOverride : mapFromGlobal(QCursor::pos());
    const QRect hot = GdiRect(rect.left(), rect.top() + 2, GdiRight(rect) - 10, GdiBottom(rect) - 1);
    if (!hot.contains(cursor))
        return;
    const QRect measured = MeasureText(dc, rect, text, flags);
    const int y = measured.top() + measured.height() - 2;
    dc->drawLine(measured.left(), y, measured.left() + measured.width(), y);
}

void CGraphView::DrawStampedHotText(QPainter* dc, std::uint64_t key, const QRect& rect,
                                    const std::string& text, COLORREF color, unsigned flags)
{
    // Not while hovering: the underline may go with it.
    const PlotText::StampScope stamp(dc, key, rect.topLeft(), !m_hover);
    if (stamp.Drawn())
        SelectTextBackground(dc, BK_TRANSPARENT, 0);
    else
        DrawHotText(dc, rect, text, color, flags);
}

void CGraphView::DrawMarkerGlyph(QPainter* dc, int x, int y, COLORREF color, int marker, int kind)
{
    if (kind < 2 || kind > 6)
        return;
    SolidShapes::Draw(dc, kMarkerGlyphShapes + kind, QPoint(x, y), 1, color,
                      [kind](QPainter* p, QPoint at)
                      {
                          auto triangle = [&](int dx, int dy)
                          {
                              const QPoint t[4] = {at, at + QPoint(-dx, dy), at + QPoint(dx, dy), at};
                              p->drawPolyline(t, 4);
                          };
                          switch (kind)
                          {
                          case 2:
                          case 3:
                              triangle(4, kind == 2 ? -14 : 14);
                              break;
                          case 4:
                              triangle(7, 7);
                              triangle(3, 12);
                              break;
                          case 5:
                              triangle(7, 7);
                              break;
                          default:
                              triangle(4, -14);
                              break;
                          }
                      });
    if ((kind != 2 && kind != 3) || marker < 1 || marker > 16)
        return;
    // The number stands the same way beside every glyph of its kind, marker
    // and colour: once drawn from its kept pictures it is kept as a stamp
    // and blended at once beside the next glyph. Not while hovering: the
    // underline may go with it.
    const PlotText::StampScope stamp(dc, MarkerNumberStamp(kind, marker, color), QPoint(x, y), !m_hover);
    if (stamp.Drawn())
    {
        SelectTextBackground(dc, BK_TRANSPARENT, 0);
        return;
    }
    // The number above or below the triangle, with the glyph's pen selected
    // (the hover underline takes it).
    CPlotPen pen(dc, 1, color);
    const std::string label = marker == 16 ? std::string(1, 'R') : std::to_string(marker);
    const QSize cell = PlotText::Extent(dc, label);
    const int w = cell.width();
    const int h = cell.height();
    const QRect box = kind == 2 ? GdiRect(x - 4, y - 16 - h, x - 4 + w, y - 14)
                                : GdiRect(x - 4, y + 16, x - 4 + w, y + 14 + h);
    DrawHotText(dc, box, label, color, DT_CENTER | DT_BOTTOM);
}

void CGraphView::DrawArrowGlyph(QPainter* dc, int x, int y, COLORREF color, int direction)
{
    if (direction != 0 && direction != 1 && direction != 3)
        return;
    SolidShapes::Draw(dc, kArrowShapes + direction, QPoint(x, y), 1, color,
                      [direction](QPainter* p, QPoint at)
                      {
                          const int x = at.x(), y = at.y();
                          for (int k = 0; k <= 6; ++k)
                          {
                              if (direction == 0)
                                  p->drawLine(x - 7 + k, y - 7 + k, x - 7 + k, y + 7 - k);
                              else if (direction == 1)
                                  p->drawLine(x + 7 - k, y - 7 + k, x + 7 - k, y + 7 - k);
                              else
                                  DrawGdiLine(p, QPoint(x + 7 - k, y + 7 - k), QPoint(x - 7 + k, y + 7 - k));
                          }
                      });
}

void CGraphView::DrawGateFlag(QPainter* dc, COLORREF traceColor, int x, int y, int direction)
{
    CPlotPen pen(dc, 1, traceColor);
    DrawGdiLine(dc, QPoint(x, y), QPoint(x, y - 10));
    if (direction == 0 || direction == 1)
    {
        const int dx = direction == 0 ? 5 : -5;
        const QPoint pennant[3] = {{x, y - 10}, {x + dx, y - 10}, {x, y - 5}};
        dc->drawPolyline(pennant, 3);
    }
}

void CGraphView::DrawGateBar(QPainter* dc, int x, int y, COLORREF traceColor)
{
    CPlotPen pen(dc, 1, traceColor);
    DrawGdiLine(dc, QPoint(x, y), QPoint(x, y - 10));
    DrawGdiLine(dc, QPoint(x - 5, y - 10), QPoint(x + 5, y - 10));
}

QRect CGraphView::GetGateGlyphRect(QPoint p)
{
    return GdiRect(p.x() - 5, p.y() - 10, p.x() + 5, p.y());
}

QPoint CGraphView::PointOnSegment(QPoint& first, QPoint& second, double a, double b, double c)
{
    const double d = c - a;
    const int x1 = first.x(), y1 = first.y(), x2 = second.x(), y2 = second.y();
    if (x1 == x2 && b != a)
        return QPoint(x1, PixelFromDouble(double(y2 - y1) / (b - a) * d + y1));
    if (y1 == y2 && b != a)
        return QPoint(PixelFromDouble(double(x2 - x1) / (b - a) * d + x1), y1);
    if (a != b)
    {
        const int x = PixelFromDouble(d / (b - a) * (x2 - x1) + x1 + 0.5);
        const int y = PixelFromDouble(double(x - x1) * (y2 - y1) / (x2 - x1) + y1);
        return QPoint(x, y);
    }
    second = first;
    return first;
}
