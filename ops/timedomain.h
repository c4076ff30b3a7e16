#pragma once

// The time-domain transform and the time gate of one trace: what the Time
// Domain and Gating pages and the CALC:TRAN:TIME and CALC:FILT:TIME commands
// share. Each setter acts on the channel and the trace (0-based) it is given;
// the pages that show the values are refreshed by the caller.

class CChannel;

namespace ops
{
// The largest time a channel's sweep resolves: (points - 1) / span of the
// stimulus; 0 when the start is not below the stop.
double MaxTime(const CChannel& channel);
// The half span of a range about center that stays within [-limit, limit].
double FitHalfSpan(double center, double half, double limit);

// The transform's range of one trace (seconds, or metres in the distance
// unit), held within the channel's largest time; the time axis, the markers
// and the limit arrays follow. False without that trace or for a value that
// is no number.
bool ApplyTimeStart(CChannel& channel, int trace, double v);
bool ApplyTimeStop(CChannel& channel, int trace, double v);
bool ApplyTimeCenter(CChannel& channel, int trace, double v);
bool ApplyTimeSpan(CChannel& channel, int trace, double v);
// The transform of one trace, in a linear sweep only; false otherwise.
bool SetTransform(CChannel& channel, int trace, bool on);

// The gate keeps within +-6.673e-8 s.
constexpr double kGateLimit = 6.673e-8;

// What a gate setter did.
enum class GateChange
{
    Refused,   // no such trace, or a value that is no number
    Unchanged, // the field held that value already
    Changed,
};

// The gate of one trace (seconds), stored whole.
GateChange ApplyGateStart(CChannel& channel, int trace, double v);
GateChange ApplyGateStop(CChannel& channel, int trace, double v);
GateChange ApplyGateCenter(CChannel& channel, int trace, double v);
GateChange ApplyGateSpan(CChannel& channel, int trace, double v);
// Gating of one trace, in a linear sweep only; false otherwise.
bool SetGating(CChannel& channel, int trace, bool on);
} // namespace ops
