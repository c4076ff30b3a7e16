#pragma once

// What the 12 terms of a pair, worked out with a thru model that is not the
// thru connected, say about that thru, and the terms of the thru itself. A
// reciprocal thru pins its transmission down: the product of both
// transmission trackings equals that of both reflection trackings (less the
// switch terms), whatever the thru.

#include <cmath>
#include <complex>

// The square of the thru's actual transmission T over its model's t, from
// terms worked out with t (ordered EDF, ESF, ERF, EXF, ELF, ETF, EDR, ESR,
// ERR, EXR, ELR, ETR).
inline std::complex<double> ThruModelRatio(const std::complex<double> t[12])
{
    // ELF = ESR + ERR x / (1 - EDR x) for the switch term x; the same
    // reversed. The thru's load matches lean on the model: ratio^2.
    std::complex<double> ratio = 1.0;
    for (int iteration = 0; iteration < 3; ++iteration)
    {
        const std::complex<double> x = (t[4] / ratio - t[7]) / t[8];
        const std::complex<double> y = (t[10] / ratio - t[1]) / t[2];
        ratio = (t[5] * t[11]) / (t[2] * t[8] * (1.0 + t[6] * x) * (1.0 + t[0] * y));
    }
    return ratio;
}

// Terms worked out with the model t made those of the thru T = r t: the
// load matches are theirs over r^2, the transmission trackings theirs over
// r, the root being the one near the model (positive real part). Terms that
// give no finite ratio stay.
inline void FitTermsToReciprocalThru(std::complex<double> t[12])
{
    const std::complex<double> ratio = ThruModelRatio(t);
    std::complex<double> root = std::sqrt(ratio);
    if (root.real() < 0)
        root = -root;
    if (!std::isfinite(ratio.real()) || !std::isfinite(ratio.imag()) || root == 0.0)
        return;
    t[4] /= ratio;
    t[10] /= ratio;
    t[5] /= root;
    t[11] /= root;
}
