// The System menu from the main menu's System key: its pages, the preset
// behind its confirmation, the remote-mode state, the Misc page, the key
// lock, the trace colours in the channels and the settings file, and the
// Print page.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>
#include <filesystem>

#include "core/sysconfig.h"
#include "engine/measurethread.h"
#include "menus/common/keylock.h"
#include "menus/common/pages.h"
#include "menus/fakelauncher.h"
#include "menus/menutesthost.h"
#include "menus/system/dlgbeeper.h"
#include "menus/system/dlgchanneltracesetup.h"
#include "menus/system/dlgcolorsetup.h"
#include "menus/system/dlgmultistationset.h"
#include "menus/system/dlgprint.h"
#include "menus/system/dlgsystem.h"
#include "model/systemcorrection.h"
#include "platform/beeper.h"
#include "platform/inputlock.h"
#include "platform/messagebox.h"
#include "platform/paths.h"
#include "platform/printspooler.h"
#include "platform/profile.h"
#include "testfolder.h"
#include "ui/dlgok.h"
#include "ui/dlgstatbar.h"

namespace
{
constexpr int kSystemKey = 1012;

// The menu host with a settings file of its own and the remote-mode flag
// under the test's hand.
struct SystemHost : MenuTestHost
{
    // The folder member is already constructed when the constructor body runs, so its path can be
    // used here although it is declared last. Each host gets its own settings file this way, and
    // no test sees what another one wrote.
    SystemHost() { sysConfigPath = folder.File("SysConfig.dat"); }
    void SetRemoteMode(bool on) { m_remoteMode = on; }
    void SetRefSource(int source) { m_refSource = source; }
    // Reads the file itself and not a value held in memory, so a test can tell that a setting was
    // really written. The word "missing" comes back when the key is not in the file.
    std::string Setting(const std::string& section, const std::string& key)
    {
        return platform::ReadProfileString(section, key, "missing", sysConfigPath);
    }

    TestFolder folder;
};

// Answers every message box and keeps its text.
struct MessageBoxes
{
    MessageBoxes()
    {
        // The handler keeps a pointer to this object, so the object has to stay where it was built
        // for as long as the handler is installed.
        previous = platform::SetMessageBoxHandler(
            [this](const std::string& text, const std::string&, unsigned)
            {
                // Only the text is kept; the caption is dropped. RestartAnswer further down keeps
                // both.
                texts.push_back(text);
                return platform::kIdOk;
            });
    }
    // Puts back the handler found at construction. Nested objects therefore have to be destroyed
    // in reverse order, which local variables in scopes guarantee.
    ~MessageBoxes() { platform::SetMessageBoxHandler(previous); }
    std::vector<std::string> texts;
    platform::MessageBoxHandler previous;
};

// Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value. A failed
// press still returns whatever page is active, and the caller's own checks then fail.
CBaseDlg* OpenSystem(MenuTestHost& host)
{
    EXPECT_TRUE(host.Press(kSystemKey));
    return host.Active();
}

// Gives the control id of the page's selected key. A null page, no selection or an index beyond
// the list gives 0, so a comparison with a real id fails without a crash.
int CurrentId(CBaseDlg* page)
{
    const int i = page ? page->GetCurSel() : -1;
    return i >= 0 && i < page->GetItemCount() ? page->GetItem(i)->GetControlId() : 0;
}

// One walk through the menu tree in which each step starts on the page the step before it reached.
// The order of the rows is therefore part of the test, and a failed step ends it, as the rest
// would only press keys on the wrong page.
TEST(SystemPages, KeysOpenTheirPagesAndTitleKeysReturnToTheKeyThatOpenedThem)
{
    struct Step
    {
        const char* what;
        int key;             // 0: the title key
        // A function and not a pointer, because the table is built before the host. The page is
        // looked up only after the step's key has been pressed.
        CBaseDlg* (*page)(); // the page shown after it
        int focused;         // its current key's control id (0: not checked)
    };
    const Step steps[] = {
        {"System", kSystemKey, []() -> CBaseDlg* { return Pages::Find<CDlgSystem>(); }, 0},
        {"Print", 1036, []() -> CBaseDlg* { return Pages::Find<CDlgSystem_Print>(); }, 0},
        {"Print's title", 0, []() -> CBaseDlg* { return Pages::Find<CDlgSystem>(); }, 1036},
        {"Misc Setup", 1039, []() -> CBaseDlg* { return Pages::Find<CDlgSystem_Misc>(); }, 0},
        {"Beeper", 1405, []() -> CBaseDlg* { return Pages::Find<CDlgSystem_Misc_Beeper>(); }, 0},
        {"Beeper's title", 0, []() -> CBaseDlg* { return Pages::Find<CDlgSystem_Misc>(); }, 1405},
        {"Key Lock", 1408, []() -> CBaseDlg* { return Pages::Find<CDlgSystem_Misc_Keylock>(); }, 0},
        {"Key Lock's title", 0, []() -> CBaseDlg* { return Pages::Find<CDlgSystem_Misc>(); }, 1408},
        {"Color Setup", 1407, []() -> CBaseDlg* { return Pages::Find<CDlgSystem_Misc_Colorsetup>(); }, 0},
        {"Trace 3", 1509, []() -> CBaseDlg* { return Pages::Find<CDlgSystem_Misc_Colorsetup_RGB>(); }, 0},
        {"Blue", 1514, []() -> CBaseDlg* { return Pages::Find<CDlgSystem_Misc_Colorsetup_RGB_Setup>(); }, 0},
        {"RGB setup's title", 0, []() -> CBaseDlg* { return Pages::Find<CDlgSystem_Misc_Colorsetup_RGB>(); },
         0},
        {"RGB's title", 0, []() -> CBaseDlg* { return Pages::Find<CDlgSystem_Misc_Colorsetup>(); }, 0},
        {"Color Setup's title", 0, []() -> CBaseDlg* { return Pages::Find<CDlgSystem_Misc>(); }, 1407},
        {"Misc's title", 0, []() -> CBaseDlg* { return Pages::Find<CDlgSystem>(); }, 1039},
        {"System's title", 0, []() -> CBaseDlg* { return SoftKeyHost().Panel(PanelId::MainMenu); }, 0},
    };
    SystemHost host;
    for (const Step& s : steps)
    {
        if (s.key)
            ASSERT_TRUE(host.Press(s.key)) << s.what;
        else
            host.PressTitle();
        ASSERT_EQ(host.Active(), s.page()) << s.what;
        if (s.focused)
        {
            EXPECT_EQ(CurrentId(host.Active()), s.focused) << s.what;
        }
    }
}

TEST(SystemPages, ExplorerOpensTheProgramFolderAndRefSourceOnlyShows)
{
    SystemHost host;
    FakeLauncher launcher;
    // The program folder is shared by the whole process, so the old value is kept and put back at
    // the end.
    const std::string folder = platform::ProgramFolder();
    // The space in the path shows that the folder reaches the opener as a single argument.
    platform::SetProgramFolder("/opt/analyzer dir/");
    OpenSystem(host);
    ASSERT_TRUE(host.Press(1039));
    EXPECT_FALSE(host.Press(1403)) << "display only";
    ASSERT_TRUE(host.Press(1406));
    // The folder is one argument as it is, with no shell between.
    EXPECT_EQ(launcher.launches, (std::vector<Launch>{{"xdg-open", {"/opt/analyzer dir/"}}}));
    EXPECT_EQ(host.Active(), Pages::Find<CDlgSystem_Misc>());
    // Without a desktop opener the key says that nothing could be shown.
    {
        MessageBoxes boxes;
        // The launcher now reports that nothing could be started, which has to end in a message
        // and not in silence.
        launcher.starts = false;
        ASSERT_TRUE(host.Press(1406));
        EXPECT_EQ(boxes.texts,
                  (std::vector<std::string>{"The file manager could not be started: no desktop opener."}));
    }
    platform::SetProgramFolder(folder);
}

TEST(SystemPages, RemoteModeGreysTheKeysBeforeRemoteStateUntilItIsPressed)
{
    SystemHost host;
    CDlgSystem* page = Pages::Find<CDlgSystem>();
    OpenSystem(host);
    // Not in remote mode: the key changes nothing.
    ASSERT_TRUE(host.Press(int(ControlId::RemoteState)));
    EXPECT_EQ(page->FindKey(int(ControlId::RemoteState))->GetValueText(), "OFF");

    // This changes only the host's flag. The page takes notice in ShowRemoteKey, which selects the
    // Remote State key, shows ON and greys the other keys checked below.
    host.SetRemoteMode(true);
    page->ShowRemoteKey();
    EXPECT_EQ(host.Active(), page);
    EXPECT_EQ(CurrentId(page), int(ControlId::RemoteState));
    EXPECT_EQ(page->FindKey(int(ControlId::RemoteState))->GetValueText(), "ON");
    for (int id : {1035, 1036, 1039, 1037, 1714})
        EXPECT_FALSE(page->FindKey(id)->isEnabled()) << id;
    // This key stays usable in remote mode, unlike the five above.
    EXPECT_TRUE(page->FindKey(1734)->isEnabled());

    // The press leaves remote mode itself and enables the five keys again, with no further call to
    // ShowRemoteKey.
    ASSERT_TRUE(host.Press(int(ControlId::RemoteState)));
    EXPECT_FALSE(host.IsRemoteMode());
    EXPECT_EQ(page->FindKey(int(ControlId::RemoteState))->GetValueText(), "OFF");
    for (int id : {1035, 1036, 1039, 1037, 1714})
        EXPECT_TRUE(page->FindKey(id)->isEnabled()) << id;
}

TEST(SystemPages, PresetAsksFirstAndOnlyOkPresets)
{
    SystemHost host;
    CDlgSystem* page = Pages::Find<CDlgSystem>();
    // The confirmation panel is created by the test, which calls its OnOk and OnCancel directly in
    // place of key presses.
    CDlgOK ok(&host.window);
    host.Place(&ok);
    OpenSystem(host);
    ASSERT_TRUE(host.Press(int(ControlId::Preset)));
    // The host records the title and return page it was asked for. The test then gives the return
    // page to its own panel before each answer.
    EXPECT_EQ(host.okPanelTitle, "Preset");
    EXPECT_EQ(host.okPanelReturn, page);
    EXPECT_TRUE(page->isHidden());

    // Cancel: back with the focus on Preset, nothing preset.
    ok.SetReturnPanel(page);
    ok.OnCancel();
    EXPECT_EQ(host.presets, 0);
    EXPECT_FALSE(page->isHidden());
    EXPECT_EQ(CurrentId(page), int(ControlId::Preset));

    ASSERT_TRUE(host.Press(int(ControlId::Preset)));
    ok.SetReturnPanel(page);
    ok.OnOk();
    EXPECT_EQ(host.presets, 1);
    EXPECT_TRUE(page->isHidden()); // the window's preset shows the main menu

    // A preset refused (the power test runs; the window says so in a box)
    // comes back to Preset, as Cancel does: before, no page was left shown.
    host.refusePreset = true;
    // The accepted preset left the System page hidden, so it is shown again before its key is
    // pressed.
    page->show();
    ASSERT_TRUE(host.Press(int(ControlId::Preset)));
    ok.SetReturnPanel(page);
    ok.OnOk();
    // The counter also counts the refused request: it shows that OK reached the window, while the
    // visible page shows that the refusal was noticed.
    EXPECT_EQ(host.presets, 2);
    EXPECT_TRUE(ok.isHidden());
    EXPECT_FALSE(page->isHidden());
    EXPECT_EQ(CurrentId(page), int(ControlId::Preset));
}

TEST(SystemPages, OtherKeysReachTheMainWindow)
{
    SystemHost host;
    OpenSystem(host);
    ASSERT_TRUE(host.Press(1037));
    ASSERT_TRUE(host.Press(1714));
    ASSERT_TRUE(host.Press(1734));
    EXPECT_EQ(host.aboutBoxes, 1);
    EXPECT_EQ(host.minimizes, 1);
    EXPECT_EQ(host.exitQuestions, 1);
}

TEST(MiscPage, RecoupFlipsTheFlagAndRaisesTheRequestEachTime)
{
    SystemHost host;
    OpenSystem(host);
    ASSERT_TRUE(host.Press(1039));
    CDlgSystem_Misc* page = Pages::Find<CDlgSystem_Misc>();
    // The request flag is shared with the engine and may hold a value from earlier, so it starts
    // at 0 here.
    EngineState().calRecoupRequest = 0;
    // The flag starts switched on: the first press gives 0 and the second gives 1.
    for (int expected : {0, 1})
    {
        ASSERT_TRUE(host.Press(1857));
        EXPECT_EQ(host.GetRecoupFlag(), expected);
        EXPECT_EQ(page->FindKey(1857)->GetState(), expected);
        // Reading with exchange also clears the request, so the second pass can only see 1 if the
        // second press raised it again. Switching the flag off raises the request just as
        // switching it on does.
        EXPECT_EQ(EngineState().calRecoupRequest.exchange(0), 1);
    }
}

TEST(MiscPage, RefSourceIsShownAndPresetShowsInternal)
{
    SystemHost host;
    // Set before the Misc page opens, so that the page finds the external source when it fills in
    // its keys.
    host.SetRefSource(1);
    OpenSystem(host);
    ASSERT_TRUE(host.Press(1039));
    CDlgSystem_Misc* page = Pages::Find<CDlgSystem_Misc>();
    EXPECT_EQ(page->FindKey(1403)->GetValueText(), "External");
    EXPECT_EQ(host.GetPaneState(statpane::ExtRef), 1);
    EXPECT_FALSE(page->FindKey(1403)->isEnabled());
    // The reset changes the key text and the status pane together; a change to only one of them
    // would leave the two displays contradicting each other.
    CDlgSystem::ResetSystemPages();
    EXPECT_EQ(page->FindKey(1403)->GetValueText(), "Internal");
    EXPECT_EQ(host.GetPaneState(statpane::ExtRef), 0);
}

// Model 6006 with module type 61 or 85 has no Ref Source key: the keys
// below it move up; any other model or module keeps it.
TEST(MiscPage, Model6006WithModule61Or85HasNoRefSourceKey)
{
    SystemHost host;
    OpenSystem(host);
    ASSERT_TRUE(host.Press(1039));
    CDlgSystem_Misc* page = Pages::Find<CDlgSystem_Misc>();
    // The identity is shared by the whole process. It is saved here, put back after the loop, and
    // the keys are listed once more so that the page matches it again.
    const IdentityRecord saved = Instrument().identity;
    const struct
    {
        // Both numbers have to match exactly. Module 1085 keeps the key although it ends in 85,
        // and so does model 8004 with module 85.
        int32_t model, module;
        bool shown;
    } cases[] = {{6006, 85, false}, {6006, 61, false}, {6006, 1085, true}, {8004, 85, true}, {6006, 60, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.model) + "/" + std::to_string(c.module));
        Instrument().identity.modelId = c.model;
        Instrument().identity.moduleType = c.module;
        // Changing the identity does not touch the page; the key list is rebuilt by this call.
        page->RelistInstrumentKeys();
        std::vector<int> ids;
        for (int i = 0; i < page->GetItemCount(); ++i)
            ids.push_back(page->GetItem(i)->GetControlId());
        EXPECT_EQ(std::find(ids.begin(), ids.end(), 1403) != ids.end(), c.shown);
        ASSERT_FALSE(ids.empty());
        // The first key of the list is Ref Source, or the key that follows it.
        EXPECT_EQ(ids.front(), c.shown ? 1403 : 1405);
    }
    Instrument().identity = saved;
    page->RelistInstrumentKeys();
}

// The key says ON only when the factory data is valid and the setting is on; either one missing
// gives OFF. The status pane runs the other way and is 1 while the correction is not applied.
TEST(MiscPage, SystemCorrectionShowsWhetherTheFactoryCorrectionIsApplied)
{
    // Both globals are changed in the loop and put back after it.
    const int valid = g_FactoryValid, setting = g_SystemCorrectionSetting;
    const struct
    {
        int valid, setting;
        const char* text;
        int pane;
    } cases[] = {{1, 1, "ON", 0}, {0, 1, "OFF", 1}, {1, 0, "OFF", 1}};
    SystemHost host;
    OpenSystem(host);
    ASSERT_TRUE(host.Press(1039));
    CDlgSystem_Misc* page = Pages::Find<CDlgSystem_Misc>();
    for (const auto& c : cases)
    {
        g_FactoryValid = c.valid;
        g_SystemCorrectionSetting = c.setting;
        page->RefreshKeys();
        EXPECT_EQ(page->Key(1).GetValueText(), c.text) << c.valid << c.setting;
        EXPECT_EQ(host.GetPaneState(statpane::SystemCorrectionOff), c.pane) << c.valid << c.setting;
    }
    g_FactoryValid = valid;
    g_SystemCorrectionSetting = setting;
}

// Answers the restart question, OK on the notice, and keeps the texts.
struct RestartAnswer
{
    explicit RestartAnswer(int answer)
    {
        previous = platform::SetMessageBoxHandler(
            [this, answer](const std::string& text, const std::string& caption, unsigned type)
            {
                texts.push_back(caption + ": " + text);
                // The type is compared as a whole, so only a box raised with exactly the yes/no
                // type gets the chosen answer. The notice gets OK, without which nothing would be
                // written.
                return type == platform::kMbYesNo ? answer : platform::kIdOk;
            });
    }
    ~RestartAnswer() { platform::SetMessageBoxHandler(previous); }
    std::vector<std::string> texts;
    platform::MessageBoxHandler previous;
};

// The part before the colon is the caption, joined to the text by RestartAnswer. A changed caption
// therefore fails the comparison too.
const std::string kNotice = "Notice: New Channel/Trace configuration will take effect after firmware restart.";
const std::string kRestart = "Notice: Do you want to restart now?";

// Opens the page through the menu. The capacity in force has to be set on the host before this
// call, since the page marks its key from it.
CDlgSystem_Misc_ChannelTrace_Setup* OpenCapacity(SystemHost& host)
{
    OpenSystem(host);
    EXPECT_TRUE(host.Press(1039));
    EXPECT_TRUE(host.Press(1858));
    return Pages::Find<CDlgSystem_Misc_ChannelTrace_Setup>();
}

TEST(CapacityPage, TheCodeInForceIsMarkedAndEachChoiceIsWrittenAfterTheNotice)
{
    SystemHost host;
    host.capacityInForce = 6;
    CDlgSystem_Misc_ChannelTrace_Setup* page = OpenCapacity(host);
    ASSERT_EQ(host.Active(), page);
    const char* captions[] = {"1 Channel\n4 Trace",  "2 Channel\n4 Trace", "4 Channel\n16 Trace",
                              "9 Channel\n9 Trace",  "12 Channel\n6 Trace", "16 Channel\n4 Trace",
                              "16 Channel\n16 Trace"};
    // The position of a key is its capacity code, and the ids follow on from 1864: code 2 is key
    // 1866 and code 6 is key 1870.
    for (int k = 0; k < 7; ++k)
    {
        EXPECT_EQ(page->Key(k).GetCaption(), captions[k]);
        EXPECT_EQ(page->Key(k).GetCheck(), k == 6 ? 1 : 0) << k;
    }
    EXPECT_EQ(CurrentId(page), 1870);

    // Code 2, then back to 6: each writes after the notice; leaving asks nothing.
    RestartAnswer answers(platform::kIdNo);
    ASSERT_TRUE(host.Press(1866));
    // The new code is in the file as soon as the notice is confirmed, without waiting for the page
    // to be left.
    EXPECT_EQ(host.Setting("SysInfo", "ChannelTrace"), "2");
    EXPECT_EQ(page->Key(2).GetCheck(), 1);
    EXPECT_EQ(page->Key(6).GetCheck(), 0);
    EXPECT_EQ(CurrentId(page), 1866);
    ASSERT_TRUE(host.Press(1870));
    EXPECT_EQ(host.Setting("SysInfo", "ChannelTrace"), "6");
    EXPECT_EQ(answers.texts, (std::vector<std::string>{kNotice, kNotice}));
    // Two choices were written, but the last one equals the code in force. What decides the
    // restart question is that comparison, not whether a key was pressed.
    host.PressTitle();
    EXPECT_EQ(answers.texts.size(), 2u) << "no restart question for the code in force";
    EXPECT_EQ(host.Active(), Pages::Find<CDlgSystem_Misc>());
    EXPECT_EQ(CurrentId(host.Active()), 1858);
    EXPECT_EQ(host.shutdowns, 0);
}

TEST(CapacityPage, LeavingAfterAChangeAsksToRestartNoKeepsTheNewValue)
{
    SystemHost host;
    host.capacityInForce = 1;
    CDlgSystem_Misc_ChannelTrace_Setup* page = OpenCapacity(host);
    EXPECT_EQ(page->Key(1).GetCheck(), 1);
    {
        // The inner scope puts the old handler back before the answer Yes is installed below.
        RestartAnswer no(platform::kIdNo);
        ASSERT_TRUE(host.Press(1870));
        host.PressTitle();
        // The notice comes from choosing code 6, the restart question from leaving while code 1 is
        // still in force.
        EXPECT_EQ(no.texts, (std::vector<std::string>{kNotice, kRestart}));
        EXPECT_EQ(host.Active(), Pages::Find<CDlgSystem_Misc>());
        EXPECT_EQ(CurrentId(host.Active()), 1858);
        EXPECT_EQ(host.shutdowns, 0);
        EXPECT_EQ(host.Setting("SysInfo", "ChannelTrace"), "6");
    }
    // The choice survives leaving: the question comes again, and Yes shuts down.
    ASSERT_TRUE(host.Press(1858));
    // The mark now follows the stored choice 6, although code 1 is still in force.
    EXPECT_EQ(page->Key(6).GetCheck(), 1);
    RestartAnswer yes(platform::kIdYes);
    host.PressTitle();
    // No key was chosen on this visit, so the restart question comes without the notice before it.
    EXPECT_EQ(yes.texts, std::vector<std::string>{kRestart});
    EXPECT_EQ(host.shutdowns, 1);
}

TEST(CapacityPage, ANoticeNotConfirmedWritesNothing)
{
    SystemHost host;
    OpenCapacity(host);
    // Installed by hand because the two helper structs answer the notice with OK, and here it has
    // to be refused.
    const platform::MessageBoxHandler previous =
        platform::SetMessageBoxHandler([](const std::string&, const std::string&, unsigned) { return platform::kIdCancel; });
    ASSERT_TRUE(host.Press(1864));
    platform::SetMessageBoxHandler(previous);
    // The file never got the key at all: the refusal comes before the write and is not undone
    // after it.
    EXPECT_EQ(host.Setting("SysInfo", "ChannelTrace"), "missing");
}

TEST(MultiStationSetting, AChannelBelongsToOneStationAndResetClearsAll)
{
    // No menu host is used in this test, so the application object that Qt widgets need is created
    // here.
    EnsureMenuApp();
    CDlgMultiStationSet dialog;
    EXPECT_EQ(dialog.windowTitle(), "Multi-Stations Setting");
    for (int s = 0; s < 2; ++s)
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_EQ(dialog.Box(s, c)->text(), QString("Channel %1").arg(c + 1));
            EXPECT_FALSE(dialog.IsAssigned(s, c));
        }
    // There are 2 stations of 4 channels; an index beyond either gives a null pointer.
    EXPECT_EQ(dialog.Box(2, 0), nullptr);
    EXPECT_EQ(dialog.Box(0, 4), nullptr);

    // The boxes are clicked and not set, so that the dialog's own handling runs and keeps the two
    // stations apart.
    dialog.Box(0, 0)->click();
    EXPECT_TRUE(dialog.IsAssigned(0, 0));
    EXPECT_FALSE(dialog.IsAssigned(1, 0));
    // Station 2 takes channel 1 from station 1.
    dialog.Box(1, 0)->click();
    EXPECT_TRUE(dialog.IsAssigned(1, 0));
    EXPECT_FALSE(dialog.IsAssigned(0, 0));
    // Clearing a box gives the channel to the other station.
    dialog.Box(1, 0)->click();
    EXPECT_TRUE(dialog.IsAssigned(0, 0));
    EXPECT_FALSE(dialog.IsAssigned(1, 0));
    dialog.Box(0, 2)->click();
    EXPECT_FALSE(dialog.IsAssigned(1, 1)) << "other channels keep their state";

    dialog.show();
    dialog.OkButton()->click();
    EXPECT_TRUE(dialog.isHidden());
    EXPECT_TRUE(dialog.IsAssigned(0, 2)) << "OK only hides";
    // Reset must not follow the rule for clearing a single box, which would hand each channel to
    // the other station. Afterwards no station holds a channel.
    dialog.ResetButton()->click();
    dialog.show();
    for (int s = 0; s < 2; ++s)
        for (int c = 0; c < 4; ++c)
            EXPECT_FALSE(dialog.IsAssigned(s, c));
}

// A widget that counts the key presses it gets.
struct KeyCounter : QWidget
{
    void keyPressEvent(QKeyEvent*) override { ++presses; }
    int presses = 0;
};

// Returns 1 when the key press reached the widget and 0 when it was kept away. The event goes
// through Qt's normal delivery, which is where the lock takes effect; calling keyPressEvent
// directly would get past the lock and prove nothing.
int SendKey(KeyCounter& target)
{
    const int before = target.presses;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(&target, &press);
    return target.presses - before;
}

// Opens System, Misc Setup and Beeper in turn, since a key can only be pressed on the page that
// holds it.
CDlgSystem_Misc_Beeper* OpenBeeper(SystemHost& host)
{
    OpenSystem(host);
    EXPECT_TRUE(host.Press(1039));
    EXPECT_TRUE(host.Press(1405));
    EXPECT_EQ(host.Active(), Pages::Find<CDlgSystem_Misc_Beeper>());
    return Pages::Find<CDlgSystem_Misc_Beeper>();
}

TEST(BeeperPage, LoudSpeakerSwitchesEveryBeepOffAndOnAgain)
{
    platform::CRecordingBeeper beeper;
    // The platform keeps a plain pointer to this local object, so it has to be taken out again
    // before the test ends.
    platform::SetBeeper(&beeper);
    SystemHost host;
    CDlgSystem_Misc_Beeper* page = OpenBeeper(host);
    const struct
    {
        const char* shown;
        // The number is a running total. A beep while the speaker is off adds nothing, so it stays
        // at 1 in the third step and reaches 2 in the fourth.
        size_t beeps; // recorded after one more beep
    } steps[] = {{"OFF", 0}, {"ON", 1}, {"OFF", 1}, {"ON", 2}};
    EXPECT_EQ(page->FindKey(1443)->GetValueText(), "ON");
    for (const auto& s : steps)
    {
        ASSERT_TRUE(host.Press(1443));
        EXPECT_EQ(page->FindKey(1443)->GetValueText(), s.shown);
        EXPECT_EQ(platform::IsLoudSpeakerOn(), std::string(s.shown) == "ON");
        // Sent past the page, directly to the platform, to show that the switch acts on the beeps
        // themselves and not only on the key text.
        platform::Beep(platform::BeepKind::Search);
        EXPECT_EQ(beeper.beeps.size(), s.beeps) << s.shown;
    }
    platform::SetBeeper(nullptr);
}

TEST(BeeperPage, CompleteAndWarningShowFixedStatesRecallAndPresetSet)
{
    SystemHost host;
    CDlgSystem_Misc_Beeper* page = OpenBeeper(host);
    // Sound Source too: the program plays no sound file.
    for (int id : {1439, 1440, 1441, 1442, 1444})
        EXPECT_FALSE(host.Press(id)) << id;
    EXPECT_EQ(page->FindKey(1439)->GetValueText(), "ON");
    EXPECT_EQ(page->FindKey(1441)->GetValueText(), "ON");
    // Applying settings turns the warning state OFF and leaves the complete state ON. The reset
    // further down sets both ON.
    Pages::Find<CDlgSystem>()->ApplySettings();
    EXPECT_EQ(page->FindKey(1439)->GetValueText(), "ON");
    EXPECT_EQ(page->FindKey(1441)->GetValueText(), "OFF");
    // The preset's reset leaves the loud speaker as it is.
    ASSERT_TRUE(host.Press(1443));
    CDlgSystem::ResetSystemPages();
    EXPECT_EQ(page->FindKey(1439)->GetValueText(), "ON");
    EXPECT_EQ(page->FindKey(1441)->GetValueText(), "ON");
    EXPECT_EQ(page->FindKey(1443)->GetValueText(), "OFF");
    // The speaker switch belongs to the platform and outlives the host, so it is put back on for
    // the tests that follow.
    platform::SetLoudSpeakerOn(true);
}

TEST(KeyLockPage, KeyboardLockKeepsKeysAwayUntilPressedAgain)
{
    SystemHost host;
    KeyCounter target;
    OpenSystem(host);
    ASSERT_TRUE(host.Press(1039));
    ASSERT_TRUE(host.Press(1408));
    CDlgSystem_Misc_Keylock* page = Pages::Find<CDlgSystem_Misc_Keylock>();
    // Shows that the key arrives without a lock; otherwise the 0 below could have another cause.
    EXPECT_EQ(SendKey(target), 1);

    // Pressed as the user does, through the page (the lock then holds the keyboard).
    ASSERT_TRUE(page->PressKey(1485));
    EXPECT_EQ(GetKeyboardLock(), 1);
    // The page's lock value and the platform's input lock are separate states, and both have to be
    // on.
    EXPECT_TRUE(platform::IsInputLocked(platform::InputLockTarget::Keyboard));
    EXPECT_EQ(page->FindKey(1485)->GetCheck(), 1);
    EXPECT_EQ(SendKey(target), 0);

    // The key still answers while the keyboard is locked; otherwise the lock could not be released
    // from the page.
    ASSERT_TRUE(page->PressKey(1485));
    EXPECT_EQ(GetKeyboardLock(), 0);
    EXPECT_EQ(page->FindKey(1485)->GetCheck(), 0);
    EXPECT_EQ(SendKey(target), 1);
}

TEST(KeyLockPage, TheCheckMarkFollowsTheKeyNotARemoteLock)
{
    SystemHost host;
    OpenSystem(host);
    ASSERT_TRUE(host.Press(1039));
    ASSERT_TRUE(host.Press(1408));
    CDlgSystem_Misc_Keylock* page = Pages::Find<CDlgSystem_Misc_Keylock>();
    SetKeyboardLock(1); // as SYST:KLOC does
    page->RefreshKeys();
    // The lock is on but the key carries no mark, so mark and lock disagree at this point.
    EXPECT_EQ(page->FindKey(1485)->GetCheck(), 0);
    // The key sets its mark and so the lock, which stays on.
    ASSERT_TRUE(page->PressKey(1485));
    EXPECT_EQ(GetKeyboardLock(), 1);
    // The first press turned the mark on and set the lock to match, which changed nothing. Only
    // this second press clears the mark and releases the lock. A key that simply inverted the lock
    // would have released it on the first press.
    ASSERT_TRUE(page->PressKey(1485));
    EXPECT_EQ(GetKeyboardLock(), 0);
}

// The colour pages write into the channels and the settings file.
struct ColorCase
{
    const char* what;
    int traceKey;
    int componentKey;
    int levelShown; // before
    int level;      // pressed
    const char* section;
    const char* key;
    // The colour as stored: three decimal digits each for red, green and blue, so 153196000 is
    // 153, 196, 0.
    const char* text;
    bool memory;
    int index;
    COLORREF colour;
};

// A level is worth 51 steps of a component, so level 5 is 255. The memory trace begins with red
// 196, which is shown as level 3; pressing that marked level still changes the red to 153. The
// other two components have to stay as they were.
TEST(ColorPages, ALevelChangesOneComponentInEveryChannelAndInTheSettings)
{
    const ColorCase cases[] = {
        {"trace 2 red 5", 1508, 1512, 0, 5, "TraceColor", "Trace2", "255255255", false, 1,
         RGB(255, 255, 255)},
        {"mem trace 1 red 196 shows 3", 1844, 1512, 3, 3, "MemTraceColor", "MemTrace1", "153196000", true, 0,
         RGB(153, 196, 0)},
        {"trace 16 blue 0", 1409, 1514, 3, 0, "TraceColor", "Trace16", "153051000", false, 15,
         RGB(153, 51, 0)},
    };
    for (const ColorCase& c : cases)
    {
        SystemHost host;
        // A second channel is added so that the loop below can show the colour reaching more than
        // the active channel.
        host.channels.push_back(std::make_unique<CChannel>(1));
        host.channels.back()->InitGraphsAndTraces();
        OpenSystem(host);
        ASSERT_TRUE(host.Press(1039));
        ASSERT_TRUE(host.Press(1407));
        ASSERT_TRUE(host.Press(c.traceKey)) << c.what;
        ASSERT_TRUE(host.Press(c.componentKey)) << c.what;
        CDlgSystem_Misc_Colorsetup_RGB_Setup* setup = Pages::Find<CDlgSystem_Misc_Colorsetup_RGB_Setup>();
        ASSERT_EQ(host.Active(), setup) << c.what;
        // Indexed by level 0 to 5. The ids do not ascend with the level, so they cannot be
        // calculated.
        const int levelKeys[6] = {1517, 1519, 1520, 1515, 1516, 1518};
        EXPECT_EQ(setup->FindKey(levelKeys[c.levelShown])->GetCheck(), 1) << c.what;
        ASSERT_TRUE(host.Press(levelKeys[c.level])) << c.what;
        EXPECT_EQ(setup->FindKey(levelKeys[c.level])->GetCheck(), 1) << c.what;
        EXPECT_EQ(host.Setting(c.section, c.key), c.text) << c.what;
        const tracecolor::Kind kind = c.memory ? tracecolor::Kind::Memory : tracecolor::Kind::Data;
        EXPECT_EQ(tracecolor::CurrentColor(kind, c.index), c.colour) << c.what;
        // A channel need not hold trace 16. For such a trace the current colour and the settings
        // file are still checked, while channels without it are passed over.
        for (auto& channel : host.channels)
            if (CTrace* t = channel->GetTrace(c.index); t && c.index < channel->GetTraceCount())
            {
                EXPECT_EQ(c.memory ? t->GetMemoryColor() : t->GetColor(), c.colour) << c.what;
            }
        // Reset puts the default back, here and in the file.
        host.PressTitle();
        // The Reset key is on the RGB page, one page above the levels, so the title key has to be
        // pressed first.
        ASSERT_TRUE(host.Press(1940));
        EXPECT_EQ(tracecolor::CurrentColor(kind, c.index), tracecolor::DefaultColor(kind, c.index)) << c.what;
        EXPECT_EQ(host.Setting(c.section, c.key),
                  c.memory ? kDefaultMemTraceColors[size_t(c.index)] : kDefaultTraceColors[size_t(c.index)])
            << c.what;
    }
}

TEST(ColorPages, DefaultColorRewritesEveryEntry)
{
    SystemHost host;
    // Each entry gets a colour of its own kind first, so that one the key passed over would keep
    // it and fail below.
    for (int i = 0; i < 16; ++i)
    {
        tracecolor::ApplyColor(tracecolor::Kind::Data, i, RGB(1, 2, 3));
        tracecolor::ApplyColor(tracecolor::Kind::Memory, i, RGB(4, 5, 6));
    }
    OpenSystem(host);
    ASSERT_TRUE(host.Press(1039));
    ASSERT_TRUE(host.Press(1407));
    // On this page the id belongs to the Default Color key; on the RGB setup page the same id is
    // level 5.
    ASSERT_TRUE(host.Press(1518));
    for (int i = 0; i < 16; ++i)
    {
        // Names in the file count from 1 and the colour tables from 0, so index 0 is stored as
        // Trace1.
        EXPECT_EQ(host.Setting("TraceColor", "Trace" + std::to_string(i + 1)),
                  kDefaultTraceColors[size_t(i)]);
        EXPECT_EQ(host.Setting("MemTraceColor", "MemTrace" + std::to_string(i + 1)),
                  kDefaultMemTraceColors[size_t(i)]);
        EXPECT_EQ(tracecolor::CurrentColor(tracecolor::Kind::Data, i),
                  tracecolor::DefaultColor(tracecolor::Kind::Data, i));
    }
}

TEST(ColorPages, OnlyTheTracesAChannelHoldsHaveKeys)
{
    for (int traces : {16, 4})
    {
        InstrumentValues values;
        // Set before the page is built, because the page has its list of keys as soon as it is
        // constructed.
        g_MaxTraces = traces;
        CDlgSystem_Misc_Colorsetup page;
        int shownData = 0, shownMemory = 0;
        for (int i = 0; i < page.GetItemCount(); ++i)
        {
            const std::string caption = page.GetItem(i)->GetCaption();
            // A result of 0 means the caption begins with the prefix. Searching from position 0
            // only keeps "Mem Trace 1" from being counted as a data trace as well.
            shownData += caption.rfind("Trace ", 0) == 0;
            shownMemory += caption.rfind("Mem Trace ", 0) == 0;
        }
        EXPECT_EQ(shownData, traces);
        EXPECT_EQ(shownMemory, traces);
        // The key for the defaults remains however many trace keys are left out.
        EXPECT_NE(page.FindKey(1518), nullptr);
    }
}

TEST(ColorPages, LevelsAreFiftyOnePerStepRoundedDown)
{
    // The values stand on both sides of the steps. 203 / 51 is 3.98 and gives level 3, while 204
    // is exactly 4 * 51 and gives level 4. Only 255 reaches level 5.
    const std::pair<int, int> cases[] = {{0, 0},   {1, 0},   {50, 0},  {51, 1},  {101, 1}, {102, 2},
                                         {153, 3}, {196, 3}, {203, 3}, {204, 4}, {254, 4}, {255, 5}};
    for (auto [value, level] : cases)
        EXPECT_EQ(tracecolor::ColorLevel(value), level) << value;
}

// A picture wider than the page is cut into vertical strips, one for each page. With a page of
// 2480 and a scale of 3.125, 793 columns fit because they take 2478 pixels, while 794 would need
// 2481. The remaining 421 columns go on a second page at the same scale, 1316 pixels wide, and are
// not stretched to fill it.
TEST(PrintTiling, PagesSideBySideWithoutAnEmptyOrSquashedPage)
{
    struct Case
    {
        const char* what;
        int width, height, page;
        double rx, ry;
        std::vector<platform::PrintTile> tiles;
    };
    using T = platform::PrintTile;
    const Case cases[] = {
        {"narrower than a page", 800, 600, 1000, 1.0, 1.0, {T{0, 800, 600, 800, 600}}},
        {"exactly one page", 1000, 600, 1000, 1.0, 1.0, {T{0, 1000, 600, 1000, 600}}},
        {"exactly two pages",
         2000,
         600,
         1000,
         1.0,
         1.0,
         {T{0, 1000, 600, 1000, 600}, T{1000, 1000, 600, 1000, 600}}},
        {"a rest", 1214, 700, 2480, 3.125, 3.125, {T{0, 793, 700, 2478, 2187}, T{793, 421, 700, 1316, 2187}}},
        {"empty picture", 0, 600, 1000, 1.0, 1.0, {}},
        {"no page", 800, 600, 0, 1.0, 1.0, {}},
    };
    for (const Case& c : cases)
    {
        const auto tiles = platform::TilePicture(c.width, c.height, c.page, c.rx, c.ry);
        // Fatal, because the loop below reads the expected tiles by the same index.
        ASSERT_EQ(tiles.size(), c.tiles.size()) << c.what;
        // The number of source columns printed so far. Each tile has to start exactly there, so no
        // column is lost or printed twice.
        int covered = 0;
        for (size_t i = 0; i < tiles.size(); ++i)
        {
            const T& got = tiles[i];
            const T& want = c.tiles[i];
            EXPECT_EQ(got.srcX, want.srcX) << c.what << " page " << i;
            EXPECT_EQ(got.srcWidth, want.srcWidth) << c.what << " page " << i;
            EXPECT_EQ(got.srcHeight, want.srcHeight) << c.what << " page " << i;
            EXPECT_EQ(got.dstWidth, want.dstWidth) << c.what << " page " << i;
            EXPECT_EQ(got.dstHeight, want.dstHeight) << c.what << " page " << i;
            EXPECT_LE(got.dstWidth, c.page) << c.what;
            EXPECT_EQ(got.srcX, covered) << c.what;
            covered += got.srcWidth;
        }
        // An empty result comes from a picture or page without width. The second case has 800
        // columns that are not covered, so the sum must not be compared.
        if (!tiles.empty())
        {
            EXPECT_EQ(covered, c.width) << c.what;
        }
    }
}

// A print system that records what it was asked.
struct RecordingSpooler : platform::CPrintSpooler
{
    // An empty name stands for a system without a default printer.
    std::string DefaultPrinter() const override { return printer; }
    Result PrintImageFile(const std::string& path, const std::string& pdfPath, std::string& where) override
    {
        // Recorded whatever the result is, so a cancelled or failed job still shows which file was
        // offered.
        printed.push_back(path);
        pdf = pdfPath;
        where = printer.empty() ? pdfPath : printer;
        return result;
    }
    // The name is changed only when a printer was chosen, so on the other answers the caller keeps
    // what it passed in.
    Choice ChoosePrinter(std::string& name) override
    {
        ++dialogs;
        if (choice == Choice::Chosen)
            name = chosen;
        return choice;
    }
    std::string printer;
    Result result = Result::Printed;
    std::vector<std::string> printed;
    std::string pdf;
    Choice choice = Choice::Cancelled;
    std::string chosen;
    int dialogs = 0;
};

TEST(PrintPage, PrintBitmapFileReportsWhatTheSpoolerDid)
{
    struct Case
    {
        const char* what;
        bool installed;
        std::string printer;
        platform::CPrintSpooler::Result result;
        std::vector<std::string> messages;
    };
    using R = platform::CPrintSpooler::Result;
    // The repeated spaces are part of the message and are compared exactly.
    const std::string noPrinter =
        "Can   not   find   printer.   Please   check   installed/default   printers.";
    // A job sent to a printer and a cancelled job both stay silent. A job that ends in a PDF file
    // says where the file went, as the user did not choose the place.
    const Case cases[] = {
        {"no print system", false, "", R::Printed, {noPrinter}},
        {"to a PDF file", true, "", R::Printed, {"Printed to /tmp/pics/VnaImg.pdf"}},
        {"to a printer", true, "Office", R::Printed, {}},
        {"cancelled", true, "Office", R::Cancelled, {}},
        {"no printer set up", true, "Office", R::NoPrinter, {noPrinter}},
        {"document not started",
         true,
         "Office",
         R::StartFailed,
         {"Printing   error   occured.   Unable   to   find   printer."}},
    };
    SystemHost host;
    CDlgSystem_Print* page = Pages::Find<CDlgSystem_Print>();
    for (const Case& c : cases)
    {
        MessageBoxes boxes;
        RecordingSpooler spooler;
        spooler.printer = c.printer;
        spooler.result = c.result;
        // A null pointer stands for a computer without a print system, in which case the page has
        // to report it without calling a spooler.
        platform::SetPrintSpooler(c.installed ? &spooler : nullptr);
        page->PrintBitmapFile("/tmp/pics/VnaImg.bmp");
        platform::SetPrintSpooler(nullptr);
        EXPECT_EQ(boxes.texts, c.messages) << c.what;
        if (c.installed)
        {
            EXPECT_EQ(spooler.printed, std::vector<std::string>{"/tmp/pics/VnaImg.bmp"}) << c.what;
            // The PDF file is placed beside the bitmap, with only the ending changed.
            EXPECT_EQ(spooler.pdf, "/tmp/pics/VnaImg.pdf") << c.what;
        }
    }
}

TEST(PrintPage, SwitchesAndSaveImageToFile)
{
    SystemHost host;
    MessageBoxes boxes; // the default host writes no picture: that is said
    OpenSystem(host);
    ASSERT_TRUE(host.Press(1036));
    CDlgSystem_Print* page = Pages::Find<CDlgSystem_Print>();
    // This writes the host's flag behind the page's back, so the key shows it only after the
    // refresh.
    host.InvertImage() = true;
    page->RefreshKeys();
    EXPECT_EQ(page->FindKey(1486)->GetValueText(), "ON");
    ASSERT_TRUE(host.Press(1486));
    EXPECT_FALSE(host.InvertImage());
    EXPECT_EQ(page->FindKey(1486)->GetValueText(), "OFF");
    EXPECT_EQ(page->FindKey(1873)->GetValueText(), "OFF");
    ASSERT_TRUE(host.Press(1873));
    EXPECT_TRUE(page->IsPreview());
    EXPECT_EQ(page->FindKey(1873)->GetValueText(), "ON");

    // Cancelled: nothing saved. Then saved into a folder that goes away:
    // the next dialog opens in the JPG folder again.
    host.jpgFolder = host.folder.Path();
    // No answer has been set for the save dialog yet, and an empty answer counts as Cancel.
    ASSERT_TRUE(host.Press(1473));
    EXPECT_EQ(host.saveDialogPath.rfind(host.folder.Path() + "/", 0), 0u);
    // The proposed name has 14 digits of date and time and 4 characters of ending, 18 in all, plus
    // 1 for the slash.
    EXPECT_EQ(host.saveDialogPath.size(), host.folder.Path().size() + 1 + 18); // yyyymmddhhmmss.JPG
    EXPECT_EQ(host.savedImage, "");
    const std::string shots = host.folder.File("shots");
    // The folder is made for real because the page goes back to the last folder only while it
    // exists.
    std::filesystem::create_directory(shots);
    host.saveDialogAnswer = shots + "/a.JPG";
    ASSERT_TRUE(host.Press(1473));
    // The host records the path it was asked to save to, even though it writes no picture.
    EXPECT_EQ(host.savedImage, shots + "/a.JPG");
    EXPECT_EQ(page->LastSaveFolder(), shots);
    // The default host writes no picture, so no viewer opens.
    EXPECT_EQ(host.viewedImage, "");
    ASSERT_TRUE(host.Press(1473));
    EXPECT_EQ(host.saveDialogPath.rfind(shots + "/", 0), 0u);
    std::filesystem::remove_all(shots);
    // The remembered folder is gone by now, so the dialog has to open in the JPG folder and not in
    // a path that no longer exists.
    ASSERT_TRUE(host.Press(1473));
    EXPECT_EQ(host.saveDialogPath.rfind(host.folder.Path() + "/", 0), 0u);
}

TEST(PrintPage, APictureThatCouldNotBeWrittenIsSaidAndNeitherShownNorPrinted)
{
    SystemHost host;
    OpenSystem(host);
    ASSERT_TRUE(host.Press(1036));
    CDlgSystem_Print* page = Pages::Find<CDlgSystem_Print>();
    // With the preview off no viewer would open in either case, and the check for the unwritten
    // picture would say nothing.
    ASSERT_TRUE(host.Press(1873)); // Save PreView on
    ASSERT_TRUE(page->IsPreview());
    host.jpgFolder = host.folder.Path();
    // The slash at the end is needed, as the file name is appended directly.
    host.programFolder = host.folder.Path() + "/";
    const std::string jpeg = host.folder.File("a.JPG");
    host.saveDialogAnswer = jpeg;
    RecordingSpooler spooler;
    spooler.printer = "Office";
    // One spooler serves both cases, so its record is cleared at the start of each pass.
    platform::SetPrintSpooler(&spooler);
    struct Case
    {
        const char* what;
        bool written;
        std::vector<std::string> messages;
        std::string viewed;
        std::vector<std::string> printed;
    };
    const std::string bitmap = host.programFolder + "VnaImg.bmp";
    const Case cases[] = {
        {"not written",
         false,
         {"The file " + jpeg + " could not be written.", "The file " + bitmap + " could not be written."},
         "",
         {}},
        {"written", true, {}, jpeg, {bitmap}},
    };
    for (const Case& c : cases)
    {
        MessageBoxes boxes;
        host.viewedImage.clear();
        spooler.printed.clear();
        host.screenImageWritten = c.written;
        // An empty path is how the host says that no bitmap was written. The page must then stop
        // before it reaches the spooler.
        host.screenBitmap = c.written ? bitmap : "";
        ASSERT_TRUE(host.Press(1473)) << c.what; // Save Image To File
        ASSERT_TRUE(host.Press(1472)) << c.what; // Print
        EXPECT_EQ(boxes.texts, c.messages) << c.what;
        EXPECT_EQ(host.viewedImage, c.viewed) << c.what;
        EXPECT_EQ(spooler.printed, c.printed) << c.what;
    }
    platform::SetPrintSpooler(nullptr);
}

TEST(PrintPage, PrinterSetupMakesTheChosenPrinterTheDefaultAndAddNewPrinterOpensTheAddPage)
{
    using C = platform::CPrintSpooler::Choice;
    const std::string noPrinter =
        "Can   not   find   printer.   Please   check   installed/default   printers.";
    // Cancelled and an empty printer list launch nothing. The two failures differ: in one the
    // command cannot be started, in the other it runs and reports failure. Both launches are
    // recorded and both give the same message.
    const struct
    {
        const char* what;
        bool installed;
        C choice;
        bool starts, succeeds;
        // The printer name contains a space and has to arrive as one argument.
        std::vector<Launch> launches;
        std::vector<std::string> messages;
    } cases[] = {
        {"chosen", true, C::Chosen, true, true, {{"lpoptions", {"-d", "Office Laser"}}}, {}},
        {"cancelled", true, C::Cancelled, true, true, {}, {}},
        {"no printer installed", true, C::NoPrinter, true, true, {}, {noPrinter}},
        {"no print system", false, C::Chosen, true, true, {}, {noPrinter}},
        {"default not set", true, C::Chosen, false, true, {{"lpoptions", {"-d", "Office Laser"}}},
         {"Failed to select custom printer"}},
        {"the print system refuses the default", true, C::Chosen, true, false,
         {{"lpoptions", {"-d", "Office Laser"}}}, {"Failed to select custom printer"}},
    };
    SystemHost host;
    OpenSystem(host);
    ASSERT_TRUE(host.Press(1036));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        MessageBoxes boxes;
        FakeLauncher launcher;
        launcher.starts = c.starts;
        launcher.succeeds = c.succeeds;
        RecordingSpooler spooler;
        spooler.choice = c.choice;
        spooler.chosen = "Office Laser";
        platform::SetPrintSpooler(c.installed ? &spooler : nullptr);
        EXPECT_TRUE(host.Press(1474));
        platform::SetPrintSpooler(nullptr);
        // Without a print system the page must not try to open a dialog at all.
        EXPECT_EQ(spooler.dialogs, c.installed ? 1 : 0);
        EXPECT_EQ(launcher.launches, c.launches);
        EXPECT_EQ(boxes.texts, c.messages);
        EXPECT_EQ(host.Active(), Pages::Find<CDlgSystem_Print>());
    }
    // Declared after the loop, when the launchers and message handlers of the cases are gone, so
    // these two start with empty records.
    FakeLauncher launcher;
    MessageBoxes boxes;
    ASSERT_TRUE(host.Press(1488));
    EXPECT_EQ(launcher.launches,
              (std::vector<Launch>{{"xdg-open", {"http://localhost:631/admin/?OP=add-printer"}}}));
    // Opening the page successfully says nothing; only the failed start below gives a message.
    EXPECT_TRUE(boxes.texts.empty());
    launcher.starts = false;
    ASSERT_TRUE(host.Press(1488));
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{
                               "The page for adding a printer could not be opened: no desktop opener."}));
}

TEST(RemoteControlPage, LocalHandsTheFrontPanelBackAndTheTitleKeepsTheTakeover)
{
    SystemHost host;
    CDlgRemoteControl* page = Pages::Find<CDlgRemoteControl>();
    // The page is shown directly because remote control brings it up, with no menu key pressed by
    // the user.
    ShowPageAndFocus(page, int(ControlId::Local));
    ASSERT_EQ(host.Active(), page);
    host.PressTitle();
    EXPECT_EQ(host.Active(), SoftKeyHost().Panel(PanelId::MainMenu));
    // Leaving by the title key only changes the page shown. The host is asked to end the takeover
    // by the Local key alone, once for the one press.
    EXPECT_EQ(host.remoteLeaves, 0);
    ShowPageAndFocus(page, int(ControlId::Local));
    ASSERT_TRUE(host.Press(int(ControlId::Local)));
    EXPECT_EQ(host.remoteLeaves, 1);
}
} // namespace
