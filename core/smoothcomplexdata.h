#pragma once

#include <complex>

// Converts n points in place into pairs (linear magnitude, phase in degrees),
// the phase unwrapped along the array, each step taken within half a turn
// (NextPhaseWrap in core/utils.h). The pairs are ready for
// magnitude-and-phase interpolation between points.
void SmoothComplexData(std::complex<float>* data, int n);
