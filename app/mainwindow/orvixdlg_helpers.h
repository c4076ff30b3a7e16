#pragma once

// The main window's numeric helpers for magnitude and phase data, apart from
// the window's header so that calibration code uses them without widgets.

#include <complex>
#include <vector>

void ConvertToMagUnwrappedPhase(std::complex<float>* points, int n);
void SortMagnitudesTrimmed(std::vector<std::complex<double>>& values);
