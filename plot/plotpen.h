#pragma once

#include <QPainter>
#include <QRect>

#include "plot/plotcolor.h"
#include "ui/autogdiobj.h"

// A solid pen selected for a scope whose lines leave out their end pixel, as
// move-to / line-to drawing does; 0 or 1 pixel wide pens draw the thin lines.
class CPlotPen
{
  public:
    CPlotPen(QPainter* dc, int width, COLORREF color) : m_dc(dc), m_previous(dc->pen())
    {
        m_dc->setPen(QPen(QBrush(ToQColor(color)), width <= 1 ? 1 : width, Qt::SolidLine, Qt::FlatCap));
    }
    ~CPlotPen() { m_dc->setPen(m_previous); }
    CPlotPen(const CPlotPen&) = delete;
    CPlotPen& operator=(const CPlotPen&) = delete;

  private:
    QPainter* m_dc;
    QPen m_previous;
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
