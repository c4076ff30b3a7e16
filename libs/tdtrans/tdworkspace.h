#pragma once

#include <complex>
#include <cstddef>
#include <optional>
#include <vector>

// Scratch buffers of the transform, kept per thread between runs: a sweep of
// 20001 points needs several megabytes, and fetching fresh pages for them on
// every run costs more than the arithmetic. A run uses only its own thread's
// set, so runs on different threads never share.
struct TdWorkspace
{
    // What the cached chirp, weights and gate were built for: a run with the
    // same settings as the previous one on this thread (every sweep of a
    // channel) reuses them, and gets the very values it would have computed.
    struct ChirpKey
    {
        double a;
        int n, l;
        std::size_t m;
        bool operator==(const ChirpKey&) const = default;
    };
    struct WeightKey
    {
        double beta;
        int n, stimulus;
        std::size_t m;
        bool lowPass;
        bool operator==(const WeightKey&) const = default;
    };
    struct GateKey
    {
        double span, centre, f0, df;
        int n, shape;
        std::size_t m;
        bool lowPass;
        bool operator==(const GateKey&) const = default;
    };
    std::optional<ChirpKey> chirpFor;
    std::optional<WeightKey> weightsFor;
    std::optional<GateKey> gateFor;

    std::vector<std::complex<double>> work;
    std::vector<std::complex<double>> chirp;
    std::vector<std::complex<double>> filter;
    std::vector<std::complex<double>> tone;
    std::vector<double> weights;
    std::vector<double> gate;
    std::vector<double> comp;
    std::vector<double> window;
    std::vector<double> taper;
};

TdWorkspace& TdThreadWorkspace();
