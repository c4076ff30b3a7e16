/*
 * Thins pixel polylines in one forward pass; both reducers write through Append, so a point equal
 * to the last one written is dropped even across two columns.
 */
#include "plot/polyline.h"

#include <QPainter>

namespace
{
inline void Append(QPoint* out, int& count, const QPoint& p)
{
    if (count == 0 || out[count - 1] != p)
        out[count++] = p;
}
} // namespace

int DecimatePolyline(const QPoint* in, int n, QPoint* out)
{
    int count = 0;
    int i = 0;
    while (i < n)
    {
        const int x = in[i].x();
        int j = i;
        int iMin = i;
        int iMax = i;
        while (j + 1 < n && in[j + 1].x() == x)
        {
            ++j;
            if (in[j].y() < in[iMin].y())
                iMin = j;
            if (in[j].y() > in[iMax].y())
                iMax = j;
        }
        Append(out, count, in[i]);
        // Writing first, extremes and last in index order keeps the output within n: a column with
        // y 5, 9, 2, 7 keeps all four in order, while 5, 2, 9 writes 9 twice and Append drops the
        // repeat.
        if (iMin < iMax)
        {
            Append(out, count, in[iMin]);
            Append(out, count, in[iMax]);
        }
        else
        {
            Append(out, count, in[iMax]);
            Append(out, count, in[iMin]);
        }
        Append(out, count, in[j]);
        i = j + 1;
    }
    return count;
}

int DropRepeatedPoints(const QPoint* in, int n, QPoint* out)
{
    int count = 0;
    for (int i = 0; i < n; ++i)
        Append(out, count, in[i]);
    return count;
}

void DrawDecimatedPolyline(QPainter* dc, const QPoint* points, int n, QPoint* scratch)
{
    const int m = DecimatePolyline(points, n, scratch);
    // A trace that falls on a single pixel leaves one point and draws nothing.
    if (m >= 2)
        dc->drawPolyline(scratch, m);
}
