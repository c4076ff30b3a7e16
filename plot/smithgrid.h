#pragma once

#include <QPoint>
#include <QRect>
#include <vector>

// Geometry of the Smith chart grid as a list of shapes, so that it can be
// checked without pixels and drawn by one loop.
struct ChartShape
{
    enum Kind
    {
        Line,   // a to b
        Circle, // centre a, radius
        Arc,    // of the ellipse in box, counter-clockwise from the ray through a to the ray through b
    };
    Kind kind = Line;
    QPoint a;
    QPoint b;
    int radius = 0;
    QRect box; // edges as left, top, right, bottom (right and bottom outside)
};

// Angles in the single-precision values the chart is drawn with.
namespace ChartAngles
{
constexpr double kPi = 3.1415927410125732;
constexpr double kPi16 = 0.19634954631328583;
constexpr double kPi6 = 0.5235987901687622;
constexpr double kPi24 = 0.13089969754219055;
constexpr double kPi3 = 1.0471975803375244;
constexpr double kPi2 = 1.5707963705062866;
constexpr double k2Pi3 = 2.094395160675049;
constexpr double k5Pi6 = 2.6179939905802407;
// k * pi / 6 with k * pi in single precision.
double Theta(int k);
} // namespace ChartAngles

// The grid of a Smith chart of radius r about centre, inside the square, at
// scale s (the outline is |value| = s); admittance mirrors it about the
// centre. Grid shapes only: the caller adds the real axis, the unit circle
// is the last shape.
std::vector<ChartShape> SmithGridShapes(int r, QPoint centre, const QRect& square, double s, bool admittance);

// Spokes, rings, outline and axes of the polar chart; the outline is the
// shape at index PolarOutlineIndex.
std::vector<ChartShape> PolarGridShapes(int r, QPoint centre, const QRect& square);
constexpr int kPolarOutlineIndex = 7 * 4 + 3;
