#pragma once

// The corrected level of a calibration thru: what the thru's path adds to
// the source power of its port (read when a port's power is computed).

#include <complex>

class CChannel;

// Level `path` (0..11) of the channel: the mean over the n points of the
// thru's dB level corrected with the factory response term of the path,
// truncated toward zero to whole dB; -100 (no level) in a power sweep or
// without valid factory data for the path.
void ComputeCorrectedLevel(CChannel& channel, const std::complex<float>* points, int n, int path);
void ComputeCorrectedLevel(CChannel& channel, const std::complex<double>* points, int n, int path);
