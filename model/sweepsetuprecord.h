#pragma once

// The sweep setup record (up to 16 segments) and its two wire layouts for
// device command 24: 1040 bytes for firmware 10445 and later, 56 bytes
// (segment 0 only) before. Written field by field, little-endian.

#include <array>
#include <cstdint>

struct SweepSegmentRecord
{
    double start = 0.0;            // MHz (dBm in a power sweep)
    double stop = 0.0;             // MHz (dBm in a power sweep)
    double ifBandwidthIndex = 0.0; // 0..47
    double delay = 0.0;            // s here; microseconds on the wire
    double reserved = 0.0;
    double power = 0.0;         // dBm (CW frequency in MHz in a power sweep)
    int32_t captureSetting = 0; // 0 in a sweep
    uint32_t points = 0;
    uint32_t pointsPerBlock = 0;
    uint32_t spare = 0;
};

inline constexpr int kMaxSweepSegments = 16;
inline constexpr int kSweepSegmentWireSize = 64;

struct SweepSetupRecord
{
    int32_t sweepType = 0;     // the code of a SweepType (model/sweepmodes.h)
    uint16_t segmentCount = 0; // the header's one field set by the segment builder
    SweepSegmentRecord segments[kMaxSweepSegments]{};
    uint16_t totalPoints = 0;
};

inline constexpr uint32_t kLongSweepParameterSize = 1040;
inline constexpr uint32_t kShortSweepParameterSize = 56;

using LongSweepParameterRecord = std::array<uint8_t, kLongSweepParameterSize>;
using ShortSweepParameterRecord = std::array<uint8_t, kShortSweepParameterSize>;

// Segments beyond 16 are never sent (the record has room for 16).
LongSweepParameterRecord EncodeLongSweepParameters(const SweepSetupRecord& setup, int portValue);
ShortSweepParameterRecord EncodeShortSweepParameters(const SweepSetupRecord& setup, int portValue);
// Header value of command 24: the sweep type, 1 for a one-segment segment sweep.
int32_t SweepParameterValue(const SweepSetupRecord& setup);

// Writes one segment in its wire form at `out` (64 bytes), the delay as
// given (callers apply the microsecond rule).
void PutSweepSegment(uint8_t* out, const SweepSegmentRecord& segment, double wireDelay);
