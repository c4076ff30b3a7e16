#pragma once

// Error terms of an electronic calibration: per channel point, the module's
// characterised states at the point's stimulus beside their readings, into
// autoterm; the terms are kept in columns (one per term, one value per
// point) until the calibration installs them all at once.

#include <array>
#include <complex>
#include <vector>

#include "calibration/ecaldata.h"

using EcalColumn = std::vector<std::complex<float>>;

// The characterisation of the module in use, whichever kind it is.
struct EcalKnownValues
{
    const EcalTwoPortStdData* two = nullptr;
    const EcalFourPortStdData* four = nullptr;
    // State 0 open1, 1 short, 2 load1, 3 load2 of module port m (1-based).
    std::complex<double> Reflection(int state, int m, double x) const;
    // Quantity 0 S11, 1 S21, 2 S12, 3 S22 of the module pair a < b.
    std::complex<double> Thru(int quantity, int a, int b, double x) const;
};

// Readings of one analyzer port in the states open1, short, load1, load2.
using EcalStateReadings = std::array<const std::complex<float>*, 4>;
// Readings in a pair's thru state: S11, S21, S12, S22 (A the lower port).
using EcalThruReadings = std::array<const std::complex<float>*, 4>;

// Ed, Es, Er of the analyzer port cabled to module port m.
bool EcalOnePortColumns(const EcalKnownValues& known, int m, const EcalStateReadings& port, int n,
                        const double* stimulus, std::array<EcalColumn, 3>& out);
// The twelve terms of analyzer ports A < B cabled to module ports mA, mB,
// in the two-port set's order; the thru characterisation is taken in the
// module pair's own orientation and turned when mB < mA.
bool EcalTwoPortColumns(const EcalKnownValues& known, int mA, int mB, const EcalStateReadings& a,
                        const EcalStateReadings& b, const EcalThruReadings& thru, int n,
                        const double* stimulus, std::array<EcalColumn, 12>& out);
