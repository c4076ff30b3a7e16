#pragma once

#include <QPoint>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// The arithmetic of the rectangular graticule: how stimulus and response
// values become pixels, where the logarithmic frequency lines go, what the
// response labels say. Pure functions; the graph draws with them.

struct PlotRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// reference value + (divisions - reference position) * scale, the difference
// taken signed.
double ScaleTopValue(double refValue, unsigned divisions, int refPosition, double scalePerDiv);

// Truncation toward zero of a pixel coordinate, guarded: a value that is not
// a number or lies far outside any window becomes a coordinate that still
// draws off the window (the classic formulas divide by the full scale, the
// point count and the span without a guard).
inline int PixelFromDouble(double v)
{
    // Coordinates beyond this are off any screen; keeping them in range keeps
    // the integer conversion defined.
    constexpr double kFarPixel = 1 << 24;
    if (std::isnan(v))
        return 0;
    return int(std::clamp(v, -kFarPixel, kFarPixel));
}

// Stimulus to x: sweep types 1 and 3 linear, 2 logarithmic (clamped to the
// ends), any other type -1. A zero or invalid span gives left.
int MapStimulusToX(double s, double start, double stop, int left, int right, int sweepType);

// Response to y: top + (topValue - value) / fullScale * (bottom - top),
// truncated; clamped to [top, bottom] when clamp is set. A zero full scale
// puts every value on the top line.
inline int MapValueToY(double value, double topValue, double fullScale, int top, int bottom, bool clamp)
{
    int y = top;
    if (fullScale != 0 && std::isfinite(fullScale))
    {
        const double d = (topValue - value) / fullScale * (bottom - top);
        // A value that is not a number sits on the bottom line.
        y = std::isnan(d) ? bottom : PixelFromDouble(top + d);
    }
    if (clamp)
        y = std::clamp(y, std::min(top, bottom), std::max(top, bottom));
    return y;
}

// x of point i of n when the points are spread evenly (power sweeps, or a
// display start equal to its stop).
int EvenPointX(int i, int n, int left, int right);

// Frequencies of the logarithmic grid lines between start and stop, in the
// instrument's walk over the decades 1e5 .. 1e9 (nothing below a 300 kHz
// start; the first line of the start decade may lie left of start).
std::vector<double> LogGridFrequencies(double start, double stop);

struct ResponseLabel
{
    int y = 0;
    std::string text;
    int relative = 0; // 0 absolute (label colour), 1 the reference line, 2 an offset
};

// Labels of the horizontal division lines for the graph's scale copy.
std::vector<ResponseLabel> ResponseLabels(const PlotRect& plot, unsigned divisions, double refValue,
                                          double scalePerDiv, int refPosition);

// The labels that fit beside the plot without overlapping: when the division
// lines lie closer than a label is high, only every n-th line keeps its
// label, counted from the reference line, which always keeps its own.
std::vector<ResponseLabel> FittingResponseLabels(const std::vector<ResponseLabel>& labels,
                                                 const PlotRect& plot, unsigned divisions, int refPosition,
                                                 int labelHeight);

// Which of the start and stop labels under the plot are drawn: neither
// when the graph leaves the plot no height (they would land in the legend),
// the start label when it ends inside the graph (graphRight), the stop label
// when it also keeps clear of the start label.
struct StimulusLabelFit
{
    bool start = false;
    bool stop = false;
};
StimulusLabelFit FittingStimulusLabels(const PlotRect& plot, int startWidth, int stopWidth, int graphRight);
