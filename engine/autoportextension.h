#pragma once

// Automatic port extension: the port's reflection of an open or short at
// the fixture is read, corrected with the port's (or its pair's)
// calibration, and turned into the port's electrical delay (from the slope
// of its phase over frequency, refined in a few steps towards a zero mean
// phase) and its two loss points (from the mean log magnitude of each half).
// The estimate runs outside the channel's data lock.

#include <complex>
#include <optional>
#include <vector>

class CErrCorr;
class CChannel;

// One block of raw readings of receive port r while s is the source, kept
// in double precision for the estimate. 0, or the read's status with
// nothing stored.
int ReadPortPairBlock(CChannel& channel, int pair, int r, int s, int firstPoint, int count,
                      int ifBandwidthIndex);

// Both change the port's settings only when an estimate comes out.
void AutoPortExtensionOnePort(CChannel& channel, const CErrCorr& errcorr, int port);
// a < b is the calibrated pair, port (a or b) the one to extend.
void AutoPortExtensionTwoPort(CChannel& channel, const CErrCorr& errcorr, int a, int b, int port);

// What the estimate gives a port: its one-way delay (s) and its two loss
// points (Hz, dB).
struct PortExtensionEstimate
{
    double delay = 0.0;
    double freq1 = 0.0;
    double loss1 = 0.0;
    double freq2 = 0.0;
    double loss2 = 0.0;
};

// The estimate from the corrected reflection at each point's frequency;
// none for fewer than two points, one frequency only (a power sweep tells
// no delay) or values that are not numbers.
std::optional<PortExtensionEstimate> EstimatePortExtension(const CErrCorr& math,
                                                           const std::vector<std::complex<double>>& v,
                                                           const std::vector<double>& frequencies);
