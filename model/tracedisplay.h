#pragma once

// What a trace shows: its measured data, its memory, both, or neither. The
// value is the code the state files carry and the Display page's keys are
// numbered by; a code outside the table matches no name.
enum class TraceDisplay : int
{
    Data = 0,
    Memory = 1,
    DataAndMemory = 2,
    Off = 3,
};

constexpr int CodeOf(TraceDisplay display)
{
    return static_cast<int>(display);
}
constexpr TraceDisplay ToTraceDisplay(int code)
{
    return static_cast<TraceDisplay>(code);
}

constexpr bool ShowsData(TraceDisplay display)
{
    return display == TraceDisplay::Data || display == TraceDisplay::DataAndMemory;
}
constexpr bool ShowsMemory(TraceDisplay display)
{
    return display == TraceDisplay::Memory || display == TraceDisplay::DataAndMemory;
}
// The display that shows the data and the memory as asked.
constexpr TraceDisplay DisplayShowing(bool data, bool memory)
{
    return data ? (memory ? TraceDisplay::DataAndMemory : TraceDisplay::Data)
                : (memory ? TraceDisplay::Memory : TraceDisplay::Off);
}

// The unit of a time-domain trace's axis, the code the state files carry.
enum class TimeAxisUnit : int
{
    Seconds = 0,
    Metres = 1,
};

constexpr int CodeOf(TimeAxisUnit unit)
{
    return static_cast<int>(unit);
}
