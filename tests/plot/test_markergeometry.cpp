// Marker graphics positions and annotation texts.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/siformat.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "plot/markergeometry.h"
#include "plot/markerglyphs.h"
#include "plot/markerreadout.h"
#include "tests/fullinstrument.h"

namespace
{

TEST(MarkerGeometry, BracketingSamples)
{
    const double x[5] = {0, 1, 2, 3, 4};
    const double v1[5] = {10, 11, 12, 13, 14};
    const double v2[5] = {20, 21, 22, 23, 24};
    struct Case
    {
        double stimulus, start, stop;
        int result;
        double lowerX, upperX, stimulusAfter;
    };
    const std::vector<Case> cases{
        {1.5, 0, 4, 1, 1, 2, 1.5}, {2, 0, 4, 2, 2, 3, 2},        {0, 0, 4, 0, 0, 1, 0},
        {4, 0, 4, 4, 4, 4, 4},     {-1, 0, 4, -1, 0, 0, -1},     {5, 0, 4, -1, 0, 0, 5},
        {2, 2, 2, 0, 0, 0, 2},     {3.9, 0, 3.5, -1, 0, 0, 3.9},
    };
    for (const Case& c : cases)
    {
        double s = c.stimulus;
        MarkerPoint lo, hi;
        EXPECT_EQ(FindBracketingSamples(s, x, v1, v2, c.start, c.stop, 5, lo, hi), c.result) << c.stimulus;
        if (c.result < 0)
            continue;
        EXPECT_EQ(lo.stimulus, c.lowerX) << c.stimulus;
        EXPECT_EQ(hi.stimulus, c.upperX) << c.stimulus;
        EXPECT_EQ(s, c.stimulusAfter) << c.stimulus;
        EXPECT_EQ(lo.value2, v2[int(c.lowerX)]);
    }
    // Points spaced by a factor (a log sweep): the neighbours are the two
    // points around the stimulus, where the even-spacing estimate starts lower.
    const double logX[5] = {1, 2, 4, 8, 16};
    const struct
    {
        double stimulus;
        int result;
        double lowerX, upperX;
    } logCases[] = {{10, 3, 8, 16}, {3, 1, 2, 4}, {8, 2, 4, 8}, {1.5, 0, 1, 2}};
    for (const auto& c : logCases)
    {
        double at = c.stimulus;
        MarkerPoint lo, hi;
        EXPECT_EQ(FindBracketingSamples(at, logX, v1, v2, 1, 16, 5, lo, hi), c.result) << c.stimulus;
        EXPECT_EQ(lo.stimulus, c.lowerX) << c.stimulus;
        EXPECT_EQ(hi.stimulus, c.upperX) << c.stimulus;
    }
    // At the stop the upper neighbour repeats the lower's values.
    double s = 4;
    MarkerPoint lo, hi;
    FindBracketingSamples(s, x, v1, v2, 0, 4, 5, lo, hi);
    EXPECT_EQ(hi.value1, 14);
}

TEST(MarkerGeometry, PixelPositions)
{
    // Band 30, client 890 x 525: plot rows 30..500, 10 divisions of 10 dB
    // from a top value of 0 dB.
    EXPECT_EQ(MarkerValueToY(0, 30, 0, 10, 10, 525), 30);
    EXPECT_EQ(MarkerValueToY(-50, 30, 0, 10, 10, 525), 265);
    EXPECT_EQ(MarkerValueToY(-100, 30, 0, 10, 10, 525), 500);
    // Rows far off the plot stay on their side of it.
    EXPECT_GT(MarkerValueToY(0, 30, 1e300, 10, 10, 525), 500);
    EXPECT_LT(MarkerValueToY(1e300, 30, 0, 10, 10, 525), 30);
    EXPECT_GT(MarkerValueToY(-1.7e308, 30, 1.7e308, 10, 1e-11, 525), 500);
    // 801 samples over 800 px: one pixel per sample from x = 80.
    EXPECT_EQ(MarkerSampleX(0, 801, 890, false), 79);
    EXPECT_EQ(MarkerSampleX(0, 801, 890, true), 80);
    EXPECT_EQ(MarkerSampleX(400, 801, 890, true), 480);
    EXPECT_EQ(SegmentSweepMarkerX(2e9, 1e9, 3e9, 890), 480);
    EXPECT_EQ(SegmentSweepMarkerX(3e9, 1e9, 3e9, 890), 880);
    EXPECT_EQ(SearchRangeLineX(1.5e9, 1e9, 3e9, 890, false), 280);
    EXPECT_EQ(SearchRangeLineX(1e9, 1e8, 1e10, 890, true), 480); // the log axis's middle
}

TEST(MarkerGeometry, HitRectangles)
{
    EXPECT_EQ(RectMarkerHitRects(200, 100, 525, true),
              (MarkerHitRects{{195, 88, 205, 100}, {193, 500, 207, 507}}));
    EXPECT_EQ(RectMarkerHitRects(200, 100, 525, false),
              (MarkerHitRects{{195, 100, 205, 112}, {193, 500, 207, 507}}));
    EXPECT_EQ(ChartMarkerHitRects(200, 100, 300, 513, true).indicator, (MarkerRect{293, 513, 307, 520}));
    const MarkerHitRects r = RectMarkerHitRects(200, 100, 525, true);
    EXPECT_TRUE(HitsMarker(r, 190, 95)); // 5 px left of the glyph still counts
    EXPECT_FALSE(HitsMarker(r, 189, 95));
    EXPECT_FALSE(HitsMarker(r, 205, 95)); // the right edge is outside
    EXPECT_TRUE(HitsMarker(r, 200, 506));
}

TEST(MarkerGeometry, DragStimulusUnderThePointer)
{
    const MarkerAxis rect = MarkerAxis::Rectangular;
    // Rectangular graph 890 px wide: 800 steps from x = 80.
    EXPECT_DOUBLE_EQ(MarkerDragStimulus(480, 890, rect, false, 1e9, 3e9), 2e9 - 2e9 / 800);
    EXPECT_DOUBLE_EQ(MarkerDragStimulus(481, 890, rect, false, 1e9, 3e9), 2e9);
    EXPECT_DOUBLE_EQ(MarkerDragStimulus(10, 890, rect, false, 1e9, 3e9), 1e9);
    EXPECT_DOUBLE_EQ(MarkerDragStimulus(2000, 890, rect, false, 1e9, 3e9), 3e9);
    // Logarithmic axis: the middle column is the geometric mean.
    EXPECT_NEAR(MarkerDragStimulus(481, 890, rect, true, 1e6, 1e10), 1e8, 1);
    // Smith chart: the whole width less 20 px, from x = 8 as its indicators.
    EXPECT_DOUBLE_EQ(MarkerDragStimulus(436, 890, MarkerAxis::Chart, false, 0, 870), 428);
}

// A chart's indicators stand at their stimulus' place along the axis they
// use; the drag reads the pointer along the same axis, so the dragged
// marker's indicator lands under the pointer.
TEST(MarkerGeometry, ChartDragLandsTheIndicatorUnderThePointer)
{
    for (MarkerAxis axis : {MarkerAxis::Chart, MarkerAxis::ChartBesideRectangular})
        for (bool logAxis : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "axis " << int(axis) << " log " << logAxis);
            const int first = axis == MarkerAxis::Chart ? 8 : 80;
            const int last = axis == MarkerAxis::Chart ? 610 - 12 : 610 - 10;
            for (int x = first + 1; x <= last; ++x)
            {
                const double stimulus = MarkerDragStimulus(x, 610, axis, logAxis, 1e6, 8.5e9);
                EXPECT_NEAR(ChartIndicatorX(stimulus, 1e6, 8.5e9, 610, axis, logAxis), x, 1) << x;
            }
        }
    EXPECT_EQ(ChartIndicatorX(2e9, 1e9, 3e9, 610, MarkerAxis::Chart, false), 303);
    EXPECT_EQ(ChartIndicatorX(2e9, 1e9, 3e9, 610, MarkerAxis::ChartBesideRectangular, false), 340);
}

// In a logarithmic sweep a chart sharing its graph with a rectangular trace
// stands its indicators on the rectangular plot's decade columns, where the
// search-range lines and the rectangular trace's markers are; a chart alone
// keeps its linear row.
TEST(MarkerGeometry, ChartBesideARectangularPlotUsesItsLogColumns)
{
    const double start = 1e8, stop = 8e9;
    const int width = 1210;
    for (double stimulus : {1e8, 2e8, 1e9, 2.5e9, 5e9, 8e9})
    {
        SCOPED_TRACE(stimulus);
        const int beside =
            ChartIndicatorX(stimulus, start, stop, width, MarkerAxis::ChartBesideRectangular, true);
        EXPECT_NEAR(beside, SearchRangeLineX(stimulus, start, stop, width, true), 1);
        // The drag reads the same column back to the stimulus, within the
        // ratio of one column (1120 columns over 80:1).
        const double column = std::pow(stop / start, 1.0 / (width - 90)) - 1;
        EXPECT_NEAR(MarkerDragStimulus(beside, width, MarkerAxis::ChartBesideRectangular, true, start, stop),
                    stimulus, stimulus * column);
        // Alone the chart's row stays linear, log sweep or not.
        EXPECT_EQ(ChartIndicatorX(stimulus, start, stop, width, MarkerAxis::Chart, true),
                  ChartIndicatorX(stimulus, start, stop, width, MarkerAxis::Chart, false));
        EXPECT_NEAR(MarkerDragStimulus(ChartIndicatorX(stimulus, start, stop, width, MarkerAxis::Chart, true),
                                       width, MarkerAxis::Chart, true, start, stop),
                    stimulus, (stop - start) / (width - 20));
    }
    // 1 GHz, about half the decades of 100 MHz to 8 GHz: 80 + 0.5255 x 1120.
    EXPECT_EQ(ChartIndicatorX(1e9, start, stop, width, MarkerAxis::ChartBesideRectangular, true),
              int(80 + 1120 * std::log10(10.0) / std::log10(80.0)));
    // The linear place of 1 GHz lies far to the left of it.
    EXPECT_EQ(ChartIndicatorX(1e9, start, stop, width, MarkerAxis::ChartBesideRectangular, false),
              int(80 + 1120 * (1e9 - 1e8) / (8e9 - 1e8)));
    // An empty range stands at the axis' start.
    EXPECT_EQ(ChartIndicatorX(1e9, 1e9, 1e9, width, MarkerAxis::ChartBesideRectangular, true), 80);
}

TEST(MarkerGeometry, DragMovesTheActiveMarkerUnlessItTracks)
{
    fullinstrument::SetUp();
    CChannel ch(0);
    ch.InitGraphsAndTraces();
    ch.SetStartStimulus(1e9, false);
    ch.SetStopStimulus(3e9, false);
    ch.SetSweepPoints(801, true);
    ch.AddMarkers(2);
    CTrace& t = *ch.GetTrace(0);
    ASSERT_EQ(t.Markers().GetActiveMarker(), 2);
    const int active = t.Markers().GetActiveMarker() - 1;
    auto drag = [&](int x)
    {
        if (!t.Markers().GetTracking(active))
            ch.SetMarkerStimulus(0, active,
                                 MarkerDragStimulus(x, 890, MarkerAxis::Rectangular, false,
                                                    ch.GetDisplayStartX(0), ch.GetDisplayStopX(0)));
    };
    drag(281);
    EXPECT_DOUBLE_EQ(t.Markers().GetMarkerStimulus(1), 1.5e9);
    EXPECT_DOUBLE_EQ(t.Markers().GetMarkerStimulus(0), 2e9);
    t.Markers().SetTracking(active, 1);
    drag(681);
    EXPECT_DOUBLE_EQ(t.Markers().GetMarkerStimulus(1), 1.5e9);
}

TEST(MarkerReadout, AnnotationOrigin)
{
    EXPECT_EQ(MarkerAnnotationOrigin(85, 35, 300, 400, 50, 0), (AnnotationPoint{85, 35}));
    EXPECT_EQ(MarkerAnnotationOrigin(85, 35, 301, 400, 50, 0), (AnnotationPoint{85 + 50, 35}));
    EXPECT_EQ(MarkerAnnotationOrigin(85, 35, 800, 413, 100, 50), (AnnotationPoint{85 + 600, 35 + 200}));
    EXPECT_EQ(MarkerAnnotationOrigin(0, 0, 800, 13, 0, 50), (AnnotationPoint{0, 0}));
    EXPECT_EQ(BlockAnnotationOrigin(0, 0, 125, 400, 100, 0), (AnnotationPoint{0, 0}));
    EXPECT_EQ(BlockAnnotationOrigin(0, 0, 225, 400, 100, 0), (AnnotationPoint{100, 0}));
}

TEST(MarkerReadout, RowTexts)
{
    std::vector<MarkerPoint> m{MarkerPoint(1e9 + 5e-7, 0, 0, 0), MarkerPoint(1e9 + 2e-6, 0, 0, 0)};
    SnapMarkersToReference(m, 1e9, false);
    EXPECT_EQ(m[0].stimulus - 1e9, 0.0);
    EXPECT_NE(m[1].stimulus, 1e9);

    StimulusAxis power;
    power.sweepType = 4;
    EXPECT_EQ(MarkerStimulusText(power, -12.5, nullptr), "-12.5dBm");
    StimulusAxis time;
    time.timeDomain = true;
    time.timeStart = 0;
    time.timeStop = 10e-9;
    time.timeUnit = 1;
    EXPECT_EQ(MarkerStimulusText(time, 1e-9, nullptr), " 0.149896 m");
    EXPECT_EQ(MarkerStimulusText(time, 20e-9, nullptr), MarkerStimulusText(time, 10e-9, nullptr)); // clamped
    // Read from the reference marker: the difference of the two positions,
    // each held to the range, not the difference held to the range.
    EXPECT_EQ(MarkerDeltaStimulusText(time, 1e-9, 9e-9, nullptr), " -1.199170 m");
    EXPECT_EQ(MarkerDeltaStimulusText(time, 20e-9, 4e-9, nullptr), " 0.899377 m");
    time.timeUnit = 0;
    EXPECT_EQ(MarkerDeltaStimulusText(time, 1e-9, 5e-9, nullptr), FormatSeconds(-4e-9));
    EXPECT_EQ(MarkerDeltaStimulusText(time, 5e-9, 5e-9, nullptr), "0 s");
    EXPECT_EQ(MarkerDeltaStimulusText(time, -3e-9, 4e-9, nullptr), FormatSeconds(-4e-9)); // -3 ns held at 0
    EXPECT_EQ(MarkerDeltaStimulusText(power, -12.5, -20, nullptr), "-12.5dBm");
    time.timeUnit = 2;
    EXPECT_EQ(MarkerStimulusText(time, 1e-9, nullptr), "");
    StimulusAxis frequency;
    EXPECT_EQ(MarkerStimulusText(frequency, 1.5e9, [](double) { return std::string("1.5GHz"); }), "1.5GHz");
    EXPECT_EQ(MarkerRowNumberText(0), " 1");
    EXPECT_EQ(MarkerRowNumberText(14), "15");
    EXPECT_EQ(ReferenceRowNumberText(), " \u0394");
}

TEST(MarkerReadout, StatisticsAndBandwidthBlocks)
{
    CTraceMarker m;
    const double v[3] = {1, 2, 3};
    m.ComputeStatistics(v, 0, 2);
    const std::vector<std::string> stats = StatisticsBlockLines(m, true, "S21", "Log Mag");
    ASSERT_EQ(stats.size(), 4u);
    EXPECT_EQ(stats[0], m.GetDeltaStats().strText);
    EXPECT_EQ(stats[1].rfind(" mean : ", 0), 0u);
    EXPECT_EQ(stats[2].rfind("s.dev : ", 0), 0u);
    EXPECT_EQ(stats[3].rfind("  p-p : ", 0), 0u);
    EXPECT_EQ(StatisticsBlockLines(m, false, "S21", "Log Mag").size(), 3u);

    m.SetBandwidthResult({20e6, 1.5e9, 1.49e9, 1.51e9, 75, -3});
    const std::vector<std::string> bw = BandwidthBlockLines(m, StimulusAxis{}, "S21", "Log Mag");
    ASSERT_EQ(bw.size(), 6u);
    EXPECT_EQ(bw[0], "  BW : " + FormatSIValueDigits(20e6, 8) + "Hz");
    EXPECT_EQ(bw[1], "cent : " + FormatSIValueDigits(1.5e9, 8) + "Hz");
    EXPECT_EQ(bw[2], " low : " + FormatSIValueDigits(1.49e9, 8) + "Hz");
    EXPECT_EQ(bw[3], "high : " + FormatSIValueDigits(1.51e9, 8) + "Hz");
    EXPECT_EQ(bw[4], "   Q : " + FormatSIValueDigits(75, 5));
    EXPECT_EQ(bw[5].rfind("loss : ", 0), 0u);
    StimulusAxis power;
    power.sweepType = 4;
    EXPECT_EQ(BandwidthBlockLines(m, power, "S21", "Log Mag")[0],
              "  BW : " + FormatSIValueDigits(20e6, 8) + "dBm");

    // A transformed trace: times, or distances at the velocity factor.
    m.SetBandwidthResult({0.4e-9, 2e-9, 1.8e-9, 2.2e-9, 5, -3});
    StimulusAxis time;
    time.timeDomain = true;
    const std::vector<std::string> tw = BandwidthBlockLines(m, time, "S21", "Log Mag");
    EXPECT_EQ(tw[0], "  BW : " + FormatSIValueDigits(0.4e-9, 8) + "s");
    EXPECT_EQ(tw[1], "cent : " + FormatSIValueDigits(2e-9, 8) + "s");
    EXPECT_EQ(tw[3], "high : " + FormatSIValueDigits(2.2e-9, 8) + "s");
    time.timeUnit = 1;
    time.velocityFactor = 0.5;
    // 0.5 c over a round trip: 2 ns are 0.5 x 299792458 x 1e-9 m.
    EXPECT_EQ(BandwidthBlockLines(m, time, "S21", "Log Mag")[1],
              "cent : " + FormatSIValueDigits(0.5 * 299792458.0 * 1e-9, 8) + "m");
}

} // namespace

namespace
{

TEST(MarkerGlyphs, RectangularMarkersAtTheirPositions)
{
    fullinstrument::SetUp();
    CChannel ch(0);
    ch.InitGraphsAndTraces();
    ch.SetStartStimulus(1e9, false);
    ch.SetStopStimulus(3e9, false);
    ch.SetSweepPoints(801, true); // one pixel per point on an 890 px graph
    CTrace& t = *ch.GetTrace(0);
    for (int i = 0; i < 801; ++i)
        t.SetFormattedPoint(i, -50); // halfway down a 10 x 10 dB graticule topped at 0 dB
    t.SetScale(10, 0, 10, 10);
    t.SetDataColor(0x0000FFFF);
    ch.AddMarkers(2);
    t.Markers().SetMarkerStimulus(0, 1.5e9);
    t.Markers().SetMarkerStimulus(1, 2.0025e9); // on point 401
    ch.AddReferenceMarker();
    t.Markers().ReferenceMarker().stimulus = 5e9; // outside the sweep: not drawn
    t.Markers().SetActiveMarker(1);
    ch.UpdateMarkerValues(0);

    RectGraphView view;
    view.clientWidth = 890;
    view.clientHeight = 525;
    view.band = 30;
    view.activeColor = 0x00FF00;
    const std::vector<MarkerGlyph> g = RectMarkerGlyphs(ch, t, view);
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].number, 1);
    EXPECT_EQ(g[0].x, 279); // sample 200 at 200 + 80 - 0.5
    EXPECT_EQ(g[0].y, 265);
    EXPECT_EQ(g[0].kind, 2);
    EXPECT_EQ(g[0].indicator, MarkerGlyph::kArrowUp);
    EXPECT_EQ(g[0].rects, (MarkerHitRects{{274, 253, 284, 265}, {272, 500, 286, 507}}));
    EXPECT_EQ(g[1].number, 2);
    EXPECT_EQ(g[1].kind, 3);
    EXPECT_EQ(g[1].x, 480);
    EXPECT_EQ(g[1].indicator, MarkerGlyph::kSmallTriangle);
    EXPECT_EQ(g[1].indicatorColor, 0x0000FFFFu); // one trace shown: its own colour
    EXPECT_EQ(g[1].rects.glyph, (MarkerRect{475, 265, 485, 277}));

    // The reference inside the sweep, active, on the active trace.
    t.Markers().ReferenceMarker().stimulus = 1e9;
    t.Markers().SetActiveMarker(16);
    ch.UpdateMarkerValues(0);
    view.referenceOnActiveTrace = true;
    view.tracesShown = 2;
    const std::vector<MarkerGlyph> r = RectMarkerGlyphs(ch, t, view);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[2].number, 16);
    EXPECT_EQ(r[2].kind, 2);
    EXPECT_EQ(r[2].x, 80);
    EXPECT_EQ(r[0].kind, 3);
    EXPECT_EQ(r[0].indicatorColor, 0x00FF00u); // two traces: the graph's active colour
}

// A Smith trace in a log sweep: its marker's indicator on the rectangular
// plot's decade columns while a rectangular trace shares the graph, on the
// chart's own linear row while it is alone.
TEST(MarkerGlyphs, ChartIndicatorsOfALogSweepBesideARectangularTrace)
{
    fullinstrument::SetUp();
    CChannel ch(0);
    ch.InitGraphsAndTraces();
    ASSERT_EQ(ch.SetSweepType(SweepType::LogFrequency), 1);
    ch.SetStimulusAll(1e8, 8e9, 4.05e9, 7.9e9);
    ch.SetSweepPoints(201, true);
    ch.RecalcTraceAxes();
    CTrace& t = *ch.GetTrace(0);
    t.SetFormat("Smith(Re/Im)");
    for (int i = 0; i < 201; ++i)
    {
        t.GetFormattedData()[i] = 0.5;
        t.GetFormattedData2()[i] = 0;
    }
    ch.AddMarkers(1);
    t.Markers().SetMarkerStimulus(0, 1e9);
    ch.UpdateMarkerValues(0);

    ChartGraphView view;
    view.clientWidth = 1210;
    view.clientHeight = 640;
    view.radius = 300;
    view.centreX = 605;
    view.centreY = 330;
    view.sharedWithRect = true;
    std::vector<MarkerGlyph> g = ChartMarkerGlyphs(ch, t, view);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_NEAR(g[0].indicatorX, SearchRangeLineX(1e9, 1e8, 8e9, 1210, true), 1);
    EXPECT_EQ(g[0].indicatorY, 640 - 25);
    EXPECT_EQ(g[0].rects.indicator.left, g[0].indicatorX - 7);

    view.sharedWithRect = false;
    g = ChartMarkerGlyphs(ch, t, view);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].indicatorX, int(8 + (1210 - 20) * (1e9 - 1e8) / (8e9 - 1e8)));
    EXPECT_EQ(g[0].indicatorY, 640 - 12);

    // The smallest full scale puts the point far right of the chart: the
    // glyph stands on the chart's right edge, not on its left.
    t.SetScalePerDiv(1e-11);
    g = ChartMarkerGlyphs(ch, t, view);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].x, 605 + 300);
    EXPECT_EQ(g[0].y, 330);
}
} // namespace

namespace
{
struct Segment
{
    double start, stop, points;
};

// A segment sweep of two segments, both on.
void TwoSegmentSweep(CChannel& ch, const Segment& first, const Segment& second)
{
    SegmentTable& table = ch.GetSegmentTable();
    table.segments.assign(2, SweepSegment::Default());
    const Segment* rows[] = {&first, &second};
    for (size_t i = 0; i < 2; ++i)
    {
        table.segments[i].nState = 1;
        table.segments[i].dStart = rows[i]->start;
        table.segments[i].dStop = rows[i]->stop;
        table.segments[i].dPoints = rows[i]->points;
    }
    table.nCount = 2;
    ASSERT_EQ(ch.SetSweepType(3), 1);
}

// The bandwidth glyphs stand on the trace, at the column of a marker at the
// same stimulus, not at their point index: in a segment sweep, whose points
// stand at their stimulus (a dense segment beside a sparse one), and on a
// transformed trace, along its time axis.
TEST(MarkerGlyphs, BandwidthGlyphsStandWhereMarkersAtTheirStimulusDo)
{
    fullinstrument::SetUp();
    struct Case
    {
        const char* name;
        std::function<void(CChannel&)> sweep;
        double low, centre, high;
        double centreFraction; // of the way across the graph
    };
    auto segments = [](CChannel& ch) { TwoSegmentSweep(ch, {1e9, 1.1e9, 101}, {1.2e9, 2e9, 9}); };
    auto transformed = [](CChannel& ch)
    {
        ch.SetStartStimulus(1e9, false);
        ch.SetStopStimulus(2e9, false);
        ch.SetSweepPoints(201, true);
        ch.GetTrace(0)->SetTimeDomainOn(true);
        ch.GetTrace(0)->RebuildTimeDomainAxis(201); // -10 ns .. 10 ns
    };
    const Case cases[] = {
        {"segment sweep", segments, 1.05e9, 1.1e9, 1.6e9, 0.1},
        {"transformed trace", transformed, -2e-9, 1e-9, 4e-9, 0.55},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CChannel ch(0);
        ch.InitGraphsAndTraces();
        c.sweep(ch);
        CTrace& t = *ch.GetTrace(0);
        for (int i = 0; i < ch.GetPoints(); ++i)
            t.SetFormattedPoint(i, -50);
        t.SetScale(10, 0, 10, 10);
        t.Markers().SetBandwidthResult({c.high - c.low, c.centre, c.low, c.high, 3, -3});
        ch.AddMarkers(3);
        t.Markers().SetMarkerStimulus(0, c.low);
        t.Markers().SetMarkerStimulus(1, c.centre);
        t.Markers().SetMarkerStimulus(2, c.high);
        ch.UpdateMarkerValues(0);
        RectGraphView view;
        view.clientWidth = 890;
        view.clientHeight = 525;
        const std::vector<MarkerGlyph> markers = RectMarkerGlyphs(ch, t, view);
        const std::vector<QPoint> glyphs = BandwidthGlyphPoints(ch, t, view);
        ASSERT_EQ(markers.size(), 3u);
        ASSERT_EQ(glyphs.size(), 3u);
        for (size_t k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(glyphs[k].x(), markers[k].x, 1) << k;
            EXPECT_EQ(glyphs[k].y(), 265) << k; // on the trace, halfway down
        }
        EXPECT_NEAR(glyphs[1].x(), 80 + (890 - 90) * c.centreFraction, 1.5);
    }
}
} // namespace

namespace
{
// On a trace that bends, the bandwidth glyphs stand on the line drawn
// between the two points around their stimulus, also where the points are
// not evenly spaced in stimulus: a log sweep, a segment sweep with a gap.
TEST(MarkerGlyphs, BandwidthGlyphsStandOnABentTraceOfUnevenPoints)
{
    fullinstrument::SetUp();
    struct Case
    {
        const char* name;
        std::function<void(CChannel&)> sweep;
        double low, centre, high;
    };
    auto logSweep = [](CChannel& ch)
    {
        ch.SetStartStimulus(1e8, false);
        ch.SetStopStimulus(1e10, false);
        ch.SetSweepPoints(21, true);
        ASSERT_EQ(ch.SetSweepType(2), 1);
    };
    auto segments = [](CChannel& ch) { TwoSegmentSweep(ch, {1e9, 1.4e9, 41}, {1.9e9, 2e9, 3}); };
    const Case cases[] = {
        {"log sweep", logSweep, 0.7e9, 3.3e9, 6e9},
        {"segment sweep", segments, 1.5e9, 1.6e9, 1.8e9},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CChannel ch(0);
        ch.InitGraphsAndTraces();
        c.sweep(ch);
        CTrace& t = *ch.GetTrace(0);
        const int n = ch.GetPoints();
        const double* x = ch.GetStimulusArray();
        auto curve = [&](double f)
        {
            const double u = (f - x[0]) / (x[n - 1] - x[0]);
            return -90 + 80 * u * u;
        };
        for (int i = 0; i < n; ++i)
            t.SetFormattedPoint(i, curve(x[i]));
        t.SetScale(10, 0, 10, 10);
        t.Markers().SetBandwidthResult({c.high - c.low, c.centre, c.low, c.high, 3, -3});
        RectGraphView view;
        view.clientWidth = 890;
        view.clientHeight = 525;
        const std::vector<QPoint> glyphs = BandwidthGlyphPoints(ch, t, view);
        ASSERT_EQ(glyphs.size(), 3u);
        const double at[3] = {c.low, c.centre, c.high};
        for (size_t k = 0; k < 3; ++k)
        {
            int i = 0;
            while (i + 2 < n && x[i + 1] <= at[k])
                ++i;
            const double v =
                curve(x[i]) + (curve(x[i + 1]) - curve(x[i])) * (at[k] - x[i]) / (x[i + 1] - x[i]);
            EXPECT_NEAR(glyphs[k].y(), MarkerValueToY(v, view.band, 0, 10, 10, 525), 1) << k;
        }
    }
}
} // namespace
