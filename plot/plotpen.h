#pragma once

#include <QPainter>
#include <QRect>

#include "app/autogdiobj.h"
#include "app/colorref.h"

// A solid pen selected for a scope whose lines leave out their end pixel, as
// move-to / line-to drawing does; 0 or 1 pixel wide pens draw the thin lines.
class CPlotPen
{
  public:
    CPlotPen(QPainter* dc, int width, COLORREF color)
        : m_pen(dc, AutoGdiObj::PS_SOLID, width <= 1 ? 1 : width, ToQColor(color))
    {
        QPen p = dc->pen();
        p.setCapStyle(Qt::FlatCap);
        dc->setPen(p);
    }

  private:
    AutoGdiObj::CAutoPen m_pen;
};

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
