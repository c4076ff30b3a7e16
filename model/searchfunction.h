#pragma once

// What a marker's search looks for. The value is the code the channel state
// file's marker record stores for each marker.
enum class SearchFunction
{
    Maximum = 0,
    Minimum = 1,
    Peak = 2,      // the highest peak of the range
    PeakLeft = 3,  // the next peak left of the marker
    PeakRight = 4, // the next peak right of the marker
    Target = 5,    // the target crossing nearest the marker
    TargetLeft = 6,
    TargetRight = 7,
};

constexpr bool IsPeakSearch(SearchFunction f)
{
    return f >= SearchFunction::Peak && f <= SearchFunction::PeakRight;
}

constexpr bool IsTargetSearch(SearchFunction f)
{
    return f >= SearchFunction::Target && f <= SearchFunction::TargetRight;
}
