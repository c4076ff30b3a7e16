/*
 * Drives the Save/Recall menu pages by key code and checks what reaches the disk, the message
 * boxes and the key captions. A file-backed host receives the pages' save and recall requests and
 * writes short numbered texts, so a file's content tells which save produced it. A fixture builds
 * the page tree over the menu test host, installs that host and captures the boxes. Host, message
 * box handler, file chooser and Touchstone settings are shared by the whole process, so they have
 * to be set before keys are pressed and put back afterwards. The later tests swap in hosts that
 * report a running power test or an instrument still being connected.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "menus/common/pages.h"
#include "menus/common/saverecallpages.h"
#include "menus/menutesthost.h"
#include "menus/system/dlgsave.h"
#include "menus/system/dlgsavesnp.h"
#include "platform/messagebox.h"
#include "testfolder.h"
#include "ui/skinbtn.h"

namespace fs = std::filesystem;

namespace
{
// The main window's part as files in a temporary folder: a "state" is the
// save counter's text, so a test sees which save wrote a file.
class FileHost : public CSaveRecallPagesHost
{
  public:
    // The folders have to exist before the first save, because an ofstream creates a file but not
    // its directory.
    FileHost()
    {
        for (const char* f : {"State", "Channel", "CSV", "FixtureSim"})
            fs::create_directories(dir.File(f));
    }
    std::string StateFolder() const override { return dir.File("State"); }
    std::string ChannelFolder() const override { return dir.File("Channel"); }
    std::string CsvFolder() const override { return dir.File("CSV"); }
    std::string FixtureSimFolder() const override { return dir.File("FixtureSim"); }
    bool SaveState(const std::string& path) override { return Write(path, "state"); }
    // The path is noted before the content is looked at, so a refused recall counts as an attempt
    // too. Only a text starting with "state" is accepted: "state1" passes, "junk" fails.
    bool RecallState(const std::string& path) override
    {
        recalls.push_back(path);
        return Slurp(path).rfind("state", 0) == 0;
    }
    bool SaveChannel(const std::string& path) override { return Write(path, "channel"); }
    bool RecallChannel(const std::string& path) override
    {
        recalls.push_back(path);
        return true;
    }
    bool RecallNotTaken() const override { return notTaken; }
    bool SaveCsv(const std::string& path) override { return Write(path, "csv"); }
    // Keeps the arguments of each Touchstone save so that a test can check the choices made on the
    // pages, since the file itself holds just "snp" and the counter.
    bool SaveTouchstone(const std::string& path, int ports, int arg, const ops::SnpWriterSettings& w) override
    {
        snp.push_back({path, ports, arg, w.formatText, w.mixedMode});
        return Write(path, "snp");
    }
    // Records the name under the slot number the page passes, which counts from 1: the third key
    // arrives here as slot 3.
    bool WriteStateName(int slot, const std::string& name) override
    {
        written[slot] = name;
        return true;
    }
    // Records the request and shows no panel, so the test itself decides which page comes next.
    void ShowPortPanel(int ports, const std::string& title, CBaseDlg*, int entry) override
    {
        portPanels.push_back({ports, entry});
        portTitle = title;
    }
    // The temporary stream is closed at the end of the statement, so a test can read the complete
    // text right after the key press. The counter rises before it is written, which makes the
    // first save end in 1.
    bool Write(const std::string& path, const std::string& what)
    {
        std::ofstream(path, std::ios::binary) << what << ++saves;
        return true;
    }

    struct Snp
    {
        std::string path;
        int ports, arg;
        std::string format;
        int mixed;
    };
    TestFolder dir;
    // One counter serves states, channels, CSV and Touchstone files alike, so the numbers also
    // give the order of saves across kinds.
    int saves = 0;
    // The measurement thread does not stop for a recall (a lost instrument).
    bool notTaken = false;
    // State and channel recalls share this list, in the order they were asked for.
    std::vector<std::string> recalls;
    std::vector<Snp> snp;
    std::map<int, std::string> written;
    std::vector<std::pair<int, int>> portPanels;
    std::string portTitle;
};

// The Save/Recall pages over the menu test host, as the main window links them.
struct SaveRecallPages
{
    // The host is installed before the pages exist, and parents are added before their children:
    // the root page first, then the pages under it, then the three that belong to the Touchstone
    // page.
    explicit SaveRecallPages(MenuTestHost& host)
    {
        SetSaveRecallHost(&files);
        root = Add(host, new CDlgSave(&host.window), PanelId::SaveRecall, host.mainMenu);
        // The casts give the braced list a single element type, without which the loop would not
        // compile.
        for (CBaseDlg* p : {static_cast<CBaseDlg*>(new CDlgSave_State(&host.window)),
                            static_cast<CBaseDlg*>(new CDlgRecall_State(&host.window)),
                            static_cast<CBaseDlg*>(new CDlgSave_Type(&host.window)),
                            static_cast<CBaseDlg*>(new CDlgSave_Channel(&host.window)),
                            static_cast<CBaseDlg*>(new CDlgRecall_Channel(&host.window))})
            Add(host, p, PanelId::None, root);
        snp = Add(host, new CDlgSave_Snp(&host.window), PanelId::None, root);
        for (CBaseDlg* p : {static_cast<CBaseDlg*>(new CDlgSave_Snp_Type(&host.window)),
                            static_cast<CBaseDlg*>(new CDlgSave_Snp_Format(&host.window)),
                            static_cast<CBaseDlg*>(new CDlgSave_Snp_Mixed_PortSel(&host.window))})
            Add(host, p, PanelId::None, snp);
        host.mainMenu->RefreshKeys();
        oldBox = platform::SetMessageBoxHandler(
            [this](const std::string& text, const std::string& caption, unsigned)
            {
                // Caption and text are joined with ": ", so a box without a caption is recorded as
                // ": File bad!". The reply is read when the box opens, so a test has to set the
                // answer before it presses the key.
                boxes.push_back(caption + ": " + text);
                return answer;
            });
        // The settings outlive a fixture, so they are reset here. Otherwise the port count, format
        // or last folder chosen in one test would show up in the next.
        CDlgSave_Snp::Settings() = ops::TouchstoneChoices{};
    }
    // The box handler captures this object, so the previous one has to be back before the object
    // goes. Pages are deleted in reverse order of adding, children before parents, while the file
    // host is still alive and installed.
    ~SaveRecallPages()
    {
        platform::SetMessageBoxHandler(oldBox);
        SetFileChoiceHandler({});
        for (auto it = pages.rbegin(); it != pages.rend(); ++it)
            delete *it;
        SetSaveRecallHost(nullptr);
    }
    // Places the page, links it to its parent, registers it and notes it for deletion. The fixture
    // owns each page added this way.
    CBaseDlg* Add(MenuTestHost& host, CBaseDlg* page, PanelId id, CBaseDlg* parent)
    {
        host.Place(page);
        page->SetParentPanel(parent);
        host.AddPanel(page, id);
        pages.push_back(page);
        return page;
    }

    FileHost files;
    CBaseDlg* root = nullptr;
    CBaseDlg* snp = nullptr;
    std::vector<CBaseDlg*> pages;
    platform::MessageBoxHandler oldBox;
    std::vector<std::string> boxes;
    int answer = platform::kIdYes;
};

// Gives null when the active panel is not a key table page, so callers check the result before
// using it.
CKeyTablePage* Visible(MenuTestHost& host)
{
    return qobject_cast<CKeyTablePage*>(host.Active());
}
} // namespace

TEST(SaveRecallPages, SlotSaveRenameReplaceAndRecall)
{
    MenuTestHost host;
    SaveRecallPages p(host);
    FileHost& f = p.files;
    ASSERT_TRUE(host.Press(1024));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgSave>());
    ASSERT_TRUE(host.Press(1051));
    CDlgSave_State* save = Pages::Find<CDlgSave_State>();
    ASSERT_EQ(host.Active(), save);
    // Keys count from 0 and slots from 1, so Key(2) is slot 3. The caption pads the number, the
    // file name State3.sta does not.
    EXPECT_EQ(save->Key(2).GetCaption(), "State 03");

    // A new slot: written at once, the rename prompt opened.
    ASSERT_TRUE(host.Press(1296));
    const std::string slot3 = f.StateFolder() + "/State3.sta";
    EXPECT_EQ(Slurp(slot3), "state1");
    EXPECT_TRUE(p.boxes.empty());
    EXPECT_EQ(host.stringInputTitle, "Rename state button's name");
    ASSERT_TRUE(host.pendingStringInput);
    // Calling the stored function plays the user confirming the prompt with this text.
    host.pendingStringInput("Filter A");
    EXPECT_EQ(save->Key(2).GetStyle(), 11);
    EXPECT_EQ(save->Key(2).GetValueText(), "Filter A");
    EXPECT_EQ(save->Key(2).GetCheck(), 1);
    EXPECT_EQ(f.written, (std::map<int, std::string>{{3, "Filter A"}}));

    // An existing slot asks Replace, Rename or Cancel.
    struct Case
    {
        int answer;
        const char* content; // of State3.sta afterwards
        bool prompt;
    };
    // The order matters: Cancel and No run first and must leave the first save, "state1". Yes then
    // overwrites it with the second save, "state2".
    for (const Case& c : {Case{platform::kIdCancel, "state1", false}, Case{platform::kIdNo, "state1", true},
                          Case{platform::kIdYes, "state2", false}})
    {
        SCOPED_TRACE(c.answer);
        p.boxes.clear();
        // A prompt left from an earlier press would look like one opened by this press, so it is
        // dropped first.
        host.pendingStringInput = nullptr;
        p.answer = c.answer;
        ASSERT_TRUE(host.Press(1296));
        EXPECT_EQ(p.boxes, (std::vector<std::string>{
                               "Replace or Rename: State File already exists.\nReplace, Rename or Cancel?"}));
        EXPECT_EQ(Slurp(slot3), c.content);
        EXPECT_EQ(bool(host.pendingStringInput), c.prompt);
    }

    // The automatic slot: no prompt when new, a yes/no question when not.
    p.boxes.clear();
    host.pendingStringInput = nullptr;
    ASSERT_TRUE(host.Press(1436));
    EXPECT_TRUE(p.boxes.empty());
    EXPECT_FALSE(host.pendingStringInput);
    EXPECT_EQ(save->Key(11).GetCheck(), 1);
    p.answer = platform::kIdNo;
    ASSERT_TRUE(host.Press(1436));
    EXPECT_EQ(p.boxes.size(), 1u);
    // Slot 3 took saves 1 and 2, so the automatic slot got number 3. Had the press answered with
    // No written anyway, the text would be "state4".
    EXPECT_EQ(Slurp(f.StateFolder() + "/Autorec.sta"), "state3");

    // Recall: slot 3 named and enabled, slot 4 absent.
    host.PressTitle();
    ASSERT_EQ(host.Active(), Pages::Find<CDlgSave>());
    ASSERT_TRUE(host.Press(1052));
    CDlgRecall_State* recall = Pages::Find<CDlgRecall_State>();
    ASSERT_EQ(host.Active(), recall);
    EXPECT_TRUE(recall->Key(2).isEnabled());
    EXPECT_EQ(recall->Key(2).GetStyle(), 8);
    EXPECT_EQ(recall->Key(2).GetValueText(), "Filter A");
    EXPECT_FALSE(recall->Key(3).isEnabled());
    // Without a State4.sta the key is disabled and the press is refused. The list of recalls
    // checked below confirms that nothing was read for it.
    EXPECT_FALSE(host.Press(1297));
    ASSERT_TRUE(host.Press(1296));
    ASSERT_TRUE(host.Press(1437));
    EXPECT_EQ(f.recalls, (std::vector<std::string>{slot3, f.StateFolder() + "/Autorec.sta"}));

    // A damaged file says so.
    std::ofstream(slot3, std::ios::binary) << "junk";
    p.boxes.clear();
    ASSERT_TRUE(host.Press(1296));
    EXPECT_EQ(p.boxes, (std::vector<std::string>{": File bad!"}));
    // A recall the measurement thread did not stop for read no file: the
    // measurement is busy.
    f.notTaken = true;
    // The file still holds "junk", so this recall fails just like the one before. The flag alone
    // changes the message.
    p.boxes.clear();
    ASSERT_TRUE(host.Press(1296));
    EXPECT_EQ(p.boxes, (std::vector<std::string>{": Measurement busy"}));
    f.notTaken = false;

    // A slot whose file went shows its default name again.
    fs::remove(slot3);
    // The file was removed while the page was open, so the test leaves the page and opens it again
    // before it reads the key.
    host.PressTitle();
    ASSERT_TRUE(host.Press(1051));
    EXPECT_EQ(save->Key(2).GetStyle(), 9);
    EXPECT_EQ(save->Key(2).GetValueText(), "");
    // This lookup counts from 0, unlike WriteStateName: index 2 is the slot that was written as 3.
    EXPECT_EQ(f.GetStateName(2), "State3");
}

TEST(SaveRecallPages, DeleteAllStatesKeepsChannelFilesAndSaveTypeShows)
{
    MenuTestHost host;
    SaveRecallPages p(host);
    FileHost& f = p.files;
    // "free.STA" checks that the extension is matched whatever its case, and that a state file
    // outside the numbered slots goes too. "keep.txt" has to survive.
    for (const char* name : {"State1.sta", "Autorec.sta", "free.STA", "keep.txt"})
        std::ofstream(f.StateFolder() + "/" + name) << "x";
    ASSERT_TRUE(host.Press(1024));
    ASSERT_TRUE(host.Press(1053));
    ASSERT_TRUE(host.Press(1453));
    EXPECT_EQ(Slurp(f.ChannelFolder() + "/B"), "channel1");
    EXPECT_EQ(Pages::Find<CDlgSave_Channel>()->Key(1).GetCheck(), 1);
    EXPECT_EQ(Pages::Find<CDlgSave_Channel>()->Key(0).GetCheck(), 0);
    host.PressTitle();

    p.answer = platform::kIdNo;
    ASSERT_TRUE(host.Press(1057));
    EXPECT_TRUE(fs::exists(f.StateFolder() + "/State1.sta"));
    p.answer = platform::kIdYes;
    ASSERT_TRUE(host.Press(1057));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(f.StateFolder()))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, (std::vector<std::string>{"keep.txt"}));
    EXPECT_TRUE(fs::exists(f.ChannelFolder() + "/B"));

    // Delete State: the chosen state file goes; a file of another kind
    // typed past the dialog's filter stays, and the key says why.
    std::ofstream(f.StateFolder() + "/one.sta") << "x";
    const std::string settings = f.dir.File("SysConfig.dat");
    std::ofstream(settings) << "[SysInfo]";
    for (const std::string& chosen : {f.StateFolder() + "/one.sta", settings})
    {
        // The handler refers to the loop variable, so it is set anew in each pass and removed
        // after the loop.
        SetFileChoiceHandler([&](const FileChoice&) -> std::optional<std::string> { return chosen; });
        // Clearing in each pass leaves only the boxes of the last choice, SysConfig.dat, for the
        // check after the loop.
        p.boxes.clear();
        ASSERT_TRUE(host.Press(1056));
    }
    SetFileChoiceHandler({});
    EXPECT_FALSE(fs::exists(f.StateFolder() + "/one.sta"));
    EXPECT_TRUE(fs::exists(settings));
    EXPECT_EQ(p.boxes, (std::vector<std::string>{"Warning: Only state files (*.sta) are deleted here."}));

    ASSERT_TRUE(host.Press(1054));
    CDlgRecall_Channel* rc = Pages::Find<CDlgRecall_Channel>();
    // Only channel B was saved above, so A has no file and its key stays disabled.
    EXPECT_FALSE(rc->Key(0).isEnabled());
    EXPECT_TRUE(rc->Key(1).isEnabled());
    EXPECT_EQ(rc->Key(1).GetCaption(), "State B");
    ASSERT_TRUE(host.Press(1453));
    EXPECT_EQ(f.recalls, (std::vector<std::string>{f.ChannelFolder() + "/B"}));
    host.PressTitle();

    // Save type: the page's key, the root page's value line.
    ASSERT_TRUE(host.Press(1055));
    ASSERT_TRUE(host.Press(1294));
    EXPECT_EQ(f.GetSaveType(), 0);
    EXPECT_EQ(Pages::Find<CDlgSave_Type>()->Key(0).GetCheck(), 1);
    EXPECT_EQ(Pages::Find<CDlgSave_Type>()->TitleKey().GetValueText(), "State");
    // The table's doubled "&" shows as one.
    EXPECT_EQ(Pages::Find<CDlgSave_Type>()->Key(1).GetCaption(), "State & Cal");
    host.PressTitle();
    EXPECT_EQ(Pages::Find<CDlgSave>()->Key(5).GetValueText(), "State");

    // CSV: the dialog starts in the CSV folder, then in the last one used.
    std::vector<std::string> starts;
    const std::string other = f.dir.File("elsewhere");
    fs::create_directories(other);
    SetFileChoiceHandler(
        [&](const FileChoice& c) -> std::optional<std::string>
        {
            // The folder offered is noted before a file elsewhere is returned, so the second press
            // shows whether the page remembered that folder.
            starts.push_back(c.folder);
            return other + "/t.CSV";
        });
    ASSERT_TRUE(host.Press(1288));
    ASSERT_TRUE(host.Press(1288));
    EXPECT_EQ(starts, (std::vector<std::string>{f.CsvFolder(), other}));
    // The channel save was number 1 and the two CSV presses numbers 2 and 3. Both wrote the same
    // file, so the later one remains.
    EXPECT_EQ(Slurp(other + "/t.CSV"), "csv3");
}

TEST(SaveRecallPages, MixedModeChoicesInSelectionOrder)
{
    using V = std::vector<std::string>;
    // The labels are the combinations of as many names as there are ports, drawn from the
    // topology's names in their fixed order. Topology 1 has S1, C2 and D2, so two ports give the
    // three pairs S1-C2, S1-D2 and C2-D2.
    struct Case
    {
        int ports, topology;
        V labels;
    };
    // More ports than the topology has names gives an empty list, as with 3 ports for the two
    // names C1 and D1. Topology 0 gives the same pairs as topology 2.
    const Case cases[] = {
        {1, 4, {"C1", "D1"}},
        {1, 1, {"S1", "C2", "D2"}},
        {1, 3, {"S1", "S2", "C3", "D3"}},
        {1, 2, {"C1", "D1", "C2", "D2"}},
        {2, 4, {"C1-D1"}},
        {2, 1, {"S1-C2", "S1-D2", "C2-D2"}},
        {2, 3, {"S1-S2", "S1-C3", "S1-D3", "S2-C3", "S2-D3", "C3-D3"}},
        {2, 2, {"C1-D1", "C1-C2", "C1-D2", "D1-C2", "D1-D2", "C2-D2"}},
        {3, 1, {"S1-C2-D2"}},
        {3, 3, {"S1-S2-C3", "S1-S2-D3", "S1-C3-D3", "S2-C3-D3"}},
        {3, 2, {"C1-D1-C2", "C1-D1-D2", "C1-C2-D2", "D1-C2-D2"}},
        {3, 4, {}},
        {4, 3, {"S1-S2-C3-D3"}},
        {4, 2, {"C1-D1-C2-D2"}},
        {4, 1, {}},
        {4, 4, {}},
        {2, 0, {"C1-D1", "C1-C2", "C1-D2", "D1-C2", "D1-D2", "C2-D2"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MixedModeChoices(c.ports, c.topology), c.labels) << c.ports << " " << c.topology;
}

TEST(SaveRecallPages, TouchstoneTypeFormatPortsAndSave)
{
    MenuTestHost host;
    SaveRecallPages p(host);
    FileHost& f = p.files;
    ASSERT_TRUE(host.Press(1024));
    ASSERT_TRUE(host.Press(1289));
    CDlgSave_Snp* snp = Pages::Find<CDlgSave_Snp>();
    ASSERT_EQ(host.Active(), snp);
    EXPECT_EQ(snp->Key(0).GetValueText(), "2-Port(s2p)");
    EXPECT_EQ(snp->Key(1).GetCaption(), "Select Port (s2p)");
    EXPECT_EQ(snp->Key(1).GetValueText(), "1-2");
    EXPECT_EQ(snp->Key(2).GetValueText(), "Real-Imaginary");
    EXPECT_FALSE(snp->Key(3).isEnabled());

    // Select Port opens the two-port panel on the current pair.
    ASSERT_TRUE(host.Press(1445));
    EXPECT_EQ(f.portPanels, (std::vector<std::pair<int, int>>{{2, 0}}));
    EXPECT_EQ(f.portTitle, "Select Port");
    // The host showed no port panel, so the test brings the Touchstone page back itself before
    // going on.
    snp->show();

    // 4-port: no port choice.
    ASSERT_TRUE(host.Press(1446));
    ASSERT_TRUE(host.Press(1450));
    // Choosing a type returns to the Touchstone page by itself, without a press on the title.
    ASSERT_EQ(host.Active(), snp);
    EXPECT_EQ(snp->Key(1).GetValueText(), "1-2-3-4");
    EXPECT_FALSE(snp->Key(1).isEnabled());
    ASSERT_TRUE(host.Press(1444));
    ASSERT_TRUE(host.Press(1449));
    EXPECT_EQ(snp->Key(2).GetValueText(), "dB-Angle");

    // No completed sweep: refused in the status bar, no dialog.
    int dialogs = 0;
    FileChoice asked;
    SetFileChoiceHandler(
        [&](const FileChoice& c) -> std::optional<std::string>
        {
            ++dialogs;
            asked = c;
            return f.dir.File("FixtureSim/x.s4p");
        });
    ASSERT_TRUE(host.Press(1443));
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(host.GetPaneText(9), "Sweep in progress...");
    EXPECT_EQ(host.GetPaneState(9), 1);
    // This flag is all that changes between the two presses, so it alone decides between the
    // refusal and the dialog.
    host.Channel().SetSweepDataValid(1);
    ASSERT_TRUE(host.Press(1443));
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(asked.defaultExt, "s4p");
    EXPECT_EQ(asked.filter, "4-Port Touchstone Files (*.s4p)|*.s4p||");
    EXPECT_EQ(asked.folder, f.FixtureSimFolder());
    ASSERT_EQ(f.snp.size(), 1u);
    EXPECT_EQ(f.snp[0].ports, 4);
    EXPECT_EQ(f.snp[0].format, "dB-Angle");
    // The remembered folder is the chosen path without its file name.
    EXPECT_EQ(CDlgSave_Snp::Settings().lastFolder, f.FixtureSimFolder());
}

TEST(SaveRecallPages, TouchstoneDefaultNameIsTheLocalTime)
{
    // tm counts years from 1900 and months from 0, so 124 and 0 mean January 2024. With tm_isdst
    // at -1, mktime works out daylight saving itself, so the local time comes back unchanged in
    // whatever zone the test runs.
    std::tm t{};
    t.tm_year = 124;
    t.tm_mon = 0;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 59;
    t.tm_isdst = -1;
    EXPECT_EQ(CDlgSave_Snp::MakeDefaultFileName(std::mktime(&t)), "20240131235959");
}

TEST(SaveRecallPages, TwoPortInstrumentOffersOneAndTwoPortFiles)
{
    MenuTestHost host(2);
    SaveRecallPages p(host);
    ASSERT_TRUE(host.Press(1024));
    ASSERT_TRUE(host.Press(1289));
    ASSERT_TRUE(host.Press(1446));
    CKeyTablePage* type = Visible(host);
    ASSERT_NE(type, nullptr);
    // Keys 2 and 3 stand for the larger port counts. On a two-port instrument they are not shown
    // at all, rather than shown disabled.
    EXPECT_EQ(type->ShownKey(2), nullptr);
    EXPECT_EQ(type->ShownKey(3), nullptr);
    EXPECT_TRUE(host.Press(1447));
}

TEST(SaveRecallPages, ShortcutsMakeSaveOrRecallCurrent)
{
    MenuTestHost host;
    SaveRecallPages p(host);
    // The second number is the key expected to be current on the Save page. The int casts give all
    // pairs one type, as the braced list requires.
    for (const auto& [code, current] :
         {std::pair{int('4'), 0}, std::pair{int('5'), 1}, std::pair{120, 0}, std::pair{123, 1}})
    {
        // Each pass starts from the main menu, so the page cannot still be open from the shortcut
        // before.
        host.mainMenu->show();
        CSoftKeyNav::Instance().DispatchKey(code);
        EXPECT_EQ(host.Active(), Pages::Find<CDlgSave>()) << code;
        EXPECT_EQ(Pages::Find<CDlgSave>()->GetCurSel(), current) << code;
    }
}

namespace
{
class PowerTestFileHost : public FileHost
{
  public:
    bool IsPowerTestRunning() const override { return running; }
    bool running = true;
};
} // namespace

// While the power test runs, the state and channel keys neither save nor
// recall: "Measurement busy" at once. Before, a save stored the test's
// points and frequency, and a recall waited out its hand-shake and showed
// "File bad!".
TEST(SaveRecallPages, NoStateIsSavedOrRecalledWhileThePowerTestRuns)
{
    MenuTestHost host;
    SaveRecallPages p(host);
    // Takes over from the fixture's own host. It is declared after the fixture and therefore
    // destroyed first, so the fixture's host has to be installed again at the end.
    PowerTestFileHost files;
    SetSaveRecallHost(&files);
    const std::string slot3 = files.StateFolder() + "/State3.sta";
    const std::string channelA = files.ChannelFolder() + "/A";
    // Both files are written directly, past the host's counter, so it still stands at 0. They have
    // to exist for the recall keys to be enabled.
    std::ofstream(slot3, std::ios::binary) << "state0";
    std::ofstream(channelA, std::ios::binary) << "channel0";
    // A key code means something different on each page: 1296 is slot 3 and 1452 channel A, saved
    // from the first page of each kind and recalled from the second.
    const struct
    {
        int page, key;
    } keys[] = {{1051, 1296}, {1052, 1296}, {1053, 1452}, {1054, 1452}};
    ASSERT_TRUE(host.Press(1024));
    // The running test comes first, while the prepared files are untouched. The second round
    // proves that the same keys do work once it has ended.
    for (const bool running : {true, false})
    {
        files.running = running;
        for (const auto& k : keys)
        {
            SCOPED_TRACE(std::to_string(running) + " " + std::to_string(k.page));
            if (host.Active() != Pages::Find<CDlgSave>())
                host.PressTitle();
            ASSERT_EQ(host.Active(), Pages::Find<CDlgSave>());
            ASSERT_TRUE(host.Press(k.page));
            p.boxes.clear();
            // Slot 3 already has a file, so the save in the second round asks first, and Yes lets
            // it replace the file.
            p.answer = platform::kIdYes;
            const int saves = files.saves;
            const size_t recalls = files.recalls.size();
            ASSERT_TRUE(host.Press(k.key));
            // Adds new saves and new recalls, so one number covers both kinds of key: 0 when
            // refused, 1 when carried out.
            const int done = files.saves - saves + int(files.recalls.size() - recalls);
            if (running)
            {
                EXPECT_EQ(p.boxes, (std::vector<std::string>{": Measurement busy"}));
                EXPECT_EQ(done, 0);
            }
            else
                EXPECT_EQ(done, 1);
        }
    }
    EXPECT_EQ(Slurp(slot3), "state1"); // the one save of the keys without the test
    SetSaveRecallHost(&p.files);
}

namespace
{
class ConnectingFileHost : public FileHost
{
  public:
    MeasureState GetMeasureState() const override { return state; }
    MeasureState state = MeasureState::Reconnect;
};
} // namespace

// While the measurement thread connects to the instrument (none attached yet,
// or the link lost), the recall keys do nothing and tell nothing: no
// hand-shake would park the thread for the recall. Before, the window waited
// the hand-shake out and called a sound file bad.
TEST(SaveRecallPages, NothingIsRecalledWhileTheInstrumentIsBeingConnected)
{
    MenuTestHost host;
    SaveRecallPages p(host);
    ConnectingFileHost files;
    SetSaveRecallHost(&files);
    const std::string autorec = files.StateFolder() + "/Autorec.sta";
    // The texts start with "state" so that the host accepts them. A box in the sweeping round
    // would therefore not come from a bad file.
    std::ofstream(files.StateFolder() + "/State3.sta", std::ios::binary) << "state0";
    std::ofstream(autorec, std::ios::binary) << "state0";
    std::ofstream(files.ChannelFolder() + "/A", std::ios::binary) << "channel0";
    SetFileChoiceHandler([&](const FileChoice&) -> std::optional<std::string> { return autorec; });
    // Covers a numbered slot, the automatic slot, a file picked in the dialog and a channel. The
    // dialog is answered by the handler above with the automatic slot's file.
    const struct
    {
        int page, key;
    } keys[] = {{1052, 1296}, {1052, 1437}, {1052, 1438}, {1054, 1452}};
    ASSERT_TRUE(host.Press(1024));
    for (const MeasureState state : {MeasureState::Reconnect, MeasureState::Sweeping})
    {
        files.state = state;
        for (const auto& k : keys)
        {
            SCOPED_TRACE(std::to_string(int(state)) + " " + std::to_string(k.key));
            if (host.Active() != Pages::Find<CDlgSave>())
                host.PressTitle();
            ASSERT_EQ(host.Active(), Pages::Find<CDlgSave>());
            ASSERT_TRUE(host.Press(k.page));
            p.boxes.clear();
            const size_t recalls = files.recalls.size();
            ASSERT_TRUE(host.Press(k.key));
            // The press is accepted in both states, but only the sweeping one reaches the host.
            // Unlike during a power test, the refusal opens no box.
            EXPECT_EQ(files.recalls.size() - recalls, state == MeasureState::Reconnect ? 0u : 1u);
            EXPECT_EQ(p.boxes, std::vector<std::string>{});
        }
    }
    // Both the chooser and the installed host refer to locals of this test, so they are released
    // before those go out of scope.
    SetFileChoiceHandler({});
    SetSaveRecallHost(&p.files);
}
