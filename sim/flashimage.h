#pragma once

// The instrument's flash as the simulator serves it, and the blocks the
// program reads from it: the identity record, the device information block
// with its frequency table and the file-table block, each with its MD5.

#include <cstdint>
#include <map>
#include <vector>

#include "sim/simbytes.h"

namespace sim
{

struct SimIdentity
{
    int32_t modelId = 8004;
    int32_t hardwareWord1 = 2024;
    int32_t hardwareWord2 = 17;
    int32_t moduleType = 1081;
    int32_t unused = 0;
    int32_t variant = 0;
    int32_t portMask = 0x0f;
    int32_t prefixLength = 24;
    uint32_t ipv4 = 0x0a01a8c0; // 192.168.1.10, last octet first
};

inline constexpr uint32_t kIdentityRecordSize = 56;

// 56 bytes; the MD5 of bytes 0..35 at 36.
Bytes EncodeIdentity(const SimIdentity& identity);

struct SimFrequencySegment
{
    double start = 0.0; // Hz
    double stop = 0.0;
    double step = 0.0;
};

struct SimFrequencyTable
{
    std::vector<SimFrequencySegment> segments; // at most 16 are encoded
    double minFrequency = 100e3;
    double maxFrequency = 8.5e9;
    double minPower = -50.0;
    double maxPower = 10.0;
    double minIfBandwidth = 10.0;
    double maxIfBandwidth = 1e6;
};

inline constexpr uint32_t kFrequencyTableSize = 456;
inline constexpr uint32_t kFrequencyTableDigestOffset = 440;
inline constexpr uint32_t kFileTableBlockSize = 408;
inline constexpr uint32_t kFileTableDigestOffset = 392;
inline constexpr uint32_t kDeviceInfoBlockSize = 8192;
inline constexpr uint32_t kDeviceInfoTableOffset = 4096;

// The 456-byte table of the device information block (MD5 of 0..439 at 440).
Bytes EncodeFrequencyTable(const SimFrequencyTable& table);
// The 408-byte file-table block (MD5 of 0..391 at 392).
Bytes EncodeFileTable(const SimFrequencyTable& table);
// The 8192-byte device information block: identity at 0, table at 4096.
Bytes EncodeDeviceInfoBlock(const SimIdentity& identity, const SimFrequencyTable& table);

// Sparse byte-addressed flash; never-written bytes read as 0.
class CSimFlash
{
  public:
    Bytes Read(uint32_t address, uint32_t length) const;
    void Write(uint32_t address, const Bytes& data);
    void FlipByte(uint32_t address, uint8_t mask = 0x01);

  private:
    static constexpr uint32_t kPage = 4096;
    std::map<uint32_t, std::vector<uint8_t>> m_pages; // page number -> kPage bytes
};

} // namespace sim
