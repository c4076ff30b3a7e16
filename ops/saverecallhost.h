#pragma once

// What the Save/Recall pages and the MMEMory commands need of the main
// window: its data folders, the state, channel-state, CSV and Touchstone
// writers and readers, the ten slot names, the save type, the file dialog and
// the measurement thread's state. The main window installs its own; until
// then the default object keeps the names and the save type and has no folder
// and no writer (tests install their own). What only the pages ask for (the
// state-name entry, the port panels) is CSaveRecallPagesHost
// (menus/common/saverecallpages.h).

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "engine/enginestate.h"
#include "ops/saverecall.h"

// One open or save dialog as the pages ask for it.
struct FileChoice
{
    bool open = false;
    std::string title;      // "" for the dialog's own
    std::string defaultExt; // "sta"
    std::string fileName;   // "*.sta"
    std::string filter;     // "State Files (*.sta)|*.sta||"
    std::string folder;     // where the dialog starts
};

class CSaveRecallHost
{
  public:
    virtual ~CSaveRecallHost();

    // The data folders (no trailing separator).
    virtual std::string StateFolder() const { return {}; }
    virtual std::string ChannelFolder() const { return {}; }
    virtual std::string CsvFolder() const { return {}; }
    virtual std::string FixtureSimFolder() const { return {}; }

    // The whole instrument state and the active channel's state, by path;
    // false when nothing was written or nothing was applied.
    virtual bool SaveState(const std::string&) { return false; }
    virtual bool RecallState(const std::string&) { return false; }
    virtual bool SaveChannel(const std::string&) { return false; }
    virtual bool RecallChannel(const std::string&) { return false; }
    // The last failed recall was not served by the measurement thread
    // (reconnecting a lost instrument): the file was not read.
    virtual bool RecallNotTaken() const { return false; }
    // The active channel's traces as CSV text.
    virtual bool SaveCsv(const std::string&) { return false; }
    // A Touchstone file of the active channel: ports 1..4 with the port,
    // pair index or triple index `arg`.
    virtual bool SaveTouchstone(const std::string&, int /*ports*/, int /*arg*/, const ops::SnpWriterSettings&)
    {
        return false;
    }

    // A picture of the screen (JPEG, PNG or BMP by the extension).
    virtual bool SaveScreenImage(const std::string&) { return false; }

    // The remote recall: the path becomes the one the main window's recall
    // message reads, and the message is posted to the user-interface thread
    // (channel: into the active channel). The recall signals operation
    // complete when it is done; `carriedOut` is called once the message has
    // been handled, or dropped unhandled (at once where nothing is posted).
    virtual void PostRecall(const std::string& path, bool channel, std::function<void()> carriedOut);
    // The operation-complete flag and event, cleared and set.
    virtual void ResetOpcTaskEnd() {}
    virtual void SignalOpcTaskEnd() {}

    // Slot names 0..9 (slots 1..10); "SysConfig.dat" keeps them between runs.
    virtual std::string GetStateName(int i) const;
    virtual void SetStateName(int i, const std::string& name);
    virtual bool WriteStateName(int /*slot*/, const std::string& /*name*/) { return false; }

    // 0 State, 1 State & Cal, 2 State & Trace, 3 All.
    virtual int GetSaveType() const { return m_saveType; }
    virtual void SetSaveType(int type) { m_saveType = type; }

    // RecallWait while the measurement thread waits in a recall hand-shake.
    virtual MeasureState GetMeasureState() const { return MeasureState::Sweeping; }
    // True from the power test's start to its end: its passes set channel 1
    // to the test's points, frequency and levels, and the measurement thread
    // serves no recall meanwhile, so states are neither saved nor recalled.
    virtual bool IsPowerTestRunning() const { return false; }

    // The chosen path, or nothing when the user cancelled. Without a
    // dialog of its own: the handler's answer (SetFileChoiceHandler).
    virtual std::optional<std::string> ChooseFile(const FileChoice& choice);

  protected:
    std::array<std::string, 10> m_names;
    int m_saveType = 1;
};

// Why a save or recall is refused while the power test runs.
inline constexpr const char* kMeasurementBusyText = "Measurement busy";

// The installed host; a default one before any is installed.
CSaveRecallHost& SaveRecallHost();
// Installs host (null: back to the default one).
void SetSaveRecallHost(CSaveRecallHost* host);

// "State%d" with the slot number (1..10): the name a slot has of itself.
std::string DefaultStateName(int slot);
// folder + "/" + name (no separator added when the folder ends in one).
std::string FolderFile(const std::string& folder, const std::string& name);
bool FileExists(const std::string& path);

// A handler that answers every file dialog in place of the user (tests,
// scripted runs); returns the previous one, an empty function removes it.
using FileChoiceHandler = std::function<std::optional<std::string>(const FileChoice&)>;
FileChoiceHandler SetFileChoiceHandler(FileChoiceHandler handler);
// The handler's answer, when one is set.
std::optional<std::optional<std::string>> HandledFileChoice(const FileChoice& choice);
