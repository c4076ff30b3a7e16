#pragma once

#include <QPainter>
#include <QRect>

#include "plot/plotcolor.h"
#include "ui/autogdiobj.h"

// A solid pen selected for a scope whose lines leave out their end pixel, as
// move-to / line-to drawing does; 0 or 1 pixel wide pens draw the thin lines.
// A painter holding that pen already (a pass that selected it for all its
// shapes) keeps it, untouched.
class CPlotPen
{
  public:
    CPlotPen(QPainter* dc, int width, COLORREF color) : m_dc(dc)
    {
        const int w = width <= 1 ? 1 : width;
        const QColor c = ToQColor(color);
        if (IsPlotPen(dc->pen(), w, c))
            return;
        m_previous = dc->pen();
        m_selected = true;
        m_dc->setPen(QPen(QBrush(c), w, Qt::SolidLine, Qt::FlatCap));
    }
    ~CPlotPen()
    {
        if (m_selected)
            m_dc->setPen(m_previous);
    }
    CPlotPen(const CPlotPen&) = delete;
    CPlotPen& operator=(const CPlotPen&) = delete;

  private:
    // Whether a pen is the one this class selects: every attribute as
    // QPen(QBrush(color), width, Qt::SolidLine, Qt::FlatCap) sets it.
    static bool IsPlotPen(const QPen& pen, int width, const QColor& color)
    {
        const QBrush& brush = pen.brush();
        return pen.style() == Qt::SolidLine && pen.capStyle() == Qt::FlatCap && pen.joinStyle() == Qt::BevelJoin &&
               pen.widthF() == width && !pen.isCosmetic() && pen.miterLimit() == 2 && pen.dashOffset() == 0 &&
               brush.style() == Qt::SolidPattern && brush.transform().isIdentity() && brush.color() == color;
    }

    QPainter* m_dc;
    QPen m_previous;
    bool m_selected = false;
};

// A line from a to b without its end pixel b. The thin-line rasteriser
// leaves out the pixel at the larger coordinate whatever the direction, so a
// left- or upward axis line is shifted by one to keep a and drop b.
inline void DrawGdiLine(QPainter* dc, QPoint a, QPoint b)
{
    if (a.y() == b.y() && b.x() < a.x())
        dc->drawLine(b.x() + 1, a.y(), a.x() + 1, a.y());
    else if (a.x() == b.x() && b.y() < a.y())
        dc->drawLine(a.x(), b.y() + 1, a.x(), a.y() + 1);
    else
        dc->drawLine(a, b);
}

// Rectangles given by their edges, the right and bottom edges outside the
// rectangle (the classic convention the drawing tables use).
inline QRect GdiRect(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}
inline int GdiRight(const QRect& r)
{
    return r.left() + r.width();
}
inline int GdiBottom(const QRect& r)
{
    return r.top() + r.height();
}
