#pragma once

#include <bit>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Scratch buffers of the transform, kept per thread between runs: a sweep of
// 20001 points needs several megabytes, and fetching fresh pages for them on
// every run costs more than the arithmetic. A run uses only its own thread's
// set, so runs on different threads never share.
struct TdWorkspace
{
    // A setting compared by its bits, so that -0 and +0 (whose phasors differ
    // in the sign of a zero) never share what was computed for the other.
    struct Exact
    {
        uint64_t bits;
        Exact(double value) : bits(std::bit_cast<uint64_t>(value)) {}
        bool operator==(const Exact&) const = default;
    };

    // What the cached chirp, weights, phasors and gate were built for: a run
    // with the same settings as the previous one on this thread (every sweep
    // of a channel) reuses them, and gets the very values it would have
    // computed.
    struct ChirpKey
    {
        Exact a;
        int n, l;
        std::size_t m;
        bool operator==(const ChirpKey&) const = default;
    };
    struct WeightKey
    {
        Exact beta;
        int n, stimulus;
        std::size_t m;
        bool lowPass;
        bool operator==(const WeightKey&) const = default;
    };
    // The phasors before and after the convolution of the chirp-z transform.
    struct PhasorKey
    {
        Exact a, b, c, d;
        int n, l;
        bool operator==(const PhasorKey&) const = default;
    };
    struct GateKey
    {
        Exact span, centre, f0, df;
        int n, shape;
        std::size_t m;
        bool lowPass;
        bool operator==(const GateKey&) const = default;
    };
    // The data window of the gate and the taper of the gate filter depend
    // only on the number of points and the gate shape, so they outlive a
    // move of the gate.
    struct WindowKey
    {
        int n;
        bool lowPass;
        bool operator==(const WindowKey&) const = default;
    };
    struct TaperKey
    {
        std::size_t k;
        int shape;
        bool operator==(const TaperKey&) const = default;
    };
    std::optional<ChirpKey> chirpFor;
    std::optional<WeightKey> weightsFor;
    std::optional<PhasorKey> phasorsFor;
    std::optional<GateKey> gateFor;
    std::optional<WindowKey> windowFor;
    std::optional<TaperKey> taperFor;

    std::vector<std::complex<double>> work;
    std::vector<std::complex<double>> chirp;
    std::vector<std::complex<double>> filter;
    std::vector<std::complex<double>> tone;
    std::vector<std::complex<double>> prePhasor;
    std::vector<std::complex<double>> postPhasor;
    std::vector<double> weights;
    std::vector<double> gate;
    std::vector<double> comp;
    std::vector<double> window;
    std::vector<double> taper;
};

TdWorkspace& TdThreadWorkspace();
