// The System menu in the running main window, driven with the keys, the
// menu bar and the front-panel knob: the preset behind its confirmation,
// the key lock that holds keys and knob, trace colours that survive a
// restart, and printing into a PDF file.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>
#include <filesystem>

#include "app/mainwindow/mainwindow.h"
#include "core/appconfig.h"
#include "core/settings.h"
#include "menus/common/keylock.h"
#include "menus/system/dlgfilemanage.h"
#include "menus/system/dlgsystem.h"
#include "model/channel.h"
#include "platform/inputlock.h"
#include "platform/portio_linux.h"
#include "platform/printspooler.h"
#include "platform/profile.h"
#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpihost.h"
#include "remotelink.h"
#include "routedmainwindow.h"
#include "softkeypress.h"
#include "testfolder.h"
#include "ui/dlgok.h"
#include "ui/dlgstatbar.h"
#include "ui/qtprintspooler.h"
#include "ui/skinbtn.h"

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
             ASSERT_TRUE(PressSoftKey(CDlgSystem::kPresetKey));
         }},
        {"menu bar", [this] { ASSERT_TRUE(m_dlg.OnMenuCommand(32863)); }},
        {"F11", [this] { Key(Qt::Key_F11); }},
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
            ASSERT_TRUE(PressSoftKey(confirm ? CDlgOK::kOkId : CDlgOK::kCancelId));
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
                EXPECT_EQ(CurrentId(), CDlgSystem::kPresetKey);
            }
        }
    }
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

    QTest::mouseClick(page->FindKey(CDlgRemoteControl::kLocalKey), Qt::LeftButton);
    EXPECT_FALSE(platform::IsInputLocked(platform::InputLockTarget::Remote));
    EXPECT_FALSE(ScpiHost().IsRemoteControlPageActive());
    EXPECT_EQ(static_cast<QWidget*>(Page()), Panel(PanelClass::CDlgMainMenu));
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    RemoteHookEnabled = 0;
    m_dlg.ReleaseRemoteHost();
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
    EXPECT_EQ(bar->GetPaneText(statpane::KeyLock),
              "Keyboard and Touch Screen Lock: off at System > Misc Setup > KeyLock");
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
    EXPECT_EQ(RemoteModeFlag, 0);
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
    ASSERT_TRUE(PressSoftKey(CDlgSystem::kFileManageKey));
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
        qobject_cast<CKeyTablePage*>(static_cast<QWidget*>(system))->FindKey(CDlgSystem::kFileManageKey);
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
        if (b->GetControlId() == CDlgSystem_FileManage::kExitKey)
            exit = b;
    ASSERT_TRUE(exit);
    click(exit);
    EXPECT_FALSE(files->isVisible());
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
                         "Do you want to restart now？"}));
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
