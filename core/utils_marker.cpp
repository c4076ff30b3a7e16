#include "core/utils.h"

#include <complex>
#include <tuple>

#include "core/chartreadout.h"
#include "core/globals.h"
#include "core/markerpoint.h"
#include "core/traceformat.h"
#include "errcorr.h"

namespace
{

// Value 1 and 2 hold a complex value (real, imaginary) on entry; on return
// the readout values of the format. Formats without a conversion keep them.
void ConvertToReadout(MarkerPoint& p, TraceFormat format, const CErrCorr& calc)
{
    const std::complex<double> z(p.value1, p.value2);
    if (format == TraceFormat::SmithRjX || format == TraceFormat::SmithGjB)
    {
        // The third value is the equivalent inductance for a reactance of 0
        // or more, else the equivalent capacitance.
        p.value3 = calc.GetSmithX(z) >= 0 ? calc.GetSmithL(z, p.stimulus) : calc.GetSmithC(z, p.stimulus);
    }
    std::tie(p.value1, p.value2) = ChartReadout(calc, format, p.value1, p.value2);
}

bool HasPhaseReadout(TraceFormat format)
{
    return format == TraceFormat::SmithLog || format == TraceFormat::SmithLin || format == TraceFormat::PolarLog ||
           format == TraceFormat::PolarLin;
}

double OnLine(double x1, double y1, double x2, double y2, double x)
{
    if (y1 == y2)
        return y1;
    return y1 + (y2 - y1) * (x - x1) / (x2 - x1);
}

// Phases in degrees within -180..180 are interpolated the short way round, so
// two samples on either side of the seam do not give a phase near 0.
double PhaseOnLine(double x1, double p1, double x2, double p2, double x)
{
    if (p2 - p1 > 180)
        p2 -= 360;
    else if (p2 - p1 < -180)
        p2 += 360;
    double p = OnLine(x1, p1, x2, p2, x);
    if (p > 180)
        p -= 360;
    else if (p < -180)
        p += 360;
    return p;
}

} // namespace

void CUtils::InterpolateMarkerPoint(MarkerPoint& left, MarkerPoint& right, MarkerPoint& target, int code)
{
    const TraceFormat format = TraceFormat(code);
    if (g_pErrCorr != nullptr)
    {
        ConvertToReadout(left, format, *g_pErrCorr);
        ConvertToReadout(right, format, *g_pErrCorr);
    }
    if (left.stimulus == right.stimulus)
    {
        target = left;
        return;
    }
    const double x = target.stimulus;
    target.value1 = OnLine(left.stimulus, left.value1, right.stimulus, right.value1, x);
    target.value2 = HasPhaseReadout(format)
                        ? PhaseOnLine(left.stimulus, left.value2, right.stimulus, right.value2, x)
                        : OnLine(left.stimulus, left.value2, right.stimulus, right.value2, x);
    if (format == TraceFormat::SmithRjX || format == TraceFormat::SmithGjB)
        target.value3 = OnLine(left.stimulus, left.value3, right.stimulus, right.value3, x);
}
