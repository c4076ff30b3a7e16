/*
 * Builds the Smith and polar grids as ordered lists of pixel shapes; nothing is painted here. The
 * Smith grid hangs on A, the end of the unit circle on the real axis, where its circles and arcs
 * meet. R = r / s is the unit circle's pixel radius, so A moves outward as s shrinks. The branches
 * on s follow from that: whole circles above 1, arcs down to 0.06, then straight lines to A, and
 * parallel chords from 1e-5 down. Shape order matters, since outlines are found by position.
 */
#include "plot/smithgrid.h"

#include <cmath>

#include "plot/plotpen.h"
#include "plot/scalemap.h"

using namespace ChartAngles;

// The product is rounded to float before the division in double; working in double throughout
// could move a coordinate across a pixel boundary.
double ChartAngles::Theta(int k)
{
    return double(float(k) * float(kPi)) / 6.0;
}

namespace
{
ChartShape MakeLine(QPoint a, QPoint b)
{
    ChartShape s;
    s.kind = ChartShape::Line;
    s.a = a;
    s.b = b;
    return s;
}

ChartShape MakeCircle(QPoint c, int radius)
{
    ChartShape s;
    s.kind = ChartShape::Circle;
    s.a = c;
    s.radius = radius;
    return s;
}

ChartShape MakeArc(const QRect& box, QPoint from, QPoint to)
{
    ChartShape s;
    s.kind = ChartShape::Arc;
    s.box = box;
    s.a = from;
    s.b = to;
    return s;
}

int Px(double v)
{
    return PixelFromDouble(v);
}

// Radius, in units of R, of the circle that touches the real axis at value 1 and passes through
// the point of size s at angle phi. For s = 1 and phi = kPi2 it is 2 / 2 = 1. phi must stay away
// from 0 and pi, where the divisor vanishes.
double F(double s, double phi)
{
    const double c = std::cos(phi);
    return (s * s + 1 - 2 * s * c) / (2 * s * std::sqrt(1 - c * c));
}

void StraightGrid(std::vector<ChartShape>& out, int r, QPoint c)
{
    const int rr = r * r;
    const struct
    {
        double dx;
        double h;
    } chords[] = {{-2.0 * r / 3, std::sqrt(rr * 5.0 / 9)},
                  {-1.0 * r / 3, std::sqrt(rr * 8.0 / 9)},
                  {0, double(r)},
                  {1.0 * r / 3, std::sqrt(rr * 8.0 / 9)},
                  {2.0 * r / 3, std::sqrt(rr * 5.0 / 9)}};
    for (const auto& chord : chords)
    {
        const int x = Px(c.x() + chord.dx);
        out.push_back(MakeLine(QPoint(x, Px(c.y() - chord.h)), QPoint(x, Px(c.y() + chord.h))));
    }
    for (int k = 3; k <= 5; ++k)
    {
        const double t = Theta(k);
        for (double sign : {1.0, -1.0})
        {
            const double th = sign * t;
            out.push_back(MakeLine(QPoint(Px(c.x() + r * std::cos(th)), Px(c.y() - r * std::sin(th))),
                                   QPoint(Px(c.x() - r * std::cos(th)), Px(c.y() - r * std::sin(th)))));
        }
    }
}
} // namespace

std::vector<ChartShape> SmithGridShapes(int r, QPoint centre, const QRect& square, double s, bool admittance)
{
    std::vector<ChartShape> out;
    // Written as a negation so that a NaN scale is rejected too. The list is then empty and has no
    // last shape.
    if (!(s > 0) || r <= 0)
        return out;
    const double R = r / s;
    const QPoint A(Px(admittance ? centre.x() - R : centre.x() + R), centre.y());
    out.push_back(MakeLine(QPoint(A.x(), square.top()), QPoint(A.x(), GdiBottom(square))));

    if (s <= 1)
    {
        for (int k = 1; k <= 5; ++k)
        {
            // Chosen so that the circles cross the real axis at even thirds of r: 2 * rho * R = R
            // - r + k * r / 3, which puts the crossing r * (1 - k / 3) from the centre, on A's
            // side for k = 1 and 2.
            const double rho = ((1 - s) + s * k / 3) / 2;
            // Rounded once and used as both offset and radius, so each circle still passes exactly
            // through A.
            const int d = Px(rho * R);
            out.push_back(MakeCircle(QPoint(A.x() - d, A.y()), d));
            out.push_back(MakeCircle(QPoint(A.x() + d, A.y()), d));
        }
        if (s <= 1e-5)
            StraightGrid(out, r, centre);
        else if (s <= 0.06)
        {
            // With A at least 16 radii away, a line from 30 or 60 degrees on A's side would leave
            // the outline at once, so lines start on the far side.
            if (!admittance)
                for (int k = 3; k <= 5; ++k)
                {
                    const double t = Theta(k);
                    const QPoint qp(Px(A.x() - (1 - s * std::cos(t)) * R), Px(A.y() - s * R * std::sin(t)));
                    const QPoint qm(Px(A.x() - (1 - s * std::cos(t)) * R), Px(A.y() + s * R * std::sin(t)));
                    out.push_back(MakeLine(qp, A));
                    out.push_back(MakeLine(A, qm));
                }
            else
                for (int k = 1; k <= 2; ++k)
                {
                    const double t = Theta(k);
                    const QPoint pp(Px(A.x() + (s * std::cos(t) + 1) * R), Px(A.y() - s * R * std::sin(t)));
                    const QPoint pm(Px(A.x() + (s * std::cos(t) + 1) * R), Px(A.y() + s * R * std::sin(t)));
                    out.push_back(MakeLine(A, pp));
                    out.push_back(MakeLine(A, pm));
                }
        }
        else
            for (int k = 1; k <= 5; ++k)
            {
                const double t = Theta(k);
                const double phi = admittance ? kPi - t : t;
                // The same radius as F gives; admittance measures the angle from the opposite side
                // because A is mirrored.
                const double rho = std::fabs((s * s - 2 * s * std::cos(phi) + 1) / (2 * s * std::sin(phi)));
                const int d = Px(rho * R);
                const QRect upper = GdiRect(A.x() - d, A.y() - 2 * d, A.x() + d, A.y());
                const QRect lower = GdiRect(A.x() - d, A.y(), A.x() + d, A.y() + 2 * d);
                if (!admittance)
                {
                    const QPoint qp(Px(A.x() - (1 - s * std::cos(t)) * R), Px(A.y() - s * R * std::sin(t)));
                    const QPoint qm(Px(A.x() - (1 - s * std::cos(t)) * R), Px(A.y() + s * R * std::sin(t)));
                    // Counter-clockwise: the lower arc starts at the anchor,
                    // or it would be the part of its circle outside the chart.
                    out.push_back(MakeArc(upper, qp, A));
                    out.push_back(MakeArc(lower, A, qm));
                }
                else
                {
                    const QPoint pp(Px(A.x() + (s * std::cos(t) + 1) * R), Px(A.y() - s * R * std::sin(t)));
                    const QPoint pm(Px(A.x() + (s * std::cos(t) + 1) * R), Px(A.y() + s * R * std::sin(t)));
                    // Mirroring reverses the direction of travel, so the arc ends swap places
                    // compared with the impedance branch.
                    out.push_back(MakeArc(upper, A, pp));
                    out.push_back(MakeArc(lower, pm, A));
                }
            }
    }
    else
    {
        std::vector<double> rhos;
        if (s <= 3)
            rhos.push_back(0.5);
        // These circles cross the real axis at -s/3, -2s/3, -s and -2s; the 0.5 circle passes
        // through the centre. With s = 3 and r = 300, the first has d = 100 and ends 100 pixels
        // left of centre for impedance.
        for (double v : {(s / 3 + 1) / 2, (2 * s / 3 + 1) / 2, (s + 1) / 2, (2 * s + 1) / 2})
            rhos.push_back(v);
        for (double rho : rhos)
        {
            const int d = Px(rho * R);
            out.push_back(MakeCircle(QPoint(A.x() - d, A.y()), d));
            out.push_back(MakeCircle(QPoint(A.x() + d, A.y()), d));
        }
        const double cos3 = std::cos(kPi3);
        // The last three circles meet the outline at 90, 120 and 150 degrees. The first two use
        // fitted formulas whose ranges nearly join: at s = 3 the second gives about 1.334 on one
        // side and 1.333 on the other.
        const double reactance[5] = {
            s <= 1.5 ? F(s, kPi6 - kPi24 / s) : s / 6 + 1 / (4 * s),
            s <= 3 ? 200 * (s * s + 1 - 2 * s * cos3) / (2 * s * (s + 199) * std::sqrt(1 - cos3 * cos3))
                   : s / 3 + 1 / s,
            F(s, kPi2),
            F(s, k2Pi3),
            F(s, k5Pi6),
        };
        for (double rho : reactance)
        {
            const int d = Px(rho * R);
            out.push_back(MakeCircle(QPoint(A.x(), A.y() - d), d));
            out.push_back(MakeCircle(QPoint(A.x(), A.y() + d), d));
        }
    }
    out.push_back(MakeCircle(centre, Px(R)));
    return out;
}

std::vector<ChartShape> PolarGridShapes(int r, QPoint c, const QRect& square)
{
    std::vector<ChartShape> out;
    for (int j = 0; j <= 6; ++j)
    {
        const double phi = (j + 1) * kPi16;
        // Spokes start on a ring, and the finer the angle the further out: 45 degrees from r/4,
        // 22.5 and 67.5 from r/2, the rest from 3r/4.
        const double f = j % 2 == 0 ? 0.75 : (j == 3 ? 0.25 : 0.5);
        const double ox = r * std::sin(phi), oy = r * std::cos(phi);
        const int signs[4][2] = {{1, -1}, {-1, -1}, {1, 1}, {-1, 1}};
        for (const auto& sg : signs)
            out.push_back(MakeLine(QPoint(Px(c.x() + sg[0] * f * ox), Px(c.y() + sg[1] * f * oy)),
                                   QPoint(Px(c.x() + sg[0] * ox), Px(c.y() + sg[1] * oy))));
    }
    for (int k = 1; k <= 3; ++k)
        out.push_back(MakeCircle(c, k * r / 4));
    // After 28 spokes and 3 rings this lands at index 31, which kPolarOutlineIndex must match.
    out.push_back(MakeCircle(c, r));
    out.push_back(MakeLine(QPoint(square.left(), c.y()), QPoint(GdiRight(square), c.y())));
    out.push_back(MakeLine(QPoint(c.x(), square.top()), QPoint(c.x(), GdiBottom(square))));
    return out;
}
