#pragma once

// Automatic port extension: the port's reflection of an open or short at
// the fixture is read, corrected with the port's (or its pair's)
// calibration, and turned into the port's electrical delay (from the mean
// group delay, refined in 1 ps steps until the mean phase changes sign)
// and its two loss points (from the mean log magnitude of each half).

#include <complex>

class CErrCorr;
class CChannel;

// One block of raw readings of receive port r while s is the source, kept
// in double precision for the estimate. 0, or the read's status with
// nothing stored.
int ReadPortPairBlock(CChannel& channel, int pair, int r, int s, int firstPoint, int count,
                      int ifBandwidthIndex);

void AutoPortExtensionOnePort(CChannel& channel, const CErrCorr& errcorr, int port);
// a < b is the calibrated pair, port (a or b) the one to extend.
void AutoPortExtensionTwoPort(CChannel& channel, const CErrCorr& errcorr, int a, int b, int port);

// The sum of the real parts of the first n values over 2n.
double OneWayMeanDelay(const std::complex<double>* values, int n);

// The refinement ends at a sign change; this bounds it where none comes.
inline constexpr int kMaxDelayRefinementSteps = 100000;
