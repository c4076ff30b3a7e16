#pragma once

// What the menu pages and their setters need of the main window: the
// channels, the active channel and trace, the trigger settings and the
// request flags the measurement thread serves, the status bar, the channel
// windows' status labels and the text-entry panel. The main window derives
// from CMenuHost and overrides what it keeps itself; until one is installed
// the default object keeps every value here, which is also what tests use.
//
// The setters of the pages (CDlgStimulus::SetStart, CDlgScale::AutoScale,
// ...) reach the model only through MenuHost(), so a remote command calls
// them exactly as the pages do.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/relaxedatomic.h"
#include "model/sweepmodes.h"
#include "ops/trigger.h"
#include "ui/valuekinds.h"

class CBaseDlg;
class CCalKit;
class QObject;
class CChannel;
class CSkinBtn;
class CTrace;

class CMenuHost
{
  public:
    virtual ~CMenuHost();

    // ---- channels
    virtual int GetChannelCount() const { return 0; }
    virtual CChannel* GetChannel(int index) const;
    virtual int GetActiveChannel() const { return 0; }
    // The active channel's active trace.
    virtual int GetActiveTrace() const;
    // Makes a channel and its trace (0-based) the active ones.
    virtual void SetActiveChannelTrace(int channel, int trace);
    // Repaint of a channel's graphs (nothing while screen updates are off).
    virtual void InvalidateChannel(int channel);
    // Status label i (0 start/center, 4 stop/span) of a channel's window.
    virtual void SetStatusLabel(int channel, int i, const std::string& text);
    virtual std::string GetStatusLabel(int channel, int i) const;
    // Formats a trace's data and memory anew (after a format change).
    virtual void ReformatTrace(CChannel& channel, CTrace& trace);
    // Correction indication of a channel: 4 questionable ("C?"), 5 normal.
    virtual void UpdateCorrectionStatus(CChannel& channel, unsigned code);
    virtual void SetStatusBarBusy(int channel, int on);
    // Pane 2 of the channel's status bar follows its fixture simulator switch.
    virtual void ShowFixturePane(int channel);
    virtual void SetChannelTitle(int channel, const std::string& title);
    // The channel layout (1 to 17) and the number of channels on screen; a
    // smaller count makes the last channel left active when the active one
    // goes.
    virtual int GetChannelLayout() const { return m_channelLayout; }
    virtual void SetChannelLayout(int layout) { m_channelLayout = layout; }
    virtual void SetChannelCount(int) {}

    // ---- trigger; the int forms carry the source's code
    virtual int GetTriggerSource() const { return CodeOf(m_triggerSource); }
    TriggerSource TriggerSourceSetting() const { return ToTriggerSource(GetTriggerSource()); }
    // Stores the source; entering or leaving External raises the
    // trigger-settings-pending flag, so the instrument gets the record.
    virtual void SetTriggerSource(int source);
    // Byte 1 event, 2 polarity, 3 position, 4-7 delay (little-endian), 9
    // external output; byte 0 holds 2.
    virtual std::array<uint8_t, 16>& TriggerSettingsRecord() { return m_triggerSettings; }
    // Guards the record's bytes against the measurement thread's copy.
    virtual std::mutex& TriggerSettingsLock() { return m_triggerSettingsLock; }
    virtual std::atomic<int>& TriggerSettingsPending() { return m_triggerSettingsPending; }
    virtual std::atomic<int>& TriggerPending() { return m_triggerPending; }
    // 1: the measurement thread sweeps only the active channel.
    virtual RelaxedAtomic<int>& ActiveChannelTrigger() { return m_activeChannelTrigger; }
    // The settings above as the trigger operations take them (ops/trigger.h).
    ops::TriggerSettings TriggerView();
    // "NorvaneTrigSingleEvent" and "NorvaneRefreshOneEvent".
    virtual void SignalTrigSingle();
    virtual void SignalRefreshOne() { ++m_refreshOneSignals; }
    // The measurement thread measures a held channel once while it is set
    // (the engine's own flag by default).
    virtual std::atomic<int>& RefreshHeldChannelRequest();

    // ---- instrument-wide switches
    // The engine's RF output setting by default.
    virtual std::atomic<int>& RfOutput();
    // The plot's screen-update and grid switches by default.
    virtual std::atomic<int>& DisplayUpdate();
    virtual std::atomic<int>& GridShown();
    virtual int& SplitScreen() { return m_splitScreen; }
    virtual RelaxedAtomic<int>& MaximizeChannel() { return m_maximizeChannel; }
    // The amplifier power test: the mode the Power Test page belongs to, and
    // the measurement engine's request that runs the test.
    virtual int IsPowerTestMode() const { return m_powerTestMode; }
    virtual void SetPowerTestMode(int on) { m_powerTestMode = on; }
    virtual std::atomic<int>& PowerTestRequest() { return m_powerTestRequest; }
    virtual int MonitorCount() const { return 1; }

    // ---- calibration
    // Kit 0..32 (null otherwise); a host without kits of its own keeps the
    // built-in ones.
    virtual CCalKit* GetCalKit(int index);
    // Whether the measurement thread serves calibration requests now.
    virtual bool IsMeasurementRunning() const { return m_measurementRunning; }
    // The calibration progress window with its text (none without a window).
    virtual void ShowCalProgress(bool /*show*/, const std::string& /*text*/) {}
    // The automatic port extension of the active channel: the request flag
    // the measurement thread serves, the count of requests it finished and
    // of those it could not measure.
    virtual std::atomic<int>& PortExtensionRequest() { return m_portExtensionRequest; }
    virtual std::atomic<uint32_t>& PortExtensionServed() { return m_portExtensionServed; }
    virtual std::atomic<uint32_t>& PortExtensionFailed() { return m_portExtensionFailed; }
    // The folder of the kit files "CalKit%02d.ckd" and the program's own
    // folder (with its "Calkit_bak.zip"), without a trailing slash.
    virtual std::string CalKitFolder() const { return calKitFolder; }
    virtual std::string ProgramFolder() const { return programFolder; }
    // Asks "Do you want to exit?"; on Yes the program shuts down and starts
    // again (after a kit restore).
    virtual void RequestRelaunch() { ++relaunches; }
    // The system impedance in ohm; setting it reaches the error correction.
    virtual double GetSystemZ0() const { return m_systemZ0; }
    virtual void SetSystemZ0(double z0);

    // ---- status bar panes and panels
    virtual void SetPaneText(int pane, const std::string& text);
    virtual void SetPaneState(int pane, int state);
    std::string GetPaneText(int pane) const;
    int GetPaneState(int pane) const;
    // The text-entry panel; confirm receives the text the user confirmed.
    virtual void ShowStringInput(const std::string& title, std::function<void(const std::string&)> confirm);
    // The same in one of the panel's own modes (3 a kit's name, 4 a
    // standard's label), opening with the text initial gives.
    virtual void ShowTextEntry(int mode, const std::string& title, std::function<std::string()> initial,
                               std::function<void(const std::string&)> confirm);
    virtual void HideStringInput() {}
    virtual void ShowSegmentTable(bool) {}
    // The split-screen set-up dialog (several monitors), and the reading of
    // the monitors attached now that comes before it.
    virtual void ShowSplitScreenSetup() { ++splitScreenSetups; }
    virtual void RescanMonitors() { ++monitorRescans; }
    virtual void LayoutChannels() {}
    // Runs fn on the user-interface thread and returns when it has run
    // (at once by default: no other thread).
    virtual void RunOnUiThread(const std::function<void()>& fn) { fn(); }

    // ---- system pages
    // The OK/Cancel panel titled title, answering to returnPage.
    virtual void ShowOkPanel(const std::string& title, CBaseDlg* returnPage);
    // False when the preset was refused (the power test runs), shown in a box.
    virtual bool Preset()
    {
        ++presets;
        return !refusePreset;
    }
    virtual void OpenAboutBox() { ++aboutBoxes; }
    virtual void Minimize() { ++minimizes; }
    // Hides or shows the program's main window.
    virtual void ShowProgramWindow(bool show) { programWindowShown = show; }
    // Asks "Do you want to exit?" and shuts down on Yes.
    virtual void ConfirmExit() { ++exitQuestions; }
    // 0 internal, 1 external.
    virtual int GetRefSource() const { return m_refSource; }
    virtual int GetRecoupFlag() const { return m_recoupFlag; }
    // Stores the flag, then raises the request the measurement thread
    // serves by sending it.
    virtual void SetRecoupFlag(int flag);
    // Set by the first remote command; the System page clears it.
    virtual bool IsRemoteMode() const { return m_remoteMode; }
    virtual void ClearRemoteMode() { m_remoteMode = false; }
    // The Remote Control page's Local: the takeover ends and the main menu
    // comes back.
    virtual void LeaveRemoteControl() { ++remoteLeaves; }
    // Searches the HID devices for the trigger box and opens it (closing
    // one that is open); the number of boxes opened, 0 or 1. Without a main
    // window there is no box to open.
    virtual int OpenTriggerBox() { return 0; }
    // "SysConfig.dat" beside the program.
    virtual std::string SysConfigPath() const { return sysConfigPath; }
    // The folders where removable media are mounted, in drive order.
    virtual std::vector<std::string> MediaRoots() const { return mediaRoots; }
    // The file manager window, shown over the channels.
    virtual void ShowFileManager() { ++fileManagerShows; }
    // The file manager window closed, as its Exit key closes it.
    virtual void HideFileManager() { ++fileManagerHides; }
    // The multi-station setting window, shown in its normal size and place.
    virtual void ShowMultiStationSetting() { ++multiStationShows; }
    // The capacity code (0..6) read at start-up.
    virtual int CapacityInForce() const { return capacityInForce; }
    // Shuts the program down (after the page that asked has returned); it
    // does not start again by itself.
    virtual void ShutdownInstrument() { ++shutdowns; }
    // The screen picture without the soft-key column, colours inverted
    // while the Print page's Invert Image is on.
    // Without a main window there is no screen: nothing is written unless
    // a test says it was.
    virtual bool SaveScreenImage(const std::string& path);
    // Writes "VnaImg.bmp" beside the program; its path, "" on failure.
    virtual std::string SaveScreenBitmap();
    // The Print page's Invert Image (on at start).
    virtual bool& InvertImage() { return m_invertImage; }
    // The save dialog in folder proposing name; the chosen path, "" when
    // cancelled.
    virtual std::string AskSavePath(const std::string& folder, const std::string& name,
                                    const std::string& defaultExt, const std::string& filters);
    // The open dialog with filters; the chosen path, "" when cancelled.
    virtual std::string AskOpenPath(const std::string& filters);
    // The folder of saved screen images.
    virtual std::string JpgFolder() const { return jpgFolder; }
    // Shows a saved picture in the desktop's image viewer.
    virtual void OpenImageViewer(const std::string& path) { viewedImage = path; }

    // What tests read of the default object.
    int trigSingleSignals() const { return m_trigSingleSignals; }
    int refreshOneSignals() const { return m_refreshOneSignals; }
    int reformats = 0;
    std::map<int, int> invalidations;
    std::map<int, unsigned> correctionStatus;
    std::function<void(const std::string&)> pendingStringInput;
    std::string stringInputTitle;
    int presets = 0;
    bool refusePreset = false; // what Preset answers: false when set
    int aboutBoxes = 0;
    int minimizes = 0;
    bool programWindowShown = true;
    int splitScreenSetups = 0;
    int monitorRescans = 0;
    int exitQuestions = 0;
    int remoteLeaves = 0;
    int capacityInForce = 6;
    int shutdowns = 0;
    int multiStationShows = 0;
    int fileManagerShows = 0;
    int fileManagerHides = 0;
    std::vector<std::string> mediaRoots;
    std::string okPanelTitle;
    CBaseDlg* okPanelReturn = nullptr;
    std::string sysConfigPath;
    std::string calKitFolder;
    std::string programFolder;
    int relaunches = 0;
    int stringInputMode = 0;
    std::string stringInputText;
    std::string savedImage;
    bool screenImageWritten = false; // what SaveScreenImage answers
    std::string screenBitmap;        // what SaveScreenBitmap answers
    std::string jpgFolder;
    std::string saveDialogPath; // folder + "/" + name the save dialog opened with
    std::string saveDialogAnswer;
    std::string openDialogFilters; // what the open dialog last offered
    std::string openDialogAnswer;
    std::string viewedImage;
    bool m_measurementRunning = false;

  protected:
    TriggerSource m_triggerSource = TriggerSource::Internal;
    std::array<uint8_t, 16> m_triggerSettings{2};
    std::mutex m_triggerSettingsLock;
    std::atomic<int> m_triggerSettingsPending{0};
    std::atomic<int> m_triggerPending{0};
    RelaxedAtomic<int> m_activeChannelTrigger = 0;
    int m_splitScreen = 0;
    std::atomic<int> m_powerTestMode{0}; // read by the remote commands too
    std::atomic<int> m_powerTestRequest{0};
    int m_channelLayout = 1;
    RelaxedAtomic<int> m_maximizeChannel = 0;
    int m_refSource = 0;
    int m_recoupFlag = 1;
    bool m_remoteMode = false;
    bool m_invertImage = true;
    int m_trigSingleSignals = 0;
    int m_refreshOneSignals = 0;
    double m_systemZ0 = 50.0;
    std::atomic<int> m_portExtensionRequest{0};
    std::atomic<uint32_t> m_portExtensionServed{0};
    std::atomic<uint32_t> m_portExtensionFailed{0};
    mutable std::mutex m_labelLock;
    std::map<std::pair<int, int>, std::string> m_statusLabels;
    // The panes are set from worker threads too (a calibration standard's
    // measurement sets its pane).
    mutable std::mutex m_paneLock;
    std::map<int, std::string> m_paneTexts;
    std::map<int, int> m_paneStates;
};

// The installed host; a default one (no channels) before any is installed.
CMenuHost& MenuHost();
// Installs host (null: back to the default one).
void SetMenuHost(CMenuHost* host);

// Channel c (-1: the active one), or null.
CChannel* MenuChannel(int c);
// Trace t (-1: the channel's active trace) of channel c (-1: the active
// one), or null.
CTrace* MenuTrace(int c, int t);

// Value rules of a key table (ui/keytablepage.h) that read the active
// channel or its active trace; without one the value line stays as it is.
template <class F> auto ChannelValue(F text)
{
    return [text]() -> std::optional<std::string>
    {
        if (const CChannel* c = MenuChannel(-1))
            return text(*c);
        return std::nullopt;
    };
}
template <class F> auto TraceValue(F text)
{
    return [text]() -> std::optional<std::string>
    {
        if (const CTrace* t = MenuTrace(-1, -1))
            return text(*t);
        return std::nullopt;
    };
}

// Opens the numeric entry bar on a key: title, value kind, range, steps and
// the current value.
void OpenValueEntry(CSkinBtn& key, const std::string& title, Named<ValueKind> kind, double minimum,
                    double maximum, double smallStep, double largeStep, double value);
// Runs fn on the thread that owns the widget: at once when called there,
// queued from any other (remote commands call the setters on their own
// threads; widgets live on the user-interface thread). Dropped when the
// widget is gone first.
void OnWidgetThread(QObject* widget, std::function<void()> fn);
// A key's value line, written on the key's thread.
void SetKeyValue(CSkinBtn& key, const std::string& text);
// The page's RefreshKeys on its thread; nothing without a page.
void RefreshKeysOf(CBaseDlg* page);
// Runs the page's RefreshKeys when it is shown (on its thread).
void RefreshIfVisible(CBaseDlg* page);
// "ON" or "OFF".
const char* OnOffText(int on);

// Holds the process-wide "mutex" (or "TraceMutex", "ChannelMutex") for a scope (when it
// exists).
class NamedMutexScope
{
  public:
    enum Which
    {
        kSettings, // "mutex"
        kTrace,    // "TraceMutex"
        kChannel,  // "ChannelMutex"
    };
    explicit NamedMutexScope(Which which = kSettings);
    ~NamedMutexScope();
    NamedMutexScope(const NamedMutexScope&) = delete;
    NamedMutexScope& operator=(const NamedMutexScope&) = delete;

  private:
    Which m_which;
    bool m_locked;
};
