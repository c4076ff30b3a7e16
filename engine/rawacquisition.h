#pragma once

// Raw receiver data acquisition: the point records of device command 25
// and how one block of them is spread into a channel's raw receiver rows.

#include <array>
#include <complex>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

#include "engine/levelcorrection.h"

enum class PointRecordFormat
{
    Short, // 40 bytes: shared reference, then test receivers A..D
    Long,  // 64 bytes: (reference, test) of ports 1..4
};

// Long records from firmware 20470, or 20010 on a one-port instrument.
PointRecordFormat ChoosePointRecordFormat(int firmware, int portCount);
uint32_t PointRecordSize(PointRecordFormat format);

// One point's readings: the reference used for port k (shared in the short
// format) and the test reading of port k, as the raw integers.
struct PointReadings
{
    std::array<std::complex<double>, 4> reference{};
    std::array<std::complex<double>, 4> test{};
};
PointReadings DecodePointRecord(const uint8_t* record, PointRecordFormat format);

// Where a block goes: the channel's raw rows and bookkeeping.
struct RawBlockTarget
{
    // Per source port 1..4: 2 x 20001 values, R at 2p and T at 2p + 1.
    std::array<std::complex<float>*, 4> source{};
    // Per path of the port-pair list: 20001 values of T(receiver).
    std::array<std::complex<float>*, 12> transmission{};
    // Marks (receiver, source), 1-based, as read to the sweep's last point.
    std::function<void(int receiver, int source)> markMeasured;
    // Given each point's readings after the level correction, for a reader
    // that keeps them in its own form rather than in the rows above.
    std::function<void(int point, const PointReadings& readings)> takePoint;
    // Held while the readings are written, the device read done (the
    // channel's data lock, under which other threads read and release them).
    std::recursive_mutex* dataLock = nullptr;
    int channelPoints = 0;
    const double* stimulus = nullptr;       // for the level correction
    const LevelBracket* brackets = nullptr; // one per point
};

// Reads `count` records (clamped to 0..401) of the sweep in progress into
// the block buffer of the instrument's record format; 0, or the read's
// status.
int ReadPointRecords(int& count, uint8_t*& buffer, PointRecordFormat& format);
// Reads `count` records (at most 401) and spreads them; 0, or the read's
// status with nothing changed.
int ReadSweepBlockInto(const RawBlockTarget& target, int sourceIndex, int firstPoint, int count,
                       int sourcePort, int ifBandwidthIndex);
// ReadSweepBlockInto in two halves (see LinkReadAsk): the request for
// `count` records (clamped as above) now, and later the records taken in
// and spread as ReadSweepBlockInto does with the same arguments.
int AskSweepBlock(int count);
int TakeSweepBlockInto(const RawBlockTarget& target, int sourceIndex, int firstPoint, int count, int sourcePort,
                       int ifBandwidthIndex);
// The spreading step alone, on records already read (level correction included).
void SpreadPointRecords(uint8_t* records, PointRecordFormat format, const RawBlockTarget& target,
                        int sourceIndex, int firstPoint, int count, int ifBandwidthIndex);
