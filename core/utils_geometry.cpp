/*
 * Clips segments with integer end points to a rectangle. ClipSegmentToRect sorts the cases by
 * which ends PointInRect accepts, and BisectToRectEdge moves an outside end to the border, for
 * which it needs an inside point to aim at. When both ends are outside, that point comes from
 * crossing the segment with the rectangle's diagonals, through SegmentsIntersect and
 * LineIntersection.
 */
#include "core/utils.h"

#include <algorithm>
#include <cstdlib>

namespace
{

// Sign of the cross product (b - a) x (c - a), exact for every int32 input.
int CrossSign(GeoPoint a, GeoPoint b, GeoPoint c)
{
    // A difference of two int32 values can reach 2^32 - 1, so a product can exceed int64; hence
    // the 128-bit products.
    const __int128 v = __int128(int64_t(b.x) - a.x) * (int64_t(c.y) - a.y) -
                       __int128(int64_t(b.y) - a.y) * (int64_t(c.x) - a.x);
    return (v > 0) - (v < 0);
}

GeoPoint Truncated(double x, double y)
{
    return {int32_t(x), int32_t(y)};
}

} // namespace

bool PointInRect(int x, int y, const GeoRect& rect)
{
    return std::min(rect.a.x, rect.b.x) <= x && x <= std::max(rect.a.x, rect.b.x) &&
           std::min(rect.a.y, rect.b.y) <= y && y <= std::max(rect.a.y, rect.b.y);
}

bool SegmentsIntersect(GeoPoint p1, GeoPoint p2, GeoPoint p3, GeoPoint p4)
{
    const int c1 = CrossSign(p1, p2, p3);
    const int c2 = CrossSign(p1, p2, p4);
    const int c3 = CrossSign(p3, p4, p1);
    const int c4 = CrossSign(p3, p4, p2);
    // A product of 0 or less means the two ends lie on opposite sides of the other line, or one
    // lies on it.
    return c1 * c2 <= 0 && c3 * c4 <= 0;
}

GeoPoint LineIntersection(GeoPoint p1, GeoPoint p2, GeoPoint p3, GeoPoint p4)
{
    const double x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y;
    const double x3 = p3.x, y3 = p3.y, x4 = p4.x, y4 = p4.y;
    const double denominator = (x2 - x1) * (y3 - y4) - (x3 - x4) * (y2 - y1);
    if (denominator != 0)
    {
        // Fraction of the way from p1 to p2: for (0,0)-(10,0) and (4,-5)-(4,5) the denominator is
        // -100 and t is -40 / -100 = 0.4, giving (4,0).
        const double t = ((y3 - y4) * (x3 - x1) - (x3 - x4) * (y3 - y1)) / denominator;
        return Truncated(x1 + (x2 - x1) * t, y1 + (y2 - y1) * t);
    }
    if (CrossSign(p1, p2, p3) != 0 || CrossSign(p3, p4, p1) != 0)
        return p1; // parallel lines never meet

    // Collinear: order the four points along the line and take the middle of
    // the inner two, which is the middle of the overlap when there is one.
    GeoPoint points[4] = {p1, p2, p3, p4};
    // Ordering by x and then y follows the line even when it is vertical. Spans 0..4 and 2..10 in
    // x have inner points 2 and 4, middle 3.
    std::sort(points, points + 4, [](GeoPoint a, GeoPoint b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    return Truncated((double(points[1].x) + points[2].x) / 2, (double(points[1].y) + points[2].y) / 2);
}

GeoPoint BisectToRectEdge(GeoPoint outside, GeoPoint inside, const GeoRect& rect)
{
    // Held in 64 bits so that the differences cannot overflow. The point b stays the inside one
    // throughout: with outside 0, inside 10 and the edge at 7, the midpoints 5, 7 and 6 leave a =
    // 6 and b = 7, and 7 is returned.
    int64_t ax = outside.x, ay = outside.y, bx = inside.x, by = inside.y;
    for (;;)
    {
        const int64_t mx = ax + (bx - ax) / 2;
        const int64_t my = ay + (by - ay) / 2;
        if (std::llabs(ax - bx) <= 1 && std::llabs(ay - by) <= 1)
            break;
        if (PointInRect(int(mx), int(my), rect))
        {
            bx = mx;
            by = my;
        }
        else
        {
            ax = mx;
            ay = my;
        }
    }
    return {int32_t(bx), int32_t(by)};
}

int CUtils::ClipSegmentToRect(int x1, int y1, int x2, int y2, GeoPoint& p, GeoPoint& q)
{
    const GeoRect rect{{x1, y1}, {x2, y2}};
    const bool pIn = PointInRect(p.x, p.y, rect);
    const bool qIn = PointInRect(q.x, q.y, rect);
    if (pIn && qIn)
        return 1;
    if (pIn != qIn)
    {
        const GeoPoint inside = pIn ? p : q;
        const GeoPoint outside = pIn ? q : p;
        // The border point goes into p and the inside end into q, so the direction turns round
        // when p was the inside end.
        p = BisectToRectEdge(outside, inside, rect);
        q = inside;
        return 1;
    }

    // With both ends outside, a segment passing through the rectangle meets at least one diagonal,
    // and the crossing serves as the inside point for both bisections.
    const GeoPoint d1a{x1, y1}, d1b{x2, y2}, d2a{x1, y2}, d2b{x2, y1};
    GeoPoint crossing;
    if (SegmentsIntersect(p, q, d1a, d1b))
        crossing = LineIntersection(p, q, d1a, d1b);
    else if (SegmentsIntersect(p, q, d2a, d2b))
        crossing = LineIntersection(p, q, d2a, d2b);
    else
    {
        p = q = GeoPoint{0, 0};
        return 1;
    }
    const GeoPoint oldP = p;
    p = BisectToRectEdge(oldP, crossing, rect);
    q = BisectToRectEdge(q, crossing, rect);
    return 1;
}
