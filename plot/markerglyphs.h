#pragma once
#include <QPoint>

#include <cstdint>
#include <vector>

#include "plot/markergeometry.h"

class CChannel;
class CTrace;

// The marker glyphs of one trace on a rectangular graph, as the marker pass
// draws them: where each stands, which glyph and indicator it gets, in
// which colour, and the hit rectangles it leaves for the mouse.
struct MarkerGlyph
{
    enum Indicator
    {
        kArrowUp = 3, // the filled arrow of the active marker
        kSmallTriangle = 5
    };
    int number = 0; // 1..15, 16 the reference marker
    int x = 0;
    int y = 0;
    int kind = 3; // 2 above the point (active), 3 below
    uint32_t color = 0;
    Indicator indicator = kSmallTriangle;
    int indicatorX = 0; // the glyph's column on rectangular graphs
    int indicatorY = 0;
    uint32_t indicatorColor = 0;
    MarkerHitRects rects;
};

struct RectGraphView
{
    int clientWidth = 0;
    int clientHeight = 0;
    int band = 30;            // legend band height
    int tracesShown = 1;      // traces the graph shows
    uint32_t activeColor = 0; // the graph's active colour
    int memory = 0;           // colour selector: 0 data, 1 memory
    // The reference marker takes the active look only on the active trace
    // of the active channel (and while it is the active marker).
    bool referenceOnActiveTrace = false;
};

struct ChartGraphView
{
    int clientWidth = 0;
    int clientHeight = 0;
    int band = 30;
    int tracesShown = 1;
    uint32_t activeColor = 0;
    int memory = 0;              // 0 data, 1 memory arrays
    bool sharedWithRect = false; // a rectangular trace shares the graph
    bool onActiveTrace = false;  // the active trace of the active channel
    int radius = 0;              // chart radius and centre
    int centreX = 0;
    int centreY = 0;
};

// Glyphs on a Smith or polar chart: markers at their interpolated chart
// point, indicators along the bottom; the reference from the data.
std::vector<MarkerGlyph> ChartMarkerGlyphs(const CChannel& channel, CTrace& trace,
                                           const ChartGraphView& view);

// Glyphs of the trace's markers, then its reference marker (while on);
// markers outside the swept range (no bracket) are left out.
std::vector<MarkerGlyph> RectMarkerGlyphs(const CChannel& channel, const CTrace& trace,
                                          const RectGraphView& view);

// Where the bandwidth search's low, centre and high points stand on the
// trace (results outside the displayed range are left out). The caller holds
// TraceDataCritSect.
std::vector<QPoint> BandwidthGlyphPoints(const CChannel& channel, CTrace& trace, const RectGraphView& view);
