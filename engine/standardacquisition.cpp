/*
 * Reads one block of calibration-standard points with source port s and stores the results by
 * measure kind. Control runs the same way in both entry points: ReadBlock fills a scratch buffer
 * kept per thread, then Store turns its readings into ratios and passes them through a Sink. The
 * Sink is the only link to the destination, either the channel's arrays or one layer of a
 * power-step table. Storing starts only after the whole block was read without an error status.
 */
#include "engine/standardacquisition.h"

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "engine/rawacquisition.h"
#include "engine/sweepstate.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"

namespace
{
using ComplexF = std::complex<float>;

// The level-corrected readings of every port for the block's points, in the
// raw acquisition's row layout (R at 2p, T at 2p + 1). One per thread: only
// the measurement thread reads standards, and tests may run several.
struct BlockReadings
{
    // Indexed by port - 1. Each row spans the full channel capacity, so an absolute point number
    // indexes it directly.
    std::vector<ComplexF> rows[4];
    BlockReadings()
    {
        for (auto& r : rows)
            r.assign(size_t(2) * CChannel::kPoints, ComplexF());
    }
    // For port 2 and point 3, R is rows[1][6] and T is rows[1][7].
    ComplexF R(int port, int p) const { return rows[port - 1][size_t(2 * p)]; }
    ComplexF T(int port, int p) const { return rows[port - 1][size_t(2 * p + 1)]; }
};

BlockReadings& Scratch()
{
    // Built on a thread's first use and then reused, so entries outside the current block still
    // hold earlier readings. Store must therefore look only at the points of the block just read.
    thread_local BlockReadings readings;
    return readings;
}

// Reads the block as the sweep does, every port's readings kept.
int ReadBlock(CChannel* channel, int firstPoint, int count, int s, int ifBandwidthIndex,
              BlockReadings& out)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    RawBlockTarget target;
    // Each pointer is the start of a whole row, not of the block, because Store later looks
    // readings up by absolute point number.
    for (int k = 0; k < 4; ++k)
        target.source[size_t(k)] = out.rows[k].data();
    target.channelPoints = channel->GetPoints();
    target.stimulus = channel->GetStimulusArray();
    target.brackets = StimulusBrackets;
    return ReadSweepBlockInto(target, -1, firstPoint, count, s, ifBandwidthIndex);
}

bool ShortFormat()
{
    return ChoosePointRecordFormat(Instrument().firmwareVersion, Instrument().portCount) ==
           PointRecordFormat::Short;
}

// Where the ratios of one kind go.
struct Sink
{
    // The port callbacks receive the port as 1 to 4, the row callbacks a path row. A callback left
    // empty means that kind of ratio is not kept; Store tests each one before calling it.
    std::function<void(int port, int p, ComplexF)> open, shrt, load, ecal;
    std::function<void(int row, int p, ComplexF)> thruTrans, thruRefl, isolation;
    std::function<void(int table, int row, int p, ComplexF)> trl; // TRL raw readings
};

// Walks the block's points and picks the ratio from the measure kind. Everything except the TRL
// kinds is divided by the source port's R reading; TRL readings are passed on undivided. Unknown
// kinds store nothing.
void Store(const Sink& sink, int kind, int m, int r, int s, int first, int count, const BlockReadings& b)
{
    // Both directions of a pair share m, and the row tells them apart: with m = 0, r = 2 and s = 1
    // give row 0, while r = 1 and s = 2 give row 1.
    const int row = r > s ? 2 * m : 2 * m + 1;
    const bool shortFormat = ShortFormat();
    // The TRL reading arrays of a pair: group g (0, 1, 2), forward (source
    // p1) or reverse, four rows each: T(p1), R(p1), T(p2), R(p2).
    const int p1 = std::min(r, s), p2 = std::max(r, s);
    // Group and direction select one of six tables, and m selects four consecutive rows in it.
    // Group 2 in reverse for m = 5 goes to table 5, rows 20 to 23.
    auto trlGroup = [&](int group, bool forward, int p, ComplexF a, ComplexF b2, ComplexF c, ComplexF d)
    {
        if (!sink.trl)
            return;
        const int table = 2 * group + (forward ? 0 : 1);
        sink.trl(table, 4 * m + 0, p, a);
        sink.trl(table, 4 * m + 1, p, b2);
        sink.trl(table, 4 * m + 2, p, c);
        sink.trl(table, 4 * m + 3, p, d);
    };
    for (int i = 0; i < count; ++i)
    {
        const int p = first + i;
        // A negative point is only skipped, since later points of the block can still be in range.
        if (p < 0)
            continue;
        // Point numbers rise through the block, so nothing after the first one past the capacity
        // can fit either.
        if (p >= CChannel::kPoints)
            break;
        const ComplexF ref = b.R(s, p);
        switch (kind)
        {
        case 1:
        case 2:
        case 3:
        case 6:
        case 7:
        case 8:
        case 9:
        {
            // Reflection kinds are swept with r = s; the short format's test
            // reading is that of port r.
            const ComplexF v = b.T(r, p) / ref;
            // Kinds 6 to 9 all end in the ecal callback; only 1, 2 and 3 have one of their own.
            const auto& put = kind == 1   ? sink.open
                              : kind == 2 ? sink.shrt
                              : kind == 3 ? sink.load
                                          : sink.ecal;
            if (put)
                put(s, p, v);
            break;
        }
        // One thru sweep yields two values for the same row. With r = 2 and s = 1 these are T(2) /
        // R(1) as transmission and T(1) / R(1) as reflection.
        case 4:
            if (sink.thruTrans)
                sink.thruTrans(row, p, b.T(r, p) / ref);
            if (sink.thruRefl)
                sink.thruRefl(row, p, b.T(s, p) / ref);
            break;
        case 5:
            if (sink.isolation)
                sink.isolation(row, p, b.T(r, p) / ref);
            break;
        case 11:
        case 12:
        case 13:
        case 16: // the second thru code is a thru like 11
            // Kinds 11, 12 and 13 map to groups 0, 1 and 2. The lower port's readings always come
            // first, and the direction follows from which port is the source.
            if (!shortFormat)
                trlGroup(kind == 16 ? 0 : kind - 11, s == p1, p, b.T(p1, p), b.R(p1, p), b.T(p2, p),
                         b.R(p2, p));
            break;
        // Kinds 14 and 15 both belong to group 2, but here the kind fixes the direction, not the
        // port numbers: 14 writes the forward table with the source port first, 15 the reverse
        // table with the receive port first.
        case 14:
            if (!shortFormat)
                trlGroup(2, true, p, b.T(s, p), b.R(s, p), b.T(r, p), b.R(r, p));
            break;
        case 15:
            if (!shortFormat)
                trlGroup(2, false, p, b.T(r, p), b.R(r, p), b.T(s, p), b.R(s, p));
            break;
        default:
            break;
        }
    }
}
} // namespace

int ReadStandardBlock(CChannel* channel, int m, int r, int s, int firstPoint, int count,
                      int ifBandwidthIndex)
{
    // Arguments out of range return 0 before the device is read, the same value as a completed
    // block.
    if (!channel || m < 0 || m > 5 || r < 1 || r > 4 || s < 1 || s > 4)
        return 0;
    BlockReadings& b = Scratch();
    if (const int status = ReadBlock(channel, firstPoint, count, s, ifBandwidthIndex, b))
        return status;
    Sink sink;
    // The channel's setters count ports from 0, so the port is lowered by one here; path rows pass
    // unchanged.
    sink.open = [channel](int port, int p, ComplexF v) { channel->SetCollectedOpenPoint(port - 1, p, v); };
    sink.shrt = [channel](int port, int p, ComplexF v) { channel->SetCollectedShortPoint(port - 1, p, v); };
    sink.load = [channel](int port, int p, ComplexF v) { channel->SetCollectedLoadPoint(port - 1, p, v); };
    sink.ecal = [channel](int port, int p, ComplexF v) { channel->SetEcalStatePoint(port - 1, p, v); };
    sink.thruTrans = [channel](int row, int p, ComplexF v)
    { channel->SetCollectedThruTransmissionPoint(row, p, v); };
    sink.thruRefl = [channel](int row, int p, ComplexF v)
    { channel->SetCollectedThruReflectionPoint(row, p, v); };
    sink.isolation = [channel](int row, int p, ComplexF v)
    { channel->SetCollectedIsolationPoint(row, p, v); };
    sink.trl = [channel](int table, int row, int p, ComplexF v)
    { channel->SetTrlTablePoint(table, row, p, v); };
    Store(sink, channel->GetCalMeasureKind(), m, r, s, firstPoint, count, b);
    return 0;
}

int ReadPowerStepStandardBlock(IPowerStepStandardTable* table, CChannel* channel, int m, int r,
                               int s, int firstPoint, int count, int ifBandwidthIndex, int powerStep)
{
    if (!table || !channel || m < 0 || m > 5 || r < 1 || r > 4 || s < 1 || s > 4)
        return 0;
    BlockReadings& b = Scratch();
    if (const int status = ReadBlock(channel, firstPoint, count, s, ifBandwidthIndex, b))
        return status;
    const int k = powerStep;
    Sink sink;
    // Unlike the channel's setters, the table receives the port as 1 to 4. The ecal and trl
    // callbacks stay empty because this table has no place for them.
    sink.open = [=](int port, int p, ComplexF v) { table->SetOpen(k, port, p, v); };
    sink.shrt = [=](int port, int p, ComplexF v) { table->SetShort(k, port, p, v); };
    sink.load = [=](int port, int p, ComplexF v) { table->SetLoad(k, port, p, v); };
    sink.thruTrans = [=](int row, int p, ComplexF v) { table->SetThruTransmission(k, row, p, v); };
    sink.thruRefl = [=](int row, int p, ComplexF v) { table->SetThruReflection(k, row, p, v); };
    sink.isolation = [=](int row, int p, ComplexF v) { table->SetIsolation(k, row, p, v); };
    const int kind = channel->GetCalMeasureKind();
    // With any other kind the block has still been read, but nothing is stored and the result is
    // 0.
    if (kind >= 1 && kind <= 5)
        Store(sink, kind, m, r, s, firstPoint, count, b);
    return 0;
}
