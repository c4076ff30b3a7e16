// The level-correction interpolators of the power-recoup tables.

#include <algorithm>
#include <cmath>

#include "core/powerrecouptables.h"
#include "core/utils.h"

namespace
{

// Keeps a point index inside the arrays of the tables.
int ClampPoint(int i)
{
    return std::clamp(i, 0, kRecoupPointCapacity - 1);
}

// y at f between points i0 and i1 of F (y(i0) when they are equal).
template <typename Y> double AcrossFrequency(const double* F, double f, int i0, int i1, Y y)
{
    const double a = y(i0);
    if (i0 == i1)
        return a;
    // Two points at the same frequency would divide by zero, so the value at i0 stands.
    const double df = F[i1] - F[i0];
    if (df == 0.0)
        return a;
    // f is not limited to the span of the two points; outside it the line is extended.
    return a + (f - F[i0]) * (y(i1) - a) / df;
}

} // namespace

namespace
{

// The two rows of the correction table a level lies between, and where.
struct PowerCorrectionRows
{
    int port;
    int rowDown;
    int rowUp;
    // Decibels above the level of rowDown, from 0 to under 5, so x / 5 is the weight of rowUp.
    double x;
};

// For -12 dBm, d is -15, so rowDown is 6, rowUp is 5 and x is 3. From +10 dBm up both rows are 1
// and x is 0, which holds the top row's value.
PowerCorrectionRows PowerRows(int port, double level)
{
    // Rows 1..11 stand for +10, +5, ... -40 dBm; row 0 is the reference.
    const double L = level >= -40.0 ? level : -40.0; // NaN too
    int d;
    // Taken before the cast below, so a huge or infinite level never reaches the conversion to
    // int.
    if (L >= 10.0)
        d = 10;
    else
        d = std::clamp(static_cast<int>(std::floor(L / 5.0)) * 5, -40, 5);
    const int rowD = (15 - d) / 5;
    return {std::clamp(port, 0, kRecoupPorts - 1), rowD, d >= 10 ? 1 : rowD - 1, std::min(L, 10.0) - d};
}

double PowerCorrectionAt(const PowerRecoupTablesRecord& t, const PowerCorrectionRows& rows, const double* F,
                         double f, int i0, int i1)
{
    // Interpolates across level at one point first, then subtracts the reference row of the same
    // port and point; AcrossFrequency then joins the two points.
    auto u = [&](int i)
    {
        const double cd = t.Correction[rows.rowDown][rows.port][i];
        const double cu = t.Correction[rows.rowUp][rows.port][i];
        return cd + (cu - cd) * rows.x / 5.0 - t.Correction[0][rows.port][i];
    };
    return AcrossFrequency(F, f, ClampPoint(i0), ClampPoint(i1), u);
}

} // namespace

double CUtils::InterpolatePowerCorrection(int port, const double* F, double f, int i0, int i1, double level)
{
    return PowerCorrectionAt(PowerRecoupTables(), PowerRows(port, level), F, f, i0, i1);
}

void CUtils::InterpolatePowerCorrections(int port, const double* F, const double* f,
                                         const std::pair<int, int>* brackets, int count, double level,
                                         double* out)
{
    const PowerRecoupTablesRecord& t = PowerRecoupTables();
    const PowerCorrectionRows rows = PowerRows(port, level);
    for (int k = 0; k < count; ++k)
        out[k] = PowerCorrectionAt(t, rows, F, f[k], brackets[k].first, brackets[k].second);
}

namespace
{
// The table rows pair up below the top one: at least three make a pair.
constexpr int kLeastLevelRows = 3;

int LevelRows()
{
    // Capped at the row count so that a larger Levels cannot index past the tables.
    return std::min<int>(PowerRecoupTables().Levels, kRecoupRows);
}
} // namespace

bool CUtils::HasLevelRows()
{
    return LevelRows() >= kLeastLevelRows;
}

double CUtils::InterpolateLevelCorrection(int port, const double* F, double f, int i0, int i1, double level)
{
    const PowerRecoupTablesRecord& t = PowerRecoupTables();
    const int p = std::clamp(port, 0, kRecoupPorts - 1);
    i0 = ClampPoint(i0);
    i1 = ClampPoint(i1);
    const int levels = LevelRows();
    if (levels < kLeastLevelRows)
        return 0.0;
    // Pair i is made of rows i and i + 1. With 5 levels the last pair is 2, rows 2 and 3, and row
    // 4 is not read.
    const int lastPair = levels - 3;
    // Value of one table row at frequency f; the rows' levels are interpolated this way too,
    // before the requested level is compared with them.
    auto at = [&](const auto& table, int row)
    { return AcrossFrequency(F, f, i0, i1, [&](int i) { return double(table[row][p][i]); }); };
    for (int i = 0; i <= lastPair; ++i)
    {
        const double lu = at(t.LevelTable, i);
        const double ll = at(t.LevelTable, i + 1);
        // Expects levels that fall as the row number rises; the first pair that holds the level
        // wins.
        const bool inside = ll <= level && level <= lu;
        const bool above = i == 0 && level > lu;
        const bool below = i == lastPair && level < ll;
        if (!inside && !above && !below)
            continue;
        const double cu = at(t.Correction, i);
        const double cl = at(t.Correction, i + 1);
        // Beyond either end the correction is held at the end row, not extended.
        if (above)
            return cu;
        if (below && !inside)
            return cl;
        // Equal levels would divide by zero below.
        if (lu == ll)
            return cu;
        // With lu = 0, ll = -10, cu = 1.0, cl = 0.5 and level -4, the result is 0.5 + 6 * 0.5 / 10
        // = 0.8.
        return cl + (level - ll) * (cu - cl) / (lu - ll);
    }
    // Reached when no pair takes the level, as with NaN, which fails every comparison.
    return 0.0;
}
