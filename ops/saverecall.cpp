/*
 * Turns a set of Touchstone choices into a port count and one selection index, and has the
 * caller's writer produce the file from them. The type text alone decides the port count, and with
 * it whether the port, pair or triple choice counts. A save passes the type check, then the
 * power-test check, then the sweep check before the writer is called.
 */
#include "ops/saverecall.h"

#include <filesystem>

#include "model/channel.h"
#include "ops/saverecallhost.h"

namespace fs = std::filesystem;

namespace ops
{
namespace
{
constexpr int kSlots = 4;
constexpr int kMaxPorts = 4;

struct TouchstoneFile
{
    int ports = 0;
    int selection = 0;
};

TouchstoneFile FileOf(const TouchstoneChoices& c)
{
    switch (SnpTypePorts(c.typeText))
    {
    case 1:
        return {1, c.port};
    case 2:
        return {2, c.pair};
    case 3:
        return {3, c.triple};
    case 4:
        return {4, 0};
    default:
        // Zero ports marks an unknown type text, which SaveTouchstone turns into NotWritten.
        return {};
    }
}
} // namespace

TouchstoneChoices& Touchstone()
{
    static TouchstoneChoices choices;
    return choices;
}

int SnpTypePorts(const std::string& typeText)
{
    for (int p = 1; p <= kMaxPorts; ++p)
        if (typeText == SnpTypeText(p))
            return p;
    return 0;
}

std::string SnpTypeText(int ports)
{
    static const char* const kTexts[kMaxPorts] = {"1-Port(s1p)", "2-Port(s2p)", "3-Port(s3p)", "4-Port(s4p)"};
    return ports >= 1 && ports <= kMaxPorts ? kTexts[ports - 1] : "";
}

SnpWriterSettings WriterSettings(const TouchstoneChoices& c)
{
    SnpWriterSettings w;
    w.formatText = c.formatText;
    w.mixedMode = c.mixedMode;
    w.mixedSelection1 = c.mixedSelection[0];
    w.mixedSelection2 = c.mixedSelection[1];
    w.mixedSelection3 = c.mixedSelection[2];
    return w;
}

SaveStatus SaveTouchstone(const std::string& path, const TouchstoneChoices& choices,
                          const CChannel* channel, const TouchstoneWriter& write)
{
    const TouchstoneFile file = FileOf(choices);
    if (file.ports == 0)
        return SaveStatus::NotWritten;
    // The test's channel is at the test's points, and the measurement
    // thread, held in the test, serves no save hand-shake.
    if (SaveRecallHost().IsPowerTestRunning())
        return SaveStatus::Busy;
    auto once = [&]
    {
        // Tested on each attempt, so a second write can still end in NoSweep.
        if (!channel || !channel->IsSweepDataValid())
            return SaveStatus::NoSweep;
        return write(path, file.ports, file.selection, WriterSettings(choices)) ? SaveStatus::Written
                                                                                : SaveStatus::NotWritten;
    };
    const SaveStatus status = once();
    // A two-port file found empty is written once more.
    std::error_code ec;
    // A failed size query sets ec and skips the retry; the second attempt's status is returned
    // without another size check.
    if (file.ports == 2 && status == SaveStatus::Written && fs::file_size(path, ec) == 0 && !ec)
        return once();
    return status;
}

std::string ChannelSlotName(int slot)
{
    // Slot 2 gives 'A' + 2, so "C".
    return slot >= 0 && slot < kSlots ? std::string(1, char('A' + slot)) : std::string();
}
} // namespace ops
