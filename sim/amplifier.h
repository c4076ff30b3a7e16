#pragma once

// A simulated amplifier between two ports whose gain compresses with the
// drive level (a smooth limiter, p = 2): gain(P) = G0 (1 + x^(2p))^(-1/(2p))
// in amplitude, x the input amplitude over the saturation amplitude. Its
// 1 dB compression input level moves linearly with frequency, so a test
// knows the compression level at every point.

#include "sim/devicemodel.h"

namespace sim
{

struct AmplifierModel
{
    double smallSignalGainDb = 15.0;
    double compression1dBAt1GHz = -8.0;  // input level in dBm
    double compressionSlopePerGHz = 5.0; // dB per GHz
    double smoothness = 2.0;
    double inputMatch = 0.1;
    double outputMatch = 0.12;
    double reverseIsolation = 0.01;
    double delay = 0.5e-9; // s

    // The input level (dBm) at which the gain has dropped dropDb at f.
    double CompressionInputDbm(double f, double dropDb) const;
    // Gain in dB at f for an input level in dBm.
    double GainDb(double f, double inputDbm) const;

    TwoPortS SmallSignal(double f) const;
    // Connects it between the two ports of the model (port1 its input).
    void ConnectTo(CDeviceModel& model, int port1, int port2) const;
};

} // namespace sim
