/*
 * Rewrites complex points in place as magnitude and unwrapped phase in degrees, counting turns
 * along the trace through NextPhaseWrap.
 */
#include <cmath>

#include "core/smoothcomplexdata.h"
#include "core/utils.h"

void SmoothComplexData(std::complex<float>* data, int n)
{
    if (data == nullptr || n <= 0)
        return;
    int turns = 0;
    double previous = 0;
    for (int i = 0; i < n; ++i)
    {
        const std::complex<double> z(data[i].real(), data[i].imag());
        const double wrapped = std::arg(z) * 180.0 / M_PI;
        if (i > 0)
            turns = NextPhaseWrap(turns, previous, wrapped);
        // Keeps the wrapped phase, since NextPhaseWrap expects degrees within -180..180.
        previous = wrapped;
        data[i] = {float(std::abs(z)), float(wrapped + 360.0 * turns)};
    }
}
