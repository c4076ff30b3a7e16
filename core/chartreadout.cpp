/*
 * Picks the CErrCorr conversions for a trace format and returns their two results as a pair,
 * keeping no state.
 */
#include "core/chartreadout.h"

#include <complex>

#include "errcorr.h"

std::pair<double, double> ChartReadout(const CErrCorr& calc, TraceFormat format, double re, double im)
{
    const std::complex<double> z(re, im);
    switch (format)
    {
    // The log and linear cases differ only in the first value; both take the phase from the same
    // call.
    case TraceFormat::SmithLog:
    case TraceFormat::PolarLog:
        return {calc.TGetMagnRL(z), calc.TGetPhaseDegrees(z)};
    case TraceFormat::SmithLin:
    case TraceFormat::PolarLin:
        return {calc.TGetMagnLinear(z), calc.TGetPhaseDegrees(z)};
    case TraceFormat::SmithRjX:
        return {calc.GetSmithR(z), calc.GetSmithX(z)};
    case TraceFormat::SmithGjB:
        return {calc.GetSmithG(z), calc.GetSmithB(z)};
    default:
        return {re, im};
    }
}
