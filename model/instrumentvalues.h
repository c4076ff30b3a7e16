#pragma once

// What the program knows about the connected instrument: one process-wide
// record set by the start-up connection and the device command layer, read
// throughout the program. Its values change only at a connect or reconnect.

#include <cstdint>
#include <string>
#include <vector>

#include "model/identityrecord.h"

// The 160-byte version block (five 32-byte texts).
inline constexpr int kVersionBlockSize = 160;

struct InstrumentInfo
{
    unsigned char connected = 0;       // 1: an instrument answered (or demonstration mode)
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

// The program's one record.
InstrumentInfo& Instrument();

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
void SetPortCountFromModel(int32_t modelId);
