#pragma once

// The instrument's 56-byte identity record (read with command 31, written
// with command 35, and the first 56 bytes of the device information block).

#include <array>
#include <cstdint>
#include <functional>

struct IdentityRecord
{
    int32_t modelId = 0;       // 8002/8102: two ports, 8004/8104: four, else ports = id mod 100
    int32_t hardwareWord1 = 0; // part of the serial number
    int32_t hardwareWord2 = 0; // -1: no frequency-limit block; 2 on a one-port: wants the exit notice
    int32_t moduleType = 0;
    int32_t unused = 0;
    int32_t variant = 0;      // sub-type of module type 1085
    int32_t portMask = 0;     // bit i: port i enabled
    int32_t prefixLength = 0; // one bits of the net mask
    uint8_t address[4] = {};  // IPv4, last octet first
    uint8_t digest[16] = {};  // MD5 of bytes 0..35
    uint8_t spare[4] = {};
};
static_assert(sizeof(IdentityRecord) == 56, "IdentityRecord is 56 bytes without padding");

inline constexpr unsigned kIdentityRecordSize = 56;
using IdentityRecordWire = std::array<uint8_t, kIdentityRecordSize>;

IdentityRecord DecodeIdentityRecord(const uint8_t* bytes);
IdentityRecordWire EncodeIdentityRecord(const IdentityRecord& record);

// Supplies the identity record read by the start-up connection (all zero
// when no instrument answered); the instrument connection installs its own.
extern std::function<IdentityRecordWire()> g_ReadStartUpIdentity;

// Port count of a model id: 2 for 8002 and 8102, 4 for 8004 and 8104,
// otherwise the model id mod 100. Inline so that the instrument simulator,
// which does not link the program, applies the same rule.
constexpr int PortCountOfModel(int32_t modelId)
{
    if (modelId == 8002 || modelId == 8102)
        return 2;
    if (modelId == 8004 || modelId == 8104)
        return 4;
    return modelId % 100;
}

// Same model id, module type and variant: the same kind of instrument.
bool SameInstrumentKind(const IdentityRecord& a, const IdentityRecord& b);
