#pragma once

#include <array>
#include <complex>
#include <vector>

#include "calparastd.h"

// The instrument's factory calibration as a channel needs it to rebuild its
// factory error terms on a new stimulus: per port three term arrays (A, B,
// C) and per directed path one transmission array, each one complex value
// per point of the factory grid (interpolated in magnitude and phase), the
// grid itself, the factory table's own frequency column, and the three
// standard definitions. An empty array stands for data the factory files
// lack. Loaded by the application; read under the channel's calibration lock.
struct ChannelFactoryData
{
    std::vector<double> grid;             // Hz, ascending
    std::vector<double> tableFrequencies; // Hz, ascending
    std::array<std::vector<std::complex<double>>, 4> termA, termB, termC;
    std::array<std::vector<std::complex<double>>, 12> path;
    std::array<CalParaStd, 3> standards{};
    unsigned char modelSelection = 0; // model byte of the first standard
};

// One-port factory terms (Ed, Es, Er) that can correct: finite, with a
// reflection tracking that is not zero.
bool UsableOnePortTerms(const std::complex<float> terms[3]);

// Whether the per-port terms worked out from the data on every grid point
// of the first `ports` ports can correct (ports without data count as fine).
bool FactoryTermsUsable(const ChannelFactoryData& data, int ports);
