// The main window's preset and what remote commands do to the real window:
// every step of the preset, the abort, the reference source, the key locks,
// the factory correction and the front-panel takeover, and the command
// tables of the remote tests run from a link thread while the window's
// event loop runs, with every widget touched on the interface thread only.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QThread>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>

#include "app/mainwindow/mainwindow.h"
#include "core/globals.h"
#include "core/stateinifile.h"
#include "engine/enginestate.h"
#include "engine/measurethread.h"
#include "mainwindowfolder.h"
#include "menus/common/keylock.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/system/dlgpower.h"
#include "model/channelsweepparameter.h"
#include "model/channel.h"
#include "model/systemcorrection.h"
#include "ops/saverecall.h"
#include "platform/inputlock.h"
#include "plot/channelwnd.h"
#include "plot/plotsettings.h"
#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpicommon.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpimessage.h"
#include "remote/core/scpireply.h"
#include "remote/scpicommandtables.h"
#include "remotelink.h"
#include "qtapp.h"
#include "waitlimit.h"
#include "ui/basedlg.h"
#include "ui/dlgmainmenu.h"
#include "ui/dlgstatbar.h"
#include "ui/editlistctrl.h"
#include "ui/soliddlg.h"
#include "ui/softkeynav.h"

namespace
{
// A window with its panels, named events and the idle measurement thread,
// the remote host installed.
class RemoteWindowTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        RemoteModeFlag = 1; // the takeover of the first command is not what these look at
        RemoteHookEnabled = 0;
        dlg.CreateNamedEvents();
        dlg.CreateChildPanels();
        dlg.StartWorkerThreads();
        dlg.InstallRemoteHost();
    }
    void TearDown() override
    {
        dlg.ReleaseRemoteHost();
        EXPECT_TRUE(dlg.StopWorkerThreads(2000));
        RemoteModeFlag = 0;
        RemoteHookEnabled = 0;
        SetKeyboardLock(0);
        SetTouchLock(0);
        // The errors the commands queued, which no later test must read as its own.
        g_ScpiErrorQueue.Clear();
    }
    int Pane(int id) const
    {
        auto* bar = qobject_cast<CDlgStatBar*>(dlg.StatusBar());
        return bar ? bar->Panes()[id].shown : -1;
    }
    std::string PaneText(int id) const
    {
        auto* bar = qobject_cast<CDlgStatBar*>(dlg.StatusBar());
        return bar ? bar->GetPaneText(id) : std::string();
    }

    MainWindowFolder m_window{platform::kIdYes, 2};
    CMainWindow dlg;
};

// Qt's own complaints about widgets and objects used from a thread that is
// not theirs.
std::vector<std::string>& ThreadWarnings()
{
    static std::vector<std::string> warnings;
    return warnings;
}
std::mutex g_warningLock;

void RecordThreadWarnings(QtMsgType, const QMessageLogContext&, const QString& text)
{
    const std::string s = text.toStdString();
    if (s.find("thread") != std::string::npos || s.find("Thread") != std::string::npos)
    {
        std::lock_guard hold(g_warningLock);
        ThreadWarnings().push_back(s);
    }
}
} // namespace

TEST_F(RemoteWindowTest, PresetTakesEveryStepBackToTheStartingState)
{
    std::vector<int> sentSources;
    dlg.m_sendTriggerSettings = [&](int source, const uint8_t*)
    {
        sentSources.push_back(source);
        return 0;
    };
    auto* bar = qobject_cast<CDlgStatBar*>(dlg.StatusBar());
    ASSERT_NE(bar, nullptr);
    dlg.SetChannelCount(2);
    dlg.SetActiveChannelTrace(1, 0);
    dlg.SetTriggerSource(3);
    dlg.SetTriggerScope(1);
    dlg.SetMaximizeChannel(1);
    dlg.GetChannel(1)->SetRunMode(0);
    RfOutputState = 0;
    bar->SetPaneState(statpane::RfOff, 1);
    g_DisplayUpdateOn = 0;
    bar->SetPaneState(statpane::UpdateOff, 1);
    g_GridOn = 0;
    g_MarkerTableShown = 1;
    EngineState().allFailSign = 1;
    EngineState().triggerBoxPresent = 1;
    CMainWindow::SetSaveType(3);
    auto* files = new QWidget(dlg.Client());
    dlg.AttachChildWindow(ChildWindow::FileManager, files);
    files->show();
    ScpiHost().SetOpcFlag(1);

    ASSERT_TRUE(dlg.Preset());
    EXPECT_EQ(sentSources, std::vector<int>{0}) << "the bus trigger is sent back to internal";
    EXPECT_EQ(dlg.GetTriggerSource(), CodeOf(TriggerSource::Internal));
    EXPECT_EQ(dlg.GetTriggerScope(), 0);
    EXPECT_EQ(RfOutputState, 1);
    EXPECT_EQ(Pane(statpane::RfOff), 0);
    EXPECT_EQ(dlg.GetChannelCount(), 1);
    EXPECT_EQ(dlg.GetChannelLayout(), 1);
    EXPECT_EQ(dlg.GetActiveChannel(), 0);
    EXPECT_EQ(dlg.GetActiveTrace(), 0);
    EXPECT_EQ(dlg.GetChannel(1)->GetSweepParameters()->GetRunMode(), 2) << "every slot is preset";
    EXPECT_EQ(g_DisplayUpdateOn.load(), 1);
    EXPECT_EQ(Pane(statpane::UpdateOff), 0);
    EXPECT_EQ(g_GridOn.load(), 1);
    EXPECT_EQ(g_MarkerTableShown, 0);
    EXPECT_EQ(dlg.IsMaximizeChannel(), 0);
    EXPECT_EQ(EngineState().allFailSign.load(), 0);
    EXPECT_EQ(EngineState().triggerBoxPresent.load(), 0);
    EXPECT_EQ(CMainWindow::GetSaveType(), 1);
    EXPECT_FALSE(files->isVisible()) << "the File Manage window is closed";
    EXPECT_EQ(static_cast<QWidget*>(CSoftKeyNav::Instance().GetActivePanel()),
              dlg.Panel(PanelClass::CDlgMainMenu));
    EXPECT_EQ(ScpiHost().GetOpcFlag(), 0) << "the window's preset leaves completion to its caller";
}

TEST_F(RemoteWindowTest, RemotePresetRunsOnTheInterfaceThreadAndCompletes)
{
    dlg.SetChannelCount(2);
    g_GridOn = 0;
    // The channel windows belong to the interface thread: the preset that
    // rearranges them must run there, whichever link asked for it.
    EXPECT_EQ(RunRemote({"*RST", "*OPC?"}), "+1\n");
    EXPECT_EQ(dlg.GetChannelCount(), 1);
    EXPECT_EQ(g_GridOn.load(), 1);
    dlg.SetChannelCount(2);
    EXPECT_EQ(RunRemote({"SYST:PRES;*OPC?"}), "+1\n");
    EXPECT_EQ(dlg.GetChannelCount(), 1);
}

TEST_F(RemoteWindowTest, AbortPutsTheChannelsOnScreenBackToContinuous)
{
    dlg.SetChannelCount(2);
    for (int i = 0; i < 3; ++i)
    {
        dlg.GetChannel(i)->SetTriggerModeFlags(0, 0, 1);
        dlg.GetChannel(i)->SetRunMode(0);
    }
    qobject_cast<CDlgStatBar*>(dlg.StatusBar())->SetPaneText(statpane::Meas, "Hold");
    EXPECT_EQ(RunRemote({"ABOR", "INIT1:CONT?", "INIT2:CONT?"}), "1\n1\n");
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(dlg.GetChannel(i)->GetSweepParameters()->GetRunMode(), 2) << i;
        EXPECT_EQ(dlg.GetChannel(i)->IsTriggerHold(), 0) << i;
    }
    EXPECT_EQ(dlg.GetChannel(2)->GetSweepParameters()->GetRunMode(), 0) << "not on screen: not touched";
    EXPECT_EQ(PaneText(statpane::Meas), "Meas");
}

TEST_F(RemoteWindowTest, RunModesSetRemotelyShowInTheStatusBar)
{
    dlg.SetChannelCount(2);
    auto paneReads = [&](const char* text)
    { return ProcessEventsUntil([&] { return PaneText(statpane::Meas) == text; }, kWaitLimitMs); };
    ASSERT_TRUE(paneReads("Meas"));
    // One channel still sweeps: "Meas"; both on hold: "Hold"; one back on: "Meas".
    EXPECT_EQ(RunRemote({"INIT1:CONT OFF", "*OPC?"}), "+1\n");
    EXPECT_TRUE(paneReads("Meas"));
    EXPECT_EQ(RunRemote({"INIT2:CONT OFF", "*OPC?"}), "+1\n");
    EXPECT_TRUE(paneReads("Hold")) << PaneText(statpane::Meas);
    EXPECT_EQ(RunRemote({"INIT2:CONT ON", "*OPC?"}), "+1\n");
    EXPECT_TRUE(paneReads("Meas")) << PaneText(statpane::Meas);
    // A single sweep armed under the bus trigger waits for it: no longer on hold.
    EXPECT_EQ(RunRemote({"TRIG:SOUR BUS;:INIT1:CONT OFF;:INIT2:CONT OFF", "*OPC?"}), "+1\n");
    ASSERT_TRUE(paneReads("Hold")) << PaneText(statpane::Meas);
    EXPECT_EQ(RunRemote({"INIT2", "*OPC?"}), "+1\n");
    EXPECT_TRUE(paneReads("Meas")) << PaneText(statpane::Meas);
    // A preset puts the channels held before back to sweeping, and the pane with them.
    EXPECT_EQ(RunRemote({"INIT1:CONT OFF;:INIT2:CONT OFF", "*OPC?"}), "+1\n");
    ASSERT_TRUE(paneReads("Hold")) << PaneText(statpane::Meas);
    EXPECT_EQ(RunRemote({"*RST", "*OPC?"}), "+1\n");
    EXPECT_TRUE(paneReads("Meas")) << PaneText(statpane::Meas);
}

// The pane counts the channels on screen: fewer channels can leave only held
// ones, more can bring a sweeping one back.
TEST_F(RemoteWindowTest, TheRunPaneFollowsTheChannelCount)
{
    dlg.SetChannelCount(2);
    auto paneReads = [&](const char* text)
    { return ProcessEventsUntil([&] { return PaneText(statpane::Meas) == text; }, kWaitLimitMs); };
    EXPECT_EQ(RunRemote({"INIT1:CONT OFF", "*OPC?"}), "+1\n");
    ASSERT_TRUE(paneReads("Meas")) << "channel 2 still sweeps";
    EXPECT_EQ(RunRemote({"DISP:SPL D1", "*OPC?"}), "+1\n");
    EXPECT_TRUE(paneReads("Hold")) << PaneText(statpane::Meas);
    EXPECT_EQ(RunRemote({"DISP:SPL D12", "*OPC?"}), "+1\n");
    EXPECT_TRUE(paneReads("Meas")) << PaneText(statpane::Meas);
}

TEST_F(RemoteWindowTest, ReferenceSourceReachesTheWindowTheMeasurementThreadAndThePane)
{
    dlg.Requests().referenceSource = 0;
    EXPECT_EQ(RunRemote({"ROSC ON", "ROSC?"}), "1\n");
    EXPECT_EQ(dlg.GetRefSource(), 1);
    EXPECT_EQ(dlg.Requests().referenceSource.load(), 1) << "the measurement thread sends it";
    EXPECT_EQ(Pane(statpane::ExtRef), 1) << "\"EXT Ref\" shows with the external reference";
    EXPECT_EQ(RunRemote({"ROSC OFF", "ROSC?"}), "0\n");
    EXPECT_EQ(dlg.GetRefSource(), 0);
    EXPECT_EQ(Pane(statpane::ExtRef), 0);
    // "EXT" is no boolean: refused, nothing changes.
    EXPECT_EQ(RunRemote({"ROSC EXT", "ROSC?", "SYST:ERR?"}).substr(0, 7), "0\n-220,");
}

// The main menu's Measurement and Format keys show the active trace's
// parameter and format after a client changed them.
TEST_F(RemoteWindowTest, MainMenuShowsTheFormatAndParameterAClientSet)
{
    auto* menu = dlg.PanelAs<CDlgMainMenu>(PanelClass::CDlgMainMenu);
    ASSERT_NE(menu, nullptr);
    RefreshKeysOf(menu);
    ASSERT_EQ(menu->Key(1).GetValueText(), CStateIniFile::LoadResString(MainMenuFormatTextId("Log Mag")));
    for (const auto& [mnemonic, format] : {std::pair{"SMIT", "Smith(R+jX)"}, {"PHAS", "Phase"}, {"PLIN", "Polar(Lin)"}})
    {
        RunRemote({std::string("CALC1:FORM ") + mnemonic});
        EXPECT_EQ(menu->Key(1).GetValueText(), CStateIniFile::LoadResString(MainMenuFormatTextId(format))) << mnemonic;
    }
    RunRemote({"CALC1:PAR1:DEF S21"});
    EXPECT_EQ(menu->Key(0).GetValueText(), "S21");
    // A trace that is not the active one leaves the keys as they are.
    RunRemote({"CALC1:PAR:COUN 2", "CALC1:TRAC2:FORM SWR"});
    EXPECT_EQ(menu->Key(1).GetValueText(), CStateIniFile::LoadResString(MainMenuFormatTextId("Polar(Lin)")));
}

// A docked table a client shows without its page holds the rows of the
// active trace or channel, not those of whenever its page was last shown.
TEST_F(RemoteWindowTest, ATableShownByAClientHoldsTheRowsOfTheActiveTraceOrChannel)
{
    struct Table
    {
        const char* type;
        const char* rows;
        QWidget* (CMainWindow::*view)() const;
        int rowCount;
        std::string stimulusStart;
        // Rows a client sends while the table shows (the ripple bands add
        // to those there).
        const char* rowsAgain;
        int rowCountAgain;
    };
    const Table tables[] = {
        {"LIM", "CALC1:LIM:DATA 2,1,1E9,2E9,-10,-10,2,3E9,4E9,-20,-20", &CMainWindow::LimitTable, 2, "1GHz",
         "CALC1:LIM:DATA 1,2,5E9,6E9,-30,-30", 1},
        {"RLIM", "CALC1:RLIM:DATA 3,1,1E9,2E9,0.5,1,2E9,3E9,1,0,3E9,4E9,2", &CMainWindow::RippleTable, 3, "1GHz",
         "CALC1:RLIM:DATA 1,1,5E9,6E9,1", 4},
        {"SEGM", "SENS1:SEGM:DATA 5,0,0,0,0,0,2,1e9,1.5e9,11,1.6e9,2e9,30", &CMainWindow::SegmentTable, 2,
         "1GHz", "SENS1:SEGM:DATA 5,0,0,0,0,0,3,1e9,1.5e9,11,1.6e9,2e9,30,3e9,4e9,5", 3},
    };
    for (const Table& table : tables)
    {
        SCOPED_TRACE(table.type);
        RunRemote({table.rows, std::string("DISP:TABL:TYPE ") + table.type, "DISP:TABL ON"});
        auto* strip = qobject_cast<CTableStrip*>((dlg.*table.view)());
        ASSERT_NE(strip, nullptr);
        EXPECT_TRUE(strip->isVisibleTo(dlg.Client()));
        ASSERT_EQ(strip->List().rowCount(), table.rowCount);
        int startColumn = -1;
        for (int c = 0; c < strip->List().columnCount(); ++c)
            if (strip->List().ColumnCaption(c) == "Stimulus Start")
                startColumn = c;
        ASSERT_GE(startColumn, 0);
        EXPECT_EQ(strip->List().GetItemText(0, startColumn), table.stimulusStart);
        RunRemote({table.rowsAgain});
        EXPECT_EQ(strip->List().rowCount(), table.rowCountAgain);
        RunRemote({"DISP:TABL OFF"});
        EXPECT_FALSE(strip->isVisibleTo(dlg.Client()));
    }
}

TEST_F(RemoteWindowTest, RfOutputShowsOnThePaneAndResendsTheSweep)
{
    dlg.GetChannel(0)->GetSweepParameters()->SetChanged(0);
    EXPECT_EQ(RunRemote({"OUTP OFF", "OUTP?"}), "0\n");
    EXPECT_EQ(Pane(statpane::RfOff), 1);
    EXPECT_EQ(dlg.GetChannel(0)->GetSweepParameters()->IsChanged(), 1);
    EXPECT_EQ(RunRemote({"OUTP ON"}), "");
    EXPECT_EQ(Pane(statpane::RfOff), 0);
}

// OUTP, the Power page's RF key, preset and the sweep share one setting:
// what one of them sets, the others read.
TEST_F(RemoteWindowTest, RfOutputIsOneSettingForTheCommandThePageThePresetAndTheSweep)
{
    auto* power = Pages::Find<CDlgSweepSetup_Power>();
    ASSERT_NE(power, nullptr);
    EXPECT_EQ(RunRemote({"OUTP OFF"}), "");
    EXPECT_EQ(EngineState().rfOutputSetting.load(), 0) << "the sweep drives no source";
    EXPECT_EQ(MenuHost().RfOutput().load(), 0) << "the page shows RF off";
    power->OnRfOut();
    EXPECT_EQ(RunRemote({"OUTP?"}), "1\n") << "the page's key switched it on";
    EXPECT_EQ(EngineState().rfOutputSetting.load(), 1);
    power->OnRfOut();
    EXPECT_EQ(RunRemote({"OUTP?"}), "0\n") << "the page's key switched it off";
    ASSERT_TRUE(dlg.Preset());
    EXPECT_EQ(EngineState().rfOutputSetting.load(), 1) << "preset switches the sweep's source on";
    EXPECT_EQ(RunRemote({"OUTP?"}), "1\n");
}

TEST_F(RemoteWindowTest, FactoryCorrectionStateIsWhatTheChannelsApply)
{
    const int valid = g_FactoryValid, setting = g_SystemCorrectionSetting;
    g_FactoryValid = 1;
    g_SystemCorrectionSetting = 1;
    EXPECT_EQ(RunRemote({"SYST:CORR?"}), "1\n");
    g_SystemCorrectionSetting = 0;
    EXPECT_EQ(RunRemote({"SYST:CORR?"}), "0\n");
    g_SystemCorrectionSetting = 1;
    g_FactoryValid = 0;
    EXPECT_EQ(RunRemote({"SYST:CORR?"}), "0\n");
    g_FactoryValid = valid;
    g_SystemCorrectionSetting = setting;
}

TEST_F(RemoteWindowTest, KeyLocksKeepLocalInputFromTheWindow)
{
    auto* button = new QPushButton(dlg.Client());
    button->setGeometry(0, 0, 40, 20);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    auto press = [&]
    {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
        QCoreApplication::sendEvent(button, &down);
        QCoreApplication::sendEvent(button, &up);
    };
    auto click = [&]
    {
        const QPointF at(5, 5);
        QMouseEvent down(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QMouseEvent up(QEvent::MouseButtonRelease, at, button->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QCoreApplication::sendEvent(button, &down);
        QCoreApplication::sendEvent(button, &up);
    };

    EXPECT_EQ(RunRemote({"SYST:KLOC:KBD ON", "SYST:KLOC:KBD?"}), "1\n");
    EXPECT_TRUE(platform::IsInputLocked(platform::InputLockTarget::Keyboard));
    press();
    EXPECT_EQ(clicks, 0) << "a locked keyboard reaches no key";
    click();
    EXPECT_EQ(clicks, 1) << "the mouse still works";
    EXPECT_EQ(RunRemote({"SYST:KLOC:MOUS ON", "SYST:KLOC:MOUS?"}), "1\n");
    click();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(RunRemote({"SYST:KLOC:KBD OFF;:SYST:KLOC:MOUS OFF", "SYST:KLOC:KBD?;:SYST:KLOC:MOUS?"}),
              "0;0\n");
    press();
    click();
    EXPECT_EQ(clicks, 3);
}

TEST_F(RemoteWindowTest, RemoteHookSwitchesTheTakeover)
{
    auto* files = new QWidget(dlg.Client());
    dlg.AttachChildWindow(ChildWindow::FileManager, files);
    files->show();
    // Without the switch a command executed by message takes nothing over.
    ScpiHost().RemoteControlEnter();
    EXPECT_FALSE(ScpiHost().IsRemoteControlPageActive());
    EXPECT_TRUE(files->isVisible());
    EXPECT_EQ(RunRemote({"REMOTE:HOOK ON"}), "");
    EXPECT_EQ(RemoteHookEnabled.load(), 1);
    ScpiHost().RemoteControlEnter();
    EXPECT_TRUE(ScpiHost().IsRemoteControlPageActive());
    EXPECT_FALSE(files->isVisible()) << "tool windows close for the takeover";
    EXPECT_EQ(RunRemote({"REMOTE:HOOK OFF"}), "");
    EXPECT_EQ(RemoteHookEnabled.load(), 0);
    EXPECT_FALSE(ScpiHost().IsRemoteControlPageActive());
    EXPECT_EQ(static_cast<QWidget*>(CSoftKeyNav::Instance().GetActivePanel()),
              dlg.Panel(PanelClass::CDlgMainMenu));
}

// A Touchstone export goes to its own folder only: a name of another data
// folder, of a pipe or too long is a file-name error that leaves any old
// file as it was.
TEST_F(RemoteWindowTest, TouchstoneExportStaysInItsFolderAndFailuresAreErrors)
{
    namespace fs = std::filesystem;
    const std::string saved[] = {Config().m_strFixtureSimFolder, Config().m_strStateFolder};
    const std::string root = m_window.folder.Path() + "/";
    Config().m_strFixtureSimFolder = root + "FixtureSim";
    Config().m_strStateFolder = root + "State";
    fs::create_directories(Config().m_strFixtureSimFolder);
    fs::create_directories(Config().m_strStateFolder);
    dlg.GetChannel(0)->SetSweepDataValid(1); // a sweep of the present points is in
    auto slurp = [](const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    auto spit = [](const std::string& path, const std::string& text) { std::ofstream(path) << text; };
    const std::string state = Config().m_strStateFolder + "/Autorec.sta";
    spit(state, "the last set-up");
    const std::string pipe = Config().m_strFixtureSimFolder + "/pipe.s2p";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The longest name a folder takes: no room left for the temporary one.
    const std::string longName = std::string(251, 'n') + ".s2p";
    const std::string longPath = Config().m_strFixtureSimFolder + "/" + longName;
    spit(longPath, "old");

    struct Case
    {
        std::string name;
        const char* why;
    };
    for (const Case& c :
         {Case{"\"../State/Autorec.sta\"", "another data folder"}, Case{"\"pipe.s2p\"", "a pipe"},
          Case{"\"" + longName + "\"", "a name too long once stored"}})
    {
        const std::string reply = RunRemote({"SENS1:SNP:FORMAT:SAVE " + c.name, "SYST:ERR?"});
        EXPECT_EQ(reply.substr(0, 5), "-257,") << c.why << ": " << reply;
    }
    EXPECT_EQ(slurp(state), "the last set-up");
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_EQ(slurp(longPath), "old");

    EXPECT_EQ(RunRemote({"SENS1:SNP:FORMAT:SAVE \"ok.s2p\"", "SYST:ERR?"}), "+0,\"No error\"\n");
    EXPECT_NE(slurp(Config().m_strFixtureSimFolder + "/ok.s2p").find("# Hz S"), std::string::npos);
    Config().m_strFixtureSimFolder = saved[0];
    Config().m_strStateFolder = saved[1];
}

// SENS:SNP<n>:FORM<f>:SAVE chooses the Touchstone page's format (0..2), as
// the page and MMEM:STOR:SNP then show; another f is refused, writing
// nothing and keeping the page's format; and the page's mixed-mode choice
// holds for its files as for the page's own saves.
TEST_F(RemoteWindowTest, SenseTouchstoneSaveTakesThePagesFormatAndMixedMode)
{
    namespace fs = std::filesystem;
    const std::string saved = Config().m_strFixtureSimFolder;
    Config().m_strFixtureSimFolder = m_window.folder.Path() + "/FixtureSim";
    fs::create_directories(Config().m_strFixtureSimFolder);
    dlg.GetChannel(0)->SetSweepDataValid(1);
    auto text = [](const std::string& name)
    {
        std::ifstream in(Config().m_strFixtureSimFolder + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    EXPECT_EQ(RunRemote({"MMEM:STOR:SNP:FORM DB", "SENS1:SNP0:FORMAT7:SAVE \"other.s2p\"", "SYST:ERR?",
                         "MMEM:STOR:SNP:FORM?"}),
              "-114,\"Header suffix out of range;SENS1:SNP0:FORMAT7:SAVE<Err>\"\nDB\n");
    EXPECT_FALSE(fs::exists(Config().m_strFixtureSimFolder + "/other.s2p"));
    EXPECT_EQ(RunRemote({"SENS1:SNP1:FORMAT1:SAVE \"ma.s1p\"", "MMEM:STOR:SNP:FORM?"}), "MA\n");
    EXPECT_NE(text("ma.s1p").find("# Hz S MA R 50\r\n"), std::string::npos);
    EXPECT_EQ(RunRemote({"MMEM:STOR:SNP:TYPE:S2P 1,2", "MMEM:STOR:SNP \"page.s2p\"", "SYST:ERR?"}),
              "+0,\"No error\"\n");
    EXPECT_NE(text("page.s2p").find("# Hz S MA R 50\r\n"), std::string::npos);

    // A balanced trace makes mixed mode available; the page's switch is on.
    EXPECT_EQ(RunRemote({"CALC1:FSIM:BAL:DEV BAL;:CALC1:FSIM:BAL:TOP:BAL 1,2;:CALC1:FSIM:STAT ON",
                         "CALC1:FSIM:BAL:PAR1:BAL Sdd11;:CALC1:FSIM:BAL:PAR1:STAT ON", "SYST:ERR?"}),
              "+0,\"No error\"\n");
    ops::TouchstoneChoices& page = ops::Touchstone();
    page.mixedMode = 1;
    EXPECT_EQ(RunRemote({"SENS1:SNP0:FORMAT0:SAVE \"mixed.s2p\"", "SYST:ERR?"}), "+0,\"No error\"\n");
    EXPECT_NE(text("mixed.s2p").find("!Freq     Sdd11: Re/Im\t   Sdc11: Re/Im\t  Scd11: Re/Im    Scc11: Re/Im\r\n"),
              std::string::npos)
        << text("mixed.s2p");
    page.mixedMode = 0;
    EXPECT_EQ(RunRemote({"SENS1:SNP0:FORMAT0:SAVE \"single.s2p\"", "SYST:ERR?"}), "+0,\"No error\"\n");
    EXPECT_NE(text("single.s2p").find("S11: Re/Im"), std::string::npos);
    EXPECT_EQ(RunRemote({"CALC1:FSIM:STAT OFF;:MMEM:STOR:SNP:FORM RI"}), "");
    Config().m_strFixtureSimFolder = saved;
}

// The command tables of the remote tests against the real window from a
// link thread: Qt reports widgets touched from another thread, and a build
// with the thread sanitizer reports every unguarded access as well.
TEST_F(RemoteWindowTest, CommandTablesTouchWidgetsOnTheInterfaceThreadOnly)
{
    dlg.SetChannelCount(2);
    std::vector<std::string> messages;
    for (const ScpiReplyCase& c : kCommonReplyCases)
        messages.emplace_back(c.message);
    auto steps = [&](const auto& cases)
    {
        for (const ScpiStepCase& c : cases)
        {
            if (*c.setup)
                messages.emplace_back(c.setup);
            messages.emplace_back(c.query);
        }
    };
    steps(kSenseSweepCases);
    steps(kSourceCases);
    steps(kTriggerCases);
    for (const char* m :
         {"ABOR", "ROSC ON", "ROSC OFF", "OUTP OFF", "OUTP ON", "SYST:KLOC:KBD OFF", "SYST:KLOC:MOUS OFF",
          "INIT2:CONT OFF", "INIT1", "TRIG:SOUR INT", "DISP:TABL:TYPE LIM", "DISP:TABL ON", "DISP:TABL?",
          "DISP:TABL OFF", "DISP:MARK:TABL ON", "DISP:MARK:TABL OFF", "DISP:ENAB OFF", "DISP:UPD", "DISP:ENAB ON",
          "DISP:WIND2:ANN:MARK:ALIG 1", "DISP:FSIG ON", "*RST", "SYST:PRES", "SYST:ERR?"})
        messages.emplace_back(m);
    {
        std::lock_guard hold(g_warningLock);
        ThreadWarnings().clear();
    }
    const QtMessageHandler previous = qInstallMessageHandler(RecordThreadWarnings);
    RunRemote(messages);
    qInstallMessageHandler(previous);
    std::lock_guard hold(g_warningLock);
    EXPECT_TRUE(ThreadWarnings().empty()) << ThreadWarnings().front();
}
