/*
 * Converts the identity record between its struct and its wire bytes, with the same fixed offsets
 * in both directions: eight 32-bit integers in bytes 0..31, then the address, digest and spare
 * bytes. The digest is copied, not computed.
 */
#include "model/identityrecord.h"

#include <algorithm>

#include "platform/lebytes.h"

namespace
{

using le::GetI32;
using le::PutI32;

} // namespace

// The caller must supply at least 56 readable bytes, as no length is passed.
IdentityRecord DecodeIdentityRecord(const uint8_t* b)
{
    IdentityRecord r;
    r.modelId = GetI32(b + 0);
    r.hardwareWord1 = GetI32(b + 4);
    r.hardwareWord2 = GetI32(b + 8);
    r.moduleType = GetI32(b + 12);
    r.unused = GetI32(b + 16);
    r.variant = GetI32(b + 20);
    r.portMask = GetI32(b + 24);
    r.prefixLength = GetI32(b + 28);
    std::copy_n(b + 32, 4, r.address);
    std::copy_n(b + 36, 16, r.digest);
    std::copy_n(b + 52, 4, r.spare);
    return r;
}

// The default keeps the call valid before a connection installs its own.
std::function<IdentityRecordWire()> g_ReadStartUpIdentity = [] { return IdentityRecordWire{}; };

IdentityRecordWire EncodeIdentityRecord(const IdentityRecord& r)
{
    IdentityRecordWire b{};
    PutI32(b.data() + 0, r.modelId);
    PutI32(b.data() + 4, r.hardwareWord1);
    PutI32(b.data() + 8, r.hardwareWord2);
    PutI32(b.data() + 12, r.moduleType);
    PutI32(b.data() + 16, r.unused);
    PutI32(b.data() + 20, r.variant);
    PutI32(b.data() + 24, r.portMask);
    PutI32(b.data() + 28, r.prefixLength);
    std::copy_n(r.address, 4, b.data() + 32);
    std::copy_n(r.digest, 16, b.data() + 36);
    std::copy_n(r.spare, 4, b.data() + 52);
    return b;
}

// Serial words and address are left out, so two units of the same kind compare equal.
bool SameInstrumentKind(const IdentityRecord& a, const IdentityRecord& b)
{
    return a.modelId == b.modelId && a.moduleType == b.moduleType && a.variant == b.variant;
}
