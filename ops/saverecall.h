#pragma once

#include <array>
#include <functional>
#include <string>

class CChannel;

// What the Save/Recall pages and the MMEMory commands share of a save: the
// Touchstone save's choices and its file of them, and the names of the
// channel-state slots. The files themselves are the main window's writers
// (ops/saverecallhost.h), which the caller hands in.
namespace ops
{
// The Touchstone save's choices, held for the run (not saved in states).
struct TouchstoneChoices
{
    std::string typeText = "2-Port(s2p)";
    std::string formatText = "Real-Imaginary";
    int port = 1;   // 1..4, 1-port files
    int pair = 0;   // 0..5: 1-2, 1-3, 1-4, 2-3, 2-4, 3-4
    int triple = 0; // 0..3: 1-2-3, 1-2-4, 1-3-4, 2-3-4
    std::string lastFolder;
    int mixedMode = 0;
    std::array<int, 3> mixedSelection{}; // by port count 1..3
};

// The one set of choices the Touchstone pages and MMEM:STOR:SNP share.
TouchstoneChoices& Touchstone();

// Ports of a file by its type text (0 for an unknown text).
int SnpTypePorts(const std::string& typeText);
// The type text of a port count 1..4.
std::string SnpTypeText(int ports);

// The choices the Touchstone writers read.
struct SnpWriterSettings
{
    std::string formatText;
    int mixedMode = 0;
    int mixedSelection1 = 0;
    int mixedSelection2 = 0;
    int mixedSelection3 = 0;
};
SnpWriterSettings WriterSettings(const TouchstoneChoices& choices);

enum class SaveStatus
{
    Written,
    NotWritten, // an unknown type, or the writer wrote nothing
    NoSweep,    // the channel has no completed sweep: nothing was written
    Busy,       // the power test runs: nothing was written (kMeasurementBusyText)
};

// The main window's Touchstone writer: the path, ports 1..4 and the port,
// pair or triple index of the file.
using TouchstoneWriter =
    std::function<bool(const std::string& path, int ports, int selection, const SnpWriterSettings& settings)>;
// The file of the choices' type and selection, from the data of `channel`
// (the active one; null: none). A two-port file found empty is written once
// more. NoSweep is shown in the status bar: StringId::SweepInProgress in
// kNoSweepPane.
SaveStatus SaveTouchstone(const std::string& path, const TouchstoneChoices& choices,
                          const CChannel* channel, const TouchstoneWriter& write);

constexpr int kNoSweepPane = 9;

// The name of channel-state slot 0..3 ("A" .. "D"; "" otherwise).
std::string ChannelSlotName(int slot);
} // namespace ops
