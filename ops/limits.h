#pragma once

// The limit and ripple tests of one trace: what the Limit Test, Limit Line
// Offsets and Ripple Limit pages and the CALC:LIM, CALC:RLIM and DISP:FSIG
// commands share. Each setter acts on the channel and the trace (0-based)
// it is given and is false without that trace; the pages that show the
// switches and the graphs' repaint are the caller's.

class CChannel;

namespace ops
{
// Turning the limit test on starts the trace as passed and builds its limit
// arrays; turning it off also turns its fail sign off.
bool SetLimitTest(CChannel& channel, int trace, bool on);
bool SetLimitLine(CChannel& channel, int trace, bool on);
// One flag with the ripple test.
bool SetFailSign(CChannel& channel, int trace, bool on);
// The offsets of the trace's limit line (Hz, and the response's unit); the
// limit arrays follow at once.
bool SetLimitStimulusOffset(CChannel& channel, int trace, double hz);
bool SetLimitResponseOffset(CChannel& channel, int trace, double value);
// Turning the ripple test on starts the trace as passed.
bool SetRippleTest(CChannel& channel, int trace, bool on);
bool SetRippleLine(CChannel& channel, int trace, bool on);
} // namespace ops
