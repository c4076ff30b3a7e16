#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/relaxedatomic.h"

// The instrument's external-trigger settings: the record the measurement
// thread sends to the instrument, the switches beside it, and the rule that
// a change is sent only under the External source. The Trigger page and the
// TRIGger commands change them only through these; the caller refreshes
// its page.
namespace ops
{
// Where the main window keeps the settings (its menu host hands them out);
// a copy refers to the same settings.
struct TriggerSettings
{
    // Byte 0 holds 2; 1 event, 2 output polarity, 3 output position, 4-7 the
    // delay (little-endian), 9 the external output.
    std::array<uint8_t, 16>& record;
    // Guards the record's bytes: a page or a link changes them while the
    // measurement thread copies the record to send it, and the four delay
    // bytes must go out as one value.
    std::mutex& recordLock;
    // Set: the measurement thread sends the record before the next sweep.
    std::atomic<int>& pending;
    // "Active Channel": 1 sweeps only the active channel; never sent.
    // Set by the Trigger page and the TRIG commands while the measurement
    // thread reads it between its sweeps.
    RelaxedAtomic<int>& activeChannelOnly;
    // 0 Internal, 1 External, 2 Manual, 3 Bus.
    int source;
};

enum class TriggerStatus
{
    Unchanged, // the value was the setting already: nothing sent
    Changed,
};

// The flags of the record, by their byte.
enum class TriggerFlag
{
    Event = 1,          // 1 on point, 0 on sweep
    OutputPolarity = 2, // 1 negative pulse
    OutputPosition = 3, // 1 before the point
    ExtOutput = 9,      // 1 the external trigger output on
};

// Under the External source the instrument gets the record again before
// the next sweep.
void RequestTriggerSettings(TriggerSettings settings);

// 0 or 1 (any other value is 1); sent under the External source, also when
// the flag had the value.
void SetTriggerFlag(TriggerSettings settings, TriggerFlag flag, int on);
int GetTriggerFlag(TriggerSettings settings, TriggerFlag flag);

// The delay is a whole number of seconds from 0 to 4294967295 (a value
// outside is 0); the same value changes nothing.
TriggerStatus SetTriggerDelay(TriggerSettings settings, double seconds);
uint32_t GetTriggerDelay(TriggerSettings settings);

void SetActiveChannelOnly(TriggerSettings settings, int on);
} // namespace ops
