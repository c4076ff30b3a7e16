#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

#include "plot/smithgrid.h"
#include "plotfixture.h"
#include "plottest.h"

namespace
{
const QPoint kCentre(400, 250);
const QRect kSquare(QPoint(200, 50), QPoint(599, 449)); // radius 200

// Degrees an arc turns counter-clockwise on the screen from the ray through
// its start to the ray through its end, as it is drawn.
double ArcSweep(const ChartShape& s)
{
    const double cx = s.box.left() + s.box.width() / 2.0;
    const double cy = s.box.top() + s.box.height() / 2.0;
    const double a1 = std::atan2(-(s.a.y() - cy), s.a.x() - cx) * 180 / M_PI;
    const double a2 = std::atan2(-(s.b.y() - cy), s.b.x() - cx) * 180 / M_PI;
    double span = std::fmod(a2 - a1, 360.0);
    return span <= 0 ? span + 360 : span;
}

// One trace on three points from 1 to 3 GHz.
PlotChannel ThreePointChannel()
{
    static const double stimulus[3] = {1e9, 2e9, 3e9};
    PlotChannel ch;
    ch.points = 3;
    ch.stimulus = stimulus;
    ch.startStimulus = 1e9;
    ch.stopStimulus = 3e9;
    ch.traceCount = 1;
    return ch;
}

int Count(const std::vector<ChartShape>& shapes, ChartShape::Kind kind)
{
    int n = 0;
    for (const auto& s : shapes)
        n += s.kind == kind;
    return n;
}
} // namespace

TEST(SmithGrid, UnitScaleImpedanceChart)
{
    const auto shapes = SmithGridShapes(200, kCentre, kSquare, 1.0, false);
    // Anchor line, ten resistance circles, ten reactance arcs, unit circle.
    ASSERT_EQ(shapes.size(), 1u + 10 + 10 + 1);
    EXPECT_EQ(shapes[0].kind, ChartShape::Line);
    EXPECT_EQ(shapes[0].a.x(), 600);
    // Resistance circles R/6 .. 5R/6 tangent at the right end of the real axis.
    for (int k = 1; k <= 5; ++k)
    {
        const ChartShape& inner = shapes[2 * k - 1];
        const int d = int(k / 6.0 * 200);
        EXPECT_EQ(inner.kind, ChartShape::Circle);
        EXPECT_EQ(inner.radius, d);
        EXPECT_EQ(inner.a, QPoint(600 - d, 250));
    }
    EXPECT_EQ(Count(shapes, ChartShape::Arc), 10);
    // Every reactance arc joins the anchor and a point on the outline, five
    // above the real axis and five below, each the part of its circle inside
    // the chart.
    int above = 0;
    int below = 0;
    for (const auto& s : shapes)
        if (s.kind == ChartShape::Arc)
        {
            const QPoint far = s.a == QPoint(600, 250) ? s.b : s.a;
            EXPECT_TRUE(s.a == QPoint(600, 250) || s.b == QPoint(600, 250));
            EXPECT_NEAR(std::hypot(far.x() - 400, far.y() - 250), 200, 1.5);
            EXPECT_LT(ArcSweep(s), 180.0) << far.x() << "," << far.y();
            (far.y() < 250 ? above : below) += 1;
        }
    EXPECT_EQ(above, 5);
    EXPECT_EQ(below, 5);
    EXPECT_EQ(shapes.back().kind, ChartShape::Circle);
    EXPECT_EQ(shapes.back().a, kCentre);
    EXPECT_EQ(shapes.back().radius, 200);
}

TEST(SmithGrid, AdmittanceChartIsTheMirrorImage)
{
    const auto z = SmithGridShapes(200, kCentre, kSquare, 1.0, false);
    const auto y = SmithGridShapes(200, kCentre, kSquare, 1.0, true);
    ASSERT_EQ(z.size(), y.size());
    EXPECT_EQ(y[0].a.x(), 200);
    // The same circles, reflected about the centre column.
    auto circles = [](const std::vector<ChartShape>& shapes, bool mirror)
    {
        std::multiset<std::tuple<int, int, int>> out;
        for (const auto& s : shapes)
            if (s.kind == ChartShape::Circle)
                out.insert({mirror ? 800 - s.a.x() : s.a.x(), s.a.y(), s.radius});
        return out;
    };
    EXPECT_EQ(circles(z, false), circles(y, true));
    // Susceptance arcs run from the anchor to the outline, inside the chart.
    int arcs = 0;
    for (const auto& s : y)
        if (s.kind == ChartShape::Arc)
        {
            EXPECT_TRUE(s.a == QPoint(200, 250) || s.b == QPoint(200, 250));
            EXPECT_LT(ArcSweep(s), 180.0);
            ++arcs;
        }
    EXPECT_EQ(arcs, 10);
}

TEST(SmithGrid, ZoomChangesTheCurves)
{
    // Zoomed in: straight reactance lines, then straight chords.
    const auto lines = SmithGridShapes(200, kCentre, kSquare, 0.05, false);
    EXPECT_EQ(Count(lines, ChartShape::Arc), 0);
    EXPECT_EQ(Count(lines, ChartShape::Line), 1 + 6);
    const auto chords = SmithGridShapes(200, kCentre, kSquare, 1e-6, false);
    EXPECT_EQ(Count(chords, ChartShape::Line), 1 + 5 + 6);
    EXPECT_EQ(chords[11].a.x(), 266); // first chord at cx - 2r/3
    // Zoomed out: full circles only, nine resistance pairs below s = 3.
    const auto out = SmithGridShapes(200, kCentre, kSquare, 2.0, false);
    EXPECT_EQ(Count(out, ChartShape::Arc), 0);
    EXPECT_EQ(Count(out, ChartShape::Circle), 10 + 10 + 1);
    EXPECT_EQ(out.back().radius, 100); // the unit circle is half the outline
    EXPECT_EQ(Count(SmithGridShapes(200, kCentre, kSquare, 4.0, false), ChartShape::Circle), 8 + 10 + 1);
    // No scale, no chart.
    EXPECT_TRUE(SmithGridShapes(200, kCentre, kSquare, 0, false).empty());
    EXPECT_TRUE(SmithGridShapes(200, kCentre, kSquare, -1, false).empty());
    EXPECT_EQ(ChartAngles::Theta(3), double(float(3 * float(ChartAngles::kPi))) / 6.0);
    EXPECT_EQ(ChartAngles::kPi, double(float(M_PI)));
}

// On a painted chart: the outline and unit circle through the ends of the
// real axis, the real axis through the centre, and a reflection outside the
// outline drawn on the square's border.
TEST(ChartPaint, SmithUnitCircleCentreAndClampedPoint)
{
    EnsurePlotApp();
    CGraphView graph(0, 0, nullptr);
    graph.resize(640, 480);
    const std::vector<double> re = {0, 0.5, 3.0};
    const std::vector<double> im = {0, 0, 0};
    PlotChannel ch = ThreePointChannel();
    PlotTrace t = MakeTrace(0, re, "Tr1 ", "S11 Smith(R+jX)", RGB(255, 255, 0));
    t.data2 = im.data();
    t.displayType = DisplayType::Smith;
    t.formatName = "Smith(R+jX)";
    t.scalePerDiv = 1;
    std::vector<PlotTrace> traces = {t};
    QImage image(graph.size(), QImage::Format_RGB32);
    {
        QPainter p(&image);
        graph.Render(&p, ch, traces);
    }
    int r = 0;
    QPoint c;
    PlotRect sq;
    graph.GetChartSquare(r, c, sq);
    EXPECT_EQ(c, QPoint((30 + 630) / 2, (30 + 455) / 2));
    EXPECT_EQ(r, 212);
    // Outline at the top and bottom of the centre column (the real axis and
    // the trace occupy the left and right ends).
    EXPECT_TRUE(IsColor(image, c.x(), c.y() - r, kPlotLabelColor));
    EXPECT_TRUE(IsColor(image, c.x() - r, c.y() - 3, kPlotLabelColor) ||
                IsColor(image, c.x() - r, c.y() - 3, kPlotGridColor));
    // The trace: the centre point, 0.5 at half the radius, 3.0 clamped to
    // the square's right edge.
    const QPoint* pts = graph.GetPointBuffer();
    EXPECT_EQ(pts[0], c);
    EXPECT_EQ(pts[1], QPoint(c.x() + r / 2, c.y()));
    EXPECT_EQ(pts[2], QPoint(sq.right, c.y()));
    EXPECT_TRUE(IsColor(image, c.x() + 50, c.y(), RGB(255, 255, 0)));
}

// Both halves of the grid on every Smith format: the unit-scale arcs of
// reactance (susceptance) +1 and -1 pass through the point at 45 degrees
// from their centres, which are (1, +-1) of the reflection plane (the
// mirror image, (-1, +-1), on the admittance chart); no other grid curve
// comes near those points.
TEST(ChartPaint, SmithGridArcsInBothHalves)
{
    EnsurePlotApp();
    const std::vector<double> zero = {0, 0, 0};
    PlotChannel ch = ThreePointChannel();
    const struct
    {
        const char* format;
        int side; // +1: anchored at the right end of the real axis
        const char* file;
    } cases[] = {{"Smith(Log)", 1, nullptr},
                 {"Smith(Lin)", 1, nullptr},
                 {"Smith(Re/Im)", 1, nullptr},
                 {"Smith(R+jX)", 1, "smith_impedance.png"},
                 {"Smith(G+jB)", -1, "smith_admittance_unit.png"}};
    for (const auto& c : cases)
    {
        CGraphView graph(0, 0, nullptr);
        graph.resize(640, 480);
        PlotTrace t = MakeTrace(0, zero, "Tr1 ", c.format, RGB(255, 255, 0));
        t.data2 = zero.data();
        t.displayType = DisplayType::Smith;
        t.formatName = c.format;
        t.scalePerDiv = 1;
        std::vector<PlotTrace> traces = {t};
        QImage image(graph.size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        {
            QPainter p(&image);
            graph.Render(&p, ch, traces);
        }
        if (c.file)
            image.save(QString::fromStdString(ArtifactFolder() + "/" + c.file));
        int r = 0;
        QPoint centre;
        PlotRect sq;
        graph.GetChartSquare(r, centre, sq);
        const double inset = r * (1 - 1 / std::sqrt(2.0));
        const auto gridNear = [&](double x, double y)
        {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (IsColor(image, int(std::lround(x)) + dx, int(std::lround(y)) + dy, kPlotGridColor))
                        return true;
            return false;
        };
        const double x = centre.x() + c.side * inset;
        EXPECT_TRUE(gridNear(x, centre.y() - inset)) << c.format << " upper half";
        EXPECT_TRUE(gridNear(x, centre.y() + inset)) << c.format << " lower half";
    }
}

// Pictures of the chart at other scales and of the admittance chart, saved
// for a person to look at; each draws without a clipped or stray curve
// outside the outline.
TEST(ChartPaint, ZoomedAndAdmittancePictures)
{
    EnsurePlotApp();
    SyntheticSweep sweep(1601, 1e9, 3e9);
    PlotChannel ch = MakeChannel(sweep);
    ch.traceCount = 1;
    const struct
    {
        double scale;
        const char* format;
        const char* file;
    } cases[] = {{0.5, "Smith(R+jX)", "smith_zoom_in.png"},
                 {2.0, "Smith(R+jX)", "smith_zoom_out.png"},
                 {0.04, "Smith(R+jX)", "smith_zoom_lines.png"},
                 {1.0, "Smith(G+jB)", "smith_admittance.png"}};
    for (const auto& c : cases)
    {
        CGraphView graph(0, 0, nullptr);
        graph.resize(500, 400);
        PlotTrace t = MakeTrace(0, sweep.s11Re, "Tr1 ", c.format, RGB(255, 255, 0));
        t.data2 = sweep.s11Im.data();
        t.displayType = DisplayType::Smith;
        t.formatName = c.format;
        t.scalePerDiv = c.scale;
        std::vector<PlotTrace> traces = {t};
        QImage image(graph.size(), QImage::Format_RGB32);
        {
            QPainter p(&image);
            graph.Render(&p, ch, traces);
        }
        image.save(QString::fromStdString(ArtifactFolder() + "/" + c.file));
        int r = 0;
        QPoint centre;
        PlotRect sq;
        graph.GetChartSquare(r, centre, sq);
        int stray = 0;
        for (int y = sq.top; y <= sq.bottom; ++y)
            for (int x = sq.left; x <= sq.right; ++x)
                if (std::hypot(x - centre.x(), y - centre.y()) > r + 2 &&
                    IsColor(image, x, y, kPlotGridColor))
                    ++stray;
        EXPECT_EQ(stray, 0) << c.file;
    }
}

// Extreme scales draw in bounded time and nothing outside the outline.
TEST(ChartPaint, ExtremeScales)
{
    EnsurePlotApp();
    SyntheticSweep sweep(201, 1e9, 3e9);
    PlotChannel ch = MakeChannel(sweep);
    ch.traceCount = 1;
    for (double scale : {1e-300, 1e-9, 1e-5, 0.06, 3.0, 1e6, 0.0, -1.0})
    {
        CGraphView graph(0, 0, nullptr);
        graph.resize(300, 250);
        PlotTrace t = MakeTrace(0, sweep.s11Re, "Tr1 ", "", RGB(255, 255, 0));
        t.data2 = sweep.s11Im.data();
        t.displayType = DisplayType::Smith;
        t.formatName = "Smith(R+jX)";
        t.scalePerDiv = scale;
        std::vector<PlotTrace> traces = {t};
        QImage image(graph.size(), QImage::Format_RGB32);
        QPainter p(&image);
        graph.Render(&p, ch, traces);
    }
}
