#pragma once

#include <vector>

// Numeric helpers of the marker searches: level crossings with linear
// interpolation and lists of local extremes filtered by a peak excursion.

// Crossings of `level` by y over x[1..count-1] with start <= x[i] <= stop,
// in point order, written to `out` (emptied first): both directions, rising
// only, falling only. A point equal to the level counts (point 0 never).
// Returns the list length, -1 without a y array, -2 for fewer than 2 points.
int FindLevelCrossingsBoth(double start, double stop, const double* y, const double* x, int count,
                           std::vector<double>& out, double level);
int FindLevelCrossingsPositive(double start, double stop, const double* y, const double* x, int count,
                               std::vector<double>& out, double level);
int FindLevelCrossingsNegative(double start, double stop, const double* y, const double* x, int count,
                               std::vector<double>& out, double level);

// Local maxima (minima) of y[0..count-1], ascending, a plateau at its first
// point, the run's end points never; then the excursion filter. At most
// `capacity` candidates are listed, the leftmost ones. Returns the number
// kept, -1 for a missing array or no working memory, -2 for fewer than 3
// points.
int FindPeaksPositive(const double* y, int count, double* values, int* indexes, double excursion,
                      int capacity);
int FindPeaksNegative(const double* y, int count, double* values, int* indexes, double excursion,
                      int capacity);

// Keeps the candidates that rise at least `excursion` above (below) their
// left or right shoulder; no filtering for an excursion <= 0. Returns the
// number kept; the kept ones are moved to the front in order.
int FilterPeaksPositive(const double* y, int count, double* values, int* indexes, int candidates,
                        double excursion);
int FilterPeaksNegative(const double* y, int count, double* values, int* indexes, int candidates,
                        double excursion);
