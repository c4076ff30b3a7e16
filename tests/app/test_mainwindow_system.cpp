// The System menu in the running main window, driven with the keys, the
// menu bar and the front-panel knob: the preset behind its confirmation,
// the key lock that holds keys and knob, trace colours that survive a
// restart, and printing into a PDF file.
#include <gtest/gtest.h>

#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>
#include <functional>
#include <memory>
#include <filesystem>

#include "app/mainwindow/aboutdlg.h"
#include "app/mainwindow/mainwindow.h"
#include "core/appconfig.h"
#include "core/globals.h"
#include "core/settings.h"
#include "engine/enginestate.h"
#include "menus/common/keylock.h"
#include "menus/common/menuhost.h"
#include "menus/system/dlgfilemanage.h"
#include "menus/system/dlgmacrosetup.h"
#include "menus/system/dlgsystem.h"
#include "menus/system/dlgupdate.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "platform/event.h"
#include "platform/inputlock.h"
#include "platform/portio_linux.h"
#include "platform/printspooler.h"
#include "platform/profile.h"
#include "plot/plotsettings.h"
#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpicommon.h"
#include "remote/core/scpihost.h"
#include "remotelink.h"
#include "routedmainwindow.h"
#include "softkeypress.h"
#include "testfolder.h"
#include "ui/dlgok.h"
#include "ui/dmessagebox.h"
#include "ui/help.h"
#include "ui/simplefiledialog.h"
#include "ui/dlgstatbar.h"
#include "ui/keytablepage.h"
#include "ui/qtprintspooler.h"
#include "ui/skinbtn.h"
#include "ui/splashwnd.h"
#include "waitlimit.h"

namespace
{
constexpr int kSystemKey = 1012;

// The front-panel ports are scripted before the window starts its poll.
struct ScriptedPorts
{
    ScriptedPorts()
    {
        ports = new platform::ScriptedPortAccess();
        platform::SetProcessPortAccess(std::unique_ptr<platform::PortAccess>(ports));
    }
    platform::ScriptedPortAccess* ports;
};

class SystemWindowTest : private ScriptedPorts, public RoutedMainWindowTest
{
  public:
    using ScriptedPorts::ports;

    void TearDown() override
    {
        SetKeyboardLock(0);
        platform::ClearInputLock(platform::InputLockTarget::Remote);
        RemoteHookEnabled = 0;
        RoutedMainWindowTest::TearDown();
    }
    CBaseDlg* Page() { return CSoftKeyNav::Instance().GetActivePanel(); }
    QWidget* Panel(PanelClass c) { return m_dlg.Panel(c); }
    void Key(Qt::Key key)
    {
        QTest::sendKeyEvent(QTest::Click, m_dlg.windowHandle(), key, QString(), Qt::NoModifier);
    }
    void Home()
    {
        m_dlg.ShowSoftkeyPanel(PanelClass::CDlgMainMenu);
        QApplication::processEvents();
    }
    int CurrentId()
    {
        CBaseDlg* page = Page();
        const int i = page ? page->GetCurSel() : -1;
        return i >= 0 && i < page->GetItemCount() ? page->GetItem(i)->GetControlId() : 0;
    }
    // One knob click up, as the front panel reports it.
    void KnobUp()
    {
        ports->Script(0x303, {1});
        ports->Script(0x300, {0x81});
        m_dlg.OnTimer(CMainWindow::kKnobTimerId);
    }
};

TEST_F(SystemWindowTest, PresetFromTheKeyTheMenuBarAndF11AsksThenPresets)
{
    const struct
    {
        const char* what;
        std::function<void()> ask;
    } ways[] = {
        {"System page key",
         [this]
         {
             ASSERT_TRUE(PressSoftKey(kSystemKey));
             ASSERT_TRUE(PressSoftKey(int(ControlId::Preset)));
         }},
        {"menu bar", [this] { ASSERT_TRUE(m_dlg.OnMenuCommand(32863)); }},
        {"F11", [this] { Key(Qt::Key_F11); }},
        {"another process", [this] { ASSERT_EQ(m_dlg.OnExternalPreset(100, -100), 1); }},
    };
    auto* ok = qobject_cast<CDlgOK*>(Panel(PanelClass::CDlgOK));
    ASSERT_NE(ok, nullptr);
    for (const auto& way : ways)
    {
        SCOPED_TRACE(way.what);
        for (bool confirm : {false, true})
        {
            Home();
            m_dlg.SetChannelCount(2);
            way.ask();
            ASSERT_TRUE(ok->isVisible());
            EXPECT_EQ(ok->TitleKey().GetCaption(), "Preset");
            EXPECT_FALSE(Panel(PanelClass::CDlgSystem)->isVisible());
            EXPECT_EQ(m_dlg.GetChannelCount(), 2) << "nothing before the answer";
            ASSERT_TRUE(PressSoftKey(confirm ? int(ControlId::DialogOk) : int(ControlId::DialogCancel)));
            EXPECT_FALSE(ok->isVisible());
            if (confirm)
            {
                EXPECT_EQ(m_dlg.GetChannelCount(), 1);
                EXPECT_EQ(static_cast<QWidget*>(Page()), Panel(PanelClass::CDlgMainMenu));
            }
            else
            {
                EXPECT_EQ(m_dlg.GetChannelCount(), 2);
                EXPECT_EQ(static_cast<QWidget*>(Page()), Panel(PanelClass::CDlgSystem));
                EXPECT_EQ(CurrentId(), int(ControlId::Preset));
            }
        }
    }
}

// Every step of the preset, each from a state it changes, all undone by one
// preset asked for with F11 and confirmed on the confirmation page.
TEST_F(SystemWindowTest, PresetTakesEveryStepBackThroughTheWindow)
{
    auto* bar = qobject_cast<CDlgStatBar*>(m_dlg.StatusBar());
    ASSERT_NE(bar, nullptr);
    auto pane = [bar](int id) { return bar->Panes()[id].shown; };
    auto keyOf = [this](PanelClass page, int id)
    {
        auto* table = qobject_cast<CKeyTablePage*>(Panel(page));
        return table ? table->FindKey(id) : nullptr;
    };
    QWidget* keypad = m_dlg.Child(ChildWindow::KeyPad);
    ASSERT_NE(keypad, nullptr);
    std::vector<int> sentSources;
    m_dlg.m_sendTriggerSettings = [&](int source, const uint8_t*)
    {
        sentSources.push_back(source);
        return 0;
    };
    const struct
    {
        const char* step;
        std::function<void()> change;
        std::function<bool()> preset; // the state the preset leaves
    } steps[] = {
        {"1 the operation-complete flag cleared", [] { ScpiHost().SetOpcFlag(1); },
         [] { return ScpiHost().GetOpcFlag() == 0; }},
        {"3 a manual trigger back to internal, sent to the instrument",
         [this] { m_dlg.SetTriggerSource(TriggerSource::Manual); },
         [&] { return sentSources == std::vector<int>{0}; }},
        {"4 the keypad hidden", [keypad] { keypad->show(); }, [keypad] { return keypad->isHidden(); }},
        {"6 internal trigger, all channels, no port extension",
         [this]
         {
             m_dlg.SetTriggerScope(1);
             m_dlg.Requests().portExtension = 1;
         },
         [this]
         {
             return m_dlg.GetTriggerSource() == CodeOf(TriggerSource::Internal) && m_dlg.GetTriggerScope() == 0 &&
                    m_dlg.Requests().portExtension == 0;
         }},
        {"7 RF on and its pane off",
         [bar]
         {
             RfOutputState = 0;
             bar->SetPaneState(statpane::RfOff, 1);
         },
         [pane] { return RfOutputState == 1 && pane(statpane::RfOff) == 0; }},
        {"8 every channel slot preset", [this] { m_dlg.GetChannel(1)->SetSweepPoints(31, true); },
         [this] { return m_dlg.GetChannel(1)->GetPoints() == 201; }},
        {"9 layout 1, one channel, channel 1 trace 1 active",
         [this]
         {
             m_dlg.SetChannelLayout(2);
             m_dlg.SetChannelCount(2);
             m_dlg.SetActiveChannelTrace(1, 0);
         },
         [this]
         {
             return m_dlg.GetChannelLayout() == 1 && m_dlg.GetChannelCount() == 1 &&
                    m_dlg.GetActiveChannel() == 0 && m_dlg.GetActiveTrace() == 0;
         }},
        {"10 display update and grid on, the update pane off",
         [bar]
         {
             g_DisplayUpdateOn = 0;
             g_GridOn = 0;
             bar->SetPaneState(statpane::UpdateOff, 1);
         },
         [pane] { return g_DisplayUpdateOn == 1 && g_GridOn == 1 && pane(statpane::UpdateOff) == 0; }},
        {"11 marker and segment tables hidden",
         [this]
         {
             g_MarkerTableShown = 1;
             m_dlg.ShowMarkerTable(true);
             m_dlg.ShowSegmentTable(true);
         },
         [this]
         {
             return g_MarkerTableShown == 0 && !m_dlg.Child(ChildWindow::MarkersTable)->isVisible() &&
                    !m_dlg.Child(ChildWindow::SegmentTable)->isVisible();
         }},
        {"12 no maximized channel, no fail sign, no trigger-box output",
         [this]
         {
             m_dlg.SetMaximizeChannel(1);
             EngineState().allFailSign = 1;
             EngineState().triggerBoxPresent = 1;
         },
         [this]
         {
             return m_dlg.IsMaximizeChannel() == 0 && EngineState().allFailSign == 0 &&
                    EngineState().triggerBoxPresent == 0;
         }},
        {"13 save type 1", [] { CMainWindow::SetSaveType(3); }, [] { return CMainWindow::GetSaveType() == 1; }},
        {"14 the file manager closed, Misc Setup and Beeper reset",
         [&]
         {
             m_dlg.Child(ChildWindow::FileManager)->show();
             keyOf(PanelClass::CDlgSystem_Misc, 1403)->SetValueText("External");
             bar->SetPaneState(statpane::ExtRef, 1);
         },
         [&]
         {
             return !m_dlg.Child(ChildWindow::FileManager)->isVisible() &&
                    keyOf(PanelClass::CDlgSystem_Misc, 1403)->GetValueText() == "Internal" &&
                    pane(statpane::ExtRef) == 0 &&
                    keyOf(PanelClass::CDlgSystem_Misc_Beeper, 1441)->GetValueText() == "ON";
         }},
        {"15 the layout page marks layout 1", [] {},
         [&]
         {
             RefreshKeysOf(qobject_cast<CBaseDlg*>(Panel(PanelClass::CDlgDisplay_AllocChannels)));
             return keyOf(PanelClass::CDlgDisplay_AllocChannels, 10000)->GetCheck() == 1 &&
                    keyOf(PanelClass::CDlgDisplay_AllocChannels, 10001)->GetCheck() == 0;
         }},
        {"16 the main menu alone, on its first key",
         [this] { qobject_cast<CBaseDlg*>(Panel(PanelClass::CDlgMainMenu))->SetCurSel(3); },
         [this]
         {
             return static_cast<QWidget*>(Page()) == Panel(PanelClass::CDlgMainMenu) && Page()->GetCurSel() == 0;
         }},
    };
    Home();
    for (const auto& s : steps)
        s.change();
    for (const auto& s : steps)
        EXPECT_FALSE(s.preset()) << "changed before the preset: " << s.step;

    Key(Qt::Key_F11);
    ASSERT_TRUE(Panel(PanelClass::CDlgOK)->isVisible());
    ASSERT_TRUE(PressSoftKey(int(ControlId::DialogOk)));
    for (const auto& s : steps)
        EXPECT_TRUE(s.preset()) << s.step;
    // 2, 5 and 17, the hand-shake: the thread took the request, parked and,
    // released, sweeps again.
    EXPECT_EQ(m_dlg.Requests().preset, 0);
    EXPECT_TRUE(QTest::qWaitFor([] { return EngineState().measureState == MeasureState::Sweeping; }));
}

TEST_F(SystemWindowTest, KeyLockHoldsKeysAndKnobUntilItIsOff)
{
    std::vector<int> knobKeys;
    m_dlg.m_dispatchKey = [&](int key) { knobKeys.push_back(key); };
    Home();
    Key(Qt::Key_F8);
    ASSERT_EQ(static_cast<QWidget*>(Page()), Panel(PanelClass::CDlgSystem));
    ASSERT_TRUE(PressSoftKey(1039));
    ASSERT_TRUE(PressSoftKey(1408));
    auto* keylock = qobject_cast<CKeyTablePage*>(Panel(PanelClass::CDlgSystem_Misc_Keylock));
    ASSERT_EQ(static_cast<QWidget*>(Page()), keylock);
    // Switched on as a touch on the key does it; the keyboard is then locked.
    ASSERT_TRUE(keylock->PressKey(1485));
    ASSERT_TRUE(platform::IsInputLocked(platform::InputLockTarget::Keyboard));

    // Esc would go back to Misc; the knob would send Up.
    Key(Qt::Key_Escape);
    EXPECT_EQ(static_cast<QWidget*>(Page()), keylock);
    KnobUp();
    EXPECT_TRUE(knobKeys.empty());

    // The same lock as the remote command sets it.
    SetKeyboardLock(0);
    SetKeyboardLock(1);
    Key(Qt::Key_Escape);
    EXPECT_EQ(static_cast<QWidget*>(Page()), keylock);
    KnobUp();
    EXPECT_TRUE(knobKeys.empty());

    SetKeyboardLock(0);
    KnobUp();
    EXPECT_EQ(knobKeys, std::vector<int>{38});
    Key(Qt::Key_Escape);
    EXPECT_EQ(static_cast<QWidget*>(Page()), Panel(PanelClass::CDlgSystem_Misc));
}

TEST_F(SystemWindowTest, TraceColoursSetWithTheKeysSurviveARestart)
{
    Home();
    Key(Qt::Key_F8);
    for (int key : {1039, 1407, 1508, 1512, 1516}) // Misc, Color Setup, Trace 2, Red, level 4
        ASSERT_TRUE(PressSoftKey(key)) << key;
    const COLORREF chosen = RGB(204, 255, 255);
    EXPECT_EQ(CChannel::GetTraceColor(1), chosen);
    m_dlg.GetChannel(0)->SetTraceCount(2);
    EXPECT_EQ(m_dlg.GetChannel(0)->GetTrace(1)->GetColor(), chosen);

    // The start-up's colour loader reads the colour from the settings file.
    CChannel::ResetColorTables();
    ASSERT_NE(CChannel::GetTraceColor(1), chosen);
    m_dlg.LoadTraceColors();
    EXPECT_EQ(CChannel::GetTraceColor(1), chosen);
    EXPECT_EQ(m_dlg.GetChannel(0)->GetTrace(1)->GetColor(), chosen);
    EXPECT_EQ(CChannel::GetTraceColor(0), RGB(255, 255, 0)) << "the others keep their defaults";
}

TEST_F(SystemWindowTest, PrintWithoutAPrinterWritesThePagesIntoAPdfFile)
{
    // Never a real printer here: the PDF path of the desktop print system.
    CQtPrintSpooler pdfOnly(false);
    platform::SetPrintSpooler(&pdfOnly);
    Home();
    Key(Qt::Key_F8);
    ASSERT_TRUE(PressSoftKey(1036));
    ASSERT_TRUE(PressSoftKey(1472));
    platform::SetPrintSpooler(nullptr);
    const std::string pdf = m_window.folder.File("VnaImg.pdf");
    ASSERT_TRUE(std::filesystem::exists(m_window.folder.File("VnaImg.bmp")));
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const std::string bytes = Slurp(pdf);
    EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    ASSERT_FALSE(m_window.boxes.empty());
    EXPECT_EQ(m_window.boxes.back(), "Printed to " + pdf);
}
TEST_F(SystemWindowTest, RemoteTakeoverLetsOnlyTheLocalKeyThrough)
{
    m_dlg.InstallRemoteHost();
    RemoteHookEnabled = 1;
    auto* other = new QPushButton(m_dlg.Client());
    other->setGeometry(0, 0, 40, 20);
    other->show();
    int clicks = 0;
    QObject::connect(other, &QPushButton::clicked, [&] { ++clicks; });

    ScpiHost().RemoteControlEnter();
    auto* page = qobject_cast<CDlgRemoteControl*>(Panel(PanelClass::CDlgRemoteControl));
    ASSERT_EQ(static_cast<QWidget*>(Page()), page);
    EXPECT_TRUE(platform::IsInputLocked(platform::InputLockTarget::Remote));
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_EQ(clicks, 0) << "the front panel is the client's";
    // A shortcut key would open the System page: only the page's own keys count.
    Key(Qt::Key_F8);
    EXPECT_EQ(static_cast<QWidget*>(Page()), page);
    // Its title key goes back to the main menu and the takeover stays; the
    // next press, held back, brings the Local key again.
    PressTitleKey();
    ASSERT_EQ(static_cast<QWidget*>(Page()), Panel(PanelClass::CDlgMainMenu));
    EXPECT_TRUE(platform::IsInputLocked(platform::InputLockTarget::Remote));
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_EQ(clicks, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<QWidget*>(Page()) == page; }));
    EXPECT_EQ(CurrentId(), int(ControlId::Local));
    PressTitleKey();
    ASSERT_EQ(static_cast<QWidget*>(Page()), Panel(PanelClass::CDlgMainMenu));
    Key(Qt::Key_F8);
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<QWidget*>(Page()) == page; }));

    QTest::mouseClick(page->FindKey(int(ControlId::Local)), Qt::LeftButton);
    EXPECT_FALSE(platform::IsInputLocked(platform::InputLockTarget::Remote));
    EXPECT_FALSE(ScpiHost().IsRemoteControlPageActive());
    EXPECT_EQ(static_cast<QWidget*>(Page()), Panel(PanelClass::CDlgMainMenu));
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    RemoteHookEnabled = 0;
    m_dlg.ReleaseRemoteHost();
}

// A takeover closes the tool windows by their titles, the Help and About
// boxes by the titles they were given, and hides the network set-up; a
// window of another title stays.
TEST_F(SystemWindowTest, RemoteTakeoverClosesTheToolWindowsByTheirTitles)
{
    m_dlg.InstallRemoteHost();
    RemoteHookEnabled = 1;
    CHelp help;
    CAboutDlg about(&m_dlg);
    CDlgUpdate update;
    CSimpleFileDialog open(true, "sta", "", "State Files (*.sta)|*.sta||");
    CSimpleFileDialog save(false, "sta", "", "State Files (*.sta)|*.sta||");
    const struct
    {
        const char* title; // null: the widget's own
        QWidget* window;
        bool closed;
    } rows[] = {
        {nullptr, &help, true},
        {nullptr, &about, true},
        {nullptr, &update, true},
        {nullptr, &open, true},
        {nullptr, &save, true},
        {"Print", new QWidget, true},
        {"Print Properties", new QWidget, true},
        {"Add Printer Wizard", new QWidget, true},
        {"Date and Time Properties", new QWidget, true},
        {"Network Setup", new QWidget, true},
        {"Waves", new QWidget, false},
    };
    std::vector<std::unique_ptr<QWidget>> owned;
    for (const auto& row : rows)
    {
        if (row.title)
        {
            owned.emplace_back(row.window);
            row.window->setWindowTitle(row.title);
        }
        row.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(row.window));
    }
    EXPECT_EQ(open.windowTitle().toStdString(), "Open");
    EXPECT_EQ(save.windowTitle().toStdString(), "Save As");
    EXPECT_EQ(help.windowTitle().toStdString(), "Help");

    ScpiHost().RemoteControlEnter();
    for (const auto& row : rows)
        EXPECT_EQ(row.window->isVisible(), !row.closed) << row.window->windowTitle().toStdString();
    EXPECT_EQ(static_cast<QWidget*>(Page()), Panel(PanelClass::CDlgRemoteControl));
    RemoteHookEnabled = 0;
    m_dlg.ReleaseRemoteHost();
}

// A modal dialog open when the client takes over returns as cancelled.
TEST_F(SystemWindowTest, RemoteTakeoverEndsAModalFileDialog)
{
    m_dlg.InstallRemoteHost();
    RemoteHookEnabled = 1;
    CSimpleFileDialog open(true, "sta", "", "State Files (*.sta)|*.sta||", &m_dlg);
    QTimer::singleShot(0, &open,
                       [&]
                       {
                           if (QTest::qWaitForWindowExposed(&open))
                               ScpiHost().RemoteControlEnter();
                       });
    EXPECT_NE(open.DoModal(), 1);
    EXPECT_FALSE(open.isVisible());
    RemoteHookEnabled = 0;
    m_dlg.ReleaseRemoteHost();
}

// A drop-down of the menu bar open when the client takes over closes: it
// takes every click and key, which the lock keeps from it, so it would stay
// above the Local key.
TEST_F(SystemWindowTest, RemoteTakeoverClosesAnOpenDropDown)
{
    m_dlg.InstallRemoteHost();
    RemoteHookEnabled = 1;
    QMenu* system = nullptr;
    for (QAction* a : m_dlg.menuBar()->actions())
        if (a->text() == "System")
            system = a->menu();
    ASSERT_NE(system, nullptr);
    system->popup(m_dlg.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(system));
    ASSERT_EQ(QApplication::activePopupWidget(), system);

    ScpiHost().RemoteControlEnter();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_FALSE(system->isVisible());
    EXPECT_EQ(static_cast<QWidget*>(Page()), Panel(PanelClass::CDlgRemoteControl));
    ScpiHost().RemoteControlLocal();
    RemoteHookEnabled = 0;
    m_dlg.ReleaseRemoteHost();
}

// A modal window of a title the takeover does not name (the macro list with
// its entry editor open above it) ends too: under the takeover's lock
// nothing would reach it, and it would keep the Local key out of reach.
TEST_F(SystemWindowTest, RemoteTakeoverEndsTheModalMacroWindowsAndLeavesLocalInReach)
{
    m_dlg.InstallRemoteHost();
    RemoteHookEnabled = 1;
    auto& editor = CDlgSystem_MacroSetup_MacroSetup::RunEditor();
    const auto saved = editor;
    bool editorOpenAfter = true, listOpenAfter = true;
    int editorResult = -1;
    CDlgSystem_MacroSetup_MacroSetup list(&m_dlg);
    editor = [&](CDlgSystem_MacroSetup_MacroSetup_Edit& e)
    {
        QTimer::singleShot(0, &e,
                           [&]
                           {
                               if (QTest::qWaitForWindowExposed(&e))
                                   ScpiHost().RemoteControlEnter();
                               editorOpenAfter = e.isVisible();
                               listOpenAfter = list.isVisible();
                               // Without the takeover ending them the test ends them.
                               if (e.isVisible())
                                   e.reject();
                           });
        editorResult = e.exec();
        return editorResult;
    };
    QTimer::singleShot(0, &list, [&] { list.OnEdit(); if (list.isVisible()) list.reject(); });
    const int listResult = list.exec();
    EXPECT_FALSE(editorOpenAfter);
    EXPECT_FALSE(listOpenAfter);
    EXPECT_EQ(editorResult, int(QDialog::Rejected));
    EXPECT_EQ(listResult, int(QDialog::Rejected));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(static_cast<QWidget*>(Page()), Panel(PanelClass::CDlgRemoteControl));
    editor = saved;
    RemoteHookEnabled = 0;
    m_dlg.ReleaseRemoteHost();
}

// The splash goes when start-up has got far enough, which can be after the
// main window has opened a box (a prompt the measurement thread shows). The
// main window does not come forward over that box: the box keeps the keys,
// and the Enter a user presses then confirms it. Once the splash had made the
// main window active, the Enter reached the main window, which the box holds,
// and was lost.
TEST_F(SystemWindowTest, TheSplashGoingLeavesTheKeysWithABoxOpenAboveTheWindow)
{
    platform::EventHandle connectEnd = platform::CreateEvent("ConnectEndEvent", false);
    connectEnd->Reset();
    const unsigned char connected = Instrument().connected;
    Instrument().connected = 0; // the splash goes once the connection attempt has ended
    CSplashWnd::SetFrameDelay(1);
    SetSplashActive(1);
    ASSERT_EQ(CSplashWnd::ShowSplash(5, kSplashPictureId, nullptr), 1);
    // The splash is up; the main window above it has the keys, as start-up
    // leaves them.
    m_dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_dlg));
    CdMessageBox box("Done", "", platform::kMbOk);
    bool boxActive = false, splashGone = false;
    QWidget* activeAfter = nullptr;
    QTimer::singleShot(0, &box.Box(),
                       [&]
                       {
                           boxActive = QTest::qWaitForWindowActive(&box.Box());
                           connectEnd->Set();
                           splashGone =
                               QTest::qWaitFor([] { return CSplashWnd::Current() == nullptr; }, kWaitLimitMs);
                           activeAfter = QApplication::activeWindow();
                           // Enter where the window system has the keys.
                           if (QWindow* keys = QGuiApplication::focusWindow())
                               QTest::keyClick(keys, Qt::Key_Return);
                           // A lost key leaves the box open: the test ends it.
                           if (!QTest::qWaitFor([&] { return !box.Box().isVisible(); }, kWaitLimitMs))
                               box.Box().reject();
                       });
    box.Show();
    CSplashWnd::EndSplash();
    CSplashWnd::SetFrameDelay(CSplashWnd::kFrameDelayMs);
    Instrument().connected = connected;
    EXPECT_TRUE(boxActive);
    EXPECT_TRUE(splashGone);
    EXPECT_EQ(activeAfter, static_cast<QWidget*>(&box.Box()));
    EXPECT_EQ(box.Box().clickedButton(), box.Box().defaultButton()) << "Enter confirmed the box";
}

// A lock on local input shows in the status bar on every page, with the
// place where it is switched off.
TEST_F(SystemWindowTest, TheStatusBarShowsAKeyLockOutsideItsPage)
{
    auto* bar = qobject_cast<CDlgStatBar*>(m_dlg.StatusBar());
    ASSERT_NE(bar, nullptr);
    auto shown = [bar] { return bar->Panes().at(statpane::KeyLock).shown != 0; };
    EXPECT_FALSE(shown());
    Home();
    Key(Qt::Key_F8);
    ASSERT_TRUE(PressSoftKey(1039));
    ASSERT_TRUE(PressSoftKey(1408));
    auto* keylock = qobject_cast<CKeyTablePage*>(Panel(PanelClass::CDlgSystem_Misc_Keylock));
    ASSERT_TRUE(keylock->PressKey(1485));
    // A touch on the title key goes back to the Misc page.
    PressTitleKey();
    ASSERT_EQ(static_cast<QWidget*>(Page()), Panel(PanelClass::CDlgSystem_Misc));
    EXPECT_TRUE(shown());
    EXPECT_EQ(bar->GetPaneText(statpane::KeyLock), "Keyboard Lock: off at System > Misc Setup > KeyLock");
    SetTouchLock(1); // as the remote command sets it
    EXPECT_EQ(
        bar->GetPaneText(statpane::KeyLock),
        "Keyboard Lock: off at System > Misc Setup > KeyLock; Touch Screen Lock: off by SYST:KLOC:MOUS OFF");
    SetKeyboardLock(0);
    // The Key Lock page has no touch screen key: the pane names the command.
    EXPECT_EQ(bar->GetPaneText(statpane::KeyLock), "Touch Screen Lock: off by SYST:KLOC:MOUS OFF");
    ASSERT_NE(keylock->FindKey(1484), nullptr);
    EXPECT_TRUE(keylock->FindKey(1484)->isHidden());
    SetTouchLock(0);
    SetKeyboardLock(0);
    EXPECT_FALSE(shown());
}

// Where a user looks, the status bar says that a remote client has the
// instrument and which key gives the panel back: the System page's Remote
// key after a command, the Remote Control page's Local key in a takeover.
TEST_F(SystemWindowTest, TheStatusBarShowsTheRemoteStateAndTheKeyThatEndsIt)
{
    m_dlg.InstallRemoteHost();
    auto* bar = qobject_cast<CDlgStatBar*>(m_dlg.StatusBar());
    ASSERT_NE(bar, nullptr);
    auto shown = [bar] { return bar->Panes().at(statpane::Remote).shown != 0; };
    RemoteModeFlag = 0;
    EXPECT_FALSE(shown());

    EXPECT_NE(RunRemote({"*IDN?"}), "");
    ASSERT_TRUE(QTest::qWaitFor(shown));
    EXPECT_EQ(bar->GetPaneText(statpane::Remote), "Remote: press System > Remote to return to local");
    ASSERT_EQ(static_cast<QWidget*>(Page()), Panel(PanelClass::CDlgSystem));
    // The Remote key has the focus: Enter presses it.
    Key(Qt::Key_Return);
    EXPECT_EQ(RemoteModeFlag.load(), 0);
    EXPECT_FALSE(shown());

    RemoteHookEnabled = 1;
    ScpiHost().RemoteControlEnter();
    EXPECT_TRUE(shown());
    EXPECT_EQ(bar->GetPaneText(statpane::Remote), "Remote Control: press Local to return to local");
    auto* page = qobject_cast<CDlgRemoteControl*>(Panel(PanelClass::CDlgRemoteControl));
    ASSERT_EQ(static_cast<QWidget*>(Page()), page);
    Key(Qt::Key_Return); // Local
    EXPECT_FALSE(ScpiHost().IsRemoteControlPageActive());
    EXPECT_FALSE(shown());
    RemoteHookEnabled = 0;
    m_dlg.ReleaseRemoteHost();
}

TEST_F(SystemWindowTest, FileManagerTakesTheClicksOnItsKeysAndTreesAndKeepsTheOthers)
{
    Home();
    Key(Qt::Key_F8);
    ASSERT_TRUE(PressSoftKey(int(ControlId::FileManage)));
    QWidget* files = m_dlg.Child(ChildWindow::FileManager);
    ASSERT_TRUE(files->isVisible());
    auto click = [&](QWidget* w)
    {
        QTest::mouseClick(m_dlg.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          w->mapTo(&m_dlg, w->rect().center()));
        QApplication::processEvents();
    };
    // A click on the System page's key beside it gives the file manager the
    // focus and presses nothing.
    CBaseDlg* system = Page();
    auto* key =
        qobject_cast<CKeyTablePage*>(static_cast<QWidget*>(system))->FindKey(int(ControlId::FileManage));
    ASSERT_TRUE(key);
    click(key);
    EXPECT_EQ(Page(), system);
    EXPECT_TRUE(files->isVisible());
    // A click on the tree's root makes it the tree's current item.
    auto* tree = files->findChild<QTreeWidget*>();
    ASSERT_TRUE(tree && tree->topLevelItemCount() > 0);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    tree->setCurrentItem(nullptr);
    QTest::mouseClick(m_dlg.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      tree->viewport()->mapTo(&m_dlg, tree->visualItemRect(root).center()));
    QApplication::processEvents();
    EXPECT_EQ(tree->currentItem(), root);
    // Its Exit key closes it.
    CSkinBtn* exit = nullptr;
    for (CSkinBtn* b : files->findChildren<CSkinBtn*>())
        if (b->GetControlId() == int(ControlId::FileManageExit))
            exit = b;
    ASSERT_TRUE(exit);
    click(exit);
    EXPECT_FALSE(files->isVisible());
}

TEST_F(SystemWindowTest, EscAndLeavingTheSystemPageCloseTheFileManager)
{
    QWidget* files = m_dlg.Child(ChildWindow::FileManager);
    auto open = [&]
    {
        Home();
        Key(Qt::Key_F8);
        ASSERT_TRUE(PressSoftKey(int(ControlId::FileManage)));
        ASSERT_TRUE(files->isVisible());
    };
    // Esc closes it as Exit does and keeps the System page, File Manage current.
    open();
    CBaseDlg* system = Page();
    Key(Qt::Key_Escape);
    EXPECT_FALSE(files->isVisible());
    EXPECT_EQ(Page(), system);
    EXPECT_EQ(CurrentId(), int(ControlId::FileManage));
    // The next Esc is the navigation's Back.
    Key(Qt::Key_Escape);
    EXPECT_EQ(Page(), static_cast<QWidget*>(Panel(PanelClass::CDlgMainMenu)));
    // A hard key that shows another page takes the file manager away with
    // the System page.
    open();
    Key(Qt::Key_F9);
    EXPECT_NE(Page(), system);
    EXPECT_FALSE(files->isVisible());
    // Minimising the main window hides the page with it, not on its own:
    // the file manager comes back with the window.
    open();
    m_dlg.hide();
    m_dlg.show();
    QApplication::processEvents();
    EXPECT_TRUE(files->isVisible());
}
} // namespace

TEST_F(SystemWindowTest, CapacityChosenWithTheKeysTakesEffectAfterTheRestart)
{
    // The window runs with 4 channels of 16 traces (code 2).
    Config().m_nChannelTrace = 2;
    ASSERT_EQ(m_dlg.GetChannel(4), nullptr);
    std::vector<std::string> boxes;
    platform::SetMessageBoxHandler(
        [&boxes](const std::string& text, const std::string&, unsigned type)
        {
            boxes.push_back(text);
            return type == platform::kMbYesNo ? platform::kIdYes : platform::kIdOk;
        });
    Home();
    Key(Qt::Key_F8);
    for (int key : {1039, 1858, 1870}) // Misc, Channel/Trace Setup, "16 Channel\n16 Trace"
        ASSERT_TRUE(PressSoftKey(key)) << key;
    EXPECT_EQ(platform::ReadProfileString("SysInfo", "ChannelTrace", "", Config().SysConfigPath()), "6");
    EXPECT_EQ(g_MaxChannels, 4) << "nothing changes before the restart";
    // Leaving asks to restart; Yes shuts the program down once the key has returned.
    PressTitleKey();
    ASSERT_EQ(boxes, (std::vector<std::string>{
                         "New Channel/Trace configuration will take effect after firmware restart.",
                         "Do you want to restart now?"}));
    QApplication::processEvents();
    EXPECT_EQ(EngineState().workerRunFlag.load(), 0) << "shut down";

    // The next start reads the new capacity.
    AppConfig next;
    next.m_strProgramFolder = Config().m_strProgramFolder;
    next.LoadSysConfig();
    EXPECT_EQ(next.m_nChannelTrace, 6);
    EXPECT_EQ(g_MaxChannels, 16);
    EXPECT_EQ(g_MaxTraces, 16);
    EXPECT_EQ(g_MaxPoints, 1601);
    EngineState().workerRunFlag = 1;
    Config().m_nChannelTrace = next.m_nChannelTrace;
    CMainWindow restarted;
    ASSERT_TRUE(restarted.Create());
    restarted.SetChannelCount(16);
    EXPECT_EQ(restarted.GetChannelCount(), 16);
    for (int c = 0; c < 16; ++c)
        EXPECT_NE(restarted.GetChannel(c), nullptr) << c;
    Config().m_nChannelTrace = 6;
}
