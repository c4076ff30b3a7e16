/*
 * Takes blocks of raw receiver readings from the instrument and spreads them over a channel's
 * rows. A block is read in one go, or asked for now and taken later; both ways end in the same
 * finishing step, which locks the channel's data, marks the measured paths and spreads the
 * records. The block buffers are global, so a block has to be spread before the next read of its
 * format overwrites it.
 */
#include "engine/rawacquisition.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/globals.h"
#include "core/powerrecouptables.h"
#include "device/devicecommands.h"
#include "device/devicecommandtable.h"
#include "model/instrumentvalues.h"
#include "platform/lebytes.h"

namespace
{

constexpr double kFullScale = 2147483648.0; // 2^31
// Each entry is {receiver, source}, and its position is the index into target.transmission, so the
// order here has to match the order of those rows. A block of source port 1 fills entries 0, 2 and
// 4.
constexpr int kPairList[12][2] = {{2, 1}, {1, 2}, {3, 1}, {1, 3}, {4, 1}, {1, 4},
                                  {3, 2}, {2, 3}, {4, 2}, {2, 4}, {4, 3}, {3, 4}};

// Reading offsets within a record.
int ReferenceOffset(PointRecordFormat format, int port)
{
    return format == PointRecordFormat::Long ? 16 * (port - 1) : 0;
}

// Port 3 of a long record has its reference at byte 32 and its test reading at 40. In a short
// record the shared reference fills bytes 0 to 7, so port 3's test reading starts at 24.
int TestOffset(PointRecordFormat format, int port)
{
    return format == PointRecordFormat::Long ? 16 * (port - 1) + 8 : 8 * port;
}

std::complex<double> GetReading(const uint8_t* p)
{
    return {double(le::GetI32(p)), double(le::GetI32(p + 4))};
}

// Back to the integer form; a corrected part beyond the 32-bit range
// saturates rather than wrapping.
int32_t ToInteger(double part)
{
    const double v = std::trunc(part * kFullScale);
    // The comparison is negated so that NaN, which fails it, lands here and becomes 0 instead of
    // reaching the cast. At the other end a part of 1.0 scales to 2147483648, one more than an
    // int32_t holds, and becomes 2147483647.
    if (!(v > -2147483648.0))
        return v != v ? 0 : std::numeric_limits<int32_t>::min();
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

void PutReading(uint8_t* p, const std::complex<double>& v)
{
    le::PutI32(p, ToInteger(v.real()));
    le::PutI32(p + 4, ToInteger(v.imag()));
}

std::complex<double> Scaled(const uint8_t* p)
{
    const std::complex<double> v = GetReading(p);
    return {v.real() / kFullScale, v.imag() / kFullScale};
}

// Scales each reading to a fraction of 2^31, corrects it and writes it back over the record, so a
// second run on the same record would correct it twice.
void CorrectRecordLevels(uint8_t* record, PointRecordFormat format, int ifIndex, double frequency,
                         LevelBracket bracket, bool reference)
{
    for (int k = 1; k <= 4; ++k)
    {
        uint8_t* t = record + TestOffset(format, k);
        std::complex<double> v = Scaled(t);
        CorrectTestReceiverLevel(k - 1, ifIndex, frequency, v, bracket);
        PutReading(t, v);
    }
    if (!reference)
        return;
    // The short format has one reference for all ports; looping over four would correct the same
    // eight bytes four times.
    const int references = format == PointRecordFormat::Long ? 4 : 1;
    for (int k = 1; k <= references; ++k)
    {
        uint8_t* r = record + ReferenceOffset(format, k);
        std::complex<double> v = Scaled(r);
        CorrectReferenceReceiverLevel(ifIndex, v);
        PutReading(r, v);
    }
}

// A raw reading as the rows hold it (the integer rounded once to float, as
// through double, which holds it exactly).
std::complex<float> ReadingAsFloat(const uint8_t* p)
{
    return {static_cast<float>(le::GetI32(p)), static_cast<float>(le::GetI32(p + 4))};
}

// One row a block is spread into: each point's reading at `offset` of its
// record goes to row[stride * p + shift].
struct RowSpread
{
    std::complex<float>* row;
    int offset;
    int stride;
    int shift;
};

} // namespace

PointRecordFormat ChoosePointRecordFormat(int firmware, int portCount)
{
    if (firmware >= devicecmd::kFirmwareLongPointRecord ||
        (portCount == 1 && firmware >= devicecmd::kFirmwareLongPointRecordOnePort))
        return PointRecordFormat::Long;
    return PointRecordFormat::Short;
}

uint32_t PointRecordSize(PointRecordFormat format)
{
    return format == PointRecordFormat::Long ? devicecmd::kLongPointRecordSize
                                             : devicecmd::kShortPointRecordSize;
}

PointReadings DecodePointRecord(const uint8_t* record, PointRecordFormat format)
{
    PointReadings r;
    for (int k = 1; k <= 4; ++k)
    {
        r.reference[size_t(k - 1)] = GetReading(record + ReferenceOffset(format, k));
        r.test[size_t(k - 1)] = GetReading(record + TestOffset(format, k));
    }
    return r;
}

void SpreadPointRecords(uint8_t* records, PointRecordFormat format, const RawBlockTarget& target,
                        int sourceIndex, int firstPoint, int count, int ifBandwidthIndex)
{
    const uint32_t size = PointRecordSize(format);
    // The records of points on the channel: [begin, end) of the block.
    const int begin = std::clamp(-firstPoint, 0, std::max(count, 0));
    // With firstPoint -3 and count 10, begin is 3 and record 3 lands on point 0. With room for 5
    // more points and count 20, end is 5. A block wholly outside the channel gives end equal to
    // begin.
    const int end = std::clamp(kPointCapacity - firstPoint, begin, std::max(count, begin));
    // Has to come before the callback and the row copies, which read the same records. The
    // stimulus and brackets are indexed by channel point, not by record.
    if (RawLevelCorrectionOn() && target.stimulus && target.brackets)
    {
        const bool referenceLevels = ArRecoupLoaded != 0;
        for (int i = begin; i < end; ++i)
        {
            const int p = firstPoint + i;
            CorrectRecordLevels(records + size_t(i) * size, format, ifBandwidthIndex, target.stimulus[p],
                                target.brackets[p], referenceLevels);
        }
    }
    if (target.takePoint)
        for (int i = begin; i < end; ++i)
            target.takePoint(firstPoint + i, DecodePointRecord(records + size_t(i) * size, format));
    // An index of 0 to 3 limits the block to that source port's rows; another value, such as -1,
    // fills the rows of all four sources from the same records.
    const bool oneSource = sourceIndex >= 0 && sourceIndex <= 3;
    RowSpread rows[4 * 2 + 12];
    int rowCount = 0;
    for (int s = 1; s <= 4; ++s)
    {
        if (oneSource && s != sourceIndex + 1)
            continue;
        if (std::complex<float>* row = target.source[size_t(s - 1)])
        {
            // Reference and test readings alternate in a source row: point 5 goes to elements 10
            // and 11. The test reading is that of the source port itself.
            rows[rowCount++] = {row, ReferenceOffset(format, s), 2, 0};
            rows[rowCount++] = {row, TestOffset(format, s), 2, 1};
        }
    }
    for (int k = 0; k < 12; ++k)
    {
        const int receiver = kPairList[k][0];
        const int source = kPairList[k][1];
        if (oneSource && source != sourceIndex + 1)
            continue;
        if (std::complex<float>* row = target.transmission[size_t(k)])
            rows[rowCount++] = {row, TestOffset(format, receiver), 1, 0};
    }
    for (int r = 0; r < rowCount; ++r)
    {
        const RowSpread& out = rows[r];
        const uint8_t* in = records + out.offset;
        std::complex<float>* row = out.row + out.shift;
        for (int i = begin; i < end; ++i)
            row[size_t(out.stride) * size_t(firstPoint + i)] = ReadingAsFloat(in + size_t(i) * size);
    }
}

namespace
{

PointRecordFormat InstrumentRecordFormat()
{
    return ChoosePointRecordFormat(Instrument().firmwareVersion, Instrument().portCount);
}

uint8_t* BlockBuffer(PointRecordFormat format)
{
    return format == PointRecordFormat::Long ? g_SweepBlockTableB[0].data() : g_SweepBlockTableA[0].data();
}

} // namespace

int ReadPointRecords(int& count, uint8_t*& buffer, PointRecordFormat& format)
{
    count = std::clamp(count, 0, kSweepRecordBufferPoints);
    format = InstrumentRecordFormat();
    buffer = BlockBuffer(format);
    return format == PointRecordFormat::Long ? ReadSweepData(buffer, 0, count)
                                             : ReadSweepDataShort(buffer, 0, count);
}

namespace
{

// What a block read leaves to do once its records are in `buffer`.
int FinishSweepBlock(const RawBlockTarget& target, uint8_t* buffer, PointRecordFormat format, int sourceIndex,
                     int firstPoint, int count, int sourcePort, int ifBandwidthIndex)
{
    // Taken only after the device read, so other threads can use the data while the instrument
    // answers, and kept until return so that marks and readings change under one lock.
    std::unique_lock<std::recursive_mutex> lock;
    if (target.dataLock)
        lock = std::unique_lock(*target.dataLock);
    // Only a block that reaches the last point marks paths: on 401 points, 201 records from point
    // 200 do, 200 records do not. One source marks four pairs, otherwise all 16 are marked.
    if (count > 0 && firstPoint + count >= target.channelPoints && target.markMeasured)
    {
        const bool oneSource = sourceIndex >= 0 && sourceIndex <= 3;
        for (int r = 1; r <= 4; ++r)
            for (int s = 1; s <= 4; ++s)
                if (!oneSource || s == std::clamp(sourcePort, 1, 4))
                    target.markMeasured(r, s);
    }
    SpreadPointRecords(buffer, format, target, sourceIndex, firstPoint, count, ifBandwidthIndex);
    return 0;
}

} // namespace

int ReadSweepBlockInto(const RawBlockTarget& target, int sourceIndex, int firstPoint, int count,
                       int sourcePort, int ifBandwidthIndex)
{
    uint8_t* buffer = nullptr;
    PointRecordFormat format{};
    if (const int status = ReadPointRecords(count, buffer, format); status != 0)
        return status;
    return FinishSweepBlock(target, buffer, format, sourceIndex, firstPoint, count, sourcePort, ifBandwidthIndex);
}

int AskSweepBlock(int count)
{
    return AskSweepData(std::clamp(count, 0, kSweepRecordBufferPoints), PointRecordSize(InstrumentRecordFormat()));
}

// The count only steers the spreading and is not passed to the take, so it has to equal the one
// given to AskSweepBlock. The firmware and port count, which choose buffer and record size, must
// also stay the same between the two halves.
int TakeSweepBlockInto(const RawBlockTarget& target, int sourceIndex, int firstPoint, int count, int sourcePort,
                       int ifBandwidthIndex)
{
    count = std::clamp(count, 0, kSweepRecordBufferPoints);
    const PointRecordFormat format = InstrumentRecordFormat();
    uint8_t* buffer = BlockBuffer(format);
    if (const int status = TakeSweepData(buffer, PointRecordSize(format)); status != 0)
        return status;
    return FinishSweepBlock(target, buffer, format, sourceIndex, firstPoint, count, sourcePort, ifBandwidthIndex);
}
