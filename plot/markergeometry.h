#pragma once

#include <string>

#include "core/markerpoint.h"

class CChannel;
class CTrace;

// Where the marker graphics of a graph stand: the samples around a marker,
// pixel rows of values, hit rectangles of glyphs and stimulus indicators,
// search-range line positions and the stimulus a marker drag points at.
// Plain arithmetic in client pixels, shared by the paint pass and the mouse
// handling.

struct MarkerRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    friend bool operator==(const MarkerRect&, const MarkerRect&) = default;
};

// The glyph rectangle and the stimulus-indicator rectangle of one marker.
struct MarkerHitRects
{
    MarkerRect glyph;
    MarkerRect indicator;
    friend bool operator==(const MarkerHitRects&, const MarkerHitRects&) = default;
};

// Samples of n points around a stimulus over the x range [start, stop]:
// -1 outside the range; 0 with both neighbours at sample 0 for a zero range;
// else the index before the upper neighbour. At or beyond the stop the
// upper neighbour is (stop, lower values) and the stimulus becomes the stop.
int FindBracketingSamples(double& stimulus, const double* x, const double* value1, const double* value2,
                          double start, double stop, int n, MarkerPoint& lower, MarkerPoint& upper);

// Pixel row of a value on a rectangular graticule: band = legend band
// height, top = the value at the top grid line, height = client height.
int MarkerValueToY(double value, int band, double top, int divisions, double scalePerDiv, int height);

// Pixel column of sample j of n over a client width (plot from x = 80 to
// width - 10); markers round down half a pixel, the reference marker up.
int MarkerSampleX(int j, int n, int width, bool reference);

// Glyph column of a segment sweep marker: its place in the x range.
int SegmentSweepMarkerX(double stimulus, double start, double stop, int width);

// Hit rectangles of a marker glyph at (x, y) of a rectangular chart whose
// indicator row starts at height - 25: active glyphs stand above the point,
// the others below.
MarkerHitRects RectMarkerHitRects(int x, int y, int height, bool active);
// The same on a Smith or polar chart with the indicator at (qx, qy).
MarkerHitRects ChartMarkerHitRects(int x, int y, int qx, int qy, bool active);
// A press on a glyph or indicator counts 5 px left of either.
bool HitsMarker(const MarkerHitRects& rects, int x, int y);

// Whether the trace's x axis is laid out by decades: a logarithmic sweep
// without the time-domain transform.
bool OnLogFrequencyAxis(const CChannel& channel, const CTrace& trace);

// Column of a search-range edge over a client width (unclamped); `logAxis`
// for a logarithmic sweep without the time-domain transform, whose columns
// are spaced by the logarithm of the frequency as its trace and markers are.
int SearchRangeLineX(double edge, double start, double stop, int width, bool logAxis);

// The axis along which a graph stands its markers' stimulus indicators: the
// rectangular plot's columns (80 px from the left to 10 px from the right),
// a Smith or polar chart's own row (8 px from the left over the width less
// 20), or, for a chart in a graph that also shows a rectangular trace, the
// rectangular plot's columns again, spaced as that plot's (by decades in a
// logarithmic sweep) so that both traces' indicators of a stimulus meet.
enum class MarkerAxis
{
    Rectangular,
    Chart,
    ChartBesideRectangular,
};

// Column of a chart marker's stimulus indicator: its linear place in the x
// range along the chart's own axis; beside a rectangular trace, with
// `logAxis` (a logarithmic sweep without the time-domain transform), its
// place by decades as the rectangular plot's.
int ChartIndicatorX(double stimulus, double start, double stop, int width, MarkerAxis axis, bool logAxis);

// Stimulus under the pointer column x of a marker drag along the axis the
// graph stands its indicators on, so that a dragged marker's indicator
// lands under the pointer. `logAxis` for a logarithmic sweep without the
// time-domain transform: a rectangular plot, and a chart beside one, lay it
// out by decades; a chart alone keeps its linear row.
double MarkerDragStimulus(int x, int width, MarkerAxis axis, bool logAxis, double start, double stop);
