/*
 * Paints small circuit diagrams for a key, working from a two-letter code per circuit type.
 * Picture draws the lower line, then walks the signal line from left to right, placing each
 * element in the line or from the line down to the bottom. Element picks the symbol, and Inductor
 * and Capacitor draw it either horizontally or vertically. SetCircuitPictures makes the same
 * drawing in two inks and hands both to the key.
 */
#include "menus/analysis/circuitpictures.h"

#include <QImage>
#include <QPainter>

#include "ui/skinbtn.h"

namespace
{
constexpr int kWidth = 105;
constexpr int kHeight = 36;
// The key writes its caption across the upper half of the picture.
constexpr int kTop = 21;    // signal line
constexpr int kBottom = 34; // ground or the other leg

// Element kinds of each circuit, first then second: 'L' or 'C', upper case
// in series, lower case shunt.
constexpr const char* kElements[10] = {"", "Lc", "cL", "lC", "Cl", "lc", "Cc", "cC", "Ll", "lL"};

// Draws four half circles end to end. The ends must share an x or a y and run rightwards or
// downwards. From x 20 to 48 each arc is 7 wide, starting at 20, 27, 34 and 41.
void Inductor(QPainter& p, QPointF from, QPointF to)
{
    const QPointF d = (to - from) / 4.0;
    QPointF a = from;
    const bool horizontal = from.y() == to.y();
    for (int k = 0; k < 4; ++k)
    {
        const QPointF b = a + d;
        const QRectF box = horizontal ? QRectF(a.x(), a.y() - 3, d.x(), 6) : QRectF(a.x() - 3, a.y(), 6, d.y());
        // Qt counts angles in sixteenths of a degree, anticlockwise from the right: a start of 0
        // bulges upwards, a start of 90 degrees to the left.
        p.drawArc(box, horizontal ? 0 : 90 * 16, 180 * 16);
        a = b;
    }
}

void Capacitor(QPainter& p, QPointF from, QPointF to)
{
    // The plates stand either side of the middle. From x 20 to 48 they are at 32 and 36; upright
    // between y 21 and 34, at 26 and 29.
    const QPointF mid = (from + to) / 2.0;
    if (from.y() == to.y())
    {
        p.drawLine(from, mid - QPointF(2, 0));
        p.drawLine(mid + QPointF(2, 0), to);
        p.drawLine(mid + QPointF(-2, -5), mid + QPointF(-2, 5));
        p.drawLine(mid + QPointF(2, -5), mid + QPointF(2, 5));
    }
    else
    {
        p.drawLine(from, mid - QPointF(0, 1.5));
        p.drawLine(mid + QPointF(0, 1.5), to);
        p.drawLine(mid + QPointF(-5, -1.5), mid + QPointF(5, -1.5));
        p.drawLine(mid + QPointF(-5, 1.5), mid + QPointF(5, 1.5));
    }
}

void Element(QPainter& p, char kind, QPointF from, QPointF to)
{
    if (kind == 'L' || kind == 'l')
        Inductor(p, from, to);
    else
        Capacitor(p, from, to);
}

QImage Picture(int type, bool differential, QColor ink)
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it has to be cleared before painting.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 1.3));
    if (type == 10)
    {
        // A network box between the lines.
        p.drawLine(QPointF(4, kTop), QPointF(35, kTop));
        p.drawLine(QPointF(70, kTop), QPointF(101, kTop));
        p.drawLine(QPointF(4, kBottom), QPointF(35, kBottom));
        p.drawLine(QPointF(70, kBottom), QPointF(101, kBottom));
        p.drawRect(QRectF(35, kTop - 3, 35, kBottom - kTop + 6));
        return image;
    }
    // Keeps the table index below in range; other types get an empty picture.
    if (type < 1 || type > 9)
        return image;
    // Ground, or the second leg of a balanced port (dashed).
    QPen bottom = p.pen();
    if (differential)
        bottom.setStyle(Qt::DashLine);
    p.setPen(bottom);
    p.drawLine(QPointF(4, kBottom), QPointF(101, kBottom));
    // Back to a solid pen, or the elements would be dashed too.
    p.setPen(QPen(ink, 1.3));
    const char* e = kElements[type];
    // Slots: first element over x 20..48, second over 58..86.
    double x = 4;
    // `x` is how far the signal line has come. For "Lc" the line runs 4 to 20, the inductor 20 to
    // 48, the line on to 72, where the capacitor hangs, and the last stretch from 72 to 101.
    for (int k = 0; k < 2; ++k)
    {
        const double a = k == 0 ? 20 : 58, b = a + 28;
        const char kind = e[k];
        const bool series = kind == 'L' || kind == 'C';
        if (series)
        {
            p.drawLine(QPointF(x, kTop), QPointF(a, kTop));
            Element(p, kind, QPointF(a, kTop), QPointF(b, kTop));
            x = b;
        }
        else
        {
            const double at = (a + b) / 2;
            p.drawLine(QPointF(x, kTop), QPointF(at, kTop));
            p.drawEllipse(QPointF(at, kTop), 1.5, 1.5);
            Element(p, kind, QPointF(at, kTop), QPointF(at, kBottom));
            x = at;
        }
    }
    p.drawLine(QPointF(x, kTop), QPointF(101, kTop));
    return image;
}
} // namespace

void SetCircuitPictures(CSkinBtn& key, int type, bool differential)
{
    key.SetImages(Picture(type, differential, QColor(20, 20, 20)), Picture(type, differential, Qt::white));
}
