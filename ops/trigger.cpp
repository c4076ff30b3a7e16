/*
 * Each setter changes the shared record under its lock, releases the lock and then calls
 * RequestTriggerSettings, which raises the pending flag only under the External source. Because
 * the bytes are written before the flag goes up, whoever sees the flag finds the new values.
 * SetActiveChannelOnly does neither, since its switch lies outside the record.
 */
#include "ops/trigger.h"

namespace ops
{
namespace
{
constexpr int kExternal = 1;
constexpr size_t kDelayByte = 4;
constexpr int kDelayBytes = 4;
constexpr double kMaxDelay = 4294967295.0;
} // namespace

void RequestTriggerSettings(TriggerSettings s)
{
    if (s.source == kExternal)
        s.pending = 1;
}

void SetTriggerFlag(TriggerSettings s, TriggerFlag flag, int on)
{
    {
        std::lock_guard lock(s.recordLock);
        s.record[size_t(flag)] = on ? 1 : 0;
    }
    RequestTriggerSettings(s);
}

int GetTriggerFlag(TriggerSettings s, TriggerFlag flag)
{
    std::lock_guard lock(s.recordLock);
    return s.record[size_t(flag)];
}

namespace
{
// The caller holds the record lock.
uint32_t DelayOf(const std::array<uint8_t, 16>& r)
{
    return uint32_t(r[kDelayByte]) | uint32_t(r[kDelayByte + 1]) << 8 | uint32_t(r[kDelayByte + 2]) << 16 |
           uint32_t(r[kDelayByte + 3]) << 24;
}
} // namespace

TriggerStatus SetTriggerDelay(TriggerSettings s, double x)
{
    {
        std::lock_guard lock(s.recordLock);
        // NaN equals nothing, so it passes this test, then fails the range test and is stored as
        // 0.
        if (x == double(DelayOf(s.record)))
            return TriggerStatus::Unchanged;
        // The record carries a whole number of the entry's unit.
        const uint32_t v = x >= 0 && x <= kMaxDelay ? uint32_t(x) : 0;
        // Low byte first: 300 goes into bytes 4 to 7 as 44, 1, 0, 0.
        for (int i = 0; i < kDelayBytes; ++i)
            s.record[kDelayByte + size_t(i)] = uint8_t(v >> (8 * i));
    }
    RequestTriggerSettings(s);
    return TriggerStatus::Changed;
}

uint32_t GetTriggerDelay(TriggerSettings s)
{
    std::lock_guard lock(s.recordLock);
    return DelayOf(s.record);
}

void SetActiveChannelOnly(TriggerSettings s, int on)
{
    s.activeChannelOnly = on ? 1 : 0;
}
} // namespace ops
