#include "plot/markergeometry.h"

#include <algorithm>
#include <cmath>

#include "model/channel.h"
#include "plot/scalemap.h"

bool OnLogFrequencyAxis(const CChannel& channel, const CTrace& trace)
{
    return channel.SweepTypeSetting() == SweepType::LogFrequency && !trace.IsTimeDomainOn();
}

int FindBracketingSamples(double& stimulus, const double* x, const double* value1, const double* value2,
                          double start, double stop, int n, MarkerPoint& lower, MarkerPoint& upper)
{
    if (!x || !value1 || !value2 || n <= 0 || stimulus < start || stimulus > stop)
        return -1;
    auto sample = [&](int i) { return MarkerPoint(x[i], value1[i], value2[i], 0); };
    if (start == stop)
    {
        lower = upper = sample(0);
        return 0;
    }
    int i = static_cast<int>((stimulus - start) / (stop - start) * (n - 1));
    i = std::clamp(i, 0, n - 1);
    while (i > 0 && x[i] > stimulus)
        --i;
    lower = sample(i);
    if (stimulus >= stop)
    {
        upper = MarkerPoint(stop, lower.value1, lower.value2, 0);
        stimulus = stop;
        return i;
    }
    int j = i + 1;
    while (j < n - 1 && x[j] < stimulus)
        ++j;
    j = std::min(j, n - 1);
    upper = sample(j);
    // The estimate above assumes evenly spaced points; on a log or segment
    // axis it may start further down: the lower neighbour is the point just
    // before the upper one, as the result says.
    if (j - 1 > i)
        lower = sample(j - 1);
    return std::max(j - 1, 0);
}

int MarkerValueToY(double value, int band, double top, int divisions, double scalePerDiv, int height)
{
    const double full = divisions * scalePerDiv;
    if (full == 0)
        return band;
    // Far off the plot (a reference level of 1e300) the row stays off it on
    // its own side: the glyph is then held at that edge, not at the other.
    return PixelFromDouble(band + (top - value) / full * (height - band - 25));
}

int MarkerSampleX(int j, int n, int width, bool reference)
{
    const double p = n > 1 ? double(width - 90) / (n - 1) : 0;
    return static_cast<int>(j * p + 80 + (reference ? 0.5 : -0.5));
}

int SegmentSweepMarkerX(double stimulus, double start, double stop, int width)
{
    const double span = start == stop ? 1.0 : stop - start;
    return static_cast<int>((width - 90) * (stimulus - start) / span + 80 + 0.5);
}

MarkerHitRects RectMarkerHitRects(int x, int y, int height, bool active)
{
    MarkerHitRects r;
    r.glyph = active ? MarkerRect{x - 5, y - 12, x + 5, y} : MarkerRect{x - 5, y, x + 5, y + 12};
    r.indicator = {x - 7, height - 25, x + 7, height - 18};
    return r;
}

MarkerHitRects ChartMarkerHitRects(int x, int y, int qx, int qy, bool active)
{
    MarkerHitRects r;
    r.glyph = active ? MarkerRect{x - 5, y - 12, x + 5, y} : MarkerRect{x - 5, y, x + 5, y + 12};
    r.indicator = {qx - 7, qy, qx + 7, qy + 7};
    return r;
}

bool HitsMarker(const MarkerHitRects& rects, int x, int y)
{
    auto widened = [](MarkerRect r)
    {
        r.left -= 5;
        return r;
    };
    return widened(rects.glyph).Contains(x, y) || widened(rects.indicator).Contains(x, y);
}

int SearchRangeLineX(double edge, double start, double stop, int width, bool logAxis)
{
    if (stop == start)
        return 80;
    if (logAxis && start > 0 && stop > 0 && edge > 0)
        return static_cast<int>((width - 90) * (std::log10(edge) - std::log10(start)) /
                                    (std::log10(stop) - std::log10(start)) +
                                80 + 0.5);
    return static_cast<int>((width - 90) * (edge - start) / (stop - start) + 80 + 0.5);
}

namespace
{
// The first indicator column of an axis and the number of columns after it.
constexpr int kRectAxisLeft = 80;
constexpr int kRectAxisMargin = 90;
constexpr int kChartAxisLeft = 8;
constexpr int kChartAxisMargin = 20;

int AxisLeft(MarkerAxis axis)
{
    return axis == MarkerAxis::Chart ? kChartAxisLeft : kRectAxisLeft;
}

int AxisColumns(MarkerAxis axis, int width)
{
    return width - (axis == MarkerAxis::Chart ? kChartAxisMargin : kRectAxisMargin);
}

// Whether the axis is spaced by decades: the rectangular plot's columns in a
// logarithmic sweep, also where a chart shares them.
bool IsDecadeAxis(MarkerAxis axis, bool logAxis, double start, double stop)
{
    return logAxis && axis != MarkerAxis::Chart && start > 0 && stop > 0;
}
} // namespace

int ChartIndicatorX(double stimulus, double start, double stop, int width, MarkerAxis axis, bool logAxis)
{
    double fraction = stop == start ? 0 : (stimulus - start) / (stop - start);
    if (IsDecadeAxis(axis, logAxis, start, stop) && stop != start && stimulus > 0)
        fraction = (std::log10(stimulus) - std::log10(start)) / (std::log10(stop) - std::log10(start));
    return static_cast<int>(fraction * AxisColumns(axis, width) + AxisLeft(axis));
}

double MarkerDragStimulus(int x, int width, MarkerAxis axis, bool logAxis, double start, double stop)
{
    const int w = AxisColumns(axis, width);
    if (w <= 0)
        return start;
    // A rectangular plot stands a marker half a pixel left of its column; a
    // chart's indicator stands at its column itself.
    const double shift = axis == MarkerAxis::Rectangular ? 0.5 : 0;
    const int i = std::clamp(static_cast<int>(x - AxisLeft(axis) - shift), 0, w);
    if (IsDecadeAxis(axis, logAxis, start, stop))
        return std::pow(10.0, std::log10(start) + i * (std::log10(stop) - std::log10(start)) / w);
    return start + i * (stop - start) / w;
}
