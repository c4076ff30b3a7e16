#pragma once

// Calibration standards as a kit describes them, for connecting to the
// simulator's ports: an open or short whose fringing capacitance or residual
// inductance is a cubic in frequency, behind an offset line with skin-effect
// loss; a load at the end of such a line; a thru or delay line. Worked out
// from the transmission-line equations (input impedance of a lossy line), on
// their own, so that they can serve as an oracle for the program's models.

#include "sim/devicemodel.h"

namespace sim
{

struct OffsetLine
{
    double delay = 0.0; // one-way, s
    double z0 = 50.0;   // ohm
    double loss = 0.0;  // ohm/s at 1 GHz, growing with the square root of frequency
};

namespace standards
{
// c: C0..C3 in F, F/Hz, F/Hz^2, F/Hz^3.
OnePortFunction KitOpen(const double c[4], OffsetLine line, double systemZ0 = 50.0);
// l: L0..L3 in H, H/Hz, H/Hz^2, H/Hz^3.
OnePortFunction KitShort(const double l[4], OffsetLine line, double systemZ0 = 50.0);
// A load of the system impedance at the end of the offset line.
OnePortFunction KitLoad(OffsetLine line, double systemZ0 = 50.0);
// The offset line's transmission alone (no reflection).
TwoPortFunction KitThru(OffsetLine line);
// A lossless line of impedance z (ohm) and delay in a systemZ0 system.
TwoPortFunction MismatchedLine(double z, double delay, double systemZ0 = 50.0);
} // namespace standards

} // namespace sim
