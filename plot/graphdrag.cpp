/*
 * Turns pointer pixels into axis hits, reference rows and stimulus, target or gate values, keeping
 * no state between calls. The margins written out here (80 left, 10 right, 25 bottom) must match
 * the plot rectangle of the graph view, or drags land beside what is drawn. A plot without width
 * or height yields a fallback value instead of a division by zero.
 */
#include "plot/graphdrag.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
bool Inside(int x, int y, int left, int top, int right, int bottom)
{
    // Right and bottom are exclusive, as in a GDI rectangle.
    return x >= left && x < right && y >= top && y < bottom;
}
} // namespace

bool InAxisStrip(int x, int y, int clientWidth, int clientHeight, int band)
{
    const int top = band - 20, bottom = clientHeight - 25 + 20;
    return Inside(x, y, 0, top, 80, bottom) || Inside(x, y, clientWidth - 10, top, clientWidth, bottom);
}

int DragReferencePosition(int y, int band, int clientHeight, int divisions)
{
    if (divisions <= 0)
        return 0;
    const double rowHeight = double(clientHeight - band - 25) / divisions;
    if (rowHeight <= 0)
        return divisions;
    // The line nearest to the pointer takes the reference, so the line
    // follows the pointer.
    const int row = static_cast<int>(std::floor((y - band) / rowHeight + 0.5));
    if (row > divisions)
        return 0;
    if (row < 0)
        return divisions;
    return divisions - row;
}

bool NearRangeLine(int x, int lineX)
{
    return std::abs(x - lineX) <= 2;
}

double SearchRangeDragValue(int x, int clientWidth, double xStart, double xStop, bool logAxis)
{
    // The inner max keeps the bounds ordered in a window under 90 px wide; std::clamp is undefined
    // otherwise.
    x = std::clamp(x, 80, std::max(80, clientWidth - 10));
    const int w = clientWidth - 90;
    if (w <= 0)
        return xStart;
    // Equal pixels are equal ratios: halfway between 1e3 and 1e5 gives 1e4. A range end at or
    // below zero has no logarithm and falls through to linear.
    if (logAxis && xStart > 0 && xStop > 0)
        return std::pow(10.0, std::log10(xStart) + (std::log10(xStop) - std::log10(xStart)) * (x - 80) / w);
    return xStart + (xStop - xStart) * (x - 80) / w;
}

int SearchRangeDragCode(int line, int x, int startLineX, int stopLineX, double start, double stop)
{
    // Passing the other line in pixels is not enough; the values must have met too.
    if (line == 0)
        return x > startLineX && start >= stop ? 102 : 100;
    return x < stopLineX && start >= stop ? 102 : 101;
}

double DragTargetValue(int& y, int band, int clientHeight, double top, int divisions, double scalePerDiv)
{
    const int bottom = clientHeight - 25;
    y = std::clamp(y, band, std::max(band, bottom));
    const int rows = bottom - band;
    if (rows <= 0)
        return top;
    return top - double(y - band) / rows * divisions * scalePerDiv;
}

double DragGateTime(int x, int plotLeft, int plotRight, double timeStart, double timeSpan)
{
    if (plotRight == plotLeft)
        return timeStart;
    return double(x - plotLeft) / (plotRight - plotLeft) * timeSpan + timeStart;
}

MaximizeToggles DoubleClickToggles(bool maximizedChannel, bool maximizedTrace, int channels, int traces)
{
    MaximizeToggles t;
    // With several channels and traces, repeated double clicks cycle from none to channel, then
    // channel and trace, then none.
    if (!maximizedChannel && channels >= 2)
        t.channel = true;
    else if (maximizedTrace || traces < 2)
    {
        t.channel = channels > 1;
        t.trace = traces >= 2;
    }
    else
        t.trace = true;
    return t;
}

bool ApplyGateDrag(int handle, double t, GateRange& g)
{
    switch (handle)
    {
    case 0:
        if (t == g.start)
            return false;
        g.start = t;
        // An edge dragged past the other pushes it along, leaving a gate of zero span at t.
        if (t > g.stop)
        {
            g.stop = g.center = t;
            g.span = 0;
        }
        else
        {
            g.center = (t + g.stop) / 2;
            g.span = g.stop - t;
        }
        return true;
    case 1:
    {
        if (t == g.center)
            return false;
        g.center = t;
        double h = g.span / 2;
        if (t + h > kGateLimit || t - h < -kGateLimit)
        {
            // Narrowed so that the gate stays within the limit.
            h = std::max(0.0, std::min(t + kGateLimit, kGateLimit - t));
            // Dragging the centre to 5e-8 with span 4e-8 cuts h from 2e-8 to 1.673e-8, so the span
            // becomes 3.346e-8.
            g.span = 2 * h;
        }
        g.start = t - h;
        g.stop = t + h;
        return true;
    }
    case 2:
        if (t == g.stop)
            return false;
        g.stop = t;
        if (t < g.start)
        {
            g.start = g.center = t;
            g.span = 0;
        }
        else
        {
            g.center = (g.start + t) / 2;
            g.span = t - g.start;
        }
        return true;
    default:
        return false;
    }
}
