#pragma once

#include <vector>

// Numeric helpers of the marker searches: level crossings with linear
// interpolation and lists of local extremes filtered by a peak excursion.
// Each search is one routine with its direction or polarity as data; the
// named searches below are its instances, called like functions.

enum class CrossingDirection
{
    Both,
    Rising,
    Falling
};

enum class PeakPolarity
{
    Maxima,
    Minima
};

// Crossings of `level` by y over x[1..count-1] with start <= x[i] <= stop,
// in point order, written to `out` (emptied first). A point equal to the
// level counts (point 0 never). points, when given, receives beside each
// crossing the index i of the point that completes it, or -1 where the
// crossing lies between the stimuli of points i - 1 and i. Returns the list
// length, -1 without a y array, -2 for fewer than 2 points.
struct LevelCrossingSearch
{
    CrossingDirection direction;
    int operator()(double start, double stop, const double* y, const double* x, int count,
                   std::vector<double>& out, double level, std::vector<int>* points = nullptr) const;
};
inline constexpr LevelCrossingSearch FindLevelCrossingsBoth{CrossingDirection::Both};
inline constexpr LevelCrossingSearch FindLevelCrossingsPositive{CrossingDirection::Rising};
inline constexpr LevelCrossingSearch FindLevelCrossingsNegative{CrossingDirection::Falling};

// Local maxima (minima) of y[0..count-1], ascending, a plateau at its first
// point, the run's end points never, kept when they rise at least
// `excursion` above (below) their left or right shoulder (all of them for an
// excursion <= 0): the end of a walk away from the candidate while each step
// goes on down (up). At most `capacity` candidates are examined, the
// leftmost ones. Returns the number kept, -1 for a missing array or no
// working memory, -2 for fewer than 3 points.
struct PeakListSearch
{
    PeakPolarity polarity;
    int operator()(const double* y, int count, double* values, int* indexes, double excursion,
                   int capacity) const;
};
inline constexpr PeakListSearch FindPeaksPositive{PeakPolarity::Maxima};
inline constexpr PeakListSearch FindPeaksNegative{PeakPolarity::Minima};
