#include "model/markersearch.h"

#include <cstddef>
#include <new>

int LevelCrossingSearch::operator()(double start, double stop, const double* y, const double* x, int count,
                                    std::vector<double>& out, double level) const
{
    using enum CrossingDirection;
    out.clear();
    if (!y)
        return -1;
    if (count < 2 || !x)
        return -2;
    for (int i = 1; i < count; ++i)
    {
        if (x[i] < start || x[i] > stop)
            continue;
        const double a = y[i - 1], b = y[i];
        const bool rising = a < level && level < b;
        const bool falling = b < level && level < a;
        if (b == level)
        {
            if (direction == Both || (direction == Rising && b > a) || (direction == Falling && a > b))
                out.push_back(x[i]);
        }
        else if ((direction != Falling && rising) || (direction != Rising && falling))
            out.push_back(((level - a) * x[i] + (b - level) * x[i - 1]) / (b - a));
    }
    return int(out.size());
}

int PeakFilter::operator()(const double* y, int count, double* values, int* indexes, int candidates,
                           double excursion) const
{
    // +1 for maxima (shoulders step down), -1 for minima (step up).
    const int sign = polarity == PeakPolarity::Maxima ? 1 : -1;
    if (candidates <= 0 || excursion <= 0)
        return candidates;
    auto lower = [sign](double a, double b) { return sign > 0 ? a < b : a > b; }; // a beyond b downhill
    auto rise = [sign](double peak, double q)
    { return sign > 0 ? peak - q : (peak > q ? peak - q : q - peak); };
    int kept = 0;
    int leftBound = 0;
    for (int c = 0; c < candidates; ++c)
    {
        const int p = indexes[c];
        int q = p;
        while (q - 1 >= leftBound && lower(y[q - 1], y[q]))
            --q;
        bool keep = rise(y[p], y[q]) >= excursion;
        if (!keep)
        {
            const int rightBound = c + 1 < candidates ? indexes[c + 1] : count - 1;
            q = p;
            while (q + 1 <= rightBound && lower(y[q + 1], y[q]))
                ++q;
            keep = rise(y[p], y[q]) >= excursion;
        }
        if (keep)
        {
            values[kept] = values[c];
            indexes[kept] = p;
            ++kept;
            leftBound = p;
        }
        else
            leftBound = 0; // a dropped candidate is no boundary
    }
    return kept;
}

int PeakListSearch::operator()(const double* y, int count, double* values, int* indexes, double excursion,
                               int capacity) const
{
    if (!y || !values || !indexes)
        return -1;
    if (count < 3)
        return -2;
    std::vector<signed char> slope;
    try
    {
        slope.resize(std::size_t(count - 1));
    }
    catch (const std::bad_alloc&)
    {
        return -1;
    }
    signed char* s = slope.data();
    bool flat = false;
    for (int j = 0; j < count - 1; ++j)
    {
        s[j] = static_cast<signed char>((y[j + 1] > y[j]) - (y[j + 1] < y[j]));
        flat |= s[j] == 0;
    }
    // Flat steps take the slope to their right, so a plateau counts at its
    // first point.
    if (flat)
        for (int j = count - 2; j >= 0; --j)
            if (s[j] == 0)
                s[j] = j == count - 2 ? 1 : (s[j + 1] >= 0 ? 1 : -1);
    // A maximum turns the slope from +1 to -1, a minimum from -1 to +1.
    const signed char before = filter.polarity == PeakPolarity::Maxima ? 1 : -1;
    // Each point is written at the end of the list and kept by counting it,
    // so that noise costs no mispredicted branch.
    int found = 0;
    for (int j = 0; j + 1 < count - 1 && found < capacity; ++j)
    {
        values[found] = y[j + 1];
        indexes[found] = j + 1;
        found += int(s[j] == before) & int(s[j + 1] == -before);
    }
    return filter(y, count, values, indexes, found, excursion);
}
