/*
 * Encodes the blocks the simulated instrument stores and keeps bytes in a sparse paged flash. The
 * identity and table encoders start from a zeroed block, put their fields at fixed offsets and
 * hash last, since the digest covers the bytes before it and a later change would leave it stale.
 * The device information block joins two such blocks with their digests already made. CSimFlash
 * knows nothing of these layouts.
 */
#include "sim/flashimage.h"

#include <algorithm>

#include "core/md5.h"

namespace sim
{

namespace
{

// Writes 16 bytes at `at`; the hashed range must end at or before that offset, or the digest would
// overwrite what it covers.
void PutDigest(Bytes& block, uint32_t covered, uint32_t at)
{
    MD5Context context;
    MD5Init(&context);
    MD5Update(&context, block.data(), covered);
    MD5Final(block.data() + at, &context);
}

// Count, steps, starts and stops: the first 392 bytes both tables share.
void PutSegments(uint8_t* p, const SimFrequencyTable& table)
{
    // Each column has 16 fixed slots, 128 bytes, so the steps fill 8 to 135, the starts 136 to 263
    // and the stops 264 to 391. Unused slots stay 0.
    const size_t n = std::min<size_t>(table.segments.size(), 16);
    PutF64(p, static_cast<double>(n));
    for (size_t i = 0; i < n; ++i)
    {
        PutF64(p + 8 + 8 * i, table.segments[i].step);
        PutF64(p + 136 + 8 * i, table.segments[i].start);
        PutF64(p + 264 + 8 * i, table.segments[i].stop);
    }
}

} // namespace

Bytes EncodeIdentity(const SimIdentity& identity)
{
    Bytes b(kIdentityRecordSize, 0);
    const int32_t words[8] = {identity.modelId,    identity.hardwareWord1, identity.hardwareWord2,
                              identity.moduleType, identity.unused,        identity.variant,
                              identity.portMask,   identity.prefixLength};
    for (int i = 0; i < 8; ++i)
        PutI32(b.data() + 4 * i, words[i]);
    PutU32(b.data() + 32, identity.ipv4);
    PutDigest(b, 36, 36);
    return b;
}

Bytes EncodeFrequencyTable(const SimFrequencyTable& table)
{
    Bytes b(kFrequencyTableSize, 0);
    PutSegments(b.data(), table);
    PutF64(b.data() + 392, table.minFrequency);
    PutF64(b.data() + 400, table.maxFrequency);
    PutF64(b.data() + 408, table.minPower);
    PutF64(b.data() + 416, table.maxPower);
    PutF64(b.data() + 424, table.minIfBandwidth);
    PutF64(b.data() + 432, table.maxIfBandwidth);
    PutDigest(b, kFrequencyTableDigestOffset, kFrequencyTableDigestOffset);
    return b;
}

Bytes EncodeFileTable(const SimFrequencyTable& table)
{
    Bytes b(kFileTableBlockSize, 0);
    PutSegments(b.data(), table);
    PutDigest(b, kFileTableDigestOffset, kFileTableDigestOffset);
    return b;
}

Bytes EncodeDeviceInfoBlock(const SimIdentity& identity, const SimFrequencyTable& table)
{
    Bytes b(kDeviceInfoBlockSize, 0);
    const Bytes id = EncodeIdentity(identity);
    const Bytes t = EncodeFrequencyTable(table);
    std::copy(id.begin(), id.end(), b.begin());
    std::copy(t.begin(), t.end(), b.begin() + kDeviceInfoTableOffset);
    return b;
}

Bytes CSimFlash::Read(uint32_t address, uint32_t length) const
{
    Bytes out(length, 0);
    for (uint32_t i = 0; i < length;)
    {
        // A 64-bit sum, so a range near the top of the 32-bit space doesn't wrap. Reading 10 bytes
        // at 4090 takes 6 from page 0 and 4 from page 1.
        const uint64_t at = uint64_t(address) + i;
        const uint32_t page = static_cast<uint32_t>(at / kPage);
        const uint32_t offset = static_cast<uint32_t>(at % kPage);
        const uint32_t n = std::min(kPage - offset, length - i);
        auto it = m_pages.find(page);
        if (it != m_pages.end())
            std::copy_n(it->second.begin() + offset, n, out.begin() + i);
        i += n;
    }
    return out;
}

void CSimFlash::Write(uint32_t address, const Bytes& data)
{
    for (size_t i = 0; i < data.size(); ++i)
    {
        const uint64_t at = uint64_t(address) + i;
        auto& page = m_pages[static_cast<uint32_t>(at / kPage)];
        // An empty page has just been made by operator[]; zero filling keeps its other bytes
        // reading as 0.
        if (page.empty())
            page.assign(kPage, 0);
        page[at % kPage] = data[i];
    }
}

void CSimFlash::FlipByte(uint32_t address, uint8_t mask)
{
    Bytes b = Read(address, 1);
    b[0] ^= mask;
    Write(address, b);
}

} // namespace sim
