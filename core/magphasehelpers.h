#pragma once

// Numeric helpers for magnitude and phase data, shared by the main window's
// file code and the calibration.

#include <complex>
#include <vector>

void ConvertToMagUnwrappedPhase(std::complex<float>* points, int n);
void SortMagnitudesTrimmed(std::vector<std::complex<double>>& values);
