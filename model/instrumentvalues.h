#pragma once

// What the program knows about the connected instrument: one process-wide
// record set by the start-up connection and the device command layer, read
// throughout the program. Its values change only at a connect or reconnect.
//
// A connection that changes it (the start-up connection, a reconnect on the
// measurement thread, the version block read with every connect) builds a
// copy and puts that in force as a whole (PublishInstrument): readers on
// other threads, the pages and the remote commands among them, see the
// record before or the one after, never one half rewritten. A record once
// replaced stays readable until the process ends (a reader may still hold
// it), but for its frequency grid, which is read only by the factory data's
// build, never while a connection runs. A reader that needs several fields
// of one record takes Instrument() once. `connected` may be set in place
// from any thread.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "model/identityrecord.h"

// The 160-byte version block (five 32-byte texts).
inline constexpr int kVersionBlockSize = 160;

// The connection flag: read and set by any thread, copied with the record.
class InstrumentFlag
{
  public:
    constexpr InstrumentFlag(unsigned char value = 0) noexcept : m_value(value) {}
    InstrumentFlag(const InstrumentFlag& other) noexcept : m_value(other.m_value.load()) {}
    InstrumentFlag& operator=(const InstrumentFlag& other) noexcept
    {
        m_value.store(other.m_value.load());
        return *this;
    }
    InstrumentFlag& operator=(unsigned char value) noexcept
    {
        m_value.store(value);
        return *this;
    }
    operator unsigned char() const noexcept { return m_value.load(); }

  private:
    std::atomic<unsigned char> m_value;
};

struct InstrumentInfo
{
    InstrumentFlag connected = 0;      // 1: an instrument answered (or demonstration mode)
    IdentityRecord identity{};         // zero until an instrument answered
    double minFrequency = 1e6;         // Hz
    double maxFrequency = 8.5e9;       // Hz
    int minSourcePower = -60;          // dBm
    int maxSourcePower = 10;           // dBm
    double minIfBandwidth = 1.0;       // Hz
    double maxIfBandwidth = 1.5e7;     // Hz
    double modelMinFrequency = 15e6;   // Hz
    int gridPointTotal = 39001;        // points of the frequency grid (100 kHz steps by default)
    std::vector<double> frequencyGrid; // empty until built; ascending
    double gridFirstStart = 1e6;       // Hz
    double gridLastStop = 8.5e9;       // Hz
    int portCount = 4;
    int portPairCount = 6;
    int portEnabled[8] = {};
    uint8_t versionBlock[kVersionBlockSize] = {};
    int firmwareVersion = 10000; // derived from the version block's fourth text
};

// The record in force. Written in place only where no other thread reads
// it (the tests, which set up the instrument they need); `connected` anywhere.
InstrumentInfo& Instrument();
// Puts `next` in force in place of the record before, whose grid is
// released. Connections take turns: no two build a record at once.
void PublishInstrument(InstrumentInfo next);

// (the fields of the version block: device/versionblock.h)

// The limits an instrument reports, checked the same way whichever request
// brought them: frequencies finite, not negative and ascending, with no more
// 100 kHz steps than an int counts; powers finite and in order; IF
// bandwidths finite, above zero and in order.
bool UsableFrequencyLimits(double minimum, double maximum);
bool UsablePowerLimits(double minimum, double maximum);
bool UsableIfBandwidthLimits(double minimum, double maximum);
// A power in dBm as the whole number the limits keep (truncated, within
// +-1000); 0 for a value that is not a number.
int TruncatedPower(double dbm);

// Port count from a model id, kept to the 1..4 ports the program's tables
// hold; and the pair count that goes with it.
void SetPortCountFromModel(InstrumentInfo& record, int32_t modelId);
