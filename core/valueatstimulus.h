#pragma once

// The value of n points at stimulus x over their ascending stimulus xs:
// linear between the two points around x, the first point's value at or
// below the first stimulus and the last point's at or above the last. At a
// stimulus several points share, the value of the last of them; one point
// gives its own value everywhere. 0 without points.
double ValueAtStimulus(const double* xs, const double* values, int n, double x);
