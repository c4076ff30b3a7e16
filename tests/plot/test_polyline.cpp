/*
 * Checks that thinning a dense polyline to a few points per pixel column leaves its picture
 * unchanged. Draw paints the points into a black image, either whole or through
 * DrawDecimatedPolyline, and DifferingPixels counts where two such images disagree. The first test
 * pins the exact points DecimatePolyline keeps, and the last fixes which pixels a CGraphView line
 * covers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "plot/plotpen.h"
#include "plot/polyline.h"
#include "plottest.h"

namespace
{
QImage Draw(const std::vector<QPoint>& pts, bool decimate, int w, int h)
{
    QImage image = BlackImage(w, h);
    QPainter p(&image);
    CPlotPen pen(&p, 1, RGB(255, 255, 0));
    if (decimate)
    {
        std::vector<QPoint> scratch(pts.size());
        DrawDecimatedPolyline(&p, pts.data(), int(pts.size()), scratch.data());
    }
    else
        p.drawPolyline(pts.data(), int(pts.size()));
    return image;
}

// Loops over the size of a only, so b must be at least as large for the count to mean anything.
int DifferingPixels(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}
} // namespace

TEST(Polyline, ColumnRunsShrinkToFourPoints)
{
    // In column 1 the 7 goes, since the stretch from 9 to 2 already covers it; the doubled {2, 3}
    // comes out once.
    const std::vector<QPoint> in = {{0, 5}, {1, 5}, {1, 9}, {1, 2}, {1, 7}, {1, 6}, {2, 3}, {2, 3}, {3, 1}};
    std::vector<QPoint> out(in.size());
    const int m = DecimatePolyline(in.data(), int(in.size()), out.data());
    out.resize(m);
    // Column 1: first 5, then 9 (max, reached first), 2 (min), last 6.
    const std::vector<QPoint> expected = {{0, 5}, {1, 5}, {1, 9}, {1, 2}, {1, 6}, {2, 3}, {3, 1}};
    EXPECT_EQ(out, expected);
}

// The decimated line of a 20001-point trace sets exactly the pixels of the
// line through every point: noise, steps, flat runs, values clamped to the
// plot edges, and a line that turns back on itself.
TEST(Polyline, DecimatedDrawingSetsTheSamePixelsAsEveryPoint)
{
    const int w = 620, h = 300, n = 20001;
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0, 1);
    struct Case
    {
        const char* name;
        std::function<QPoint(int)> point;
    };
    const int left = 10, right = w - 11;
    // Adding 0.5 before the cast rounds to the nearest column: i = 0 gives 10 and i = 20000 gives
    // 609, so about 33 points share a column.
    auto x = [&](int i) { return int(left + double(i) * (right - left) / (n - 1) + 0.5); };
    std::vector<double> walk(n);
    double v = 150;
    for (int i = 0; i < n; ++i)
        walk[i] = v += noise(rng) * 3;
    const Case cases[] = {
        {"noise", [&](int i) { return QPoint(x(i), std::clamp(int(150 + 40 * noise(rng)), 10, 290)); }},
        {"filter",
         [&](int i)
         {
             const double f = double(i) / n;
             const double db =
                 f > 0.4 && f < 0.6 ? -1 + 0.5 * std::sin(f * 300) : -60 + 20 * std::sin(f * 40);
             return QPoint(x(i), std::clamp(int(20 - db * 4), 10, 290));
         }},
        {"steps", [&](int i) { return QPoint(x(i), (i / 500) % 2 ? 40 : 260); }},
        {"flat", [&](int) { return QPoint(0, 0) + QPoint(0, 100); }},
        {"clamped walk", [&](int i) { return QPoint(x(i), std::clamp(int(walk[i]), 10, 290)); }},
        {"back and forth",
         [&](int i)
         {
             // A cycle of 4000 points runs x from 10 to 609, then from 610 back to 11, so the same
             // columns recur in separate runs.
             const int k = i % 4000;
             return QPoint(k < 2000 ? 10 + k * 600 / 2000 : 610 - (k - 2000) * 600 / 2000,
                           20 + (i * 7919) % 260);
         }},
    };
    for (const Case& c : cases)
    {
        std::vector<QPoint> pts(n);
        // The noise case takes new random numbers at each call, so the points are stored once and
        // both drawings use the same ones.
        for (int i = 0; i < n; ++i)
            pts[i] = c.point(i);
        if (std::string(c.name) == "flat")
            for (int i = 0; i < n; ++i)
                pts[i].setX(x(i));
        const QImage full = Draw(pts, false, w, h);
        // A decimation that kept only the ends of each column would show.
        if (std::string(c.name) == "noise")
        {
            std::vector<QPoint> ends;
            // The tests for the first and last index come first, so pts[i - 1] and pts[i + 1] are
            // not read outside the vector.
            for (int i = 0; i < n; ++i)
                if (i == 0 || i == n - 1 || pts[i].x() != pts[i - 1].x() || pts[i].x() != pts[i + 1].x())
                    ends.push_back(pts[i]);
            EXPECT_GT(DifferingPixels(full, Draw(ends, false, w, h)), 1000);
        }
        const QImage decimated = Draw(pts, true, w, h);
        EXPECT_EQ(DifferingPixels(full, decimated), 0) << c.name;
        std::vector<QPoint> out(n);
        const int m = DecimatePolyline(pts.data(), n, out.data());
        // Four points per column is a limit only while x never turns back; a column entered again
        // is a new run with points of its own.
        if (std::string(c.name) != "back and forth")
        {
            EXPECT_LE(m, 4 * w) << c.name;
        }
    }
}

TEST(Polyline, LinesLeaveOutTheirEndPixel)
{
    QImage image = BlackImage(20, 20);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter p(&image);
        CGraphView::DrawLine(&p, 2, 5, 12, 5, RGB(255, 0, 0), 1);
        CGraphView::DrawLine(&p, 5, 2, 5, 4, RGB(0, 255, 0), 1);
    }
    EXPECT_TRUE(IsColor(image, 2, 5, RGB(255, 0, 0)));
    EXPECT_TRUE(IsColor(image, 11, 5, RGB(255, 0, 0)));
    EXPECT_TRUE(IsColor(image, 12, 5, RGB(0, 0, 0)));
    EXPECT_TRUE(IsColor(image, 5, 2, RGB(0, 255, 0)));
    EXPECT_TRUE(IsColor(image, 5, 3, RGB(0, 255, 0)));
    EXPECT_TRUE(IsColor(image, 5, 4, RGB(0, 0, 0)));
}
