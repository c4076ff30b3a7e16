#pragma once

// The connection to the instrument at start-up: connect (or set up the
// demonstration mode), then read the device information block and derive
// the identity, limits and frequency grid from it, or from separate device
// commands and the file-table block when it is not usable.

#include <cstdint>

#include "platform/event.h"

struct InstrumentInfo;

inline constexpr unsigned kFrequencyTableOffset = 4096; // in the device information block
inline constexpr unsigned kFrequencyTableSize = 456;
inline constexpr unsigned kFrequencyTableDigestOffset = 440;
inline constexpr unsigned kFileTableDigestOffset = 392;
inline constexpr int kMaxGridSegments = 16;

// The file-table block as last read from the instrument.
extern uint8_t g_FileTableBlock[408];
// Point count the power-recoup tables are preset to at start-up.
extern int g_PresetRecoupPoints;

// Set when the start-up connection has ended ("ConnectEndEvent", created by
// the application before the splash waits on it).
extern platform::EventHandle g_hConnectEndEvent;

void ConnectInstrument();
// g_PresetRecoupPoints for the connected instrument's limits and module type.
void PresetRecoupPointCounts();
// Into `record`, a connection's copy of the record in force, which it then
// puts in force (model/instrumentvalues.h):
// 1 when the block was read, its digest is right and its table usable
// (`changed`: 1 when the identity differs from the record's; only then are
// identity, grid and limits rebuilt); 0 otherwise.
int ReadDeviceInfoBlock(InstrumentInfo& record, unsigned char* changed);
// The grid from the file-table block, or a uniform grid over the limits.
void BuildFallbackFrequencyGrid(InstrumentInfo& record);
