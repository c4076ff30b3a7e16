#include <gtest/gtest.h>

#include <QFontMetrics>

#include "plot/plotpen.h"
#include "plot/scalemap.h"
#include "plotfixture.h"
#include "plottest.h"
#include "ui/autogdiobj.h"
#include "ui/fontfaces.h"

namespace
{
QImage RenderGraph(CGraphView& graph, PlotChannel& ch, std::vector<PlotTrace>& traces)
{
    QImage image(graph.size(), QImage::Format_RGB32);
    QPainter p(&image);
    graph.Render(&p, ch, traces);
    return image;
}

// A channel of the given traces whose sweep runs over the points given,
// start and stop at its ends.
PlotChannel ChannelOver(const std::vector<double>& stimulus, int traces = 1)
{
    PlotChannel ch;
    ch.points = int(stimulus.size());
    ch.stimulus = stimulus.data();
    ch.startStimulus = stimulus.front();
    ch.stopStimulus = stimulus.back();
    ch.traceCount = traces;
    return ch;
}

void Save(const QImage& image, const char* name)
{
    image.save(QString::fromStdString(ArtifactFolder() + "/" + name));
}
} // namespace

TEST(GraphPictures, RectangularSmithAndPolarAt1601Points)
{
    EnsurePlotApp();
    SyntheticSweep sweep(1601, 1e9, 3e9);
    PlotChannel ch = MakeChannel(sweep);
    CGraphView graph(0, 0, nullptr);
    graph.resize(800, 480);

    PlotTrace s21 = MakeTrace(0, sweep.s21Db, "Tr1 ", "S21 Log Mag 10.00dB/ Ref 0.000dB", RGB(255, 255, 0));
    s21.highlighted = 1;
    s21.refPosition = 9;
    PlotTrace s11 = MakeTrace(1, sweep.s11Db, "Tr2 ", "S11 Log Mag 10.00dB/ Ref 0.000dB", RGB(0, 255, 255));
    s11.refPosition = 9;
    PlotLimitSegment upper{1, 1.85e9, 2.15e9, -0.5, -0.5};
    s21.limitSegments = {upper, PlotLimitSegment{2, 1.9e9, 2.1e9, -3, -3}};
    s21.limitTestOn = 1;
    s21.limitLineShown = 1;
    s21.failSignOn = 1;
    std::vector<PlotTrace> rect = {s21, s11};
    Save(RenderGraph(graph, ch, rect), "graph_rectangular_1601.png");

    PlotTrace smith = MakeTrace(0, sweep.s11Re, "Tr1 ", "S11 Smith(R+jX) 1.000U/", RGB(255, 255, 0));
    smith.data2 = sweep.s11Im.data();
    smith.displayType = DisplayType::Smith;
    smith.formatName = "Smith(R+jX)";
    smith.scalePerDiv = 1;
    smith.highlighted = 1;
    std::vector<PlotTrace> smithTraces = {smith};
    Save(RenderGraph(graph, ch, smithTraces), "graph_smith_1601.png");

    PlotTrace polar = smith;
    polar.displayType = DisplayType::Polar;
    polar.formatName = "Polar(Lin)";
    polar.legendText = "S11 Polar(Lin) 1.000U/";
    std::vector<PlotTrace> polarTraces = {polar};
    Save(RenderGraph(graph, ch, polarTraces), "graph_polar_1601.png");
}

namespace
{
int CountColor(const QImage& image, const QRect& area, COLORREF c)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += IsColor(image, x, y, c);
    return n;
}
} // namespace

TEST(GraphPaint, BandHeights)
{
    const int expected[] = {30, 30, 30, 54, 54, 78};
    for (int n = 0; n <= 5; ++n)
        EXPECT_EQ(CGraphView::BandHeightFor(n, 0), expected[n]) << n;
    EXPECT_EQ(CGraphView::BandHeightFor(5, 1), 30);
}

// Grid lines at top + i * height / 10 and left + i * width / 10, the frame in
// the label colour, and a trace point at its mapped pixel.
TEST(GraphPaint, GraticuleLinesFrameAndTracePoint)
{
    EnsurePlotApp();
    CGraphView graph(0, 0, nullptr);
    graph.resize(610, 455); // plot 80..600 x 30..430
    const std::vector<double> stim = {1e9, 1.5e9, 2e9, 2.5e9, 3e9};
    const std::vector<double> data = {-20, -20, 10, -35, -20};
    PlotChannel ch;
    ch.points = 5;
    ch.stimulus = stim.data();
    ch.startStimulus = 1e9;
    ch.stopStimulus = 3e9;
    ch.traceCount = 1;
    std::vector<PlotTrace> traces = {MakeTrace(0, data, "Tr1 ", "S21", RGB(255, 255, 0))};
    QImage image(graph.size(), QImage::Format_RGB32);
    {
        QPainter p(&image);
        graph.Render(&p, ch, traces);
    }
    const PlotRect plot = graph.GetPlotRect();
    ASSERT_EQ(plot.left, 80);
    ASSERT_EQ(plot.top, 30);
    ASSERT_EQ(plot.right, 600);
    ASSERT_EQ(plot.bottom, 430);
    EXPECT_DOUBLE_EQ(graph.GetHorizontalStep(), 52);
    EXPECT_DOUBLE_EQ(graph.GetVerticalStep(), 40);
    for (int i = 1; i <= 9; ++i)
    {
        EXPECT_TRUE(IsColor(image, i == 7 ? 300 : 85, 30 + 40 * i, kPlotGridColor))
            << i; // the trace runs along y 310 at the ends
        EXPECT_TRUE(IsColor(image, 80 + 52 * i, 45, kPlotGridColor)) << i;
    }
    EXPECT_TRUE(IsColor(image, 81, 31, RGB(0, 0, 0)));
    for (int x : {80, 600})
        EXPECT_TRUE(IsColor(image, x, 100, kPlotLabelColor));
    for (int y : {30, 430})
        EXPECT_TRUE(IsColor(image, 300, y, kPlotLabelColor));
    // 10 dB at 2 GHz: top value 50, full scale 100 -> y = 30 + 40/100 * 400.
    const QPoint* pts = graph.GetPointBuffer();
    EXPECT_EQ(pts[2], QPoint(340, 190));
    EXPECT_TRUE(IsColor(image, 340, 190, RGB(255, 255, 0)));
    EXPECT_EQ(pts[0], QPoint(80, 310));
    // Reference arrows at the reference line (division 5) outside the frame.
    EXPECT_TRUE(IsColor(image, 75, 230, RGB(255, 255, 0)));
    EXPECT_TRUE(IsColor(image, 605, 230, RGB(255, 255, 0)));
    // The top scale label reads "50.00" and the start label "1GHz": the same
    // pixels as those texts drawn alone in their boxes.
    {
        QImage expected = BlackImage(610, 455);
        QPainter p(&expected);
        {
            AutoGdiObj::CAutoFont font(&p, 18, "Verdana", 400);
            CGraphView::DrawTextBox(&p, GdiRect(0, 30 - 7, 70, 30 + 11), "50.00", kPlotLabelColor, 0,
                                   BK_TRANSPARENT, DT_RIGHT);
            const int w = CGraphView::TextWidth(&p, "1GHz");
            CGraphView::DrawTextBox(&p, GdiRect(80, 435, 80 + w, 451), "1GHz", kPlotLabelColor, 0,
                                   BK_TRANSPARENT, DT_RIGHT);
        }
        p.end();
        EXPECT_EQ(image.copy(0, 23, 70, 18), expected.copy(0, 23, 70, 18));
        EXPECT_GT(CountColor(image, QRect(0, 23, 70, 18), kPlotLabelColor), 20);
        EXPECT_EQ(image.copy(80, 435, 60, 16), expected.copy(80, 435, 60, 16));
    }
    // Scale and stimulus labels: grey text left of the plot and below it.
    EXPECT_GT(CountColor(image, QRect(0, 20, 70, 20), kPlotLabelColor), 10);
    EXPECT_GT(CountColor(image, QRect(80, 432, 100, 20), kPlotLabelColor), 10);
    EXPECT_GT(CountColor(image, QRect(500, 432, 100, 20), kPlotLabelColor), 10);

    // Grid off: no division lines, the frame stays.
    ch.gridOn = 0;
    {
        QPainter p(&image);
        graph.Render(&p, ch, traces);
    }
    EXPECT_TRUE(IsColor(image, 85, 70, RGB(0, 0, 0)));
    EXPECT_TRUE(IsColor(image, 80, 100, kPlotLabelColor));
}

// A limit line the trace crosses: the dark red segment, fail dots on the
// failing points, "FAIL" in red inside a grey frame at the plot's centre, the
// red "Fail" row, and the overall pass flag cleared.
TEST(GraphPaint, LimitLineAndFailBanner)
{
    EnsurePlotApp();
    CGraphView graph(0, 0, nullptr);
    graph.resize(610, 455);
    SyntheticSweep sweep(201, 1e9, 3e9);
    PlotChannel ch = MakeChannel(sweep);
    ch.traceCount = 1;
    PlotTrace t = MakeTrace(0, sweep.s21Db, "Tr1 ", "S21", RGB(255, 255, 0));
    t.limitSegments = {PlotLimitSegment{2, 1.9e9, 2.1e9, -0.2, -0.2}}; // lower limit above the ripple minimum
    t.limitTestOn = 1;
    t.limitLineShown = 1;
    t.failSignOn = 1;
    t.limitPassed = 0;
    std::vector<int> fails(201, 0);
    for (int i = 0; i < 201; ++i)
        fails[i] = sweep.stimulus[i] >= 1.9e9 && sweep.stimulus[i] <= 2.1e9 && sweep.s21Db[i] < -0.2;
    t.limitFailFlags = fails.data();
    std::vector<PlotTrace> traces = {t};
    QImage image(graph.size(), QImage::Format_RGB32);
    int overall = 1;
    {
        QPainter p(&image);
        overall = graph.Render(&p, ch, traces, 1);
    }
    image.save(QString::fromStdString(ArtifactFolder() + "/graph_limit_fail.png"));
    EXPECT_EQ(overall, 0);
    const QPoint a = graph.ValueToPoint(ch, traces[0], 1.9e9, -0.2);
    const QPoint b = graph.ValueToPoint(ch, traces[0], 2.1e9, -0.2);
    EXPECT_EQ(a.y(), b.y());
    int red = 0;
    for (int x = a.x() + 1; x < b.x(); ++x)
        red += IsColor(image, x, a.y(), kLimitLineColor);
    EXPECT_GT(red, (b.x() - a.x()) / 2); // the trace crosses it in places
    const QPoint* pts = graph.GetPointBuffer();
    for (int i = 0; i < 201; ++i)
        if (fails[i])
        {
            EXPECT_TRUE(IsColor(image, pts[i].x() + 1, pts[i].y() + 1, kFailColor)) << i;
        }
    const QRect centre(340 - 80, 230 - 30, 160, 60);
    EXPECT_GT(CountColor(image, centre, kFailColor), 100);
    EXPECT_GT(CountColor(image, centre, kPlotLabelColor), 40);
    EXPECT_EQ(CGraphView::LimitResultText(traces[0]), "Tr1 : Fail");
    EXPECT_GT(CountColor(image, QRect(450, 30, 150, 24), kFailColor), 20);

    // Passing now: "Pass" in green, the row in the trace colour.
    traces[0].limitPassed = 1;
    traces[0].limitFailFlags = nullptr;
    traces[0].limitSegments = {PlotLimitSegment{2, 1.9e9, 2.1e9, -5, -5}};
    {
        QPainter p(&image);
        overall = graph.Render(&p, ch, traces, 1);
    }
    EXPECT_EQ(overall, 1);
    EXPECT_EQ(CountColor(image, centre, kFailColor), 0);
    EXPECT_GT(CountColor(image, QRect(200, 180, 280, 100), kPassColor), 100);
    EXPECT_EQ(CGraphView::LimitResultText(traces[0]), "Tr1 : Pass");
}

namespace
{
// Five points from 1 to 3 GHz whose time-domain axis runs from 0 to 4 ns,
// the data crossing -20 dB over 1 to 3 ns, on a 610 x 455 graph.
struct TimeAxisGraph
{
    const bool app = (EnsurePlotApp(), true);
    const std::vector<double> stim = {1e9, 1.5e9, 2e9, 2.5e9, 3e9};
    const std::vector<double> axis = {0, 1e-9, 2e-9, 3e-9, 4e-9};
    const std::vector<double> data = {-50, -8, -8, -8, -50};
    CGraphView graph{0, 0, nullptr};
    PlotChannel ch;

    TimeAxisGraph()
    {
        graph.resize(610, 455);
        ch.points = 5;
        ch.stimulus = stim.data();
        ch.startStimulus = 1e9;
        ch.stopStimulus = 3e9;
        ch.traceCount = 1;
    }

    // Trace 1 on the data, its transform's axis set (not switched on).
    PlotTrace Trace(const char* legend) const
    {
        PlotTrace t = MakeTrace(0, data, "Tr1 ", legend, RGB(255, 255, 0));
        t.timeDomainStart = 0;
        t.timeDomainStop = 4e-9;
        t.timeDomainAxis = axis.data();
        return t;
    }
};
} // namespace

TEST(GraphPaint, TimeDomainLimitTestShowsNoVerdict)
{
    // The limit test is on, a MAX line of -20 dB lies over 1 to 3 ns and the
    // time-domain data cross it; the test does not run on a time axis, so
    // whatever result it last left (pass, or fail with its points) is
    // shown neither as "Pass" nor as "FAIL", nor as a result row.
    TimeAxisGraph g;
    CGraphView& graph = g.graph;
    PlotChannel& ch = g.ch;
    PlotTrace t = g.Trace("S11 Time");
    t.timeDomainOn = 1;
    t.limitSegments = {PlotLimitSegment{1, 1e-9, 3e-9, -20, -20}};
    t.limitTestOn = 1;
    t.limitLineShown = 1;
    t.failSignOn = 1;
    const std::vector<int> fails = {1, 1, 1, 1, 1};
    const QRect centre(340 - 80, 230 - 30, 160, 60);
    const QRect rows(450, 30, 150, 24);
    for (int last : {1, 0})
    {
        std::vector<PlotTrace> traces = {t};
        traces[0].limitPassed = last;
        traces[0].limitFailFlags = last ? nullptr : fails.data();
        QImage image(graph.size(), QImage::Format_RGB32);
        int overall = 0;
        {
            QPainter p(&image);
            overall = graph.Render(&p, ch, traces, 1);
        }
        image.save(
            QString::fromStdString(ArtifactFolder() + "/graph_limit_time_" + std::to_string(last) + ".png"));
        EXPECT_EQ(overall, 1) << last; // nothing failed
        EXPECT_EQ(CountColor(image, QRect(200, 180, 280, 100), kPassColor), 0) << last;
        EXPECT_EQ(CountColor(image, centre, kFailColor), 0) << last;
        EXPECT_EQ(CountColor(image, rows, kFailColor), 0) << last;
        EXPECT_EQ(CountColor(image, rows, RGB(255, 255, 0)), 0) << last;
        // The line itself is still drawn on the time axis.
        const QPoint a = graph.ValueToPoint(ch, traces[0], 1e-9, -20);
        const QPoint b = graph.ValueToPoint(ch, traces[0], 3e-9, -20);
        int red = 0;
        for (int x = a.x() + 1; x < b.x(); ++x)
            red += IsColor(image, x, a.y(), kLimitLineColor);
        EXPECT_GT(red, (b.x() - a.x()) / 2) << last;
        EXPECT_FALSE(traces[0].IsAllTestsPassed());
        EXPECT_FALSE(traces[0].IsTestFailed());
    }
}

TEST(GraphPaint, TimeDomainRippleTestShowsNoVerdict)
{
    // A ripple band of 1 dB over the whole sweep, on data with 42 dB peak to
    // peak: on the frequency axis it fails, with fail dots, band lines, the
    // "FAIL" banner and a red result row. The bands are stimulus ranges, so
    // on a time axis the same trace is not evaluated: nothing of the test is
    // drawn and the results the trace holds are left as they were.
    TimeAxisGraph g;
    CGraphView& graph = g.graph;
    PlotChannel& ch = g.ch;
    PlotTrace t = g.Trace("S11");
    t.rippleSegments = {PlotRippleSegment{1, 1e9, 3e9, 1}};
    t.rippleTestOn = 1;
    t.rippleLineShown = 1;
    t.rippleValueMode = 1;
    t.failSignOn = 1;
    constexpr double kEarlierValue = 0.125;
    const QRect all(0, 0, 610, 455);
    for (int timeDomain : {0, 1})
    {
        std::vector<PlotTrace> traces = {t};
        traces[0].timeDomainOn = timeDomain;
        traces[0].ripplePassed = 1;
        traces[0].rippleValue = kEarlierValue;
        traces[0].rippleBandTested = 1;
        QImage image(graph.size(), QImage::Format_RGB32);
        {
            QPainter p(&image);
            graph.Render(&p, ch, traces, 1);
        }
        image.save(QString::fromStdString(ArtifactFolder() + "/graph_ripple_time_" +
                                          std::to_string(timeDomain) + ".png"));
        const QPoint* pts = graph.GetPointBuffer();
        int dots = 0;
        for (int i = 0; i < ch.points; ++i)
            dots += IsColor(image, pts[i].x() + 1, pts[i].y() + 1, kFailColor);
        if (!timeDomain)
        {
            EXPECT_EQ(traces[0].ripplePassed, 0);
            EXPECT_DOUBLE_EQ(traces[0].rippleValue, 42);
            EXPECT_EQ(dots, ch.points);
            EXPECT_GT(CountColor(image, all, kLimitLineColor), 0);
            EXPECT_GT(CountColor(image, QRect(260, 200, 160, 60), kFailColor), 100);
            EXPECT_GT(CountColor(image, QRect(450, 30, 150, 24), kFailColor), 20);
            continue;
        }
        EXPECT_EQ(traces[0].ripplePassed, 1);
        EXPECT_DOUBLE_EQ(traces[0].rippleValue, kEarlierValue);
        EXPECT_EQ(dots, 0);
        EXPECT_EQ(CountColor(image, all, kLimitLineColor), 0);
        EXPECT_EQ(CountColor(image, all, kFailColor), 0);
        EXPECT_EQ(CountColor(image, QRect(200, 180, 280, 100), kPassColor), 0);
        EXPECT_EQ(CountColor(image, QRect(450, 30, 150, 24), RGB(255, 255, 0)), 0);
        EXPECT_FALSE(traces[0].IsAllTestsPassed());
        EXPECT_FALSE(traces[0].IsTestFailed());
    }
}

TEST(GraphPaint, SingleStimulusLimitFailsOutsideItsValues)
{
    EnsurePlotApp();
    CGraphView graph(0, 0, nullptr);
    graph.resize(610, 455);
    const std::vector<double> stim = {1e9, 2e9, 3e9};
    const std::vector<double> data = {0, 2, 4};
    PlotChannel ch = ChannelOver(stim);
    struct Case
    {
        double stimulus;
        int passed;
    } cases[] = {{2e9, 1}, {1.5e9, 1}, {2.6e9, 0}, {1.2e9, 0}};
    for (const Case& c : cases)
    {
        PlotTrace t = MakeTrace(0, data, "Tr1 ", "", RGB(255, 255, 0));
        t.limitSegments = {PlotLimitSegment{3, c.stimulus, c.stimulus, 1, 3}};
        t.limitTestOn = 1;
        t.limitLineShown = 1;
        std::vector<PlotTrace> traces = {t};
        const QImage image = RenderGraph(graph, ch, traces);
        EXPECT_EQ(traces[0].drawnLimitPassed, c.passed) << c.stimulus;
        // The bracket shows the outcome: trace colour inside, dark red outside.
        const QPoint at = graph.ValueToPoint(ch, traces[0], c.stimulus, 1);
        EXPECT_TRUE(IsColor(image, at.x() + 1, at.y() + 1, c.passed ? RGB(255, 255, 0) : kLimitLineColor))
            << c.stimulus;
    }
    EXPECT_DOUBLE_EQ(CGraphView::InterpolateLimitValue(ch, MakeTrace(0, data, "", "", 0), 2.5e9), 3);
    EXPECT_DOUBLE_EQ(CGraphView::InterpolateLimitValue(ch, MakeTrace(0, data, "", "", 0), 3e9), 4);
}

// A power sweep's points are its powers, drawn evenly over the power range:
// its limit lines, single-stimulus brackets and ripple bands lie on that
// axis and are tested over it, not over the frequency range the channel
// keeps for its other sweep types.
TEST(GraphPaint, PowerSweepTestsAndDrawsItsLimitsOnThePowerAxis)
{
    EnsurePlotApp();
    CGraphView graph(0, 0, nullptr);
    graph.resize(610, 455);
    const std::vector<double> power = {-20, -15, -10, -5, 0};
    const std::vector<double> data = {0, 2, 4, 6, 8};
    PlotChannel ch = ChannelOver(power);
    ch.sweepType = CodeOf(SweepType::PowerSweep);
    ch.startStimulus = 1e9;
    ch.stopStimulus = 2e9;
    ch.powerSweepStart = -20;
    ch.powerSweepStop = 0;

    // An upper line at 9 from -20 to -5 dBm: from the first point's x to the
    // fourth's, and nothing of it beyond.
    PlotTrace line = MakeTrace(0, data, "Tr1 ", "", RGB(255, 255, 0));
    line.limitSegments = {PlotLimitSegment{1, -20, -5, 9, 9}};
    line.limitTestOn = 1;
    line.limitLineShown = 1;
    std::vector<PlotTrace> traces = {line};
    const QImage image = RenderGraph(graph, ch, traces);
    const QPoint* pts = graph.GetPointBuffer();
    const QPoint first = pts[0], fourth = pts[3], last = pts[4];
    const int y = graph.ValueToPoint(ch, traces[0], -20, 9).y();
    int on = 0, beyond = 0;
    for (int x = first.x() + 1; x < fourth.x(); ++x)
        on += IsColor(image, x, y, kLimitLineColor);
    for (int x = fourth.x() + 2; x < last.x(); ++x)
        beyond += IsColor(image, x, y, kLimitLineColor);
    EXPECT_GT(on, (fourth.x() - first.x()) * 9 / 10);
    EXPECT_EQ(beyond, 0);

    // A single stimulus at -12.5 dBm, where the data is 3.
    struct Single
    {
        double low, high;
        int passed;
    } const singles[] = {{3.5, 5, 0}, {2.5, 3.5, 1}};
    for (const Single& c : singles)
    {
        PlotTrace t = MakeTrace(0, data, "Tr1 ", "", RGB(255, 255, 0));
        t.limitSegments = {PlotLimitSegment{3, -12.5, -12.5, c.low, c.high}};
        t.limitTestOn = 1;
        t.limitLineShown = 1;
        std::vector<PlotTrace> one = {t};
        const QImage shown = RenderGraph(graph, ch, one);
        EXPECT_EQ(one[0].drawnLimitPassed, c.passed) << c.low;
        // The bracket halfway between the second and the third point.
        const QPoint* at = graph.GetPointBuffer();
        const int x = (at[1].x() + at[2].x()) / 2;
        const int yLow = graph.ValueToPoint(ch, one[0], -12.5, c.low).y();
        EXPECT_TRUE(IsColor(shown, x + 1, yLow + 1, c.passed ? RGB(255, 255, 0) : kLimitLineColor)) << c.low;
    }

    // A ripple band over the whole sweep: 8 dB peak to peak.
    struct Band
    {
        double limit;
        int passed;
    } const bands[] = {{4, 0}, {20, 1}};
    for (const Band& c : bands)
    {
        PlotTrace t = MakeTrace(0, data, "Tr1 ", "", RGB(255, 255, 0));
        t.rippleSegments = {PlotRippleSegment{1, -20, 0, c.limit}};
        t.rippleTestOn = 1;
        t.ripplePassed = 1 - c.passed;
        std::vector<PlotTrace> one = {t};
        RenderGraph(graph, ch, one);
        EXPECT_EQ(one[0].ripplePassed, c.passed) << c.limit;
        ASSERT_EQ(one[0].rippleFailFlags.size(), 1u);
        EXPECT_EQ(one[0].rippleFailFlags[0], 1 - c.passed) << c.limit;
    }
}

// A CW time sweep measures every point at one frequency, drawn evenly across
// the plot: a limit segment reaching over that frequency limits every point
// at its value there, and it and a ripple band's lines run across the plot.
TEST(GraphPaint, SweepOfNoSpanDrawsItsLimitsAcrossThePlot)
{
    EnsurePlotApp();
    CGraphView graph(0, 0, nullptr);
    graph.resize(610, 455);
    const std::vector<double> cw(5, 1.45e9);
    const std::vector<double> data = {0, 1, 0, 1, 0};
    PlotChannel ch = ChannelOver(cw);
    ch.sweepType = CodeOf(SweepType::LinearFrequency);
    auto across = [&](const QImage& image, double value)
    {
        const QPoint* pts = graph.GetPointBuffer();
        const int y = graph.ValueToPoint(ch, MakeTrace(0, data, "", "", 0), 1.45e9, value).y();
        int red = 0;
        for (int x = pts[0].x() + 1; x < pts[4].x(); ++x)
            red += IsColor(image, x, y, kLimitLineColor);
        return red > (pts[4].x() - pts[0].x()) * 9 / 10;
    };
    {
        // An upper limit sloping from 10 at 1.4 GHz to 0 at 1.5 GHz: 5 at
        // the CW frequency.
        PlotTrace t = MakeTrace(0, data, "Tr1 ", "", RGB(255, 255, 0));
        t.limitSegments = {PlotLimitSegment{1, 1.4e9, 1.5e9, 10, 0}};
        t.limitTestOn = 1;
        t.limitLineShown = 1;
        std::vector<PlotTrace> traces = {t};
        const QImage image = RenderGraph(graph, ch, traces);
        EXPECT_TRUE(across(image, 5));
        // No single-stimulus bracket in the trace colour stands in for it.
        const QPoint at = graph.ValueToPoint(ch, traces[0], 1.45e9, 10);
        EXPECT_EQ(CountColor(image, QRect(at.x() - 6, at.y() - 10, 14, 20), RGB(255, 255, 0)), 0);
    }
    {
        // Peak to peak 1 over the points inside the band; a limit of 2
        // centres the band on 0.5: its lines at 1.5 and -0.5.
        PlotTrace t = MakeTrace(0, data, "Tr1 ", "", RGB(255, 255, 0));
        t.rippleSegments = {PlotRippleSegment{1, 1.4e9, 1.5e9, 2}};
        t.rippleTestOn = 1;
        t.rippleLineShown = 1;
        std::vector<PlotTrace> traces = {t};
        const QImage image = RenderGraph(graph, ch, traces);
        EXPECT_EQ(traces[0].ripplePassed, 1);
        EXPECT_TRUE(across(image, 1.5));
        EXPECT_TRUE(across(image, -0.5));
    }
}

// A limit segment wholly below or above the sweep limits no point, and
// shows nowhere: not as a stroke at the edge it would be cut to.
TEST(GraphPaint, ASegmentOutsideTheSweepShowsNowhere)
{
    EnsurePlotApp();
    CGraphView graph(0, 0, nullptr);
    graph.resize(610, 455);
    const std::vector<double> stim = {1e9, 2e9, 3e9};
    const std::vector<double> data = {0, 0, 0};
    PlotChannel ch = ChannelOver(stim);
    ch.sweepType = CodeOf(SweepType::LinearFrequency);
    const PlotLimitSegment outside[] = {
        {1, 0.2e9, 0.5e9, 10, -10},  // sloped, below the start
        {3, 0.5e9, 0.5e9, -10, 10},  // single stimulus below the start
        {2, 3.5e9, 4e9, -10, 10},    // sloped, above the stop
    };
    for (const PlotLimitSegment& seg : outside)
    {
        PlotTrace t = MakeTrace(0, data, "Tr1 ", "", RGB(255, 255, 0));
        t.limitSegments = {seg};
        t.limitTestOn = 1;
        t.limitLineShown = 1;
        std::vector<PlotTrace> traces = {t};
        const QImage image = RenderGraph(graph, ch, traces);
        EXPECT_EQ(CountColor(image, image.rect(), kLimitLineColor), 0) << seg.stimulusStart;
        EXPECT_EQ(traces[0].drawnLimitPassed, 1) << seg.stimulusStart;
    }
}

// A segment sweep tests a single stimulus only within its own points, as
// the test after the sweep does, not up to the start and stop settings:
// beyond the last point there is no data to compare.
TEST(GraphPaint, SegmentSweepTestsASingleStimulusWithinItsPointsOnly)
{
    EnsurePlotApp();
    CGraphView graph(0, 0, nullptr);
    graph.resize(610, 455);
    const std::vector<double> stim = {1e9, 1.5e9, 1.95e9};
    const std::vector<double> data = {0, 2, 4};
    PlotChannel ch = ChannelOver(stim);
    ch.startStimulus = 0.9e9;
    ch.stopStimulus = 2e9;
    ch.sweepType = CodeOf(SweepType::Segment);
    struct Case
    {
        double stimulus;
        int passed;
    } cases[] = {{1.97e9, 1}, {0.95e9, 1}, {1.95e9, 0}, {1.25e9, 1}, {1.7e9, 0}};
    for (const Case& c : cases)
    {
        PlotTrace t = MakeTrace(0, data, "Tr1 ", "", RGB(255, 255, 0));
        t.limitSegments = {PlotLimitSegment{3, c.stimulus, c.stimulus, 0.5, 2.5}};
        t.limitTestOn = 1;
        std::vector<PlotTrace> traces = {t};
        RenderGraph(graph, ch, traces);
        EXPECT_EQ(traces[0].drawnLimitPassed, c.passed) << c.stimulus;
    }
}

// On a Smith or polar chart the graph tests a single stimulus against the
// value the chart reads out (resistance, magnitude in dB), not against the
// first coordinate of its points.
TEST(GraphPaint, ChartsTestASingleStimulusAgainstTheirReadout)
{
    EnsurePlotApp();
    CGraphView graph(0, 0, nullptr);
    graph.resize(610, 455);
    const std::vector<double> stim = {1e9, 2e9, 3e9};
    const std::vector<double> re = {0.2, 0.2, 0.2}, im = {0, 0, 0};
    PlotChannel ch = ChannelOver(stim);
    struct Case
    {
        const char* format;
        DisplayType displayType;
        double low, high;
        int passed;
    } cases[] = {
        {"Smith(R+jX)", DisplayType::Smith, 70, 80, 1},   {"Smith(R+jX)", DisplayType::Smith, 0.1, 0.3, 0},
        {"Polar(Log)", DisplayType::Polar, -15, -13, 1}, {"Polar(Log)", DisplayType::Polar, 0.1, 0.3, 0},
    };
    for (const Case& c : cases)
    {
        PlotTrace t = MakeTrace(0, re, "Tr1 ", "", RGB(255, 255, 0));
        t.data2 = im.data();
        t.formatName = c.format;
        t.displayType = c.displayType;
        t.limitSegments = {PlotLimitSegment{3, 1.5e9, 1.5e9, c.low, c.high}};
        t.limitTestOn = 1;
        std::vector<PlotTrace> traces = {t};
        RenderGraph(graph, ch, traces);
        EXPECT_EQ(traces[0].drawnLimitPassed, c.passed) << c.format << " " << c.low;
    }
}

// A trace that a maximised trace hides is still tested against its
// single-stimulus limits on every paint: its result row reads the data of
// this sweep, not of the last sweep it was drawn in. It stays undrawn.
TEST(GraphPaint, HiddenTraceOfAMaximisedGraphKeepsItsLimitResultCurrent)
{
    EnsurePlotApp();
    CGraphView graph(0, 0, nullptr);
    graph.resize(610, 455);
    const std::vector<double> stim = {1e9, 2e9, 3e9};
    const std::vector<double> flat = {-30, -30, -30}, data = {0, 2, 4};
    PlotChannel ch = ChannelOver(stim, 2);
    ch.maximizeTrace = 1;
    ch.activeTrace = 0;
    const COLORREF hiddenColor = RGB(0, 255, 255);
    struct Case
    {
        double stimulus;
        int stale, passed;
    } cases[] = {{2.6e9, 1, 0}, {2e9, 0, 1}};
    for (const Case& c : cases)
    {
        PlotTrace hidden = MakeTrace(1, data, "Tr2 ", "", hiddenColor);
        hidden.limitSegments = {PlotLimitSegment{3, c.stimulus, c.stimulus, 1, 3}};
        hidden.limitTestOn = 1;
        hidden.limitLineShown = 1;
        hidden.drawnLimitPassed = c.stale;
        std::vector<PlotTrace> traces = {MakeTrace(0, flat, "Tr1 ", "", RGB(255, 255, 0)), hidden};
        const QImage image = RenderGraph(graph, ch, traces);
        EXPECT_EQ(traces[1].drawnLimitPassed, c.passed) << c.stimulus;
        EXPECT_EQ(CGraphView::LimitResultText(traces[1]), c.passed ? "Tr2 : Pass" : "Tr2 : Fail");
        // Nothing of the hidden trace below its result row: no line, no bracket.
        const PlotRect plot = graph.GetPlotRect();
        EXPECT_EQ(CountColor(image, QRect(0, plot.top + 30, 610, 455 - plot.top - 30), hiddenColor), 0);
        EXPECT_EQ(CountColor(image, QRect(0, plot.top + 30, 610, 455 - plot.top - 30), kLimitLineColor), 0);
    }
}

// A graph lower than the plot's margins has no plot area: its reference
// arrows, grid, frame and trace line stay out of the legend band, and the
// limit test still reads the line. A graph with room draws them.
TEST(GraphPaint, NothingOfThePlotWithoutAPlotArea)
{
    EnsurePlotApp();
    SyntheticSweep sweep(51, 1e9, 3e9);
    PlotChannel ch = MakeChannel(sweep);
    const struct
    {
        int w, h;
        bool plotArea;
    } cases[] = {{75, 40, false}, {400, 300, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.h);
        const QRect all(0, 0, c.w, c.h);
        CGraphView graph(0, 0, nullptr);
        graph.resize(c.w, c.h);
        {
            // Without points the arrows are the trace colour's only pixels.
            PlotChannel none = ch;
            none.points = 0;
            std::vector<PlotTrace> traces = {MakeTrace(0, sweep.s21Db, "", "", RGB(255, 255, 0))};
            const QImage image = RenderGraph(graph, none, traces);
            ASSERT_EQ(graph.GetPlotRect().Height() >= 0, c.plotArea);
            EXPECT_EQ(CountColor(image, all, RGB(255, 255, 0)) > 0, c.plotArea) << "the reference arrows";
            EXPECT_EQ(CountColor(image, all, kPlotGridColor) > 0, c.plotArea) << "the grid";
            EXPECT_EQ(CountColor(image, all, kPlotLabelColor) > 0, c.plotArea) << "the frame";
        }
        // The line with its number, and a single-stimulus limit it misses.
        PlotTrace t = MakeTrace(0, sweep.s21Db, "", "", RGB(0, 255, 255));
        t.limitSegments = {PlotLimitSegment{3, 2e9, 2e9, 50, 60}};
        t.limitTestOn = 1;
        t.limitLineShown = 1;
        std::vector<PlotTrace> traces = {t};
        const QImage image = RenderGraph(graph, ch, traces);
        EXPECT_EQ(CountColor(image, all, RGB(0, 255, 255)) > 0, c.plotArea) << "the trace line";
        EXPECT_EQ(traces[0].drawnLimitPassed, 0) << "the limit test";
    }
}

// A legend too long for its graph ends at the last whole word that fits:
// the band shows what the same graph shows for that part of the legend
// alone, and no piece of the number after it.
TEST(GraphPaint, LegendEndsAtTheLastWholeWord)
{
    EnsurePlotApp();
    SyntheticSweep sweep(51, 1e9, 3e9);
    PlotChannel ch = MakeChannel(sweep);
    const std::string whole = "S21 Log Mag 10.00dB/ Ref -25.00dB";
    const std::string kept = "S21 Log Mag 10.00dB/ Ref";
    auto legendBand = [&](int width, const std::string& legend)
    {
        CGraphView graph(0, 0, nullptr);
        graph.resize(width, 300);
        std::vector<PlotTrace> traces = {MakeTrace(0, sweep.s21Db, "Tr1 ", legend.c_str(), RGB(255, 255, 0))};
        return RenderGraph(graph, ch, traces).copy(0, 2, width, 24);
    };
    // The rightmost legend pixel of a text in a wide graph.
    auto inkRight = [&](const std::string& legend)
    {
        const QImage band = legendBand(1200, legend);
        int right = -1;
        for (int y = 0; y < band.height(); ++y)
            for (int x = 0; x < band.width(); ++x)
                if (IsColor(band, x, y, RGB(255, 255, 0)))
                    right = std::max(right, x);
        return right;
    };
    // A graph that ends in the middle of the last number.
    const int width = (inkRight(kept) + inkRight(whole)) / 2;
    ASSERT_GT(width, inkRight(kept) + 8);
    EXPECT_EQ(legendBand(width, whole), legendBand(width, kept));
}

// Two entries a row, the odd last entry across the whole row; the
// highlighted trace's title on its colour; maximize shows the active trace
// only.
TEST(GraphPaint, LegendLayoutAndTexts)
{
    EnsurePlotApp();
    CGraphView graph(0, 1, nullptr);
    graph.resize(800, 400);
    SyntheticSweep sweep(51, 1e9, 3e9);
    PlotChannel ch = MakeChannel(sweep);
    std::vector<PlotTrace> traces = {
        MakeTrace(0, sweep.s21Db, "Tr1 ", "S21 Log Mag", RGB(255, 255, 0)),
        MakeTrace(1, sweep.s11Db, "Tr2 ", "S11 Log Mag", RGB(0, 255, 255)),
        MakeTrace(2, sweep.s11Db, "Tr3 ", "S12 Log Mag", RGB(255, 0, 255)),
    };
    traces[1].highlighted = 1;
    QImage image(graph.size(), QImage::Format_RGB32);
    {
        QPainter p(&image);
        graph.Render(&p, ch, traces);
    }
    image.save(QString::fromStdString(ArtifactFolder() + "/graph_legend_three.png"));
    EXPECT_EQ(graph.GetBandHeight(), 54);
    EXPECT_EQ(traces[0].legendRect, GdiRect(2, 2, 398, 26));
    EXPECT_EQ(traces[2].legendRect, GdiRect(2, 26, 800, 50));
    // The highlighted entry: its rectangle is the description's box after
    // the title, and the title sits on the trace colour.
    EXPECT_EQ(traces[1].legendRect.top(), 2);
    EXPECT_GT(traces[1].legendRect.left(), 402);
    EXPECT_EQ(GdiRight(traces[1].legendRect), 800);
    EXPECT_GT(CountColor(image, QRect(403, 4, traces[1].legendRect.left() - 404, 18), RGB(0, 255, 255)), 50);
    EXPECT_EQ(CountColor(image, QRect(2, 4, 40, 18), RGB(255, 255, 0)) > 0, true);
    // The first entry reads its title followed by its description: the same
    // pixels as that text drawn alone into the entry's box.
    {
        QImage expected = BlackImage(800, 60);
        QPainter p(&expected);
        {
            AutoGdiObj::CAutoFont font(&p, 24, "Verdana", 400);
            CGraphView::DrawTextBox(&p, GdiRect(2, 2, 398, 26), "Tr1 S21 Log Mag", RGB(255, 255, 0), 0,
                                   BK_TRANSPARENT, DT_VCENTER);
        }
        p.end();
        EXPECT_EQ(image.copy(0, 0, 400, 26), expected.copy(0, 0, 400, 26));
    }
    EXPECT_EQ(CountColor(image, QRect(2, 28, 40, 18), RGB(255, 0, 255)) > 0, true);
    // A tag's doubled ampersand is drawn once, as the title shows it.
    {
        auto drawn = [](const std::string& text)
        {
            QImage picture = BlackImage(400, 30);
            {
                QPainter p(&picture);
                AutoGdiObj::CAutoFont font(&p, 24, "Verdana", 400);
                CGraphView::DrawTextBox(&p, GdiRect(2, 2, 398, 26), text, RGB(255, 255, 0), 0, BK_TRANSPARENT,
                                       DT_VCENTER);
            }
            return picture;
        };
        EXPECT_EQ(drawn("Tr1 S21 Log Mag [D&&M]"), drawn("Tr1 S21 Log Mag [D&M]"));
    }

    ch.maximizeTrace = 1;
    ch.activeTrace = 2;
    for (auto& t : traces)
        t.legendRect = QRect();
    {
        QPainter p(&image);
        graph.Render(&p, ch, traces);
    }
    EXPECT_EQ(graph.GetBandHeight(), 30);
    EXPECT_TRUE(traces[0].legendRect.isNull());
    EXPECT_EQ(traces[2].legendRect.top(), 2);
    EXPECT_GT(CountColor(image, QRect(2, 4, 30, 18), RGB(255, 0, 255)), 50); // title on its colour
}

TEST(GraphPaint, ResultRows)
{
    PlotTrace t;
    t.number = 0;
    t.title = "Tr1 ";
    t.rippleTestOn = 1;
    t.ripplePassed = 0;
    t.rippleValueMode = 2;
    t.rippleBand = 1;
    t.rippleMargin = 0.25;
    t.rippleBandTested = 1;
    t.formatUnit = "dB";
    EXPECT_EQ(CGraphView::RippleResultText(t), "Ripl1: Fail B1: 0.2500dB");
    t.rippleValueMode = 0;
    t.ripplePassed = 1;
    EXPECT_EQ(CGraphView::RippleResultText(t), "Ripl1: Pass");
    t.rippleValueMode = 1;
    t.rippleValue = 1.5;
    EXPECT_EQ(CGraphView::RippleResultText(t), "Ripl1: Pass B1: 1.5000dB");
    // Band 12 was not computed: no value, rather than another band's.
    t.rippleBand = 12;
    t.rippleBandTested = 0;
    t.ripplePassed = 0;
    EXPECT_EQ(CGraphView::RippleResultText(t), "Ripl1: Fail");
}

// The drawing shortcuts (column decimation, charts copied from the last one
// drawn) change no pixel of a whole graph: 20001-point traces with noise on
// a rectangular graph, two Smith traces of different scales, and polar.
TEST(GraphPaint, FastDrawingGivesTheSamePixelsAt20001Points)
{
    EnsurePlotApp();
    SyntheticSweep sweep(20001, 1e9, 3e9);
    std::vector<double> noisy = sweep.s21Db;
    for (size_t i = 0; i < noisy.size(); ++i)
        noisy[i] += 0.8 * std::sin(i * 12.9898) * std::sin(i * 78.233);
    PlotChannel ch = MakeChannel(sweep);
    auto render = [&](bool fast, std::vector<PlotTrace> traces)
    {
        CGraphView graph(0, 0, nullptr);
        graph.resize(700, 420);
        graph.SetFastDrawing(fast);
        QImage image(graph.size(), QImage::Format_RGB32);
        QPainter p(&image);
        graph.Render(&p, ch, traces);
        graph.Render(&p, ch, traces); // the second paint uses the chart cache
        return image;
    };
    PlotTrace a = MakeTrace(0, noisy, "Tr1 ", "S21", RGB(255, 255, 0));
    PlotTrace b = MakeTrace(1, sweep.s11Db, "Tr2 ", "S11", RGB(0, 255, 255));
    a.refPosition = b.refPosition = 9;
    EXPECT_EQ(render(true, {a, b}), render(false, {a, b}));

    PlotTrace s1 = MakeTrace(0, sweep.s11Re, "Tr1 ", "S11 Smith", RGB(255, 255, 0));
    s1.data2 = sweep.s11Im.data();
    s1.displayType = DisplayType::Smith;
    s1.scalePerDiv = 1;
    PlotTrace s2 = s1;
    s2.number = 1;
    s2.scalePerDiv = 0.5;
    s2.formatName = "Smith(G+jB)";
    EXPECT_EQ(render(true, {s1, s2}), render(false, {s1, s2}));
    PlotTrace p1 = s1;
    p1.displayType = DisplayType::Polar;
    EXPECT_EQ(render(true, {p1, p1}), render(false, {p1, p1}));
}

// Sweep kinds on the graticule: a power sweep labels its ends with trimmed
// dBm values and spaces the points evenly; a logarithmic sweep draws the
// decade lines.
TEST(GraphPaint, PowerAndLogarithmicSweeps)
{
    EnsurePlotApp();
    CGraphView graph(0, 0, nullptr);
    graph.resize(610, 455);
    std::vector<double> stim = {-10, -5, 0, 5};
    const std::vector<double> data = {0, 0, 0, 0};
    PlotChannel ch;
    ch.sweepType = 4;
    ch.points = 4;
    ch.stimulus = stim.data();
    ch.powerSweepStart = -10;
    ch.powerSweepStop = 5;
    ch.startStimulus = ch.stopStimulus = 1e9;
    ch.traceCount = 1;
    std::string start, stop;
    CGraphView::GetStimulusRangeTexts(ch, start, stop);
    EXPECT_EQ(start, "-10dBm");
    EXPECT_EQ(stop, "5dBm");
    std::vector<PlotTrace> traces = {MakeTrace(0, data, "Tr1 ", "", RGB(255, 255, 0))};
    QImage image(graph.size(), QImage::Format_RGB32);
    {
        QPainter p(&image);
        graph.Render(&p, ch, traces);
    }
    const QPoint* pts = graph.GetPointBuffer();
    EXPECT_EQ(pts[0].x(), 80);
    EXPECT_EQ(pts[1].x(), 253); // 80 + 520 / 3, rounded
    EXPECT_EQ(pts[3].x(), 600);

    // 1 MHz .. 8.5 GHz logarithmic: the 10 MHz, 100 MHz and 1 GHz lines.
    std::vector<double> logStim = {1e6, 1e7, 1e8, 1e9, 8.5e9};
    ch.sweepType = 2;
    ch.points = 5;
    ch.stimulus = logStim.data();
    ch.startStimulus = 1e6;
    ch.stopStimulus = 8.5e9;
    std::vector<double> low = {-45, -45, -45, -45, -45};
    traces = {MakeTrace(0, low, "Tr1 ", "", RGB(255, 255, 0))};
    {
        QPainter p(&image);
        graph.Render(&p, ch, traces);
    }
    const double decades = std::log10(8.5e9) - 6;
    for (double f : {1e7, 1e8, 1e9, 2e9})
    {
        const int x = int(80 + (std::log10(f) - 6) / decades * 520);
        EXPECT_TRUE(IsColor(image, x, 60, kPlotGridColor)) << f;
    }
    EXPECT_TRUE(IsColor(image, int(80 + (std::log10(3e8) - 6) / decades * 520) + 3, 60, RGB(0, 0, 0)));
}

// The ripple a Smith chart evaluates as it draws is that of the values it
// reads out: here the magnitude in dB of points whose real part is 0.
TEST(GraphPaint, SmithChartRippleIsThatOfTheReadOutValue)
{
    EnsurePlotApp();
    CGraphView graph(0, 0, nullptr);
    graph.resize(610, 455);
    const std::vector<double> stim = {1e9, 2e9, 3e9, 4e9};
    const std::vector<double> re = {0, 0, 0, 0};
    const std::vector<double> im = {0.1, 0.3, 0.6, 1.0};
    PlotChannel ch;
    ch.points = 4;
    ch.stimulus = stim.data();
    ch.startStimulus = 1e9;
    ch.stopStimulus = 4e9;
    ch.traceCount = 1;
    PlotTrace smith = MakeTrace(0, re, "Tr1 ", "S11 Smith(Log)", RGB(255, 255, 0));
    smith.data2 = im.data();
    smith.displayType = DisplayType::Smith;
    smith.formatName = "Smith(Log)";
    smith.scalePerDiv = 1;
    smith.rippleTestOn = 1;
    smith.rippleSegments = {PlotRippleSegment{1, 1e9, 4e9, 3.0}};
    smith.rippleBand = 1;
    std::vector<PlotTrace> traces = {smith};
    RenderGraph(graph, ch, traces);
    EXPECT_NEAR(traces[0].rippleValue, 20, 1e-9);
    EXPECT_EQ(traces[0].ripplePassed, 0);
    ASSERT_EQ(traces[0].rippleFailFlags.size(), 1u);
    EXPECT_EQ(traces[0].rippleFailFlags[0], 1);
}

// A sloped limit of a logarithmic sweep runs straight in hertz, as the test
// takes it: on the log axis the line passes through the limit of each
// frequency, not along the chord between its ends.
TEST(GraphPaint, SlopedLimitOnALogAxisFollowsTheTestedLimit)
{
    EnsurePlotApp();
    CGraphView graph(0, 0, nullptr);
    graph.resize(610, 455);
    const int n = 201;
    std::vector<double> stim(n);
    for (int i = 0; i < n; ++i)
        stim[size_t(i)] = 1e8 * std::pow(40.0, double(i) / (n - 1));
    const std::vector<double> data(n, -48);
    PlotChannel ch;
    ch.sweepType = 2;
    ch.points = n;
    ch.stimulus = stim.data();
    ch.startStimulus = 1e8;
    ch.stopStimulus = 4e9;
    ch.traceCount = 1;
    std::vector<PlotTrace> traces = {MakeTrace(0, data, "Tr1 ", "", RGB(255, 255, 0))};
    traces[0].limitSegments = {PlotLimitSegment{1, 1e8, 4e9, -40, 0}};
    traces[0].limitLineShown = 1;
    const QImage image = RenderGraph(graph, ch, traces);
    Save(image, "graph_limit_log_slope.png");
    auto tested = [](double f) { return -40 + 40 * (f - 1e8) / (4e9 - 1e8); };
    for (double f : {3e8, 1e9, 2e9, 3e9})
    {
        const QPoint on = graph.ValueToPoint(ch, traces[0], f, tested(f));
        int red = 0;
        for (int dy = -1; dy <= 1; ++dy)
            red += IsColor(image, on.x(), on.y() + dy, kLimitLineColor);
        EXPECT_GT(red, 0) << f;
    }
    // At 1 GHz the chord lies some 9 dB above the tested limit: nothing there.
    const QPoint chord = graph.ValueToPoint(ch, traces[0], 1e9, -40 + 40 * std::log(10.0) / std::log(40.0));
    EXPECT_EQ(CountColor(image, QRect(chord.x() - 2, chord.y() - 2, 5, 5), kLimitLineColor), 0);
}

// A sloped limit that reaches past an end of the sweep, of itself or by the
// stimulus offset, is drawn from that end at the value of its own line
// there, which is what the test takes: not from its unmoved end value.
TEST(GraphPaint, SlopedLimitCutAtTheSweepEndFollowsTheTestedLimit)
{
    EnsurePlotApp();
    struct Case
    {
        const char* name;
        PlotLimitSegment segment;
        double stimulusOffset, responseOffset;
        double inside; // a frequency near the sweep end it is cut at
        double chord;  // the value there of a line from that end at the unmoved end value
    } cases[] = {
        {"before the start", {1, 0.5e9, 2e9, -10, -40}, 0, 0, 1.1e9, -13},
        {"past the stop by the offsets", {1, 2e9, 3e9, -40, -10}, 0.5e9, 5, 2.9e9, -11},
    };
    for (const Case& c : cases)
    {
        CGraphView graph(0, 0, nullptr);
        graph.resize(610, 455);
        SyntheticSweep sweep(201, 1e9, 3e9);
        PlotChannel ch = MakeChannel(sweep);
        ch.traceCount = 1;
        const std::vector<double> data(201, -48);
        std::vector<PlotTrace> traces = {MakeTrace(0, data, "Tr1 ", "", RGB(255, 255, 0))};
        traces[0].limitSegments = {c.segment};
        traces[0].limitLineShown = 1;
        traces[0].limitStimulusOffset = c.stimulusOffset;
        traces[0].limitResponseOffset = c.responseOffset;
        const QImage image = RenderGraph(graph, ch, traces);
        Save(image, "graph_limit_cut_slope.png");
        const double f1 = c.segment.stimulusStart + c.stimulusOffset;
        const double f2 = c.segment.stimulusStop + c.stimulusOffset;
        const double r1 = c.segment.responseStart + c.responseOffset;
        const double r2 = c.segment.responseStop + c.responseOffset;
        auto tested = [&](double f) { return r1 + (r2 - r1) * (f - f1) / (f2 - f1); };
        // Near the cut end and inside the sweep, on the tested line.
        for (double f : {c.inside, (std::max(f1, 1e9) + std::min(f2, 3e9)) / 2})
        {
            const QPoint on = graph.ValueToPoint(ch, traces[0], f, tested(f));
            int red = 0;
            for (int dy = -1; dy <= 1; ++dy)
                red += IsColor(image, on.x(), on.y() + dy, kLimitLineColor);
            EXPECT_GT(red, 0) << c.name << " at " << f;
        }
        const QPoint chord = graph.ValueToPoint(ch, traces[0], c.inside, c.chord);
        EXPECT_EQ(CountColor(image, QRect(chord.x() - 2, chord.y() - 2, 5, 5), kLimitLineColor), 0) << c.name;
    }
}

// A time-domain trace is placed on its own time axis, whatever the sweep,
// and its limit ends use the time fraction.
TEST(GraphPaint, TimeDomainTraceUsesItsAxis)
{
    EnsurePlotApp();
    CGraphView graph(0, 0, nullptr);
    graph.resize(610, 455);
    const std::vector<double> stim = {1e9, 1.5e9, 2e9, 2.5e9, 3e9};
    const std::vector<double> axis = {0, 1e-9, 2e-9, 3e-9, 4e-9};
    const std::vector<double> data = {-50, -20, -10, -20, -50};
    PlotChannel ch;
    ch.sweepType = 2; // logarithmic sweep: the time axis stays linear
    ch.points = 5;
    ch.stimulus = stim.data();
    ch.startStimulus = 1e9;
    ch.stopStimulus = 3e9;
    ch.traceCount = 1;
    PlotTrace t = MakeTrace(0, data, "Tr1 ", "S11 Time", RGB(255, 255, 0));
    t.timeDomainOn = 1;
    t.timeDomainStart = 0;
    t.timeDomainStop = 4e-9;
    t.timeDomainAxis = axis.data();
    t.timeDomainStartText = "0s";
    t.timeDomainStopText = "4ns";
    std::vector<PlotTrace> traces = {t};
    QImage image(graph.size(), QImage::Format_RGB32);
    {
        QPainter p(&image);
        graph.Render(&p, ch, traces);
    }
    const QPoint* pts = graph.GetPointBuffer();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(pts[i].x(), 80 + 130 * i) << i;
    EXPECT_DOUBLE_EQ(CGraphView::GetTimeFraction(traces[0], 1e-9), 0.25);
    EXPECT_EQ(graph.ValueToPoint(ch, traces[0], 3e-9, 0).x(), 80 + 390);
}

// A graph too narrow for both stimulus labels keeps the start label and
// leaves the stop label out rather than drawing one over the other.
TEST(GraphPaint, NarrowGraphDrawsTheStimulusLabelsApart)
{
    EnsurePlotApp();
    SyntheticSweep sweep(201, 1e9, 3e9);
    PlotChannel ch = MakeChannel(sweep);
    const std::vector<double> data(201, -10.0);
    PlotTrace t = MakeTrace(0, data, "Tr1 ", "S21", RGB(255, 255, 0));
    for (const int width : {600, 170})
    {
        CGraphView graph(0, 0, nullptr);
        graph.resize(width, 200);
        std::vector<PlotTrace> traces = {t};
        const QImage image = RenderGraph(graph, ch, traces);
        const PlotRect plot = graph.GetPlotRect();
        QFont font = FontForFace("Verdana", 18, 400);
        const int startWidth = QFontMetrics(font).horizontalAdvance("1GHz");
        // The label row, right of the start label.
        const QRect beyondStart(plot.left + startWidth + 2, plot.bottom + 5,
                                plot.right - plot.left - startWidth - 1, 16);
        const int labelPixels = CountColor(image, beyondStart, kPlotLabelColor);
        if (width == 600)
            EXPECT_GT(labelPixels, 0) << "the stop label has room";
        else
            EXPECT_EQ(labelPixels, 0) << "no stop label over the start label";
        // The start label is always there.
        EXPECT_GT(CountColor(image, QRect(plot.left, plot.bottom + 5, startWidth, 16), kPlotLabelColor), 0);
    }
}

// Every response label keeps to the strip left of the plot, also for the
// largest values a reference or a scale can hold.
TEST(GraphPaint, ResponseLabelsKeepToTheirStripAtExtremeScales)
{
    EnsurePlotApp();
    const PlotRect plot{80, 30, 600, 430};
    const QFontMetrics metrics(FontForFace("Verdana", 18, 400));
    struct Case
    {
        double refValue;
        double scalePerDiv;
        int refPosition;
    } cases[] = {
        {0, 10, 5},         {1e300, 10, 5},   {-1.7976931348623157e308, 10, 5}, {1e300, 1e6, 0},
        {-1e25, 1e-11, 10}, {1e21, 1e6, 5},   {-1000, 1e6, 5},                  {1000, 1e-11, 5},
        {0, 1e30, 5},       {-1e30, 1e30, 10}, {5e21, 1e20, 5},
    };
    for (const Case& c : cases)
        for (const ResponseLabel& label : ResponseLabels(plot, 10, c.refValue, c.scalePerDiv, c.refPosition))
            EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(label.text)), plot.left - 10)
                << label.text << " (reference " << c.refValue << ", scale " << c.scalePerDiv << ")";
}
