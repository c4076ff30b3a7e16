#pragma once

// What the program knows about the connected instrument: process-wide
// values set by the start-up connection and the device command layer, read
// throughout the program. They change only at a connect or reconnect.

#include <cstdint>
#include <string>
#include <vector>

#include "model/identityrecord.h"

extern unsigned char g_Connected;           // 1: an instrument answered (or demonstration mode)
extern IdentityRecord g_IdentityRecord;     // zero until an instrument answered
extern double g_MinFrequency;               // Hz
extern double g_MaxFrequency;               // Hz
extern int g_MinSourcePower;                // dBm
extern int g_MaxSourcePower;                // dBm
extern double g_MinIfBandwidth;             // Hz
extern double g_MaxIfBandwidth;             // Hz
extern double g_ModelMinFrequency;          // Hz
extern int g_GridPointTotal;                // points of the frequency grid (100 kHz steps by default)
extern std::vector<double> g_FrequencyGrid; // empty until built; ascending
extern double g_GridFirstStart;             // Hz
extern double g_GridLastStop;               // Hz
extern int g_PortCount;
extern int g_PortPairCount;
extern int g_PortEnabled[8];

// The 160-byte version block (five 32-byte texts) and the firmware version
// number derived from its fourth text.
inline constexpr int kVersionBlockSize = 160;
extern uint8_t g_VersionBlock[kVersionBlockSize];
extern int g_FirmwareVersion;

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
