#pragma once

// The kind of graph a trace's format is drawn in (the trace's display type).
enum class DisplayType
{
    Smith = 1,       // Smith chart
    Polar = 2,       // polar chart
    Rectangular = 3, // rectangular graph
};

// A Smith or polar chart; any other value draws as a rectangular graph.
constexpr bool IsChartDisplay(DisplayType type)
{
    return type == DisplayType::Smith || type == DisplayType::Polar;
}
