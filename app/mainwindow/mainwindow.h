#pragma once

// The main window: the hub of the running analyzer. It owns the channels, the
// soft-key panels and the docked windows, the request flags through which
// panels and remote commands ask the measurement thread for work, the named
// events of the hand-shakes and the worker threads. Every subsystem reaches
// it through theApp.MainWindow().
//
// One header; one source file per concern:
//   mainwindow_init.cpp        construction, initialisation in order, destruction
//   mainwindow_events.cpp      named events, worker threads
//   mainwindow_handshakes.cpp  accessors, event wrappers, request hand-shakes, preset
//   mainwindow_panels.cpp      child windows, channels, panel table and tree, start-up settings
//   mainwindow_placement.cpp   showing and placing panels, bars and tables
//   mainwindow_messages.cpp    messages from other threads, layout, title, status
//   mainwindow_menu.cpp        the menu bar and its enabling rules
//   mainwindow_keys.cpp        front-panel knob, the marker entry it steps
//   mainwindow_shutdown.cpp    exit confirmation, shut-down, USB reconnect
//   mainwindow_helpers.cpp     trigger box and numeric helpers, settings writers
//   mainwindow_menuhost.cpp    what the menu pages reach of the window
//   mainwindow_remote.cpp      what remote commands reach of the window
//   mainwindow_files.cpp       state and channel-state files, recall messages,
//                            factory data, Touchstone, CSV and screen images

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <array>
#include <atomic>
#include <complex>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/mainwindow/paneltable.h"
#include "app/mainwindow/tracenotifier.h"
#include "calibration/calkit.h"
#include "core/magphasehelpers.h"
#include "core/relaxedatomic.h"
#include "device/hidtrigger.h"
#include "device/portio.h"
#include "engine/measurehost.h"
#include "engine/measurethread.h"
#include "formats/factoryfile.h"
#include "platform/event.h"
#include "platform/localrequest.h"
#include "plot/windowlayout.h"
#include "ui/softkeyhost.h"

class CCrcFile;
class CGainCompressionCal;
class IEcalHost;
class CChannel;
class CGraphView;
class CChannelWnd;
struct ChannelFactoryData;
struct StagedInstrumentState;
class CChannelSweepParameter;
class IPowerStepStandardTable;
class CRemoteControl;
class CScpiAppHost;
class CMeasureEngine;
class CMenuHost;
class CSaveRecallHost;
class IMeasureHost;
class QAction;
enum class LinkAction;
class QMenu;
class QTimer;

// Process-wide flags shared with the worker threads. The running flag, the
// exit request, the end of a channel measurement, the measurement state and
// the trigger-box flag are the engine's (EngineState(), engine/enginestate.h).
extern std::atomic<int> g_RelaunchRequested; // a calibration-kit restore asks for a new copy
// The remote-mode flag, the count of VXI-11 commands still to run on this
// thread, the RF output state and the operation-complete flag are the remote
// control's (remote/core).
// The soft-key column width, the bottom-band height and the marker-table and
// demonstration-mode switches are the soft-key framework's (ui/softkeyhost.h).

// The local socket on which another process asks for a preset (the
// window's name), and the two numbers of that request.
inline constexpr const char* kExternalRequestName = "OrvixMain";
inline constexpr int kExternalPresetWParam = 100;
inline constexpr int kExternalPresetLParam = -100;

// The 21 named events of the hand-shakes. They live in this process only:
// nothing outside the program can open or set them.
enum class NamedEvent
{
    StartPowerSensorTest,
    WriteSnCompleted,
    FileSaveReady,
    FileSaveCompleted,
    FileRecallCompleted,
    FileRecallReady,
    ResetCompleted,
    ResetReady,
    CalReadOkCompleted,
    Measure,
    Calibrate,
    RefreshOne,
    RefreshTwo,
    RefreshMore,
    RefreshEnd,
    ChSweepEnd,
    TrigSingle,
    VisaDataOk,
    CmdExecute,
    CmdExecuteEnd,
    OpcTaskEnd,
    Count
};
// Names in creation order.
const std::array<const char*, size_t(NamedEvent::Count)>& NamedEventNames();
// The handle of an event (null before CreateNamedEvents).
platform::EventHandle GetNamedEvent(NamedEvent e);

// Port pairs (receive, source) of PortPairList, built at start-up.
using PortPair = std::pair<int, int>;
void BuildPortPairList();
// (GetPortPair, GetPortPairIndex and GetPortPairHalfIndex: core/utils.h.)

// The trigger box's HID interface name (case-sensitive, either spelling).
bool IsTriggerBoxInterfaceName(const std::string& name);

// Knob steps for a speed code 0..126: the marker table grows with the speed
// and stops at 255 steps instead of wrapping; the value and selection steps
// are 1 or 2.
enum class KnobTarget
{
    Marker,
    Value,
    Selection
};
int KnobStepCount(int speed, KnobTarget target);

// What the menu rules read, and what they decide for one item.
struct MenuRuleInputs
{
    bool calProgressVisible = false;
    int channelCount = 1;
    int traceCount = 1;
    bool maximizeTrace = false;
    bool maximizeChannel = false;
    int markersOn = 0;
    bool referenceMarker = false;
    int modelId = 0;
};
struct MenuItemState
{
    bool enabled = true;
    bool checked = false;
};
// The check and grey state of every rule-governed item after a drop-down
// opens; an empty map when the calibration progress panel is shown (nothing
// changes then).
std::map<int, MenuItemState> ComputeMenuStates(const MenuRuleInputs& in);

// (The numeric helpers: core/magphasehelpers.h.)
// (ComputeCorrectedLevel, the corrected thru level of a path: calibration/thrulevel.h.)
// Sweeps the channel's port pairs at every power step into the caller's table.
int MeasurePowerSweepPairs(IPowerStepStandardTable* context, CChannel* channel,
                           CChannelSweepParameter* params);

// The docked bars, tables and pop-ups of the main window.
enum class ChildWindow
{
    StatusBar,
    InputBar,
    StringInput,
    KeyBoard,
    FreqOffsetEditor,
    MarkersTable,
    SegmentTable,
    LimitTable,
    RippleTable,
    CalKitTable,
    FileManager,
    SplitScreenSetup,
    ReceiverWaves,
    KeyPad,
    CalProgress,
    AllPassFlag,
    MultiStation,
    Count
};

class CMainWindow : public QMainWindow, public CSoftKeyHost
{
    Q_OBJECT

  public:
    static constexpr int kChannelSlots = 16;
    static constexpr int kCalKitSlots = 37;
    static constexpr int kStateNames = 10;
    static constexpr int kSoftkeyColumn = 152;
    static constexpr int kStatusBarHeight = 30;
    static constexpr int kTableHeight = 150;
    static constexpr int kInputBarHeight = 52;
    static constexpr int kStringInputHeight = 130;
    static constexpr int kKnobTimerId = 100;
    // The HID devices are listed this often for arrivals and removals.
    static constexpr int kDeviceWatchMs = 1000;
    // The shut-down waits this long for a running channel measurement.
    static constexpr int kMeasureStopBoundMs = 5000;
    // A requester waits this long for the measurement thread to take its
    // request: the requests of the window thread (preset, recall) hold the
    // remote clients whose commands run there meanwhile, so no longer than a
    // remote command waits for a sweep.
    static constexpr int kRequestTakeBoundMs = 10000;

    explicit CMainWindow(QWidget* parent = nullptr);
    ~CMainWindow() override;
    CMainWindow(const CMainWindow&) = delete;
    CMainWindow& operator=(const CMainWindow&) = delete;

    // ---- construction and initialisation (mainwindow_init.cpp)
    // Creates the window modeless and initialises it; true when it exists.
    bool Create();
    bool OnInitDialog();
    // The firmware version number of a version text ("V1.04.45" -> 10445).
    static int FirmwareNumberFromText(const std::string& text);
    static double SystemZ0ForModel(int modelId);
    // Module types 1..999 show the window maximised and keep its frame fixed.
    static bool IsPanelInstrument(int moduleType);
    bool InitOkSignalled() const { return m_initOkSignalled; }

    // ---- named events and worker threads (mainwindow_events.cpp)
    void CreateNamedEvents();
    int StartWorkerThreads();
    // Joins the workers within boundMs; false when one is still running.
    bool StopWorkerThreads(int boundMs);
    bool WorkersRunning() const;
    int WorkerThreadsStarted() const { return m_workersStarted; }
    // The thread bodies. The measurement engine installs its own; without
    // one the workers idle until the running flag is cleared.
    struct WorkerBodies
    {
        std::function<void(CMainWindow&)> measure;
        std::function<void(CMainWindow&)> refresh;
        std::function<void(CMainWindow&)> remoteCommand;
    };
    static WorkerBodies& Workers();
    // Whether the measurement engine sweeps (an instrument answered; not in
    // demonstration mode, which has nothing to sweep). Tests switch it off.
    static bool& EngineEnabled();
    // Whether the engine exists; asked by the workers (an automatic port
    // extension) while the shut-down stops it.
    bool EngineRunning() const { return m_bEngineExists.load(std::memory_order_acquire); }
    IMeasureHost* MeasureHost() const { return m_measureHost.get(); }

    // ---- accessors and hand-shakes (mainwindow_handshakes.cpp)
    int GetActiveChannel() const { return m_nActiveChannel; }
    int GetActiveTrace() const { return m_nActiveTrace; }
    void SetActiveChannelTrace(int channel, int trace);
    // The Measurement page that fits a trace: the balanced page of the
    // channel's topology while its fixture simulator is on and the trace is
    // balanced, else the plain one (the main menu for an unknown topology).
    static PanelClass MeasurementPageFor(const CChannel& channel, int trace);
    int GetChannelCount() const { return m_nChannelCount; }
    void SetChannelCount(int n);
    int GetChannelLayout() const { return m_nChannelLayout; }
    void SetChannelLayout(int layout);
    CChannel* GetChannel(int index) const;
    CChannel* GetActiveChannelContainer() const;
    std::string GetActiveTraceParameter() const;
    std::string GetActiveTraceFormat() const;
    int GetTriggerSource() const { return CodeOf(m_triggerSource.load()); }
    TriggerSource TriggerSourceSetting() const { return m_triggerSource; }
    void SetTriggerSource(TriggerSource source);
    void SetTriggerSource(int source) { SetTriggerSource(ToTriggerSource(source)); } // the source's code
    int GetTriggerScope() const { return m_nTriggerScope; }
    void SetTriggerScope(int scope) { m_nTriggerScope = scope; }
    // A copy taken under the record lock: the delay's four bytes are one value.
    std::array<uint8_t, 16> TriggerSettings() const
    {
        std::lock_guard lock(m_triggerSettingsLock);
        return m_triggerSettings;
    }
    std::array<uint8_t, 16>& TriggerSettingsRecord() { return m_triggerSettings; }
    std::mutex& TriggerSettingsLock() { return m_triggerSettingsLock; }
    MeasureState GetMeasureState() const;
    int GetRecoupFlag() const { return m_nRecoupFlag; }
    void SetRecoupFlag(int flag) { m_nRecoupFlag = flag; }
    int GetRefSource() const { return m_nRefSource; }
    void SetRefSource(int source);
    double GetSystemZ0() const { return m_dSystemZ0; }
    // The calibration kits: slots 0..32 are the kit files' (37 slots).
    void LoadCalKits();
    CCalKit* GetCalKit(int index);
    // A copy of kit slot n (0..32).
    CCalKit& GetCalKitCopy(CCalKit& out, int n) const;
    void SetSystemZ0(double z0);
    int IsTopMost() const;
    void MarkReactivatePending() { m_bReactivatePending = 1; }
    int IsMaximizeChannel() const { return m_bMaximize; }
    void SetMaximizeChannel(int on) { m_bMaximize = on; }
    // The values the menu pages change in place.
    RelaxedAtomic<int>& MaximizeChannelRef() { return m_bMaximize; }
    RelaxedAtomic<int>& TriggerScopeRef() { return m_nTriggerScope; }
    const std::string& GetStateName(int i) const;
    void SetStateName(int i, const std::string& name);

    unsigned WaitTrigSingle(unsigned timeoutMs = platform::kInfinite);
    void SignalTrigSingle();
    void SignalResetCompleted();
    void SignalOpcTaskEnd();
    void ResetOpcTaskEnd();

    // The request flags: a requester sets one; the measurement thread takes
    // (clears) it between sweeps and serves it.
    using RequestFlags = MeasureRequests;
    RequestFlags& Requests() { return m_requests; }
    // The requester's side of a parked hand-shake: raise the flag, wake a
    // thread that waits for a Manual or Bus trigger, wait for the ready
    // event. The wait ends without the hand-shake (false, flag taken back)
    // when the thread has not taken the request within boundMs or the
    // program is ending; once the thread has taken it, its ready follows.
    bool RequestAndWaitReady(std::atomic<int>& flag, NamedEvent ready, int boundMs = kRequestTakeBoundMs);
    // The system preset, in hand-shake with the measurement thread. While
    // the power test runs that thread serves no preset: refused at once
    // (false), nothing changed.
    bool Preset();
    // The preset of the Preset keys: a refused one is shown in a box (false).
    bool PresetAtKeys();
    // From the power test's start on its page to Exit Mode (the test itself
    // ends just after).
    bool IsPowerTestRunning() const;
    // Sends the trigger settings record with a source (the device command
    // layer by default; tests record it).
    std::function<int(int, const uint8_t*)> m_sendTriggerSettings;

    // ---- electronic calibration (mainwindow_ecal.cpp): the host of its
    // monitor and processes; the monitor runs from the pages' creation to
    // shut-down.
    void StartEcal();
    void StopEcal();

    // ---- panels and start-up settings (mainwindow_panels.cpp)
    void CreateChildPanels();
    // The panel of a row of the panel table (null while its page is not built).
    QWidget* Panel(PanelClass c) const { return m_panelSlot[size_t(c)]; }
    template <typename T> T* PanelAs(PanelClass c) const { return qobject_cast<T*>(Panel(c)); }
    const std::vector<CBaseDlg*>& PanelList() const { return Panels(); }
    // Whether the page of a row exists (the keys and menu items that open a
    // missing page are disabled).
    bool HasPanel(PanelClass c) const { return Panel(c) != nullptr; }
    void SetPanelParents();
    QWidget* GetParentPanel(PanelClass c) const;
    void ApplyStartupSettings();
    // The graphs draw the readouts in the marker font size of the settings.
    static void ApplyMarkerFontSize();
    void LoadTraceColors();
    int SetTaskbarState(int mode);
    void StartSocketServer();
    void StartVxiBridge();
    void StopSocketServer();
    // The remote-control links and the registry of the command groups they
    // decode through, made on first use (the socket server's start).
    CRemoteControl& RemoteControl();
    // The remote commands' host over this window (mainwindow_remote.cpp).
    void InstallRemoteHost();
    // Shows or hides the status bar's remote pane as the remote mode and the
    // takeover stand.
    void ShowRemoteState();
    void ReleaseRemoteHost();
    // Whether the initialisation starts the remote servers on their fixed
    // ports (tests of the window alone switch it off).
    static bool& RemoteServersEnabled();
    // The menu pages' host over this window (mainwindow_menuhost.cpp); installed
    // before the pages are created.
    void InstallMenuHost();
    // The Save/Recall pages' host (mainwindow_saverecall.cpp).
    void InstallSaveRecallHost();
    void WithdrawSaveRecallHost();
    void SetIdentityWord(int offset, int value);
    int GetIdentityWord16() const { return m_identityWords[4]; }

    // Docked and pop-up windows (null where not built).
    QWidget* StatusBar() const { return m_pStatBar; }
    QWidget* StringInput() const { return m_pStringInput; }
    QWidget* KeyBoard() const { return m_pKeyBoard; }
    QWidget* MarkersTable() const { return m_pMarkersTable; }
    QWidget* SegmentTable() const { return m_pTableSeg; }
    QWidget* LimitTable() const { return m_pTableLimit; }
    QWidget* RippleTable() const { return m_pTableRipple; }
    QWidget* CalKitTable() const { return m_pTableCalKit; }
    QWidget* FreqOffsetEditor() const { return m_pFreqOffsetEdit; }
    QWidget* FileManager() const { return m_pFileManage; }
    QWidget* KeyPad() const { return m_pKeyPad; }
    QWidget* CalProgress() const { return m_pCalProgress; }
    QWidget* ChannelWindow(int index) const;
    CChannelWnd* GetChannelWindow(int index) const;
    QWidget* Child(ChildWindow c) const;
    // Places a docked or pop-up window in its slot (start-up; tests).
    void AttachChildWindow(ChildWindow c, QWidget* window);
    // The client area every child window is placed in.
    QWidget* Client() const { return m_pClient; }

    // ---- panel placement (mainwindow_placement.cpp)
    // The instrument screen's size, kept on a desktop that holds it; a
    // smaller desktop gets the window laid out at its available size.
    void PlaceMainWindow();
    static QRect DesktopPlacement(QSize window, QSize frame, QRect available);
    void ShowSoftkeyPanel(QWidget* panel);
    void ShowSoftkeyPanel(PanelClass c) { ShowSoftkeyPanel(Panel(c)); }
    void ShowMenuPanel(CBaseDlg* page) override;
    void ShowSoftkeyColumn(bool show) override;
    void ShowInputBar(const std::string& title) override;
    void HideInputBar();
    void ShowStringInput(const std::string& title, int target);
    void HideStringInput();
    void ShowMarkerTable(bool show) override;
    void UpdateMarkerTableVisibility(bool otherShown) override;
    // Whether a docked table other than the marker table (segment, limit,
    // ripple, calibration kit, frequency offset) is shown above the status bar.
    bool BandTableShown() const;
    // The height of the band the channel windows leave above the status bar:
    // the table height while the marker table or a docked table shows, else 0.
    int BottomBandHeight() const;
    bool IsTableViewVisible(TableView view) const override;
    void ShowTableView(TableView view, bool show) override;
    CTableStrip* TableViewWidget(TableView view) const override;
    void SetReactivatePending() override { MarkReactivatePending(); }
    std::string ActiveParameterName() const override { return GetActiveTraceParameter(); }
    std::string ActiveTraceFormat() const override { return GetActiveTraceFormat(); }
    MeasurementContext ActiveMeasurementContext() const override;
    bool ActiveTraceTimeDomainOn() const override;
    void ClearMeasurementCallers() override;
    int ActiveChannelIndex() const override { return m_nActiveChannel; }
    void RepaintActiveChannel() override;
    std::vector<RippleSegment> ActiveRippleSegments() const override;
    void HardKeyStripWidthChanged(int width) override;
    bool DisablesKeysOfMissingPages() const override { return true; }
    int ShowSegmentTable(bool show);
    int ShowLimitTable(bool show);
    int ShowRippleTable(bool show);
    // The FAIL window of "All Fail Sign", above the channel windows.
    void ShowFailWindow(bool show);
    int ShowCalKitTable(bool show);
    void ShowFreqOffsetEditor(bool show) override;
    void ShowKeyPad(bool show) override;
    void ShowCalProgress(bool show, const std::string& title);
    // The confirmation page and the port question pages: caption, the page
    // they return to, the entry the opener holds; the caller hides its own page.
    void ShowOkPanel(const std::string& title, CBaseDlg* target);
    void ShowQuestionPanel(PanelClass page, const std::string& title, CBaseDlg* target, int entry);
    void ShowSourceOnePortPanel(const std::string& t, CBaseDlg* target, int entry)
    {
        ShowQuestionPanel(PanelClass::CDlgSourceOnePort, t, target, entry);
    }
    void ShowSourceTwoPortPanel(const std::string& t, CBaseDlg* target, int entry)
    {
        ShowQuestionPanel(PanelClass::CDlgSourceTwoPort, t, target, entry);
    }
    void ShowSourceThreePortPanel(const std::string& t, CBaseDlg* target, int entry)
    {
        ShowQuestionPanel(PanelClass::CDlgSourceThreePort, t, target, entry);
    }
    void ShowOnePortSelPanel(const std::string& t, CBaseDlg* target, int entry)
    {
        ShowQuestionPanel(PanelClass::CDlgOnePortSel, t, target, entry);
    }
    void ShowThruSelPanel(const std::string& t, CBaseDlg* target, int entry)
    {
        ShowQuestionPanel(PanelClass::CDlgSource_ThruSel, t, target, entry);
    }
    void ShowEnhancedSourcePanel(const std::string& t, CBaseDlg* target, int entry)
    {
        ShowQuestionPanel(PanelClass::CDlgSource_Enhanced, t, target, entry);
    }
    // Re-arranges the channel windows in the room the bars and tables leave;
    // in MultiScreen mode over the monitors by the split-screen lists.
    void ArrangeChannels() override;
    // The room for the channel windows (client coordinates).
    QRect ChannelArea() const;
    void ArrangeSplitScreens(const QRect& area, int capacity);
    // The monitors as the last rescan found them (at start-up, then at each
    // press of MultiScreen Setting); tests install their own.
    const CMonitorInfo& Monitors() const { return m_monitors; }
    void RescanMonitors() { m_monitors = CMonitorInfo::FromDesktop(); }
    void SetMonitors(const CMonitorInfo& monitors) { m_monitors = monitors; }
    // The split-screen set-up dialog, reset for the monitors and channels now.
    void ShowSplitScreenSetup();

    // ---- messages (mainwindow_messages.cpp)
    // Posted by the trigger-box reader: 1 when handled.
    int OnExternalTrigger(int wParam, int lParam);
    void PostExternalTrigger(int wParam, int lParam);
    // Sent by the remote-control threads (blocking-queued from other threads).
    int OnRemoteCommand();
    int SendRemoteCommand();
    // A preset asked for from outside: 1 when (100, -100).
    int OnExternalPreset(int wParam, int lParam);
    // The way in of that request from another process of the user: the line
    // "PRESET <wParam>,<lParam>" on the local socket kExternalRequestName
    // (`R7402K --preset` sends it). The answer is what OnExternalPreset
    // returns, "ERROR ..." for another line; the preset, with its question,
    // follows on the UI thread.
    std::string AnswerExternalRequest(const std::string& line);
    void StartExternalRequests();
    void StopExternalRequests();
    // HID device arrival (true) or removal of the named interface.
    void OnDeviceChange(bool arrival, const std::string& interfaceName);
    // Called when the trigger box has gone and is closed: the window itself
    // has nothing more to do; a derived window may follow the removal.
    virtual void OnTriggerBoxRemoved() {}
    // Arrival and removal notices of HID interfaces from a slow enumeration.
    void StartDeviceWatch(int periodMs);
    void PollDeviceChanges();
    static std::string HidInterfaceName(uint16_t vendorId, uint16_t productId, const std::string& path);
    void LayoutDockedWindows(int cx, int cy);
    void LayoutSoftKeyColumn();
    void UpdateWindowTitle();
    void ShowConnectionStatus();
    std::string ConnectionStatusText() const;
    // Runs fn on the interface thread: directly there, else queued, or
    // blocking-queued when wait is set.
    void RunOnUiThread(const std::function<void()>& fn, bool wait);

    // ---- menu commands (mainwindow_menu.cpp)
    void LoadMenuTexts();
    void OnInitMenuPopup(int dropDown);
    QAction* MenuAction(int id) const;
    QMenu* DropDown(int index) const;
    // Runs a menu command by id; false when no such item exists or it is greyed.
    bool OnMenuCommand(int id);
    MenuRuleInputs CurrentMenuInputs() const;

    // ---- status-line links (mainwindow_statuslinks.cpp)
    // A click on a channel's stimulus label: shows the page of that value
    // and presses its key, which opens the entry. False when the page is
    // not built.
    bool OpenStimulusEntry(LinkAction action);

    // ---- front-panel knob (mainwindow_keys.cpp)
    void OnTimer(int id);
    // Starts the knob poll (timer 100) with the given period.
    void StartKnobPoll(int periodMs);
    bool KnobPollRunning() const;
    // Key codes the knob produced go here (the soft-key navigation by default).
    std::function<void(int)> m_dispatchKey;
    // The active channel's current graph window (null without one).
    CGraphView* GetActiveGraph() const;
    // The marker stimulus entry as the active trace's reference marker and
    // x unit make it.
    MarkerEntryContext ActiveMarkerEntry() const override;
    // The marker entry bar and the trace-change notices reach this window's
    // pages from the constructor on.
    void InstallMarkerHooks();
    void ReleaseMarkerHooks();
    // Who tells of fixture networks that a sweep change left without data.
    void InstallFixtureNotice();
    void ReleaseFixtureNotice();

    // ---- shut-down and reconnect (mainwindow_shutdown.cpp)
    bool ConfirmExit();
    void ShutdownInstrument();
    int ReconnectUsb();
    bool IsShutDown() const { return m_bShutDown; }
    // A reconnect that found another instrument (or the first): its
    // firmware number, identity texts, receiver level tables and system Z0,
    // as start-up takes them. On the measurement thread.
    void TakeAttachedInstrument();
    // A reconnect that found the same instrument with other firmware (or
    // another version text): the hardware-version text and the keys of its
    // firmware's methods. On the measurement thread.
    void TakeNewFirmware();
    // What both take from the firmware, on the interface thread.
    void TakeFirmwareOnUiThread();

    // ---- trigger box and helpers (mainwindow_helpers.cpp)
    int OpenTriggerBox();
    CHidTrigger& TriggerBox() { return m_triggerBox; }
    int TriggerBoxCount() const { return m_nTriggerBoxCount; }
    void ComputeCorrectedLevel(int channel, const std::complex<double>* measured, int n, int path);
    void OpenAboutBox();

    // ---- files (mainwindow_files.cpp)
    // Channels a layout number 1..17 shows (0 for another number).
    static int ChannelCountOfLayout(int layout);
    // The save type of the Save/Recall pages: 0 State, 1 State & Cal,
    // 2 State & Trace, 3 All (calibration data with 1 and 3).
    static int GetSaveType();
    static void SetSaveType(int type);
    // The instrument state and the channel state of the active channel on an
    // opened file. The saves take part in no hand-shake; a recall parks the
    // measurement thread, reads and checks the whole file and only then
    // applies it; false: nothing changed.
    bool SaveState(CCrcFile& file);
    bool LoadState(CCrcFile& file);
    bool SaveActiveChannelState(CCrcFile& file);
    bool LoadActiveChannelState(CCrcFile& file);
    // The same by path, as the Save/Recall pages open them.
    bool SaveStateFile(const std::string& path);
    bool RecallStateFile(const std::string& path);
    bool SaveActiveChannelStateFile(const std::string& path);
    bool RecallActiveChannelStateFile(const std::string& path);
    // A file of the State folder ("State1.sta" .. "State10.sta", "Autorec.sta").
    static std::string StateFolderFile(const std::string& name);
    // "Autorec.sta", when it exists; a damaged one shows "File bad!".
    bool AutoRecall();
    // The last recall failed because the measurement thread did not stop for
    // it within its bound (it is reconnecting a lost instrument): the file
    // itself was not read.
    bool RecallNotTaken() const { return m_recallNotTaken; }
    // Reads and checks "Autorec.sta" on a thread of its own for the
    // AutoRecall that follows (start-up: while the link pauses).
    void BeginAutoRecallRead();
    // Then, once the channels hold their factory data and nothing else
    // works out terms until the recall, the recalled channels' terms are
    // worked out ahead on that thread (PrepareInstrumentStateTerms).
    void PrepareAutoRecallTerms();
    // Messages 0x7EB and 0x7EC: the remote recall of the file named by
    // g_RequestFilePath into the instrument or the active channel.
    int OnRecallState();
    int OnRecallChannelState();
    // The factory data: "Factory.dat" and "Check.dat", or the instrument.
    void LoadFactoryData();
    // LoadFactoryData in two halves: Begin reads and checks the files (or
    // the instrument) and leaves the rest, which needs neither the link nor
    // the window, to go on beside the caller until Finish places it.
    void BeginFactoryDataLoad();
    void FinishFactoryDataLoad();
    // LoadFactoryData for the thread that owns the link (the measurement
    // thread in a reconnect): the instrument is read and the data placed on
    // that thread; the interface thread only sets the load up and takes the
    // finished data over, so that it answers keys meanwhile.
    void LoadFactoryDataBesideWindow();
    // Gives the channels the factory data (start-up, once they exist).
    void AttachFactoryData();
    const ChannelFactoryData* GetChannelFactoryData() const { return m_channelFactory.get(); }
    // Exports. Touchstone of `ports` 1..4 with its port or selection `arg`,
    // in hand-shake with the measurement thread; CSV of the active trace;
    // pictures of the client area without the soft-key column.
    bool SaveTouchstone(const std::string& path, int ports, int arg, int channel);
    bool SaveCsv(const std::string& path);
    bool SaveScreenImage(const std::string& path);
    bool SaveScreenBitmap();
    // The print page's "Invert Image" switch.
    static bool& InvertImage();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct WorkerThread
    {
        const char* name = "";
        std::thread thread;
        std::atomic<bool> started{false};
        std::atomic<bool> done{false};
    };

    void BuildMenuBar();
    void RunMenuAction(int id);
    // Presses a page's key by control id through the page's key table: on
    // a shown page as the user does, on a hidden one where it is.
    bool PressPageKey(QWidget* page, int controlId);
    void ApplyWindowFrame();
    void ApplyWindowState();
    void CreateDockedWindows(int w, int h);
    QWidget* NewMarkersTable();
    // The marker table placed in the band and shown, or hidden; the channel
    // windows are not laid out again.
    void PlaceMarkerTable(bool show);
    void CreateChannels(int w, int h);
    void CreatePanels();
    void DestroyChildren();
    bool WaitChannelMeasureEnded(int boundMs);
    // A visible Measurement page gives way to the one that fits the trace.
    void ShowMeasurementPageFor(const CChannel& channel, int trace);
    void KnobTick();
    static void DefaultMeasureBody(CMainWindow& dlg);
    static void DefaultRefreshBody(CMainWindow& dlg);
    static void DefaultRemoteCommandBody(CMainWindow& dlg);
    bool StartEngine();
    bool StopEngine(int boundMs);
    int RecallByMessage(bool channelState);
    void ShowCorrectionPane(int channel);
    void FinishStateRecall();
    friend class CMainStateHost;

    // ---- owned service objects, in construction order
    std::array<uint8_t, 16> m_triggerSettings{};
    mutable std::mutex m_triggerSettingsLock; // guards m_triggerSettings
    std::array<CCalKit, kCalKitSlots> m_calKits;
    std::array<std::string, kStateNames> m_strStateName;

    // ---- child windows (owned by the Qt parent; destroyed by the shut-down)
    QWidget* m_pClient = nullptr;
    QPointer<QWidget> m_pStatBar, m_pInput, m_pStringInput, m_pKeyBoard, m_pFreqOffsetEdit, m_pMarkersTable,
        m_pTableSeg, m_pTableLimit, m_pTableRipple, m_pTableCalKit, m_pFileManage, m_pSplitScreenIni,
        m_pMeasWaves, m_pKeyPad, m_pCalProgress, m_pAllPassFlag, m_pMultiStation;
    QPointer<QWidget>& ChildSlot(ChildWindow c);
    std::array<QWidget*, kPanelClassCount> m_panelSlot{};
    std::array<std::unique_ptr<CChannel>, kChannelSlots> m_pChannels;
    std::array<QPointer<QWidget>, kChannelSlots> m_pChannelWindows;
    CMonitorInfo m_monitors{QRect(), std::vector<QRect>{}};

    // ---- values
    // Written on the interface thread, read by the remote commands' threads.
    std::atomic<int> m_nActiveChannel{0};
    std::atomic<int> m_nActiveTrace{0};
    // Written on the interface thread, read by the measurement thread's sweep cycle.
    std::atomic<int> m_nChannelCount{1};
    int m_nChannelLayout = 1;
    RelaxedAtomic<int> m_bMaximize = 0;
    // Written by remote commands on their link's thread, read by the measurement thread.
    std::atomic<TriggerSource> m_triggerSource{TriggerSource::Internal};
    RelaxedAtomic<int> m_nTriggerScope = 0;
    int m_nRecoupFlag = 1;
    std::atomic<int> m_nRefSource{0};
    double m_dSystemZ0 = 50.0;
    int m_bOverallPass = 1;
    // A sound-playing flag and its code: items of the state file, kept from
    // recall to save (the program plays no sound file).
    int m_bSoundPlaying = 0;
    int m_nSoundCode = 0;
    int m_bReactivatePending = 0;
    int m_bPowerTestExit = 0;
    // The gain-compression test's calibration (its standards and record),
    // handed to the test while the window lives.
    std::unique_ptr<CGainCompressionCal> m_pGainCompressionCal;
    std::array<int, 6> m_identityWords{};
    int m_nFontId = -1;
    RequestFlags m_requests;

    // ---- remote control: TCP 5025 and VXI-11
    std::unique_ptr<CRemoteControl> m_remoteControl;
    std::unique_ptr<CScpiAppHost> m_remoteHost;

    // ---- the menu pages' host
    std::unique_ptr<CMenuHost> m_menuHost;
    std::shared_ptr<IEcalHost> m_ecalHost;
    std::unique_ptr<CSaveRecallHost> m_saveRecallHost;

    // ---- measurement engine (mainwindow_engine.cpp): its threads see the
    //      window through the host
    std::unique_ptr<IMeasureHost> m_measureHost;
    std::unique_ptr<CMeasureEngine> m_engine;
    std::atomic<bool> m_bEngineExists{false}; // m_engine is set
    std::shared_ptr<std::atomic<bool>> m_engineStopped;

    // ---- worker threads
    std::array<WorkerThread, 3> m_workers;
    int m_workersStarted = 0;
    bool m_initOkSignalled = false;
    bool m_bShutDown = false;

    // ---- menu bar
    std::map<int, QAction*> m_menuActions;
    std::vector<QMenu*> m_dropDowns;

    // ---- front-panel knob and the trace-change notices
    CMainTraceNotifier m_traceNotifier{*this};
    std::unique_ptr<CPortIo> m_pPortIo;
    int m_nKnobTimer = 0;
    int m_nKnobTicks = 0;
    int m_nKnobDirection = 0;
    int m_nKnobSteps = 0;
    int m_nHardKeyWidth = 0;

    // ---- files: the factory data as the channels read it (the previous
    //      set stays until the next load, for a channel still reading it)
    std::shared_ptr<ChannelFactoryData> m_channelFactory, m_retiredChannelFactory;
    // The loaded set being placed (BeginFactoryDataLoad to FinishFactoryDataLoad):
    // the channels' copy and whether its terms can correct.
    struct PlacedFactoryData
    {
        std::shared_ptr<ChannelFactoryData> data;
        bool usable = false;
    };
    std::future<PlacedFactoryData> m_factoryPlacing;
    // The steps of a load: the set-up on the interface thread (false: the
    // "FactoryCal" setting is off, nothing to load), the placing of the
    // checked data (any thread), and the taking over on the interface thread.
    bool PrepareFactoryDataLoad(CFactoryData::Environment& env);
    static PlacedFactoryData PlaceFactoryData(CFactoryData& data);
    // Reads the instrument's factory area into a load's buffer; ends early
    // (false) once `stopAsked` (when given) answers true.
    static std::function<bool(std::vector<CFactoryData::ComplexF>&)>
    FactoryAreaReader(std::function<bool()> stopAsked);
    void TakePlacedFactoryData(const PlacedFactoryData& placed);
    // The level-correction table's frequencies, from the tables loaded.
    static void FillTableFrequencies(ChannelFactoryData& data);
    // "Autorec.sta" opened, loaded and read into a staged state ahead of the
    // start-up recall (null: it could not be opened, or it is damaged).
    std::future<std::shared_ptr<StagedInstrumentState>> m_autoRecallRead;
    // LoadState with the staged state that `read` gives once the sweep is
    // parked (null: nothing to apply, the recall fails).
    bool LoadStateWith(const std::function<std::shared_ptr<StagedInstrumentState>()>& read);
    // The recall hand-shake; false (and RecallNotTaken) when the thread did
    // not stop for it.
    bool ParkForRecall();
    bool m_recallNotTaken = false;

    // ---- trigger box: its threads post to the window, so it goes first
    QTimer* m_pDeviceWatch = nullptr;
    std::vector<std::string> m_hidInterfaces;
    int m_nTriggerBoxCount = 0;
    CHidTrigger m_triggerBox;
    // Last, so that it ends first: its thread posts to this window.
    std::unique_ptr<platform::LocalRequestServer> m_externalRequests;
};
