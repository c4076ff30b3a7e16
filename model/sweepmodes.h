#pragma once

// A channel's sweep type and run mode and the instrument's trigger source.
// Their values are the codes the state files, the instrument's sweep set-up
// and the remote commands carry; a code is turned into its value and back
// only where it crosses such a boundary (ToSweepType, CodeOf, ...), and a
// code outside the table stays the value it was, matching no name.

enum class SweepType : int
{
    LinearFrequency = 1,
    LogFrequency = 2,
    Segment = 3,
    PowerSweep = 4,
};

enum class RunMode : int
{
    Hold = 0,
    Single = 1,
    Continuous = 2,
};

enum class TriggerSource : int
{
    Internal = 0,
    External = 1,
    Manual = 2,
    Bus = 3,
};

constexpr int CodeOf(SweepType type)
{
    return static_cast<int>(type);
}
constexpr int CodeOf(RunMode mode)
{
    return static_cast<int>(mode);
}
constexpr int CodeOf(TriggerSource source)
{
    return static_cast<int>(source);
}
constexpr SweepType ToSweepType(int code)
{
    return static_cast<SweepType>(code);
}
constexpr RunMode ToRunMode(int code)
{
    return static_cast<RunMode>(code);
}
constexpr TriggerSource ToTriggerSource(int code)
{
    return static_cast<TriggerSource>(code);
}

// Manual and Bus hold each sweep cycle until a trigger comes.
constexpr bool WaitsForTrigger(TriggerSource source)
{
    return source == TriggerSource::Manual || source == TriggerSource::Bus;
}
