#include <gtest/gtest.h>

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QGuiApplication>
#include <QMenu>
#include <cstdlib>
#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <filesystem>
#include <fstream>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

#include "app/mainwindow/aboutdlg.h"
#include "app/mainwindow/inputrouter.h"
#include "app/mainwindow/orvixapp.h"
#include "app/mainwindow/mainwindow.h"
#include "app/mainwindow/paneltable.h"
#include "core/globals.h"
#include "core/settings.h"
#include "core/siformat.h"
#include "core/stateinifile.h"
#include "core/sysconfig.h"
#include "core/utils.h"
#include "fixture/fixturesimulator.h"
#include "mainwindowfolder.h"
#include "menus/common/menuhost.h"
#include "menus/response/dlgdisplay_pages.h"
#include "menus/response/dlgscale.h"
#include "menus/system/dlgstimulus.h"
#include "menus/system/dlgsweepsetup.h"
#include "menus/system/dlgtrigger.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "mouseevents.h"
#include "platform/inputlock.h"
#include "platform/localrequest.h"
#include "platform/messagebox.h"
#include "platform/paths.h"
#include "platform/portio_linux.h"
#include "plot/channelwnd.h"
#include "ui/colorstatusbar.h"
#include "plot/graphview.h"
#include "plot/graphview.h"
#include "qtapp.h"
#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpimessage.h"
#include "remote/core/scpireply.h"
#include "remotelink.h"
#include "../remote/scpirecordinghost.h"
#include "testfolder.h"
#include "ui/dlginput.h"
#include "ui/dlgmainmenu.h"
#include "ui/softkeynav.h"
#include "ui/valuekinds.h"
#include "ui/vkeys.h"
#include "waitlimit.h"

namespace
{
using Clock = std::chrono::steady_clock;

// The worker bodies the program starts with, before any engine installs its own.
CMainWindow::WorkerBodies DefaultBodies()
{
    static const CMainWindow::WorkerBodies saved = CMainWindow::Workers();
    return saved;
}
const bool g_savedBodies = (DefaultBodies(), true);

// A pop-up that records the keys it is given and uses none of them, so Qt
// hands each on to its parents.
class KeyRecorder : public QWidget
{
  public:
    std::vector<int> keys;

  protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        keys.push_back(event->key());
        event->ignore();
    }
};

// A main window in a fresh program folder with four channel slots; message
// boxes are recorded and answered Yes.
class MainWindowTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        RemoteModeFlag = 0;
        CMainWindow::Workers() = DefaultBodies();
    }
    void TearDown() override { platform::SetProcessPortAccess(nullptr); }
    MainWindowFolder m_window{platform::kIdYes};
    TestFolder& m_folder = m_window.folder;
    std::vector<std::string>& m_boxes = m_window.boxes;
};

} // namespace

TEST(MainWindowTables, PortPairList)
{
    BuildPortPairList();
    const std::vector<PortPair> expected{{2, 1}, {1, 2}, {3, 1}, {1, 3}, {4, 1}, {1, 4},
                                         {3, 2}, {2, 3}, {4, 2}, {2, 4}, {4, 3}, {3, 4}};
    EXPECT_EQ(PortPairList, expected);
    struct Case
    {
        PortPair pair;
        int index, half;
    } cases[] = {{{2, 1}, 0, 0}, {{1, 2}, 1, 0}, {{1, 3}, 3, 1}, {{3, 1}, 2, 1}, {{3, 4}, 11, 5},
                 {{2, 4}, 9, 4}, {{1, 1}, 0, 0}, {{5, 1}, 0, 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetPortPairIndex(c.pair.first, c.pair.second), c.index) << c.pair.first << c.pair.second;
        EXPECT_EQ(GetPortPairHalfIndex(c.pair.first, c.pair.second), c.half) << c.pair.first << c.pair.second;
    }
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(GetPortPair(i), PortPairList[size_t(i)]) << "one order for the list and the lookups";
}

TEST(MainWindowTables, TriggerBoxInterfaceName)
{
    struct Case
    {
        const char* name;
        bool match;
    } cases[] = {
        {"\\\\?\\hid#VID_1314&PID_9722#7&1a2b", true},
        {"\\\\?\\hid#Vid_1314&Pid_9722#7&1a2b", true},
        {"\\\\?\\hid#vid_1314&pid_9722#7&1a2b", false},
        {"\\\\?\\hid#VID_1314&Pid_9722", false},
        {"\\\\?\\hid#VID_1314&PID_9723", false},
        {"PID_9722 VID_1314", true},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsTriggerBoxInterfaceName(c.name), c.match) << c.name;
}

TEST(MainWindowTables, KnobStepsSaturateInsteadOfWrapping)
{
    struct Case
    {
        int speed, marker, other;
    } cases[] = {{0, 1, 1},   {1, 1, 1},   {2, 5, 2},   {3, 10, 2},  {4, 15, 2},   {5, 31, 2},  {6, 40, 2},
                 {7, 50, 2},  {8, 60, 2},  {20, 180, 2}, {27, 250, 2}, {28, 255, 2}, {100, 255, 2}, {126, 255, 2}};
    int previous = 0;
    for (const Case& c : cases)
    {
        EXPECT_EQ(KnobStepCount(c.speed, KnobTarget::Marker), c.marker) << c.speed;
        EXPECT_EQ(KnobStepCount(c.speed, KnobTarget::Value), c.other) << c.speed;
        EXPECT_EQ(KnobStepCount(c.speed, KnobTarget::Selection), c.other) << c.speed;
        EXPECT_GE(KnobStepCount(c.speed, KnobTarget::Marker), previous) << "faster is never fewer steps";
        previous = KnobStepCount(c.speed, KnobTarget::Marker);
    }
}

TEST(MainWindowTables, MenuRules)
{
    auto enabled = [](const std::map<int, MenuItemState>& s, int id) { return s.at(id).enabled; };
    MenuRuleInputs one;
    auto s = ComputeMenuStates(one);
    for (int id = 32771; id <= 32778; ++id)
        EXPECT_FALSE(enabled(s, id)) << id << ": one channel, one trace";
    for (int id : {32808, 32809, 32811, 32812, 32813})
        EXPECT_FALSE(enabled(s, id)) << id << ": no marker, no reference";
    EXPECT_TRUE(enabled(s, 32807));
    EXPECT_EQ(s.count(32803), 0u) << "other models leave Full 2-Port alone";

    MenuRuleInputs many;
    many.channelCount = 3;
    many.traceCount = 2;
    many.markersOn = 15;
    many.maximizeTrace = true;
    many.maximizeChannel = true;
    s = ComputeMenuStates(many);
    for (int id = 32771; id <= 32778; ++id)
        EXPECT_TRUE(enabled(s, id)) << id;
    EXPECT_FALSE(enabled(s, 32807)) << "15 markers: Add Marker grey";
    for (int id : {32808, 32809, 32811, 32812, 32813})
        EXPECT_TRUE(enabled(s, id)) << id;
    EXPECT_TRUE(s.at(32774).checked);
    EXPECT_TRUE(s.at(32778).checked);
    EXPECT_FALSE(s.at(32810).checked);

    MenuRuleInputs refOnly;
    refOnly.referenceMarker = true;
    s = ComputeMenuStates(refOnly);
    for (int id : {32808, 32811, 32812, 32813})
        EXPECT_FALSE(enabled(s, id)) << id;
    EXPECT_TRUE(enabled(s, 32809)) << "only Remove All with the reference marker alone";
    EXPECT_TRUE(s.at(32810).checked);

    MenuRuleInputs model6002;
    model6002.modelId = 6002;
    s = ComputeMenuStates(model6002);
    EXPECT_FALSE(enabled(s, 32803));
    EXPECT_FALSE(enabled(s, 32791));

    MenuRuleInputs progress = many;
    progress.calProgressVisible = true;
    EXPECT_TRUE(ComputeMenuStates(progress).empty()) << "nothing changes while a calibration runs";
}

TEST(MainWindowTables, NumericHelpers)
{
    EXPECT_EQ(CMainWindow::FirmwareNumberFromText("V1.04.45"), 10445);
    EXPECT_EQ(CMainWindow::FirmwareNumberFromText("2.0.9"), 209);
    EXPECT_EQ(CMainWindow::FirmwareNumberFromText("build"), 0);
    EXPECT_EQ(CMainWindow::SystemZ0ForModel(7502), 70.0);
    EXPECT_EQ(CMainWindow::SystemZ0ForModel(7504), 70.0);
    EXPECT_EQ(CMainWindow::SystemZ0ForModel(7503), 50.0);
    EXPECT_EQ(CMainWindow::SystemZ0ForModel(0), 50.0);
    EXPECT_TRUE(CMainWindow::IsPanelInstrument(85));
    EXPECT_FALSE(CMainWindow::IsPanelInstrument(0));
    EXPECT_FALSE(CMainWindow::IsPanelInstrument(1000));
    EXPECT_FALSE(CMainWindow::IsPanelInstrument(1090));

    std::vector<std::complex<double>> v51;
    for (int i = 0; i < 51; ++i)
        v51.emplace_back(double((i * 37) % 51), 5.0);
    SortMagnitudesTrimmed(v51);
    for (int i = 0; i < 51; ++i)
    {
        const double want = i < 10 || i > 40 ? 0.0 : double(i);
        EXPECT_EQ(v51[size_t(i)], std::complex<double>(want, 0.0)) << i;
    }
    std::vector<std::complex<double>> v50(50, {3.0, 1.0});
    v50[0] = {9.0, 2.0};
    const auto copy = v50;
    SortMagnitudesTrimmed(v50);
    EXPECT_EQ(v50, copy);

    // Magnitude, then the unwrapped phase in degrees.
    std::complex<float> pts[3] = {std::polar(2.0f, float(170 * M_PI / 180)), std::polar(2.0f, float(-170 * M_PI / 180)),
                                  std::polar(1.0f, float(-150 * M_PI / 180))};
    ConvertToMagUnwrappedPhase(pts, 3);
    EXPECT_NEAR(pts[0].real(), 2.0f, 1e-5);
    EXPECT_NEAR(pts[1].imag() - pts[0].imag(), 20.0f, 1e-3);
    EXPECT_NEAR(pts[2].imag() - pts[1].imag(), 20.0f, 1e-3);
}

TEST_F(MainWindowTest, NamedEventsAreProcessLocalAndAutoReset)
{
    CMainWindow dlg;
    dlg.CreateNamedEvents();
    const auto& names = NamedEventNames();
    ASSERT_EQ(names.size(), 21u);
    EXPECT_STREQ(names.front(), "NorvaneStartPowerSensorTestEvent");
    EXPECT_STREQ(names[15], "NorvaneChSweepEndEvent");
    EXPECT_STREQ(names.back(), "NorvaneOpcTaskEndEvent");
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(platform::OpenEvent(names[i]), GetNamedEvent(NamedEvent(i))) << names[i];
    // Two sets before a wait release one wait.
    dlg.SignalTrigSingle();
    dlg.SignalTrigSingle();
    EXPECT_EQ(dlg.WaitTrigSingle(0), platform::kWaitSignalled);
    EXPECT_EQ(dlg.WaitTrigSingle(0), platform::kWaitTimeout);
    dlg.SignalOpcTaskEnd();
    EXPECT_EQ(ScpiHost().GetOpcFlag(), 1);
    dlg.ResetOpcTaskEnd();
    EXPECT_EQ(ScpiHost().GetOpcFlag(), 0);
}

// The end of an operation is the remote host's to signal, once. A client
// waiting for it goes on as soon as the host has signalled it and may begin
// the next operation at once (the ECal after a sweep's *OPC?): a second set
// of the event after that completed the new operation before it had run,
// and its *OPC? answered while the calibration still measured.
TEST_F(MainWindowTest, AnOperationsEndIsSignalledOnceByTheRemoteHost)
{
    CMainWindow dlg;
    dlg.CreateNamedEvents();
    const platform::EventHandle end = GetNamedEvent(NamedEvent::OpcTaskEnd);
    struct Host : CTestHost
    {
        platform::EventHandle end;
        // As the program's host signals, then the waiting client: it takes
        // the end and begins the next operation.
        void SetOpcFlag(int flag) override
        {
            CTestHost::SetOpcFlag(flag);
            if (!flag)
                return;
            end->Set();
            ASSERT_EQ(end->Wait(0), platform::kWaitSignalled);
            CTestHost::SetOpcFlag(0);
        }
    } host;
    host.end = end;
    CScpiHost* const before = &ScpiHost();
    ScpiSetHost(&host);
    dlg.SignalOpcTaskEnd();
    EXPECT_EQ(end->Wait(0), platform::kWaitTimeout) << "the next operation found complete";
    EXPECT_EQ(host.GetOpcFlag(), 0);
    ScpiSetHost(before);
}

TEST_F(MainWindowTest, StartUpHoldsTheChannelsAndSignalsInitOkAfterTheWorkers)
{
    g_hInitOKEvent = platform::CreateEvent("InitOKEvent", false);
    g_hInitOKEvent->Reset();
    // Start-up waits for each worker's start flag before it sets InitOKEvent;
    // when the body itself first runs is up to the scheduler, so the test
    // asks only that it runs.
    std::atomic<bool> measureStarted{false};
    CMainWindow::Workers().measure = [&](CMainWindow&) {
        measureStarted = true;
        while (EngineState().workerRunFlag)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    CMainWindow::Workers().refresh = [](CMainWindow&) {};
    CMainWindow::Workers().remoteCommand = [](CMainWindow&) {};
    {
        CMainWindow dlg;
        ASSERT_TRUE(dlg.Create());
        EXPECT_TRUE(dlg.InitOkSignalled());
        EXPECT_EQ(dlg.WorkerThreadsStarted(), 3);
        for (int i = 0; i < 4; ++i)
            EXPECT_NE(dlg.GetChannel(i), nullptr) << i;
        for (int i = 4; i < CMainWindow::kChannelSlots; ++i)
            EXPECT_EQ(dlg.GetChannel(i), nullptr) << i;
        EXPECT_TRUE(dlg.ChannelWindow(0)->isVisible());
        for (int i = 1; i < 4; ++i)
            EXPECT_FALSE(dlg.ChannelWindow(i)->isVisible()) << i;
        EXPECT_EQ(g_hInitOKEvent->Wait(kWaitLimitMs), platform::kWaitSignalled);
        EXPECT_TRUE(PollUntil([&] { return measureStarted.load(); })) << "the measurement worker's start";
        EXPECT_EQ(dlg.GetSystemZ0(), 50.0);
        EXPECT_TRUE(dlg.StopWorkerThreads(1000));
    }
    CMainWindow::Workers() = DefaultBodies();
}

// At start-up the main menu shows with its first key current and
// highlighted: Down goes on to the second key and Enter opens the page of
// the key it reached.
TEST_F(MainWindowTest, StartUpHighlightsTheMainMenusFirstKey)
{
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    auto* menu = dlg.PanelAs<CDlgMainMenu>(PanelClass::CDlgMainMenu);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(CSoftKeyNav::Instance().GetActivePanel(), menu);
    EXPECT_EQ(menu->GetCurSel(), mainkey::Measurement);
    EXPECT_TRUE(menu->IsItemSelectable(mainkey::Measurement));
    // The highlight is on the current key.
    EXPECT_EQ(dlg.focusWidget(), menu->GetItem(mainkey::Measurement));
    CSoftKeyNav::Instance().DispatchKey(vk::Down);
    EXPECT_EQ(menu->GetCurSel(), mainkey::Format);
    EXPECT_EQ(dlg.focusWidget(), menu->GetItem(mainkey::Format));
    CSoftKeyNav::Instance().DispatchKey(vk::Return);
    EXPECT_EQ(CSoftKeyNav::Instance().GetActivePanel(), dlg.Panel(PanelClass::CDlgFormat));
    EXPECT_TRUE(dlg.StopWorkerThreads(1000));
}

TEST_F(MainWindowTest, StartHideSettingStartsTheWindowHidden)
{
    // The setting DISP:HIDE wrote for the next start.
    CMainWindow::Workers().measure = [](CMainWindow&) {
        while (EngineState().workerRunFlag)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    CMainWindow::Workers().refresh = [](CMainWindow&) {};
    CMainWindow::Workers().remoteCommand = [](CMainWindow&) {};
    const int saved = g_StartHide;
    for (const int hide : {0, 1})
    {
        g_StartHide = hide;
        CMainWindow dlg;
        ASSERT_TRUE(dlg.Create());
        EXPECT_EQ(dlg.isVisible(), hide == 0) << hide;
        EXPECT_TRUE(dlg.StopWorkerThreads(1000));
    }
    g_StartHide = saved;
    CMainWindow::Workers() = DefaultBodies();
}

TEST_F(MainWindowTest, ChannelCountAndTriggerSource)
{
    CMainWindow dlg;
    dlg.CreateChildPanels();
    struct CountCase
    {
        int active, from, to, activeAfter, countAfter;
    } counts[] = {{3, 4, 2, 1, 2}, {0, 4, 2, 0, 2}, {1, 2, 1, 0, 1}, {1, 2, 3, 1, 3}, {2, 3, 3, 2, 3},
                  {0, 2, 0, 0, 2}, {0, 2, 17, 0, 2}};
    for (const CountCase& c : counts)
    {
        dlg.SetChannelCount(4);
        dlg.SetActiveChannelTrace(c.active, 0);
        dlg.SetChannelCount(c.from);
        dlg.SetChannelCount(c.to);
        EXPECT_EQ(dlg.GetActiveChannel(), c.activeAfter) << c.active << " " << c.from << "->" << c.to;
        EXPECT_EQ(dlg.GetChannelCount(), c.countAfter) << c.active << " " << c.from << "->" << c.to;
    }
    // The channel made active keeps its own active trace.
    dlg.SetChannelCount(4);
    dlg.GetChannel(1)->SetTraceCount(3);
    dlg.GetChannel(1)->SetActiveTrace(2);
    dlg.SetActiveChannelTrace(3, 0);
    dlg.SetChannelCount(2);
    EXPECT_EQ(dlg.GetActiveChannel(), 1);
    EXPECT_EQ(dlg.GetActiveTrace(), 2);
    EXPECT_EQ(dlg.GetChannel(3)->IsActive(), 0);
    EXPECT_EQ(dlg.GetChannel(1)->IsActive(), 1);

    struct TriggerCase
    {
        int from, to;
        bool reconfigure;
    } triggers[] = {{0, 1, true},  {1, 2, true},  {2, 3, false}, {0, 0, false}, {1, 1, false},
                    {3, 1, true},  {1, 0, true},  {0, 2, false}, {2, 0, false}};
    for (const TriggerCase& c : triggers)
    {
        dlg.SetTriggerSource(c.from);
        dlg.Requests().triggerSettings = 0;
        dlg.SetTriggerSource(c.to);
        EXPECT_EQ(dlg.GetTriggerSource(), c.to);
        EXPECT_EQ(dlg.Requests().triggerSettings.load() != 0, c.reconfigure) << c.from << "->" << c.to;
    }
}

// A visible Measurement page gives way to the one that fits the new active
// trace; other pages are left alone.
TEST_F(MainWindowTest, ActiveTraceChangeShowsTheMeasurementPageThatFits)
{
    CMainWindow dlg;
    dlg.CreateChildPanels();
    dlg.SetChannelCount(2);
    CChannel& second = *dlg.GetChannel(1);
    second.SetTraceCount(2);
    CTrace& balanced = *second.GetTrace(1);
    balanced.SetBalanced(1);
    CFixtureSimulator& fixture = *second.GetFixtureSimulator();

    EXPECT_EQ(CMainWindow::MeasurementPageFor(second, 0), PanelClass::CDlgMeasurement);
    EXPECT_EQ(CMainWindow::MeasurementPageFor(second, 1), PanelClass::CDlgMeasurement) << "fixture off";
    fixture.SetEnabled(true);
    const std::pair<int, PanelClass> topologies[] = {{4, PanelClass::CDlgMeasurementBal},
                                                     {1, PanelClass::CDlgMeasurementSeBal},
                                                     {2, PanelClass::CDlgMeasurementBalBal},
                                                     {3, PanelClass::CDlgMeasurementSeSeBal}};
    for (const auto& [topology, page] : topologies)
    {
        fixture.SetBalancedTopology(topology);
        EXPECT_EQ(CMainWindow::MeasurementPageFor(second, 1), page) << topology;
    }

    // The Absolute page is open: a change of trace shows the Measurement page.
    QWidget* absolute = dlg.Panel(PanelClass::CDlgMeasurement_Absolute);
    QWidget* measurement = dlg.Panel(PanelClass::CDlgMeasurement);
    QWidget* mainMenu = dlg.Panel(PanelClass::CDlgMainMenu);
    dlg.ShowSoftkeyPanel(absolute);
    dlg.SetActiveChannelTrace(1, 0);
    EXPECT_TRUE(measurement->isVisible());
    EXPECT_FALSE(absolute->isVisible());
    // A balanced trace: the page of the channel's topology (SE-SE-Bal, the last set).
    QWidget* seSeBal = dlg.Panel(PanelClass::CDlgMeasurementSeSeBal);
    dlg.SetActiveChannelTrace(1, 1);
    EXPECT_TRUE(seSeBal->isVisible());
    EXPECT_FALSE(measurement->isVisible());
    EXPECT_FALSE(mainMenu->isVisible());
    // With no Measurement page shown nothing is switched.
    QWidget* scale = dlg.Panel(PanelClass::CDlgScale);
    dlg.ShowSoftkeyPanel(scale);
    dlg.SetActiveChannelTrace(0, 0);
    EXPECT_TRUE(scale->isVisible());
}

// Fewer traces than the active one: the channel's last trace becomes the
// active trace of the window, also when a remote command lowers the count.
TEST_F(MainWindowTest, RemovingTheActiveTraceMakesTheLastOneActive)
{
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.SetChannelCount(2);
    CChannel& second = *dlg.GetChannel(1);
    second.SetTraceCount(3);
    dlg.SetActiveChannelTrace(1, 2);
    second.SetTraceCount(2);
    EXPECT_EQ(dlg.GetActiveChannel(), 1);
    EXPECT_EQ(dlg.GetActiveTrace(), 1);
    std::thread([&] { second.SetTraceCount(1); }).join();
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg.GetActiveTrace(), 0);
    EXPECT_EQ(second.GetActiveTrace(), 0);
    // A count that keeps the active trace changes nothing.
    second.SetTraceCount(4);
    EXPECT_EQ(dlg.GetActiveTrace(), 0);
}

TEST_F(MainWindowTest, PresetCompletesAgainstTheRunningMeasurementThread)
{
    CMainWindow dlg;
    dlg.CreateNamedEvents();
    dlg.CreateChildPanels();
    dlg.StartWorkerThreads();
    std::vector<int> sentSources;
    dlg.m_sendTriggerSettings = [&](int source, const uint8_t*) {
        sentSources.push_back(source);
        return 0;
    };
    dlg.SetChannelCount(3);
    dlg.SetActiveChannelTrace(2, 0);
    EXPECT_TRUE(dlg.Preset());
    EXPECT_EQ(dlg.GetChannelCount(), 1);
    EXPECT_EQ(dlg.GetActiveChannel(), 0);
    EXPECT_TRUE(sentSources.empty()) << "an Internal trigger is not re-sent";

    // With a Manual trigger the waiting thread is woken and the source goes back to Internal.
    dlg.SetTriggerSource(2);
    const auto t0 = Clock::now();
    EXPECT_TRUE(dlg.Preset());
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(5));
    EXPECT_EQ(dlg.GetTriggerSource(), CodeOf(TriggerSource::Internal));
    EXPECT_EQ(sentSources, std::vector<int>{0});

    // Recall and save take the same way.
    EXPECT_TRUE(dlg.RequestAndWaitReady(dlg.Requests().recall, NamedEvent::FileRecallReady, kWaitLimitMs));
    GetNamedEvent(NamedEvent::FileRecallCompleted)->Set();
    EXPECT_TRUE(dlg.RequestAndWaitReady(dlg.Requests().save, NamedEvent::FileSaveReady, kWaitLimitMs));
    GetNamedEvent(NamedEvent::FileSaveCompleted)->Set();
    EXPECT_TRUE(dlg.StopWorkerThreads(2000));
}

// The preset switches the fixture simulator off; its "Sim" pane goes with
// it, since the status labels are then laid out where the pane was.
TEST_F(MainWindowTest, PresetHidesTheFixturePaneOfTheSimulatorItSwitchesOff)
{
    CMainWindow dlg;
    dlg.CreateNamedEvents();
    dlg.CreateChildPanels();
    dlg.StartWorkerThreads();
    // As the Fixture Simulator key leaves it: switched on, its pane shown.
    dlg.GetChannel(0)->SetFixtureSimEnabled(true);
    dlg.GetChannelWindow(0)->StatusBar()->ShowPane(2, 1);
    const auto fixturePaneShown = [&dlg] { return dlg.GetChannelWindow(0)->StatusBar()->Panes().at(2).shown != 0; };
    ASSERT_TRUE(fixturePaneShown());
    EXPECT_TRUE(dlg.Preset());
    EXPECT_FALSE(dlg.GetChannel(0)->IsFixtureSimEnabled());
    EXPECT_FALSE(fixturePaneShown());
    EXPECT_TRUE(dlg.StopWorkerThreads(2000));
}

TEST_F(MainWindowTest, RequestNobodyTakesIsTakenBackAfterTheBound)
{
    CMainWindow dlg;
    dlg.CreateNamedEvents();
    const auto t0 = Clock::now();
    EXPECT_FALSE(dlg.RequestAndWaitReady(dlg.Requests().preset, NamedEvent::ResetReady, 100));
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(2));
    EXPECT_EQ(dlg.Requests().preset.load(), 0) << "the flag is taken back";
}

TEST_F(MainWindowTest, ShutdownContinuesAfterTheBoundWhenAMeasurementHangs)
{
    std::atomic<bool> release{false};
    CMainWindow::Workers().measure = [&](CMainWindow&) {
        // A channel measurement stuck on an instrument that stopped answering.
        EngineState().sweepIdle = 0;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    CMainWindow::Workers().refresh = [](CMainWindow&) {};
    CMainWindow::Workers().remoteCommand = [](CMainWindow&) {};
    {
        CMainWindow dlg;
        dlg.CreateNamedEvents();
        dlg.CreateChildPanels();
        dlg.StartWorkerThreads();
        ASSERT_TRUE(PollUntil([] { return EngineState().sweepIdle == 0; })) << "the measurement under way";
        Instrument().connected = 1;
        const auto t0 = Clock::now();
        dlg.ShutdownInstrument();
        const auto took = Clock::now() - t0;
        EXPECT_GE(took, std::chrono::milliseconds(CMainWindow::kMeasureStopBoundMs));
        EXPECT_LT(took, std::chrono::milliseconds(3 * CMainWindow::kMeasureStopBoundMs + 1000));
        EXPECT_TRUE(dlg.IsShutDown());
        EXPECT_TRUE(dlg.WorkersRunning());
        EXPECT_NE(dlg.GetChannel(0), nullptr) << "channels stay while a worker may use them";
        release = true;
        EXPECT_TRUE(dlg.StopWorkerThreads(2000));
    }
    Instrument().connected = 0;
    CMainWindow::Workers() = DefaultBodies();
}

TEST_F(MainWindowTest, ShutdownDisconnectedDoesNotWaitAndClearsTheWindow)
{
    CMainWindow dlg;
    dlg.CreateNamedEvents();
    dlg.CreateChildPanels();
    dlg.StartWorkerThreads();
    EngineState().sweepIdle = 0;
    const auto t0 = Clock::now();
    dlg.ShutdownInstrument();
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(2));
    EXPECT_FALSE(dlg.WorkersRunning());
    EXPECT_EQ(dlg.GetChannel(0), nullptr);
    EXPECT_EQ(EngineState().workerRunFlag.load(), 0);
    EXPECT_EQ(EngineState().sweepAbort.load(), 1);
}

TEST_F(MainWindowTest, ExitAnsweredNoKeepsRunningAndForgetsTheRelaunch)
{
    platform::SetMessageBoxHandler([this](const std::string& text, const std::string&, unsigned type) {
        m_boxes.push_back(text);
        EXPECT_EQ(type & platform::kMbButtonMask, platform::kMbYesNo);
        return platform::kIdNo;
    });
    CMainWindow dlg;
    g_RelaunchRequested = 1;
    EXPECT_FALSE(dlg.ConfirmExit());
    EXPECT_EQ(g_RelaunchRequested.load(), 0);
    EXPECT_FALSE(dlg.IsShutDown());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "Do you want to exit?");
}

TEST_F(MainWindowTest, KnobFromScriptedPorts)
{
    auto* ports = new platform::ScriptedPortAccess();
    platform::SetProcessPortAccess(std::unique_ptr<platform::PortAccess>(ports));
    CMainWindow dlg;
    std::vector<int> keys;
    dlg.m_dispatchKey = [&](int key) { keys.push_back(key); };
    auto acks = [&] {
        int n = 0;
        for (const auto& w : ports->Writes())
            n += w.first == 0x302 && w.second == 0;
        return n;
    };

    struct Case
    {
        std::vector<int> status, turn;
        std::vector<int> keys;
        int acks;
    } cases[] = {
        {{0}, {}, {}, 0},                // no event
        {{1}, {0x05}, {40, 40}, 1},      // down twice
        {{1}, {0x81}, {38}, 1},          // up once
        {{1}, {0x7F}, {}, 0},            // speed 127: ignored, not acknowledged
        {{1}, {0xFF}, {}, 0},
        {{2}, {}, {13}, 1},              // press: Enter
        {{3}, {}, {13}, 1},
        {{5}, {}, {}, 0},                // a GPIB status code without the GPIB option
        {{1}, {-1}, {}, 0},              // the turn value cannot be read
    };
    for (const Case& c : cases)
    {
        keys.clear();
        const int before = acks();
        ports->Script(0x303, c.status);
        ports->Script(0x300, c.turn);
        dlg.OnTimer(CMainWindow::kKnobTimerId);
        EXPECT_EQ(keys, c.keys) << c.status[0] << " " << (c.turn.empty() ? 0 : c.turn[0]);
        EXPECT_EQ(acks() - before, c.acks) << c.status[0];
        EXPECT_EQ(ports->ReadsLeft(0x300), 0u) << "the turn value is read only for a turn";
    }

    // A remote command that took nothing over (the System page shows Remote
    // ON) leaves the knob working: its press is the Enter on Remote.
    RemoteModeFlag = 1;
    keys.clear();
    int before = acks();
    ports->Script(0x303, {2});
    dlg.OnTimer(CMainWindow::kKnobTimerId);
    EXPECT_EQ(keys, std::vector<int>{13});
    EXPECT_EQ(acks(), before + 1);
    RemoteModeFlag = 0;

    // While a remote client holds the front panel, or the keys are locked,
    // nothing is acknowledged.
    for (platform::InputLockTarget lock : {platform::InputLockTarget::Remote, platform::InputLockTarget::Keyboard})
    {
        platform::SetInputLock(lock);
        keys.clear();
        before = acks();
        ports->Script(0x303, {2});
        dlg.OnTimer(CMainWindow::kKnobTimerId);
        platform::ClearInputLock(lock);
        EXPECT_TRUE(keys.empty()) << int(lock);
        EXPECT_EQ(acks(), before) << int(lock);
    }

    // A status that cannot be read ends the poll for good.
    dlg.StartKnobPoll(1000);
    ASSERT_TRUE(dlg.KnobPollRunning());
    ports->Script(0x303, {-1});
    dlg.OnTimer(CMainWindow::kKnobTimerId);
    EXPECT_FALSE(dlg.KnobPollRunning());
}

TEST_F(MainWindowTest, KnobStepsTheActiveMarkerThroughTheMarkerEntry)
{
    auto* ports = new platform::ScriptedPortAccess();
    platform::SetProcessPortAccess(std::unique_ptr<platform::PortAccess>(ports));
    CMainWindow dlg;
    dlg.CreateChildPanels();
    CChannel& ch = *dlg.GetChannel(0);
    ch.AddMarkers(1);
    CTrace& t = *ch.GetTrace(0);
    const double start = ch.GetDisplayStartX(0), stop = ch.GetDisplayStopX(0);
    const double step = (stop - start) / 1000;
    const double middle = (start + stop) / 2;
    ASSERT_DOUBLE_EQ(t.Markers().GetMarkerStimulus(0), middle);
    ASSERT_NE(dlg.GetActiveGraph(), nullptr);

    // The marker's stimulus entry, as the Markers page and the readouts open it.
    ch.EditActiveMarker();
    auto* bar = qobject_cast<CDlgInput*>(dlg.Child(ChildWindow::InputBar));
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->GetTitle(), "Marker 1");
    EXPECT_EQ(g_ValueKind, 43);

    auto turn = [&](int value) {
        ports->Script(0x303, {1});
        ports->Script(0x300, {value});
        dlg.OnTimer(CMainWindow::kKnobTimerId);
    };
    // Speed 5 up: 31 steps of a thousandth of the span in one go.
    turn(0x85);
    EXPECT_NEAR(t.Markers().GetMarkerStimulus(0), middle + 31 * step, 1e-6 * step);
    // Speed 2 down: 5 steps back.
    turn(0x02);
    EXPECT_NEAR(t.Markers().GetMarkerStimulus(0), middle + 26 * step, 1e-6 * step);
    // The bar follows the marker.
    EXPECT_NEAR(ParseSIValue(bar->GetEditText()), middle + 26 * step, 1e-6 * step);

    // With the reference marker on the entry is an offset from it; a knob
    // step still moves the marker by one step.
    ch.AddReferenceMarker();
    t.Markers().ReferenceMarker().stimulus = start + 100 * step;
    t.Markers().SetActiveMarker(1);
    ch.EditActiveMarker();
    EXPECT_NEAR(ParseSIValue(bar->GetEditText()), (26 + 400) * step, 1e-6 * step);
    turn(0x81);
    EXPECT_NEAR(t.Markers().GetMarkerStimulus(0), middle + 27 * step, 1e-6 * step);
    EXPECT_DOUBLE_EQ(t.Markers().ReferenceMarker().stimulus, start + 100 * step);

    // A remote command moves the marker on its own thread: the bar follows
    // on the interface thread.
    std::thread([&] { ch.SetMarkerStimulus(0, 0, start + 300 * step); }).join();
    EXPECT_NEAR(ParseSIValue(bar->GetEditText()), 427 * step, 1e-6 * step);
    QCoreApplication::processEvents();
    EXPECT_NEAR(ParseSIValue(bar->GetEditText()), 200 * step, 1e-6 * step);

    // Another entry: the knob steps the value, not the marker.
    bar->SetTitle("Start");
    bar->SetTargetKey(nullptr, 0);
    turn(0x85);
    EXPECT_NEAR(t.Markers().GetMarkerStimulus(0), start + 300 * step, 1e-6 * step);
    bar->CloseBar();
    SetValueKindSetter(43, nullptr);
    g_ValueKind = 0;
}

TEST_F(MainWindowTest, MenuTextsAndMissingPages)
{
    CMainWindow dlg;
    dlg.CreateChildPanels();
    dlg.LoadMenuTexts();
    ASSERT_NE(dlg.MenuAction(32802), nullptr);
    EXPECT_EQ(dlg.MenuAction(32802)->text().toStdString(), "Enhanced Response");
    EXPECT_EQ(dlg.DropDown(0)->title().toStdString(), "Trace/Channel");
    EXPECT_EQ(dlg.DropDown(9)->title().toStdString(), "Language");
    EXPECT_FALSE(dlg.MenuAction(32867)->isEnabled());
    EXPECT_TRUE(dlg.MenuAction(32862)->isEnabled()) << "Exit needs no page";
    EXPECT_TRUE(dlg.MenuAction(32829)->isEnabled()) << "About needs no page";
    // A page that is not built cannot be opened from the menu.
    const std::pair<int, PanelClass> pageItems[] = {{32787, PanelClass::CDlgMeasurement},
                                                    {32779, PanelClass::CDlgStimulus},
                                                    {32824, PanelClass::CDlgSave_State},
                                                    {32819, PanelClass::CDlgAnalysis_TimeDomain}};
    for (const auto& [id, page] : pageItems)
        EXPECT_EQ(dlg.MenuAction(id)->isEnabled(), dlg.HasPanel(page)) << id;
    // Conversion, greyed in the resource, opens its page once the captions are set.
    dlg.OnInitMenuPopup(6);
    EXPECT_TRUE(dlg.MenuAction(32821)->isEnabled());
    EXPECT_NE(dlg.windowTitle().toStdString().find("Network Analyzer"), std::string::npos);
}

TEST_F(MainWindowTest, AboutBox)
{
    EXPECT_EQ(CAboutDlg::VersionLine(""), "V1.1.3.15\t   FW:");
    Config().m_strSerialNumber = "75021200850000";
    const std::string before = InstrumentTitleBase;
    {
        CAboutDlg box;
        EXPECT_EQ(box.windowTitle().toStdString(), "About " + Config().m_strModel);
        EXPECT_EQ(InstrumentTitleBase, "About " + Config().m_strModel);
        EXPECT_EQ(box.Serial()->text().toStdString(), "SN: 75021200850000");
        EXPECT_EQ(box.Maker()->text().toStdString(), "Norvane Technologies ");
        EXPECT_EQ(box.OkButton()->text().toStdString(), "OK");
        EXPECT_EQ(box.width(), 420);
    }
    EXPECT_EQ(InstrumentTitleBase, before);
}

TEST_F(MainWindowTest, RouterSendsKeysToTheOwnerOfTheInput)
{
    CMainWindow dlg;
    dlg.CreateChildPanels();
    CInputRouter router;
    router.SetMainWindow(&dlg);
    std::vector<int> dispatched;
    CInputRouter::DispatchKey() = [&](int code) {
        dispatched.push_back(code);
        return true;
    };
    auto key = [&](QObject* to, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyPress, k, m);
        return router.eventFilter(to, &e);
    };
    UserActivityFlag = 0;
    // No entry bar: shortcut and plain keys go to the soft-key navigation.
    EXPECT_TRUE(key(&dlg, Qt::Key_A));
    EXPECT_TRUE(key(&dlg, Qt::Key_1));
    EXPECT_EQ(dispatched, (std::vector<int>{65, 49}));
    EXPECT_EQ(GetUserInputFlag(), 1);

    // An open entry bar takes the digits; the shortcut keys still navigate.
    auto* bar = new KeyRecorder;
    dlg.AttachChildWindow(ChildWindow::InputBar, bar);
    bar->show();
    dispatched.clear();
    EXPECT_TRUE(key(bar, Qt::Key_1)) << "a key aimed at the bar is delivered to it";
    EXPECT_TRUE(key(&dlg, Qt::Key_2)) << "a key aimed elsewhere is sent to the bar";
    EXPECT_TRUE(key(&dlg, Qt::Key_S));
    EXPECT_EQ(bar->keys, (std::vector<int>{Qt::Key_1, Qt::Key_2}));
    EXPECT_EQ(dispatched, (std::vector<int>{83}));
    // Routing every key, the router gives the bar a key it leaves unused
    // once, and the key ends there instead of coming back to be routed again.
    bar->keys.clear();
    qApp->installEventFilter(&router);
    for (QWidget* aimedAt : {static_cast<QWidget*>(bar), static_cast<QWidget*>(&dlg)})
    {
        QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
        QApplication::sendEvent(aimedAt, &shift);
    }
    qApp->removeEventFilter(&router);
    EXPECT_EQ(bar->keys, (std::vector<int>{Qt::Key_Shift, Qt::Key_Shift}));

    // While a calibration runs every routed input is swallowed.
    bar->hide();
    auto* progress = new QWidget;
    dlg.AttachChildWindow(ChildWindow::CalProgress, progress);
    progress->show();
    dispatched.clear();
    EXPECT_TRUE(key(&dlg, Qt::Key_1));
    EXPECT_TRUE(dispatched.empty());
    progress->hide();

    // A caption double click never reaches the window.
    QEvent dbl(QEvent::NonClientAreaMouseButtonDblClick);
    EXPECT_TRUE(router.eventFilter(&dlg, &dbl));
    CInputRouter::DispatchKey() = [](int) { return true; };
}

TEST_F(MainWindowTest, ExternalTrigger)
{
    CMainWindow dlg;
    dlg.CreateChildPanels();
    dlg.SetChannelCount(3);
    dlg.SetActiveChannelTrace(1, 0);
    for (int i = 0; i < 3; ++i)
        dlg.GetChannel(i)->SetRunMode(0);
    EXPECT_EQ(dlg.OnExternalTrigger(1, 2), 0);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "Invalid trigger signal");
    EXPECT_EQ(dlg.OnExternalTrigger(3, 1), 1);
    EXPECT_EQ(dlg.GetChannel(1)->IsTriggerSingle(), 1);
    EXPECT_EQ(dlg.GetChannel(1)->IsTriggerContinuous(), 0);
    EXPECT_EQ(dlg.GetChannel(0)->IsTriggerSingle(), 0) << "only the active channel";
    EXPECT_EQ(dlg.GetChannel(2)->IsTriggerSingle(), 0) << "the box's channel number is not used";
    EXPECT_EQ(m_boxes.size(), 1u);
}

TEST(MainWindowExternalPreset, AnotherProcessAsksThroughTheLocalSocket)
{
    // The window asks on the Preset confirmation page before it presets.
    MainWindowFolder window(platform::kIdNo);
    TestFolder runtime;
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    {
        CMainWindow dlg;
        dlg.CreateChildPanels();
        QWidget* confirmation = dlg.Panel(PanelClass::CDlgOK);
        ASSERT_NE(confirmation, nullptr);
        const auto asked = [&]
        {
            const bool shown = !confirmation->isHidden();
            confirmation->hide();
            return shown;
        };
        dlg.StartExternalRequests();
        struct Case
        {
            const char* line;
            const char* answer;
            bool asks;
        } cases[] = {
            {"PRESET 100,-100", "1", true},
            {"PRESET 100,-99", "0", false},
            {"PRESET 100,-100 ", "ERROR expected PRESET <wParam>,<lParam>", false},
            {"preset 100,-100", "ERROR expected PRESET <wParam>,<lParam>", false},
            {"PRESET 100", "ERROR expected PRESET <wParam>,<lParam>", false},
        };
        for (const Case& c : cases)
        {
            window.boxes.clear();
            std::string answer, error;
            ASSERT_TRUE(platform::SendLocalRequest(kExternalRequestName, c.line, answer, error)) << error;
            EXPECT_EQ(answer, c.answer) << c.line;
            // The question comes from the interface thread's queue.
            QCoreApplication::processEvents();
            EXPECT_EQ(asked(), c.asks) << c.line;
            EXPECT_TRUE(window.boxes.empty()) << c.line;
        }
        // The program's own command line, as another process.
        window.boxes.clear();
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "R7402K";
        ASSERT_EQ(access(self.c_str(), X_OK), 0) << self;
        const int status = std::system((self + " --preset >/dev/null").c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        QCoreApplication::processEvents();
        EXPECT_TRUE(asked());
        dlg.StopExternalRequests();
        EXPECT_NE(std::system((self + " --preset 2>/dev/null").c_str()), 0) << "no copy answers any more";
    }
    unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(MainWindowTest, LayoutLeavesTheColumnAndTheStatusBar)
{
    CMainWindow dlg;
    dlg.CreateChildPanels();
    auto* status = new QWidget;
    auto* limit = new QWidget;
    auto* marker = new QWidget;
    dlg.AttachChildWindow(ChildWindow::StatusBar, status);
    dlg.AttachChildWindow(ChildWindow::LimitTable, limit);
    dlg.AttachChildWindow(ChildWindow::MarkersTable, marker);
    limit->hide();
    dlg.LayoutDockedWindows(1366, 768);
    EXPECT_EQ(status->geometry(), QRect(0, 738, 1214, 30));
    EXPECT_EQ(limit->geometry(), QRect(0, 588, 1214, 150));
    g_MarkerTableShown = 1;
    EXPECT_EQ(dlg.ShowLimitTable(true), 1);
    EXPECT_TRUE(limit->isVisibleTo(dlg.Client()));
    EXPECT_FALSE(marker->isVisibleTo(dlg.Client())) << "the marker table gives way";
    EXPECT_EQ(g_BottomAreaHeight, 150);
    dlg.ShowLimitTable(false);
    EXPECT_TRUE(marker->isVisibleTo(dlg.Client())) << "and comes back with its flag on";
    // In the band the limit table left, which the channel windows stay clear of.
    EXPECT_EQ(g_BottomAreaHeight, 150);
    EXPECT_EQ(marker->geometry(), QRect(0, 588, 1214, 150));
    EXPECT_LE(dlg.ChannelArea().bottom(), 587);
    // Without the flag the band closes.
    g_MarkerTableShown = 0;
    dlg.ShowLimitTable(true);
    dlg.ShowLimitTable(false);
    EXPECT_EQ(g_BottomAreaHeight, 0);
    EXPECT_FALSE(marker->isVisibleTo(dlg.Client()));
    // A table still shown keeps the band when the marker table or another
    // table goes.
    auto* ripple = new QWidget;
    dlg.AttachChildWindow(ChildWindow::RippleTable, ripple);
    ripple->hide();
    g_MarkerTableShown = 1;
    dlg.ShowMarkerTable(true);
    dlg.ShowLimitTable(true);
    g_MarkerTableShown = 0;
    dlg.ShowMarkerTable(false);
    EXPECT_TRUE(limit->isVisibleTo(dlg.Client()));
    EXPECT_EQ(g_BottomAreaHeight, 150);
    EXPECT_LE(dlg.ChannelArea().bottom(), 587);
    dlg.ShowRippleTable(true);
    dlg.ShowLimitTable(false);
    EXPECT_EQ(g_BottomAreaHeight, 150) << "the ripple table is still there";
    dlg.ShowRippleTable(false);
    EXPECT_EQ(g_BottomAreaHeight, 0);
}

TEST_F(MainWindowTest, TheTableShownLastIsTheOneInTheBand)
{
    CMainWindow dlg;
    dlg.CreateChildPanels();
    // Made in this order, the later ones would cover the earlier ones.
    auto* segment = new QWidget;
    auto* ripple = new QWidget;
    auto* limit = new QWidget;
    dlg.AttachChildWindow(ChildWindow::SegmentTable, segment);
    dlg.AttachChildWindow(ChildWindow::RippleTable, ripple);
    dlg.AttachChildWindow(ChildWindow::LimitTable, limit);
    for (QWidget* w : {segment, ripple, limit})
        w->hide();
    dlg.LayoutDockedWindows(1366, 768);
    const QPoint inBand(10, 600);
    auto seen = [&] { return dlg.Client()->childAt(inBand); };
    dlg.ShowLimitTable(true);
    EXPECT_EQ(seen(), limit);
    dlg.ShowRippleTable(true);
    EXPECT_EQ(seen(), ripple);
    dlg.ShowSegmentTable(true);
    EXPECT_EQ(seen(), segment);
    dlg.ShowSegmentTable(false);
    EXPECT_EQ(seen(), ripple);
}

TEST(PanelTable, RowsInCreationOrderAndTheTree)
{
    const auto& rows = PanelTable();
    ASSERT_EQ(rows.size(), 157u);
    EXPECT_STREQ(rows[0].className, "CDlgMainMenu");
    EXPECT_EQ(rows[0].templateId, 132);
    EXPECT_EQ(rows[0].id, PanelId::MainMenu);
    EXPECT_STREQ(rows[145].className, "CDlgSweepSetup_FreqOffSet_Port");
    EXPECT_EQ(rows[145].templateId, 152);
    EXPECT_STREQ(rows[156].className, "CDlgRemoteControl");
    EXPECT_EQ(rows[156].templateId, 284);
    EXPECT_STREQ(PanelRowOf(PanelClass::CDlgCalibration_Calibtate_TRL_4PortLM).folder, "calibration");
    std::set<int> templates;
    for (const PanelRow& r : rows)
        templates.insert(r.templateId);
    EXPECT_EQ(templates.size(), rows.size()) << "every page has its own template";

    auto parentOf = [](PanelClass c) { return PanelRowOf(c).parent; };
    EXPECT_EQ(parentOf(PanelClass::CDlgTrigger), PanelClass::CDlgSweepSetup);
    EXPECT_EQ(parentOf(PanelClass::CDlgOnePortSel), PanelClass::CDlgCalibration_PortExtensions_Auto);
    EXPECT_EQ(parentOf(PanelClass::CDlgMainMenu), PanelClass::None);
    EXPECT_EQ(parentOf(PanelClass::CDlgMorePortSel), PanelClass::None) << "not in the tree";
    EXPECT_EQ(parentOf(PanelClass::CDlgRemoteControl), PanelClass::CDlgMainMenu);
}

TEST_F(MainWindowTest, OnlyTheMainMenuIsShownAndMissingPagesAreDisabled)
{
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    int visible = 0;
    for (CBaseDlg* p : dlg.PanelList())
        visible += p->isVisible();
    EXPECT_EQ(visible, 1);
    auto* menu = dlg.PanelAs<CDlgMainMenu>(PanelClass::CDlgMainMenu);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(CSoftKeyNav::Instance().GetActivePanel(), menu);
    EXPECT_EQ(menu->geometry(), QRect(dlg.Client()->width() - 152, 0, 152, dlg.Client()->height()));
    menu->RefreshKeys();
    for (int i : {mainkey::Measurement, mainkey::Stimulus, mainkey::System})
    {
        const PanelId page = i == mainkey::Measurement ? PanelId::Measurement
                             : i == mainkey::Stimulus  ? PanelId::Stimulus
                                                       : PanelId::System;
        EXPECT_EQ(menu->Key(i).isEnabled(), dlg.CSoftKeyHost::Panel(page) != nullptr) << i;
    }
    EXPECT_NE(dlg.Child(ChildWindow::StatusBar), nullptr);
    EXPECT_EQ(dlg.Child(ChildWindow::StatusBar)->geometry(),
              QRect(0, dlg.Client()->height() - 30, dlg.Client()->width() - 152, 30));
    EXPECT_TRUE(dlg.StopWorkerThreads(1000));
}

// Hiding the soft-key column gives its place to the channel windows: no page
// stays over them, and the shown page keeps the keys.
TEST_F(MainWindowTest, AHiddenSoftKeyColumnLeavesTheChannelWindowsUncovered)
{
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.resize(1366, 768);
    dlg.show();
    QWidget* client = dlg.Client();
    auto* menu = dlg.PanelAs<CDlgMainMenu>(PanelClass::CDlgMainMenu);
    ASSERT_NE(menu, nullptr);
    dlg.ShowSoftkeyColumn(false);
    EXPECT_EQ(g_SoftkeyColumnWidth, 0);
    EXPECT_EQ(dlg.ChannelArea().right(), client->width() - 1);
    for (CBaseDlg* p : dlg.PanelList())
        EXPECT_FALSE(p->geometry().intersects(client->rect())) << p->metaObject()->className();
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(CSoftKeyNav::Instance().GetActivePanel(), menu);
    // A resize keeps it so.
    dlg.resize(1280, 800);
    QCoreApplication::processEvents();
    EXPECT_FALSE(menu->geometry().intersects(client->rect()));
    dlg.ShowSoftkeyColumn(true);
    EXPECT_EQ(menu->geometry(), QRect(client->width() - 152, 0, 152, client->height()));
    EXPECT_EQ(dlg.ChannelArea().right(), client->width() - 153);
    EXPECT_TRUE(dlg.StopWorkerThreads(1000));
}

TEST_F(MainWindowTest, RemoteCommandsReachTheWindowThroughItsHost)
{
    CMainWindow dlg;
    dlg.CreateNamedEvents();
    dlg.CreateChildPanels();
    dlg.StartWorkerThreads();
    dlg.InstallRemoteHost();
    dlg.SetChannelCount(3);
    dlg.SetActiveChannelTrace(2, 0);
    EXPECT_EQ(ScpiHost().GetChannelCount(), 3);
    EXPECT_EQ(ScpiHost().GetActiveChannel(), 2);
    EXPECT_EQ(ScpiHost().GetStimulus(1).size(), size_t(dlg.GetChannel(1)->GetStimulusPointCount()));
    EXPECT_TRUE(ScpiHost().GetStimulus(9).empty()) << "no such channel";
    ScpiHost().Preset();
    EXPECT_EQ(dlg.GetChannelCount(), 1) << "a remote preset is the window's preset";
    EXPECT_EQ(ScpiHost().GetOpcFlag(), 1);
    dlg.ReleaseRemoteHost();
    EXPECT_TRUE(dlg.StopWorkerThreads(2000));
}

TEST_F(MainWindowTest, RemoteStimulusReachesEveryChannelShownAndTheOpenPageKeys)
{
    CMainWindow dlg;
    dlg.CreateNamedEvents();
    dlg.CreateChildPanels();
    dlg.StartWorkerThreads();
    dlg.InstallRemoteHost();
    dlg.SetChannelCount(2);
    dlg.SetActiveChannelTrace(0, 0);
    auto* stimulus = dlg.PanelAs<CDlgStimulus>(PanelClass::CDlgStimulus);
    auto* sweep = dlg.PanelAs<CDlgSweepSetup>(PanelClass::CDlgSweepSetup);
    ASSERT_NE(stimulus, nullptr);
    ASSERT_NE(sweep, nullptr);
    dlg.ShowSoftkeyPanel(stimulus);

    // The second channel: its own stimulus, its CW frequency through the page
    // setter that acts on the active channel, and the first stays active.
    EXPECT_EQ(RunRemote({"SENS2:FREQ:STAR 2e9;:SENS2:FREQ:STOP 3e9", "SENS2:FREQ 2.5e9", "SENS2:FREQ:STAR?",
                         "SENS2:FREQ?"}),
              "+2.00000000000E+09\n+2.50000000000E+09\n");
    EXPECT_DOUBLE_EQ(dlg.GetChannel(1)->GetStopStimulus(), 3e9);
    EXPECT_DOUBLE_EQ(dlg.GetChannel(1)->GetCwFrequency(), 2.5e9);
    EXPECT_NE(dlg.GetChannel(0)->GetStartStimulus(), 2e9);
    EXPECT_EQ(dlg.GetActiveChannel(), 0);
    // Channel 2's change is not the active channel's: the page keys stay.
    EXPECT_EQ(stimulus->Key(0).GetValueText(),
              CUtils::FormatSignedFrequency(dlg.GetChannel(0)->GetStartStimulus()));

    // The active channel's change shows on the open page's keys and on the
    // Sweep Setup page's points key.
    EXPECT_EQ(RunRemote({"SENS1:FREQ:STAR 1.5e9;:SENS1:FREQ:STOP 2.5e9;:SENS1:SWE:POIN 11"}), "");
    EXPECT_EQ(stimulus->Key(0).GetValueText(), CUtils::FormatSignedFrequency(1.5e9));
    EXPECT_EQ(stimulus->Key(1).GetValueText(), CUtils::FormatSignedFrequency(2.5e9));
    EXPECT_EQ(stimulus->Key(2).GetValueText(), CUtils::FormatSignedFrequency(2e9));
    EXPECT_EQ(sweep->Key(2).GetValueText(), "11");
    EXPECT_EQ(dlg.GetChannel(0)->GetPoints(), 11);

    // A third channel is not shown: error 50, nothing changed.
    EXPECT_EQ(RunRemote({"SENS3:FREQ:STAR 4e9", "SYST:ERR?"}).substr(0, 4), "+50,");
    dlg.ReleaseRemoteHost();
    EXPECT_TRUE(dlg.StopWorkerThreads(2000));
}

// A remote range change inside the calibrated range keeps the correction and
// marks it questionable ("C?"), as the same change made at the Stimulus keys
// does; on the calibrated range again the pane shows "Cor", beyond it "OFF".
// Another sweep type is questionable too.
TEST_F(MainWindowTest, ARemoteRangeInsideTheCalibrationShowsTheCorrectionQuestionable)
{
    CMainWindow dlg;
    dlg.CreateNamedEvents();
    dlg.CreateChildPanels();
    dlg.InstallRemoteHost();
    constexpr const char* kNone = "+0,\"No error\"\n";
    ASSERT_EQ(RunRemote({"SENS1:FREQ:STAR 1e9;:SENS1:FREQ:STOP 2e9;:SENS1:SWE:POIN 3;:CALC1:PAR1:DEF S11",
                         "SENS1:CORR:COEF:METH:SOLT1 1", "SENS1:CORR:COEF:DATA ED,1,1,0,0,0,0,0,0",
                         "SENS1:CORR:COEF:DATA ES,1,1,0,0,0,0,0,0", "SENS1:CORR:COEF:DATA ER,1,1,1,0,1,0,1,0",
                         "SENS1:CORR:COEF:SAVE", "SYST:ERR?"}),
              kNone);
    CChannel& ch = *dlg.GetChannel(0);
    ASSERT_EQ(ch.GetCorrectionPaneCode(), 2);
    struct Step
    {
        const char* command;
        int on;
        int pane; // 0 "OFF", 2 "Cor", 4 "C?"
    };
    const Step steps[] = {
        {"SENS1:FREQ:STAR 1.2e9", 1, 4},
        {"SENS1:FREQ:STAR 1e9", 1, 2},
        {"SENS1:FREQ:STOP 1.8e9", 1, 4},
        {"SENS1:FREQ:SPAN 0.5e9", 1, 4},
        {"SENS1:FREQ:STAR 1e9;:SENS1:FREQ:STOP 2e9", 1, 2},
        {"SENS1:FREQ:CENT 1.6e9", 0, 0}, // reaches beyond 2 GHz
        {"SENS1:FREQ:STAR 1e9;:SENS1:FREQ:STOP 2e9", 1, 2},
        {"SENS1:SWE:TYPE LOG", 1, 4}, // not the calibration's sweep type
        {"SENS1:SWE:TYPE LIN", 1, 2},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.command);
        EXPECT_EQ(RunRemote({step.command, "SYST:ERR?"}), kNone);
        EXPECT_EQ(ch.IsCorrectionOn(), step.on);
        EXPECT_EQ(ch.GetCorrectionPaneCode(), step.pane);
    }
    dlg.ReleaseRemoteHost();
}

namespace
{
// The colour of frame ring 1's top edge, which differs for the active channel.
bool FramedActive(CChannelWnd& window)
{
    const QImage image = window.grab().toImage();
    const COLORREF c = CChannelWnd::FrameColor(1, true, true);
    return image.pixelColor(20, 1) == QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

std::string FormatValueLine(const std::string& format)
{
    return CStateIniFile::LoadResString(MainMenuFormatTextId(format));
}

} // namespace

// Presses on the graphs of the window: the graph's channel and trace, or
// the trace whose legend entry is hit, become the active ones, with the
// channel frames and the main menu's value lines following; a
// reference-position drag shows on the Scale page.
TEST_F(MainWindowTest, PressesOnAGraphOrALegendMakeThatChannelAndTraceActive)
{
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.show();
    dlg.SetChannelCount(2);
    dlg.ArrangeChannels();
    CChannel& second = *dlg.GetChannel(1);
    second.SetTraceCount(2);
    second.GetTrace(0)->SetParameterName("S21");
    second.GetTrace(0)->SetFormat("Phase");
    second.GetTrace(1)->SetParameterName("S12");
    second.GetTrace(1)->SetFormat("SWR");
    Pump();
    auto* menu = dlg.PanelAs<CDlgMainMenu>(PanelClass::CDlgMainMenu);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible());
    CChannelWnd& firstWnd = *dlg.GetChannelWindow(0);
    CChannelWnd& secondWnd = *dlg.GetChannelWindow(1);
    ASSERT_TRUE(secondWnd.isVisible());
    ASSERT_EQ(secondWnd.Graphs().size(), 1u) << "both traces in one graph";
    CGraphView& graph = *secondWnd.Graphs()[0];
    graph.grab();
    ASSERT_EQ(dlg.GetActiveChannel(), 0);
    EXPECT_TRUE(FramedActive(firstWnd));
    EXPECT_FALSE(FramedActive(secondWnd));

    // A press inside channel 2's plot.
    Click(&graph, QPoint(graph.width() / 2, graph.height() / 2));
    EXPECT_EQ(dlg.GetActiveChannel(), 1);
    EXPECT_EQ(dlg.GetActiveTrace(), 0);
    EXPECT_EQ(second.IsActive(), 1);
    EXPECT_EQ(dlg.GetChannel(0)->IsActive(), 0);
    EXPECT_FALSE(FramedActive(firstWnd));
    EXPECT_TRUE(FramedActive(secondWnd));
    EXPECT_EQ(menu->Key(0).GetValueText(), "S21");
    EXPECT_EQ(menu->Key(1).GetValueText(), FormatValueLine("Phase"));

    // A press on trace 2's legend entry.
    graph.grab();
    const ScreenRect entry = second.GetTrace(1)->GetTitleRect();
    ASSERT_LT(entry.left, entry.right);
    Click(&graph, QPoint((entry.left + entry.right) / 2, (entry.top + entry.bottom) / 2));
    EXPECT_EQ(dlg.GetActiveChannel(), 1);
    EXPECT_EQ(dlg.GetActiveTrace(), 1);
    EXPECT_EQ(second.GetActiveTrace(), 1);
    EXPECT_EQ(graph.GetActiveTrace(), 1);
    EXPECT_EQ(second.GetTrace(1)->IsActiveTrace(), 1);
    EXPECT_EQ(second.GetTrace(0)->IsActiveTrace(), 0);
    EXPECT_EQ(menu->Key(0).GetValueText(), "S12");
    EXPECT_EQ(menu->Key(1).GetValueText(), FormatValueLine("SWR"));
    if (const char* keep = std::getenv("ORVIX_KEEP_SCREEN"))
        dlg.grab().toImage().save(QString(keep));

    // Back to channel 1 with a press on its graph.
    CGraphView& firstGraph = *firstWnd.Graphs()[0];
    Click(&firstGraph, QPoint(firstGraph.width() / 2, firstGraph.height() / 2));
    EXPECT_EQ(dlg.GetActiveChannel(), 0);
    EXPECT_EQ(dlg.GetActiveTrace(), 0);
    EXPECT_EQ(second.IsActive(), 0);
    EXPECT_EQ(menu->Key(0).GetValueText(), dlg.GetChannel(0)->GetTrace(0)->GetParameterName());
    EXPECT_TRUE(FramedActive(firstWnd));
}

TEST_F(MainWindowTest, ReferencePositionDragShowsOnTheScalePage)
{
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.show();
    Pump();
    auto* scale = dlg.PanelAs<CDlgScale>(PanelClass::CDlgScale);
    ASSERT_NE(scale, nullptr);
    dlg.ShowMenuPanel(scale);
    scale->RefreshKeys();
    CTrace& trace = *dlg.GetChannel(0)->GetTrace(0);
    ASSERT_EQ(trace.GetRefPosition(), 5);
    ASSERT_EQ(scale->Key(5).GetValueText(), "5");

    CGraphView& graph = *dlg.GetChannelWindow(0)->Graphs()[0];
    graph.grab();
    Mouse(&graph, QEvent::MouseButtonPress, QPoint(40, graph.height() / 2), Qt::LeftButton);
    Mouse(&graph, QEvent::MouseMove, QPoint(40, 0), Qt::LeftButton); // above the top row
    EXPECT_EQ(trace.GetRefPosition(), 10);
    EXPECT_EQ(graph.GetReferencePosition(), 10);
    EXPECT_EQ(scale->Key(5).GetValueText(), "10");
    Mouse(&graph, QEvent::MouseMove, QPoint(40, graph.height()), Qt::LeftButton); // below the bottom row
    Mouse(&graph, QEvent::MouseButtonRelease, QPoint(40, graph.height()), Qt::NoButton);
    EXPECT_EQ(trace.GetRefPosition(), 0);
    EXPECT_EQ(scale->Key(5).GetValueText(), "0");
}

TEST_F(MainWindowTest, RemoteTriggerSettingsReachTheRecordAndTheOpenTriggerPage)
{
    CMainWindow dlg;
    dlg.CreateNamedEvents();
    dlg.CreateChildPanels();
    dlg.StartWorkerThreads();
    dlg.InstallRemoteHost();
    auto* page = dlg.PanelAs<CDlgTrigger>(PanelClass::CDlgTrigger);
    ASSERT_NE(page, nullptr);
    dlg.ShowSoftkeyPanel(page);
    dlg.Requests().triggerSettings = 0;

    EXPECT_EQ(RunRemote({"TRIG:SOUR EXT", "TRIG:OUTP:POL NEG;:TRIG:OUTP:POS BEF;:TRIG:OUTP ON",
                         "TRIG:EXT:DEL 7.5;:TRIG:SCOP ACT;:TRIG:POIN ON",
                         "TRIG:SOUR?;:TRIG:OUTP:POL?;:TRIG:EXT:DEL?;:TRIG:SCOP?;:TRIG:POIN?"}),
              "EXTernal;NEGative;7.00000000000E+00;ACTive;+1\n");
    // The window's record, which the measurement thread sends when asked.
    EXPECT_EQ(dlg.TriggerSettings(), (std::array<uint8_t, 16>{2, 1, 1, 1, 7, 0, 0, 0, 0, 1}));
    EXPECT_EQ(dlg.Requests().triggerSettings.load(), 1);
    EXPECT_EQ(dlg.GetTriggerSource(), CodeOf(TriggerSource::External));
    EXPECT_EQ(dlg.GetTriggerScope(), 1) << "the Active Channel switch";
    // The visible page's keys.
    EXPECT_EQ(page->Key(7).GetValueText(), "External");
    EXPECT_EQ(page->Key(8).GetValueText(), "On Point");
    EXPECT_EQ(page->Key(15).GetValueText(), FormatSeconds(7));
    EXPECT_EQ(page->Key(18).GetValueText(), "ON");
    EXPECT_EQ(page->Key(19).GetValueText(), "Negative Pulse");
    EXPECT_EQ(page->Key(20).GetValueText(), "Before Point");
    dlg.ReleaseRemoteHost();
    EXPECT_TRUE(dlg.StopWorkerThreads(2000));
}

// A Stimulus page on screen greys its range keys as soon as a remote
// command makes the sweep a power sweep, and gives them back with a
// frequency sweep (they stayed as they were until the page was shown again).
TEST_F(MainWindowTest, RemoteSweepTypeRefreshesTheOpenStimulusPage)
{
    CMainWindow dlg;
    dlg.CreateNamedEvents();
    dlg.CreateChildPanels();
    dlg.StartWorkerThreads();
    dlg.InstallRemoteHost();
    auto* page = dlg.PanelAs<CDlgStimulus>(PanelClass::CDlgStimulus);
    ASSERT_NE(page, nullptr);
    dlg.ShowSoftkeyPanel(page);
    constexpr int kStartKey = 1;
    ASSERT_TRUE(page->Key(kStartKey).isEnabled());
    EXPECT_EQ(RunRemote({"SENS1:SWE:TYPE POW"}), "");
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->Key(kStartKey).isEnabled());
    EXPECT_EQ(RunRemote({"SENS1:SWE:TYPE LIN"}), "");
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->Key(kStartKey).isEnabled());
    dlg.ReleaseRemoteHost();
    EXPECT_TRUE(dlg.StopWorkerThreads(2000));
}

TEST_F(MainWindowTest, RemoteTraceSelectionMovesTheGraphWindowsActiveTraceAndScale)
{
    CMainWindow dlg;
    dlg.CreateNamedEvents();
    dlg.CreateChildPanels();
    dlg.StartWorkerThreads();
    dlg.InstallRemoteHost();
    CChannel* ch = dlg.GetChannel(0);
    ASSERT_NE(ch, nullptr);
    ch->SetTraceCount(4);
    ch->SetGraphCount(1); // two graphs: traces 0 and 2 in the first, 1 and 3 in the second
    ch->LayoutGraphs();
    ch->GetTrace(3)->SetDivisions(8);
    ch->GetTrace(3)->SetRefValue(-30);
    ch->GetTrace(3)->SetScalePerDiv(2.5);
    ch->GetTrace(3)->SetRefPosition(7);
    EXPECT_EQ(RunRemote({"CALC1:PAR4:SEL", "SYST:ERR?"}), "+0,\"No error\"\n");
    EXPECT_EQ(dlg.GetActiveTrace(), 3);
    const ChannelGraph* graph = ch->GetGraph(1);
    ASSERT_NE(graph, nullptr);
    ASSERT_NE(graph->widget, nullptr);
    EXPECT_EQ(graph->widget->GetActiveTrace(), 3);
    EXPECT_EQ(graph->widget->GetDivisions(), 8u);
    EXPECT_DOUBLE_EQ(graph->widget->GetReferenceValue(), -30);
    EXPECT_DOUBLE_EQ(graph->widget->GetScalePerDivision(), 2.5);
    EXPECT_EQ(graph->widget->GetReferencePosition(), 7);
    EXPECT_TRUE(graph->widget->isVisible());
    dlg.ReleaseRemoteHost();
    EXPECT_TRUE(dlg.StopWorkerThreads(2000));
}

// MultiScreen mode with a second monitor: the channels of its list become
// windows of their own there, the main screen's stay in the client area,
// and leaving the mode (or choosing a layout) brings them back.
TEST_F(MainWindowTest, MultiScreenPutsTheListedChannelsOnTheOtherMonitor)
{
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.show();
    dlg.SetChannelCount(4);
    dlg.SetMonitors(CMonitorInfo(QRect(0, 0, 1366, 768), {QRect(1920, 0, 1280, 1024)}));
    CDlgDisplay_AllocChannels::ClearAllSplitChannels();
    for (const auto& [screen, channel] : {std::pair{0, 0}, {0, 2}, {1, 1}, {1, 3}})
        CDlgDisplay_AllocChannels::AddSplitChannel(screen, channel);
    MenuHost().SplitScreen() = 1;
    dlg.ArrangeChannels();
    QWidget* first = dlg.ChannelWindow(0);
    QWidget* second = dlg.ChannelWindow(1);
    EXPECT_EQ(first->parentWidget(), dlg.Client());
    EXPECT_EQ(first->geometry().size(), QSize(dlg.ChannelArea().width() / 2, dlg.ChannelArea().height()));
    EXPECT_TRUE(second->isWindow());
    EXPECT_EQ(second->geometry(), QRect(1920, 0, 640, 1024));
    EXPECT_EQ(dlg.ChannelWindow(3)->geometry(), QRect(2560, 0, 640, 1024));
    EXPECT_TRUE(second->isVisible());

    MenuHost().SplitScreen() = 0;
    dlg.ArrangeChannels();
    EXPECT_EQ(second->parentWidget(), dlg.Client());
    EXPECT_FALSE(second->isWindow());
    CDlgDisplay_AllocChannels::SelectLayout(6);
    EXPECT_TRUE(CDlgDisplay_AllocChannels::SplitChannelLists()[1].empty()) << "a layout clears the lists";
    EXPECT_EQ(second->geometry().topLeft(), QPoint(dlg.ChannelArea().left() + dlg.ChannelArea().width() / 2,
                                                   dlg.ChannelArea().top()));
}

// Where each monitor is a screen of its own (an X display of two screens)
// every screen starts at (0, 0): a channel dealt to the second monitor must
// open on that screen, not at the same place on the main one, where it
// would cover the main window. The test runs again in a child process of
// this program whose offscreen platform has two such screens.
TEST_F(MainWindowTest, MultiScreenOnScreensOfTheirOwnOpensTheChannelOnItsScreen)
{
    constexpr const char* kChild = "ORVIX_TEST_TWO_SCREENS";
    if (!std::getenv(kChild))
    {
        const std::string config = m_folder.File("screens.json");
        std::ofstream(config) << R"({"screens": [)"
                                 R"({"name": "main", "x": 0, "y": 0, "width": 1366, "height": 768},)"
                                 R"({"name": "second", "x": 0, "y": 0, "width": 1024, "height": 768}]})";
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        const std::string out = m_folder.File("child.out");
        const std::string command = std::string(kChild) + "=1 QT_QPA_PLATFORM=offscreen:configfile=" + config +
                                    " '" + self + "' --gtest_filter=" +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() +
                                    "." + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                    " > '" + out + "' 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream in(out);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
        EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
        return;
    }
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    ASSERT_EQ(screens[1]->geometry(), QRect(0, 0, 1024, 768));
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.show();
    dlg.SetChannelCount(2);
    dlg.RescanMonitors();
    ASSERT_EQ(dlg.Monitors().GetCount(), 2);
    CDlgDisplay_AllocChannels::ClearAllSplitChannels();
    CDlgDisplay_AllocChannels::AddSplitChannel(0, 0);
    CDlgDisplay_AllocChannels::AddSplitChannel(1, 1);
    MenuHost().SplitScreen() = 1;
    dlg.ArrangeChannels();
    QWidget* first = dlg.ChannelWindow(0);
    QWidget* second = dlg.ChannelWindow(1);
    EXPECT_EQ(first->parentWidget(), dlg.Client());
    ASSERT_TRUE(second->isWindow());
    EXPECT_EQ(second->screen(), screens[1]) << "the channel opened on the main screen";
    EXPECT_EQ(second->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(second->geometry().width(), 1024);
    MenuHost().SplitScreen() = 0;
    dlg.ArrangeChannels();
    EXPECT_EQ(second->parentWidget(), dlg.Client());
    EXPECT_EQ(second->screen(), dlg.screen());
}
