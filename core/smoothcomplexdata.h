#pragma once

#include <complex>

// Converts n points in place into pairs (linear magnitude, phase in degrees),
// the phase unwrapped along the array: a step of more than 90 degrees across
// the +-180 degree boundary adds or removes a turn. The pairs are ready for
// magnitude-and-phase interpolation between points.
void SmoothComplexData(std::complex<float>* data, int n);
