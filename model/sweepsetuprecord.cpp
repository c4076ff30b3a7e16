/*
 * Lays a sweep setup out as fixed-size byte records, a long one with up to 16 segments and a short
 * one with segment 0 alone. Both encoders start from a zeroed array, so bytes they don't write are
 * 0.
 */
#include "model/sweepsetuprecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/sweepmodes.h"
#include "platform/lebytes.h"

namespace
{

using le::PutF64;
using le::PutU16;
using le::PutU32;

uint16_t PortZeroFlag(int portValue)
{
    return portValue == 0 ? 1 : 0;
}

} // namespace

void PutSweepSegment(uint8_t* out, const SweepSegmentRecord& s, double wireDelay)
{
    PutF64(out + 0, s.start);
    PutF64(out + 8, s.stop);
    PutF64(out + 16, s.ifBandwidthIndex);
    PutF64(out + 24, wireDelay);
    PutF64(out + 32, 0.0);
    PutF64(out + 40, s.power);
    PutU32(out + 48, static_cast<uint32_t>(s.captureSetting));
    PutU32(out + 52, s.points);
    PutU32(out + 56, s.pointsPerBlock);
    PutU32(out + 60, 0);
}

LongSweepParameterRecord EncodeLongSweepParameters(const SweepSetupRecord& setup, int portValue)
{
    LongSweepParameterRecord r{};
    // The cap keeps the writes inside the record: 16 header bytes and 16 segments of 64 fill its
    // 1040 bytes exactly.
    const int count = std::min<int>(setup.segmentCount, kMaxSweepSegments);
    PutU16(r.data() + 0, static_cast<uint16_t>(count));
    PutU16(r.data() + 2, static_cast<uint16_t>(portValue));
    PutU16(r.data() + 4, 1);
    PutU16(r.data() + 6, PortZeroFlag(portValue));
    for (int i = 0; i < count; ++i)
    {
        const SweepSegmentRecord& s = setup.segments[i];
        // The delay goes out in microseconds and never below 5: 0.000002 s is sent as 5, 0.001 s
        // as 1000.
        PutSweepSegment(r.data() + 16 + kSweepSegmentWireSize * i, s, std::max(s.delay * 1e6, 5.0));
    }
    return r;
}

ShortSweepParameterRecord EncodeShortSweepParameters(const SweepSetupRecord& setup, int portValue)
{
    ShortSweepParameterRecord r{};
    const SweepSegmentRecord& s = setup.segments[0];
    PutF64(r.data() + 0, s.start);
    PutF64(r.data() + 8, s.stop);
    PutF64(r.data() + 16, s.ifBandwidthIndex);
    PutF64(r.data() + 24, s.delay * 1e6);
    PutF64(r.data() + 32, 0.2);
    // Held at 65535 because the cast alone would wrap: 70000 would become 4464.
    PutU16(r.data() + 40, static_cast<uint16_t>(std::min<uint32_t>(s.points, 0xffff)));
    PutU16(r.data() + 42, static_cast<uint16_t>(std::min<uint32_t>(s.pointsPerBlock, 0xffff)));
    PutU16(r.data() + 44, 1);
    PutU16(r.data() + 46, 0);
    // The value must be finite and in range before the cast, as converting a double that doesn't
    // fit an int16_t is undefined. The fraction is cut toward zero, so -7.9 is sent as -7, and NaN
    // or infinity as 0.
    const double power = std::isfinite(s.power) ? std::clamp(std::trunc(s.power), -32768.0, 32767.0) : 0.0;
    PutU16(r.data() + 48, static_cast<uint16_t>(static_cast<int16_t>(power)));
    PutU16(r.data() + 50, static_cast<uint16_t>(portValue));
    PutU16(r.data() + 52, PortZeroFlag(portValue));
    PutU16(r.data() + 54, 0);
    return r;
}

int32_t SweepParameterValue(const SweepSetupRecord& setup)
{
    // A table of one segment goes to the instrument under the linear sweep's code.
    if (ToSweepType(setup.sweepType) == SweepType::Segment && setup.segmentCount == 1)
        return CodeOf(SweepType::LinearFrequency);
    return setup.sweepType;
}
