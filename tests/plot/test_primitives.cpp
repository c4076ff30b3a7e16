#include <gtest/gtest.h>

#include "plot/plotpen.h"
#include "plottest.h"

namespace
{
constexpr COLORREF kRed = RGB(255, 0, 0);

std::vector<QPoint> LitPixels(const QImage& image)
{
    std::vector<QPoint> lit;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != QColor(Qt::black))
                lit.emplace_back(x, y);
    return lit;
}

QRect Bounds(const std::vector<QPoint>& pts)
{
    QRect r;
    for (const QPoint& p : pts)
        r |= QRect(p, QSize(1, 1));
    return r;
}
} // namespace

// Arrows are solid triangles just outside the point: right-pointing spans
// x - 7 .. x - 1, left-pointing x + 1 .. x + 7, up-pointing y + 1 .. y + 7;
// direction 2 draws nothing.
TEST(PlotPrimitives, ArrowGlyphsSitBesideTheirPoint)
{
    struct Case
    {
        int direction;
        QRect bounds;
        int count;
    } cases[] = {
        {0, QRect(QPoint(13, 13), QPoint(19, 26)), 14 + 12 + 10 + 8 + 6 + 4 + 2},
        {1, QRect(QPoint(21, 13), QPoint(27, 26)), 56},
        {3, QRect(QPoint(14, 21), QPoint(27, 27)), 56},
        {2, QRect(), 0},
    };
    for (const Case& c : cases)
    {
        QImage image = BlackImage(40, 40);
        {
            QPainter p(&image);
            CGraphView::DrawArrowGlyph(&p, 20, 20, kRed, c.direction);
        }
        const auto lit = LitPixels(image);
        EXPECT_EQ(int(lit.size()), c.count) << c.direction;
        EXPECT_EQ(Bounds(lit), c.bounds) << c.direction;
    }
}

TEST(PlotPrimitives, MarkerGlyphsAndTheirLabels)
{
    EnsurePlotApp();
    CGraphView graph(0, 0, nullptr);
    auto draw = [&](int marker, int kind)
    {
        QImage image = BlackImage(60, 80);
        QPainter p(&image);
        p.setFont(QFont("DejaVu Sans", 10));
        graph.DrawMarkerGlyph(&p, 30, 40, RGB(0, 255, 0), marker, kind);
        return image;
    };
    // Kind 2: apex on the point, base 14 above it from x - 4 to x + 4.
    const QImage m16 = draw(16, 2);
    EXPECT_TRUE(IsColor(m16, 30, 40, RGB(0, 255, 0)));
    EXPECT_TRUE(IsColor(m16, 26, 26, RGB(0, 255, 0)));
    EXPECT_TRUE(IsColor(m16, 33, 26, RGB(0, 255, 0)));
    EXPECT_FALSE(IsColor(m16, 30, 41, RGB(0, 255, 0)));
    // The label "R" lies above the base; marker 17 has the triangle only.
    auto above = [](const QImage& image)
    {
        int n = 0;
        for (const QPoint& p : LitPixels(image))
            n += p.y() < 26;
        return n;
    };
    EXPECT_GT(above(m16), 5);
    EXPECT_EQ(above(draw(17, 2)), 0);
    EXPECT_GT(above(draw(3, 2)), 5);
    // Kind 3 points the other way; kind 5 is one wide triangle below; kind
    // 1 draws nothing.
    const QImage k3 = draw(1, 3);
    EXPECT_TRUE(IsColor(k3, 26, 54, RGB(0, 255, 0)));
    EXPECT_EQ(Bounds(LitPixels(draw(1, 5))), QRect(QPoint(23, 40), QPoint(37, 47)));
    EXPECT_TRUE(LitPixels(draw(1, 1)).empty());
}

TEST(PlotPrimitives, FrameRectAndFailDot)
{
    EnsurePlotApp();
    QImage image = BlackImage(30, 30);
    {
        QPainter p(&image);
        CGraphView::DrawFrameRect(&p, 5, 5, 10, 6, RGB(160, 160, 160));
        EXPECT_EQ(p.brush().style(), Qt::NoBrush); // the hollow brush is put back as it was
    }
    const auto lit = LitPixels(image);
    EXPECT_EQ(Bounds(lit), QRect(5, 5, 10, 6));
    EXPECT_EQ(int(lit.size()), 2 * 10 + 2 * 4);

    QImage dot = BlackImage(10, 10);
    {
        QPainter p(&dot);
        CGraphView graph(0, 0, nullptr);
        graph.DrawFailDot(&p, 4, 4);
    }
    EXPECT_EQ(Bounds(LitPixels(dot)), QRect(3, 3, 3, 3));
    EXPECT_TRUE(IsColor(dot, 5, 5, kRed));
}

TEST(PlotPrimitives, TextBoxKeepsItsBackgroundSettings)
{
    EnsurePlotApp();
    QImage image = BlackImage(120, 40);
    QPainter p(&image);
    p.setFont(QFont("DejaVu Sans", 12));
    p.setPen(QPen(QColor(1, 2, 3)));
    CGraphView::DrawTextBox(&p, QRect(0, 0, 120, 30), "Tr1", RGB(0, 0, 0), RGB(255, 255, 0), BK_OPAQUE,
                           DT_LEFT);
    EXPECT_EQ(p.backgroundMode(), Qt::OpaqueMode);
    EXPECT_EQ(p.background().color(), QColor(255, 255, 0));
    EXPECT_EQ(p.pen().color(), QColor(1, 2, 3)); // the line pen is not the text colour
    p.end();
    // The opaque background covers the text's cells only.
    EXPECT_EQ(image.pixelColor(1, 1), QColor(255, 255, 0));
    EXPECT_EQ(image.pixelColor(110, 5), QColor(Qt::black));
}

TEST(PlotPrimitives, HotTextIsUnderlinedUnderTheCursorWhileHovering)
{
    EnsurePlotApp();
    CGraphView graph(0, 0, nullptr);
    const QRect box(10, 10, 150, 40);
    auto draw = [&](int hover, QPoint cursor)
    {
        QImage image = BlackImage(200, 60);
        QPainter p(&image);
        graph.SetHover(hover);
        graph.SetCursorOverride(&cursor);
        CPlotPen pen(&p, 1, RGB(0, 0, 255));
        graph.DrawHotText(&p, box, "MKR", RGB(255, 255, 255), DT_LEFT);
        return image;
    };
    auto blueRow = [](const QImage& image)
    {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == QColor(0, 0, 255))
                    return y;
        return -1;
    };
    const int lineHeight = QFontMetrics(graph.font()).height(); // not used for the check
    (void)lineHeight;
    const int underline = blueRow(draw(1, QPoint(20, 20)));
    ASSERT_GT(underline, 10);
    // 2 pixels above the bottom of the measured text box.
    QImage probe = BlackImage(10, 10);
    QPainter pp(&probe);
    AutoGdiObj::CAutoFont font(&pp, 24, "Kelta Lucida", 400);
    EXPECT_EQ(underline, 10 + pp.fontMetrics().height() - 2);
    EXPECT_EQ(blueRow(draw(0, QPoint(20, 20))), -1);
    EXPECT_EQ(blueRow(draw(1, QPoint(170, 20))), -1);
    graph.SetCursorOverride(nullptr);
}

TEST(PlotPrimitives, PointOnSegmentCases)
{
    struct Case
    {
        QPoint first, second;
        double a, b, c;
        QPoint expected;
        QPoint secondAfter;
    } cases[] = {
        {{10, 100}, {10, 200}, 0, 10, 2.5, {10, 125}, {10, 200}},      // vertical
        {{100, 50}, {300, 50}, 1e9, 2e9, 1.5e9, {200, 50}, {300, 50}}, // horizontal
        {{0, 0}, {100, 50}, 0, 1, 0.333, {33, 16}, {100, 50}},         // sloped: x rounded, y from x
        {{7, 9}, {20, 30}, 5, 5, 8, {7, 9}, {7, 9}},                   // a = b collapses the segment
    };
    for (const Case& c : cases)
    {
        QPoint first = c.first, second = c.second;
        EXPECT_EQ(CGraphView::PointOnSegment(first, second, c.a, c.b, c.c), c.expected);
        EXPECT_EQ(second, c.secondAfter);
    }
    EXPECT_EQ(CGraphView::GetGateGlyphRect(QPoint(50, 40)), QRect(QPoint(45, 30), QPoint(54, 39)));
}

TEST(PlotPrimitives, GateGlyphs)
{
    QImage image = BlackImage(40, 40);
    {
        QPainter p(&image);
        CGraphView::DrawGateFlag(&p, kRed, 20, 30, 0);
    }
    const auto lit = LitPixels(image);
    EXPECT_EQ(Bounds(lit), QRect(QPoint(20, 20), QPoint(25, 30))); // pole y - 9 .. y, pennant to x + 5
    QImage bar = BlackImage(40, 40);
    {
        QPainter p(&bar);
        CGraphView::DrawGateBar(&p, 20, 30, kRed);
    }
    EXPECT_EQ(Bounds(LitPixels(bar)), QRect(QPoint(15, 20), QPoint(24, 30)));
}

// A thin level or upright line is filled as the row or column of pixels
// the painter's line sets (start included, end left out, either direction),
// also where it runs off the image, across a clip and through a moved
// painter; a scaled or antialiased painter draws the line itself. Compared
// against a line drawn by the painter over an uneven background.
TEST(PlotPrimitives, LevelAndUprightLinesSetThePaintersLinePixels)
{
    EnsurePlotApp();
    QImage background(24, 20, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < background.height(); ++y)
        for (int x = 0; x < background.width(); ++x)
            background.setPixel(x, y, qRgb(x * 10, y * 12, (x * y) & 0xff));
    struct Painter
    {
        const char* name;
        QTransform transform;
        QRect clip;
        bool antialiased = false;
    } painters[] = {{"plain", QTransform(), QRect()},
                    {"moved", QTransform::fromTranslate(3, -2), QRect()},
                    {"clipped", QTransform::fromTranslate(-1, 1), QRect(4, 3, 9, 11)},
                    {"moved by half a pixel", QTransform::fromTranslate(0.5, 0.5), QRect()},
                    {"scaled", QTransform::fromScale(2, 2), QRect()},
                    {"antialiased", QTransform(), QRect(), true}};
    const auto draw = [&](const Painter& how, QPoint a, QPoint b, bool byPainter)
    {
        QImage image = background.copy();
        QPainter p(&image);
        p.setTransform(how.transform);
        if (!how.clip.isEmpty())
            p.setClipRect(how.clip);
        p.setRenderHint(QPainter::Antialiasing, how.antialiased);
        if (byPainter)
        {
            CPlotPen pen(&p, 1, kRed);
            DrawGdiLine(&p, a, b);
        }
        else
            CGraphView::DrawLine(&p, a.x(), a.y(), b.x(), b.y(), kRed, 1);
        return image;
    };
    int compared = 0;
    for (const Painter& how : painters)
        for (int u = -3; u <= 26; u += 1)
            for (int v = -3; v <= 26; v += 3)
                for (int at : {-1, 0, 5, 19, 23})
                {
                    const QPoint level[2] = {QPoint(u, at), QPoint(v, at)};
                    const QPoint upright[2] = {QPoint(at, u), QPoint(at, v)};
                    for (const QPoint* line : {level, upright})
                    {
                        ASSERT_TRUE(draw(how, line[0], line[1], false) == draw(how, line[0], line[1], true))
                            << how.name << " from " << line[0].x() << "," << line[0].y() << " to " << line[1].x()
                            << "," << line[1].y();
                        ++compared;
                    }
                }
    EXPECT_EQ(compared, 6 * 30 * 10 * 5 * 2);
}

// A plot pen over a painter already holding the same pen leaves it as it is
// (and leaves it selected afterwards); another colour or width is selected
// for the scope and the previous pen comes back.
TEST(PlotPrimitives, PlotPenKeepsTheSamePenAndRestoresAnother)
{
    EnsurePlotApp();
    QImage image = BlackImage(8, 8);
    QPainter p(&image);
    const QPen dashed(Qt::green, 3, Qt::DashLine);
    p.setPen(dashed);
    {
        CPlotPen pass(&p, 1, kRed);
        const QPen passPen = p.pen();
        EXPECT_EQ(passPen, QPen(QBrush(QColor(255, 0, 0)), 1, Qt::SolidLine, Qt::FlatCap));
        {
            CPlotPen same(&p, 0, kRed); // 0 and 1 are the same thin pen
            EXPECT_EQ(p.pen(), passPen);
        }
        EXPECT_EQ(p.pen(), passPen);
        for (const auto& [width, color] : {std::pair{1, RGB(0, 0, 255)}, std::pair{2, kRed}})
        {
            {
                CPlotPen other(&p, width, color);
                EXPECT_EQ(p.pen(), QPen(QBrush(ToQColor(color)), width, Qt::SolidLine, Qt::FlatCap)) << width;
            }
            EXPECT_EQ(p.pen(), passPen) << width;
        }
        // A pen equal but for its join is not the plot pen.
        QPen mitred = passPen;
        mitred.setJoinStyle(Qt::MiterJoin);
        p.setPen(mitred);
        {
            CPlotPen again(&p, 1, kRed);
            EXPECT_EQ(p.pen(), passPen);
        }
        EXPECT_EQ(p.pen(), mitred);
    }
    EXPECT_EQ(p.pen(), dashed);
}
