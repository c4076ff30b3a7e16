#pragma once

// A trace's display format as its code: the index of the trace's
// per-format scale settings and what the readouts, conversions and exports
// go by. Code 9 is not used.
enum class TraceFormat
{
    LogMag = 0,
    Swr = 1,
    Phase = 2,
    ExpandPhase = 3,
    GroupDelay = 4,
    LinMag = 5,
    Real = 6,
    Imag = 7,
    Impedance = 8,
    SmithLog = 10, // log magnitude and phase
    SmithLin = 11, // linear magnitude and phase
    SmithReIm = 12,
    SmithRjX = 13, // impedance
    SmithGjB = 14, // admittance
    PolarLog = 15,
    PolarLin = 16,
    PolarReIm = 17,
};

constexpr bool IsSmithFormat(TraceFormat f)
{
    return f >= TraceFormat::SmithLog && f <= TraceFormat::SmithGjB;
}

constexpr bool IsPolarFormat(TraceFormat f)
{
    return f >= TraceFormat::PolarLog && f <= TraceFormat::PolarReIm;
}

// Drawn in a Smith or polar chart, from the complex points.
constexpr bool IsChartFormat(TraceFormat f)
{
    return IsSmithFormat(f) || IsPolarFormat(f);
}
