/*
 * Models an amplifier whose gain falls off smoothly as the input level rises, and plugs it into
 * the device model. GainDb gets x from the distance between the input level and the 1 dB point,
 * which CompressionInputDbm moves with frequency. ConnectTo registers the small-signal block, then
 * a level function that lowers only the transmission from port1 to port2.
 */
#include "sim/amplifier.h"

#include <cmath>
#include <numbers>

namespace sim
{
namespace
{
// x at which the limiter's gain has dropped by dropDb.
double DropPoint(double dropDb, double p)
{
    return std::pow(std::pow(10.0, 2 * p * dropDb / 20.0) - 1.0, 1.0 / (2 * p));
}
} // namespace

// With the default values the 1 dB point at 2 GHz is -8 + 5 = -3 dBm.
double AmplifierModel::CompressionInputDbm(double f, double dropDb) const
{
    const double p1 = compression1dBAt1GHz + compressionSlopePerGHz * (f - 1e9) / 1e9;
    return p1 + 20.0 * std::log10(DropPoint(dropDb, smoothness) / DropPoint(1.0, smoothness));
}

double AmplifierModel::GainDb(double f, double inputDbm) const
{
    // Amplitudes relative to the 1 dB point, where x = DropPoint(1).
    const double x =
        DropPoint(1.0, smoothness) * std::pow(10.0, (inputDbm - CompressionInputDbm(f, 1.0)) / 20.0);
    return smallSignalGainDb - 20.0 / (2 * smoothness) * std::log10(1.0 + std::pow(x, 2 * smoothness));
}

TwoPortS AmplifierModel::SmallSignal(double f) const
{
    const Complex turn = std::polar(1.0, -2 * std::numbers::pi * f * delay);
    return {Complex(inputMatch, 0.0), std::pow(10.0, smallSignalGainDb / 20.0) * turn,
            reverseIsolation * turn, Complex(outputMatch, 0.0)};
}

void AmplifierModel::ConnectTo(CDeviceModel& model, int port1, int port2) const
{
    // Both callbacks hold their own copy, so this object may be changed or destroyed afterwards.
    const AmplifierModel self = *this;
    model.SetTwoPort(port1, port2, [self](double f) { return self.SmallSignal(f); });
    model.SetLevelDependence(
        [self, port1, port2](double f, double level, const SMatrix& s)
        {
            SMatrix out = s;
            const double drop = self.smallSignalGainDb - self.GainDb(f, level);
            out[size_t(port2 - 1)][size_t(port1 - 1)] *= std::pow(10.0, -drop / 20.0);
            return out;
        });
}

} // namespace sim
