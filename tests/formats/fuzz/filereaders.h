#pragma once

#include <cstdint>

#include "core/settings.h"
#include "tests/fullinstrument.h"

// The readers fuzz_files drives, by the first byte of an input (modulo
// kCount; the quotient is the reader's variant, such as a save type).
enum class FileReader : std::uint8_t
{
    InstrumentState,
    GlobalState,
    ChannelRecord,
    ChannelState,
    LimitTable,
    RippleTable,
    SegmentTable,
    StateAdditions,
    TrlArray,
    FactoryFile,
    S2pFile,
    CalKitFile,
    CalKitArchive,
    EcalTwoPortImage,
    EcalFourPortImage,
    PowerRecoupFile,
    ArRecoupFile,
    SettingsFile,
    Count,
};

// The first byte of an input for `reader` with `variant`.
constexpr std::uint8_t FileReaderByte(FileReader reader, int variant = 0)
{
    return static_cast<std::uint8_t>(static_cast<int>(reader) +
                                     static_cast<int>(FileReader::Count) * variant);
}

// The instrument both the seeds and the fuzzing read with: the full four
// ports, but few points, so that a channel's records stay small enough to
// mutate quickly (the records' sizes follow the point capacity).
constexpr int kFuzzMaxPoints = 21;

// The factory data layout "Factory.dat" is read with: the full four ports
// and six pairs over a short grid, so that a whole file stays small.
constexpr int kFuzzFactoryPorts = 4;
constexpr int kFuzzFactoryPairs = 6;
constexpr int kFuzzFactoryGrid = 3;
inline void SetUpFuzzInstrument()
{
    fullinstrument::SetUp();
    g_MaxPoints = kFuzzMaxPoints;
}
