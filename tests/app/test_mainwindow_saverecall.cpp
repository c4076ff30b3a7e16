// The Save/Recall pages and the MMEMory commands against the real main
// window: a slot saved from the keys comes back, a remote store of the same
// state writes the same bytes, a remote recall completes before *OPC?
// answers, the Touchstone pages write files scikit-rf reads, and names that
// would leave the data folders touch nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/mainwindow/mainwindow.h"
#include "core/appconfig.h"
#include "core/globals.h"
#include "fixture/fixturesimulator.h"
#include "mainwindowfolder.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/system/dlgsave.h"
#include "menus/system/dlgsavesnp.h"
#include "model/channel.h"
#include "model/trace.h"
#include "ops/saverecallhost.h"
#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpierrorqueue.h"
#include "remotelink.h"
#include "scikitrf.h"
#include "softkeypress.h"
#include "sourcedir.h"
#include "ui/dlgstringinput.h"
#include "ui/skinbtn.h"

namespace fs = std::filesystem;

namespace
{
class SaveRecallWindow : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const std::string p = m_window.folder.Path() + "/";
        for (auto [field, name] :
             {std::pair{&Config().m_strStateFolder, "State"},
              std::pair{&Config().m_strChannelFolder, "Channel"}, std::pair{&Config().m_strCsvFolder, "CSV"},
              std::pair{&Config().m_strFixtureSimFolder, "FixtureSim"},
              std::pair{&Config().m_strJpgFolder, "JPG"}, std::pair{&Config().m_strLimitFolder, "Limit"},
              std::pair{&Config().m_strSegmentFolder, "Segment"}})
        {
            m_saved.emplace_back(field, *field);
            *field = p + name;
            fs::create_directories(*field);
        }
        RemoteModeFlag = 1;
        Instrument().connected = 1;
        ASSERT_TRUE(dlg.Create());
        dlg.InstallRemoteHost();
        CDlgSave_Snp::Settings() = ops::TouchstoneChoices{};
        g_ScpiErrorQueue.Clear();
    }
    void TearDown() override
    {
        dlg.ReleaseRemoteHost();
        SetFileChoiceHandler({});
        Instrument().connected = 0;
        RemoteModeFlag = 0;
        for (auto& [field, value] : m_saved)
            *field = value;
        g_ScpiErrorQueue.Clear();
    }
    std::string State(const std::string& name) const { return Config().m_strStateFolder + "/" + name; }
    CBaseDlg* Shown() { return CSoftKeyNav::Instance().GetActivePanel(); }
    void Keys(std::initializer_list<int> ids)
    {
        for (int id : ids)
        {
            ASSERT_TRUE(PressSoftKey(id)) << id;
            QApplication::processEvents();
        }
    }
    MainWindowFolder m_window{platform::kIdYes, 2};
    std::vector<std::pair<std::string*, std::string>> m_saved;
    CMainWindow dlg;
};

// Every line but the date, which is the time of writing.
std::string WithoutDate(const std::string& text)
{
    std::string out;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(start, end - start);
        if (line.find("Date") == std::string::npos)
            out += line;
        start = end;
    }
    return out;
}
} // namespace

TEST_F(SaveRecallWindow, SlotSavedFromTheKeysComesBackAndMatchesTheRemoteStore)
{
    CChannel& ch = *dlg.GetChannel(0);
    ch.SetSweepPoints(151, true);
    dlg.ShowSoftkeyPanel(PanelClass::CDlgMainMenu);
    Keys({1024, 1051, 1296});
    ASSERT_TRUE(fs::exists(State("State3.sta")));
    // The text-entry panel names the slot.
    auto* text = qobject_cast<CDlgStringInput*>(dlg.StringInput());
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(text->isVisible());
    EXPECT_EQ(text->GetTitle(), "Rename state button's name");
    EXPECT_EQ(text->GetMode(), 2);
    text->Edit().setText("Filter A");
    text->ApplyText();
    QApplication::processEvents();
    CDlgSave_State* save = Pages::Find<CDlgSave_State>();
    EXPECT_EQ(save->Key(2).GetValueText(), "Filter A");
    EXPECT_EQ(dlg.GetStateName(2), "Filter A");
    EXPECT_NE(Slurp(Config().SysConfigPath()).find("State3=Filter A"), std::string::npos);

    ch.SetSweepPoints(51, true);
    PressTitleKey();
    Keys({1052});
    EXPECT_EQ(Pages::Find<CDlgRecall_State>()->Key(2).GetValueText(), "Filter A");
    Keys({1296});
    EXPECT_EQ(ch.GetPoints(), 151);

    EXPECT_EQ(RunRemote({"MMEM:STOR \"remote.sta\"", "*OPC?"}), "+1\n");
    EXPECT_EQ(Slurp(State("remote.sta")), Slurp(State("State3.sta")));

    ch.SetSweepPoints(51, true);
    EXPECT_EQ(RunRemote({"MMEM:LOAD \"remote.sta\"", "*OPC?"}), "+1\n");
    EXPECT_EQ(ch.GetPoints(), 151);
    EXPECT_EQ(RunRemote({"SYST:ERR?"}).substr(0, 2), "+0");

    // The save type from the remote side shows on the pages.
    EXPECT_EQ(RunRemote({"MMEM:STOR:STYP CDST", "MMEM:STOR:STYP?"}), "CDSTate\n");
    EXPECT_EQ(CMainWindow::GetSaveType(), 3);
    EXPECT_EQ(Pages::Find<CDlgSave>()->Key(5).GetValueText(), "All");
    EXPECT_EQ(RunRemote({"MMEM:STOR:STYP ALL", "SYST:ERR?"}).substr(0, 5), "-220,");
}

// The text-entry panel, asked for by another key while it is open for a
// state key's name, opens anew for the text that key sets: its title, its
// text and what Enter changes are that key's, and the state key keeps its
// name.
TEST_F(SaveRecallWindow, TheTextPanelOpenedOverAnotherTextEntersTheNewOne)
{
    constexpr int kDisplayKey = 1020;
    constexpr int kEditTitleKey = 1140;
    constexpr int kKitLabelMode = 3;
    dlg.ShowSoftkeyPanel(PanelClass::CDlgMainMenu);
    Keys({1024, 1051, 1296});
    auto* text = qobject_cast<CDlgStringInput*>(dlg.StringInput());
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(text->isVisible());
    ASSERT_EQ(text->GetMode(), 2);
    const std::string stateName = dlg.GetStateName(2);
    const std::string offered = text->Edit().text().toStdString();

    dlg.ShowSoftkeyPanel(PanelClass::CDlgMainMenu);
    Keys({kDisplayKey, kEditTitleKey});
    ASSERT_TRUE(text->isVisible());
    EXPECT_EQ(text->GetMode(), 0);
    EXPECT_EQ(text->GetTitle(), "Edit Channel1 Title");
    EXPECT_NE(text->Edit().text().toStdString(), offered) << "the state key's name is not offered as a title";
    text->Edit().setText("Title X");
    text->ApplyText();
    QApplication::processEvents();
    EXPECT_EQ(dlg.GetChannel(0)->GetChannelTitle(), "Title X");
    EXPECT_EQ(dlg.GetStateName(2), stateName);

    // The same for a kit's label asked for over the open title.
    Keys({kEditTitleKey});
    ASSERT_TRUE(text->isVisible());
    std::string label;
    MenuHost().ShowTextEntry(
        kKitLabelMode, "STD Rename", [] { return std::string("Kit A"); },
        [&label](const std::string& entered) { label = entered; });
    QApplication::processEvents();
    ASSERT_TRUE(text->isVisible());
    EXPECT_EQ(text->GetMode(), kKitLabelMode);
    EXPECT_EQ(text->GetTitle(), "STD Rename");
    EXPECT_EQ(text->Edit().text().toStdString(), "Kit A");
    text->Edit().setText("Kit B");
    text->ApplyText();
    QApplication::processEvents();
    EXPECT_EQ(label, "Kit B");
    EXPECT_EQ(dlg.GetChannel(0)->GetChannelTitle(), "Title X");
}

TEST_F(SaveRecallWindow, ANameWithAFolderIsTakenFromTheProgramFolder)
{
    // A bare name lies in the command's folder; a name with a folder, in
    // either separator, is taken from the program folder as it stands and
    // must still end in the command's own folder.
    const std::string csv = Config().m_strCsvFolder;
    struct Case
    {
        std::string command;
        std::string written; // empty: refused, nothing written
    } cases[] = {
        {"MMEM:STOR \"bare.sta\"", State("bare.sta")},
        {"MMEM:STOR \"State\\t1.sta\"", State("t1.sta")},
        {"MMEM:STOR \"State/sub/t2.sta\"", State("sub/t2.sta")},
        {"MMEM:STOR:FDAT \"CSV\\tr1.CSV\"", csv + "/tr1.CSV"},
        {"MMEM:STOR \"sub\\t3.sta\"", ""},
        {"MMEM:STOR \"CSV\\t4.sta\"", ""},
    };
    for (const Case& c : cases)
    {
        g_ScpiErrorQueue.Clear();
        const std::string reply = RunRemote({c.command, "*OPC?", "SYST:ERR?"});
        if (c.written.empty())
        {
            EXPECT_EQ(reply.substr(0, 8), "+1\n-257,") << c.command;
            continue;
        }
        EXPECT_EQ(reply.substr(0, 5), "+1\n+0") << c.command << ": " << reply;
        EXPECT_TRUE(fs::is_regular_file(c.written)) << c.command;
    }
    EXPECT_FALSE(fs::exists(State("State")));
    EXPECT_FALSE(fs::exists(m_window.folder.Path() + "/sub"));
    EXPECT_FALSE(fs::exists(csv + "/t4.sta"));
    EXPECT_FALSE(fs::exists(State("CSV")));
    // Loaded the same way.
    EXPECT_EQ(RunRemote({"MMEM:LOAD \"State\\t1.sta\"", "*OPC?", "SYST:ERR?"}).substr(0, 5), "+1\n+0");
}

TEST_F(SaveRecallWindow, NamesThatLeaveTheDataFoldersTouchNothing)
{
    const std::string outside = m_window.folder.Path() + "/outside";
    fs::create_directories(outside);
    {
        std::ofstream(outside + "/secret.sta") << "secret";
    }
    fs::create_symlink(outside, Config().m_strStateFolder + "/link");
    ASSERT_EQ(RunRemote({"MMEM:STOR \"kept.sta\"", "*OPC?"}), "+1\n");
    const std::string kept = Slurp(State("kept.sta"));
    const std::string sysConfig = Slurp(m_window.folder.Path() + "/SysConfig.dat");
    const std::string bad[] = {
        "MMEM:STOR \"../x.sta\"",
        "MMEM:STOR \"" + outside + "/x.sta\"",
        "MMEM:STOR \"State/link/x.sta\"",
        "MMEM:STOR \"link/x.sta\"",
        "MMEM:STOR \"a\x01.sta\"",
        "MMEM:STOR \"C:\\x.sta\"",
        "MMEM:LOAD \"State/link/secret.sta\"",
        "MMEM:LOAD \"../outside/secret.sta\"",
        "MMEM:STOR:FDAT \"../x.csv\"",
        "MMEM:STOR:SNP \"../x.s2p\"",
        "MMEM:STOR:IMAG \"/tmp/../" + outside.substr(1) + "/x.png\"",
        "MMEM:TRAN? \"State/link/secret.sta\"",
        "MMEM:TRAN? \"" + outside + "/secret.sta\"",
        "MMEM:TRAN? \"SysConfig.dat\"",
        "MMEM:COPY \"State/kept.sta\",\"outside/copy.sta\"",
        "MMEM:COPY \"State/link/secret.sta\",\"State/copy.sta\"",
        "MMEM:DEL \"outside/secret.sta\"",
        "MMEM:DEL \"State/link\"",
        "MMEM:MDIR \"../made\"",
        "MMEM:STOR:LIM \"../x.lim\"",
        "MMEM:STOR:RLIM \"" + outside + "/x.rlm\"",
        "MMEM:STOR:SEGM \"State/link/x.seg\"",
        "MMEM:LOAD:LIM \"State/link/secret.sta\"",
        "MMEM:LOAD:SEGM \"" + outside + "/secret.sta\"",
        "MMEM:STOR:CKIT3 \"./SysConfig.dat\"",
        "MMEM:STOR:CKIT3 \"../outside/x.ckd\"",
        "MMEM:LOAD:CKIT3 \"../outside/secret.sta\"",
    };
    for (const std::string& command : bad)
    {
        g_ScpiErrorQueue.Clear();
        const std::string reply = RunRemote({command, "SYST:ERR?"});
        EXPECT_EQ(reply.substr(0, 5), "-257,") << command << ": " << reply;
    }
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(outside))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, (std::vector<std::string>{"secret.sta"}));
    EXPECT_EQ(Slurp(outside + "/secret.sta"), "secret");
    EXPECT_FALSE(fs::exists(m_window.folder.Path() + "/made"));
    EXPECT_FALSE(fs::exists(m_window.folder.Path() + "/x.lim"));
    EXPECT_EQ(Slurp(m_window.folder.Path() + "/SysConfig.dat"), sysConfig);
    // A bare kit name is a kit file of the Limit folder, never the program's.
    g_ScpiErrorQueue.Clear();
    EXPECT_EQ(RunRemote({"MMEM:STOR:CKIT3 \"SysConfig.dat\"", "SYST:ERR?"}).substr(0, 3), "+0,");
    EXPECT_TRUE(fs::exists(Config().m_strLimitFolder + "/SysConfig.dat"));
    EXPECT_EQ(Slurp(m_window.folder.Path() + "/SysConfig.dat"), sysConfig);
    EXPECT_FALSE(fs::exists(State("copy.sta")));
    EXPECT_EQ(Slurp(State("kept.sta")), kept);

    // Inside, the same commands work.
    const std::string block = RunRemote({"MMEM:TRAN? \"State/kept.sta\""});
    char header[16];
    std::snprintf(header, sizeof header, "#6%06zu", kept.size());
    EXPECT_EQ(block, header + kept);
    EXPECT_EQ(RunRemote({"MMEM:COPY \"State/kept.sta\",\"State/copy.sta\"", "SYST:ERR?"}).substr(0, 2), "+0");
    EXPECT_EQ(Slurp(State("copy.sta")), kept);
    EXPECT_EQ(
        RunRemote({"MMEM:DEL \"State/copy.sta\"", "MMEM:DEL \"State/copy.sta\"", "SYST:ERR?"}).substr(0, 5),
        "-256,");
    EXPECT_EQ(RunRemote({"MMEM:MDIR \"State/sub/deeper\"", "SYST:ERR?"}).substr(0, 2), "+0");
    EXPECT_TRUE(fs::is_directory(State("sub/deeper")));
    EXPECT_EQ(RunRemote({"MMEM:STOR \"D:\\sub\\d.sta\"", "*OPC?"}), "+1\n");
    EXPECT_TRUE(fs::exists(State("sub/d.sta")));
    const std::string listing = RunRemote({"MMEM:CAT? \"State\\\""});
    // Each entry after one comma, the size of the one before it.
    const std::size_t entry = listing.find(",kept.sta,," + std::to_string(kept.size()));
    ASSERT_NE(entry, std::string::npos) << listing;
    EXPECT_TRUE(entry > 0 && std::isdigit(static_cast<unsigned char>(listing[entry - 1]))) << listing;
    // A folder outside lists nothing and is refused.
    EXPECT_EQ(RunRemote({"MMEM:CAT? \"" + outside + "/\"", "SYST:ERR?"}).substr(0, 9), "0,0\n-257,");
    EXPECT_EQ(RunRemote({"MMEM:STOR \"TEST.STA\"", "SYST:ERR?"}).substr(0, 5), "-257,");
    EXPECT_EQ(RunRemote({"MMEM:LOAD \"missing.sta\"", "SYST:ERR?"}).substr(0, 5), "-256,");
}

TEST_F(SaveRecallWindow, RemoteStatesGoToDriveDWhenItHoldsTheStateFolder)
{
    // With a drive D the State folder is its root, outside the program
    // folder, and no State folder lies beside the program.
    TestFolder drive;
    const std::string driveD = drive.Path() + "/";
    fs::remove_all(Config().m_strStateFolder);
    Config().m_strStateFolder = driveD;
    CChannel& ch = *dlg.GetChannel(0);
    ch.SetSweepPoints(151, true);

    EXPECT_EQ(RunRemote({"MMEM:STOR \"bare.sta\"", "MMEM:STOR \"D:\\drive.sta\"", "*OPC?", "SYST:ERR?"}),
              "+1\n+0,\"No error\"\n");
    EXPECT_TRUE(fs::exists(driveD + "bare.sta"));
    EXPECT_TRUE(fs::exists(driveD + "drive.sta"));
    ch.SetSweepPoints(51, true);
    EXPECT_EQ(RunRemote({"MMEM:LOAD \"bare.sta\"", "*OPC?", "SYST:ERR?"}), "+1\n+0,\"No error\"\n");
    EXPECT_EQ(ch.GetPoints(), 151);
    ch.SetSweepPoints(51, true);
    EXPECT_EQ(RunRemote({"MMEM:LOAD \"D:\\drive.sta\"", "*OPC?", "SYST:ERR?"}), "+1\n+0,\"No error\"\n");
    EXPECT_EQ(ch.GetPoints(), 151);
    EXPECT_NE(RunRemote({"MMEM:CAT? \"D:\\\""}).find(",bare.sta,,"), std::string::npos);
    // The file service's bare names stay in the program folder.
    EXPECT_EQ(RunRemote({"MMEM:MDIR \"CSV/made\"", "SYST:ERR?"}), "+0,\"No error\"\n");
    EXPECT_TRUE(fs::is_directory(Config().m_strCsvFolder + "/made"));
    EXPECT_EQ(RunRemote({"MMEM:DEL \"CSV/made\"", "SYST:ERR?"}), "+0,\"No error\"\n");
    EXPECT_FALSE(fs::exists(Config().m_strCsvFolder + "/made"));
    EXPECT_FALSE(fs::exists(m_window.folder.Path() + "/State"));
}

TEST_F(SaveRecallWindow, TouchstonePagesWriteWhatTheRemoteStoreWrites)
{
    if (!ScikitRfReader::Available())
        GTEST_SKIP() << "no Debian python";
    CChannel& ch = *dlg.GetChannel(0);
    ch.SetSweepPoints(21, true);
    ch.SetSweepDataValid(1);
    const std::string page = Config().m_strFixtureSimFolder + "/page.s2p";
    SetFileChoiceHandler([&](const FileChoice&) -> std::optional<std::string> { return page; });
    dlg.ShowSoftkeyPanel(PanelClass::CDlgMainMenu);
    Keys({1024, 1289, 1443});
    ASSERT_TRUE(fs::exists(page));
    ASSERT_FALSE(m_window.boxes.empty());
    EXPECT_EQ(m_window.boxes.back(), "Saved to " + page) << "the user is told where the file went";
    EXPECT_EQ(RunRemote({"MMEM:STOR:SNP:TYPE:S2P 2,1", "MMEM:STOR:SNP:TYPE:S2P?"}), "+1,+2\n");
    EXPECT_EQ(RunRemote({"MMEM:STOR:SNP \"remote.s2p\"", "SYST:ERR?"}).substr(0, 2), "+0");
    EXPECT_EQ(WithoutDate(Slurp(Config().m_strFixtureSimFolder + "/remote.s2p")), WithoutDate(Slurp(page)));
    EXPECT_EQ(ScikitRfReader::Shape(page), "ok 2 21");
    EXPECT_EQ(RunRemote({"MMEM:STOR:SNP \"x.s1p\"", "SYST:ERR?"}).substr(0, 5), "-220,");

    // Mixed mode: a balanced trace with the fixture on.
    ch.GetFixtureSimulator()->SetEnabled(true);
    ch.GetFixtureSimulator()->SetBalancedTopology(4);
    ch.GetTrace(0)->SetBalanced(1);
    PressTitleKey();
    Keys({1289});
    CDlgSave_Snp* snp = Pages::Find<CDlgSave_Snp>();
    ASSERT_TRUE(snp->Key(3).isEnabled());
    Keys({1924});
    EXPECT_EQ(snp->Key(3).GetValueText(), "ON");
    EXPECT_EQ(snp->Key(1).GetValueText(), "C1-D1");
    const std::string mixed = Config().m_strFixtureSimFolder + "/mixed.s2p";
    SetFileChoiceHandler([&](const FileChoice&) -> std::optional<std::string> { return mixed; });
    Keys({1443});
    EXPECT_NE(Slurp(mixed).find("Sdd11"), std::string::npos);
    EXPECT_EQ(ScikitRfReader::Shape(mixed), "ok 2 21");
}

// A state keeps the topology and the balanced flags, not the balanced
// names: a trace recalled balanced under a topology whose parameters do not
// hold the name it had before the recall (a preset's "Sdd11" under SE-Bal,
// which reads as zero) shows the topology's first parameter, from an
// instrument state and from a channel state alike; a name the topology
// holds stays.
TEST_F(SaveRecallWindow, ARecalledBalancedTraceShowsAParameterOfItsTopology)
{
    CChannel& ch = *dlg.GetChannel(0);
    CFixtureSimulator& f = *ch.GetFixtureSimulator();
    ch.SetTraceCount(2);
    f.SetEnabled(true);
    f.SetBalancedTopology(1);
    ch.GetTrace(0)->SetBalanced(1);
    ch.GetTrace(0)->SetBalancedParameterName("Scs21");
    ch.GetTrace(1)->SetBalancedParameterName("Sds21");
    ASSERT_EQ(RunRemote({"MMEM:STOR \"sebal.sta\"", "MMEM:STOR:CHAN B", "SYST:ERR?"}).substr(0, 2), "+0");
    for (const char* recall : {"MMEM:LOAD \"sebal.sta\"", "MMEM:LOAD:CHAN B"})
    {
        f.SetBalancedTopology(4);
        ch.GetTrace(0)->SetBalancedParameterName("Sdd11");
        ch.GetTrace(1)->SetBalancedParameterName("Ssd12");
        ASSERT_EQ(RunRemote({recall, "*OPC?"}), "+1\n") << recall;
        EXPECT_EQ(RunRemote({"SYST:ERR?"}).substr(0, 2), "+0") << recall;
        EXPECT_EQ(f.GetBalancedTopology(), 1) << recall;
        EXPECT_EQ(ch.GetTrace(0)->IsBalanced(), 1) << recall;
        EXPECT_EQ(ch.GetTrace(0)->GetBalancedParameterName(), "Sss11") << recall;
        EXPECT_EQ(ch.GetTrace(1)->GetBalancedParameterName(), "Ssd12") << recall;
    }
}

// While the power test runs (its page's start to Exit Mode) the measurement
// thread serves no save or preset hand-shake: the Touchstone saves (the
// Touchstone page's Save File, MMEM:STOR:SNP, SENS:SNP:FORM:SAVE) and the
// preset (SYST:PRES, *RST, the Preset keys) are refused at once with
// "Measurement busy" and change nothing. Before, each waited out its
// hand-shake's bound (10 s, 60 s for SENS:SNP) and then reported a file
// not written or a busy preset.
TEST_F(SaveRecallWindow, NoTouchstoneSaveNorPresetWhileThePowerTestRuns)
{
    CChannel& ch = *dlg.GetChannel(0);
    ch.SetSweepPoints(21, true);
    ch.SetSweepDataValid(1);
    const std::string page = Config().m_strFixtureSimFolder + "/page.s2p";
    SetFileChoiceHandler([&](const FileChoice&) -> std::optional<std::string> { return page; });
    const std::string busy = "-200,\"Execution error;Measurement busy;";
    for (const bool running : {true, false})
    {
        SCOPED_TRACE(running ? "running" : "after Exit Mode");
        MenuHost().SetPowerTestMode(running ? 1 : 0);
        dlg.ShowSoftkeyPanel(PanelClass::CDlgMainMenu);
        m_window.boxes.clear();
        Keys({1024, 1289, 1443});
        EXPECT_EQ(fs::exists(page), !running);
        ASSERT_FALSE(m_window.boxes.empty());
        EXPECT_EQ(m_window.boxes.back(), running ? "Measurement busy" : "Saved to " + page);
        const struct
        {
            std::string message, file;
        } stores[] = {{"MMEM:STOR:SNP \"remote.s2p\"", "remote.s2p"},
                      {"SENS1:SNP0:FORMAT2:SAVE \"sense.s2p\"", "sense.s2p"}};
        for (const auto& st : stores)
        {
            const std::string error = RunRemote({st.message, "SYST:ERR?"});
            if (running)
                EXPECT_EQ(error.substr(0, busy.size()), busy) << st.message;
            else
                EXPECT_EQ(error, "+0,\"No error\"\n") << st.message;
            EXPECT_EQ(fs::exists(Config().m_strFixtureSimFolder + "/" + st.file), !running) << st.message;
        }
        for (const char* preset : {"SYST:PRES", "*RST"})
        {
            ch.SetSweepPoints(21, true);
            const std::string reply = RunRemote({preset, "*OPC?", "SYST:ERR?"});
            EXPECT_EQ(reply.substr(0, 3), "+1\n") << preset;
            if (running)
                EXPECT_EQ(reply.substr(3, busy.size()), busy) << preset;
            else
                EXPECT_EQ(reply.substr(3), "+0,\"No error\"\n") << preset;
            EXPECT_EQ(dlg.GetChannel(0)->GetPoints(), running ? 21 : 201) << preset;
        }
        dlg.GetChannel(0)->SetSweepPoints(21, true);
        m_window.boxes.clear();
        MenuHost().Preset(); // the Preset key's, once its OK is pressed
        EXPECT_EQ(m_window.boxes,
                  running ? std::vector<std::string>{"Measurement busy"} : std::vector<std::string>{});
        EXPECT_EQ(dlg.GetChannel(0)->GetPoints(), running ? 21 : 201);
        dlg.GetChannel(0)->SetSweepDataValid(1);
    }
}

// A limit table loaded by remote command is the active trace's, and its
// limit arrays are those of the loaded table, not of the one before.
TEST_F(SaveRecallWindow, RemoteLimitTableLoadRebuildsTheLimitArrays)
{
    CChannel& ch = *dlg.GetChannel(0);
    CTrace& t = *ch.GetTrace(ch.GetActiveTrace());
    const int n = ch.GetPoints();
    ASSERT_GT(n, 2);
    const double first = ch.GetStimulusArray()[0], last = ch.GetStimulusArray()[n - 1];
    t.SetLimitTestOn(1);
    t.ReplaceLimitSegments({{1, first, last, -3, -3}});
    ASSERT_EQ(RunRemote({"MMEM:STOR:LIM \"w.lim\"", "SYST:ERR?"}).substr(0, 2), "+0");
    ASSERT_TRUE(fs::exists(Config().m_strLimitFolder + "/w.lim"));
    t.ReplaceLimitSegments({{1, first, last, -7, -7}});
    ch.RebuildTraceLimits(t);
    ASSERT_EQ(t.GetUpperLimits()[n / 2], -7);
    EXPECT_EQ(RunRemote({"MMEM:LOAD:LIM \"w.lim\"", "SYST:ERR?"}).substr(0, 2), "+0");
    ASSERT_EQ(t.GetLimitSegments().size(), 1u);
    EXPECT_EQ(t.GetLimitSegments()[0].dResponseStart, -3);
    EXPECT_EQ(t.GetUpperLimits()[n / 2], -3);
    EXPECT_EQ(RunRemote({"MMEM:LOAD:LIM \"none.lim\"", "SYST:ERR?"}).substr(0, 5), "-256,");
}

// Exit and start again: the set-up saved in the automatic slot is what the
// next start recalls.
TEST_F(SaveRecallWindow, TheAutomaticSlotIsRecalledAtTheNextStart)
{
    dlg.GetChannel(0)->SetSweepPoints(77, true);
    dlg.ShowSoftkeyPanel(PanelClass::CDlgMainMenu);
    Keys({1024, 1051, 1436});
    ASSERT_TRUE(fs::exists(State("Autorec.sta")));
    dlg.ReleaseRemoteHost();
    {
        CMainWindow next;
        ASSERT_TRUE(next.Create());
        EXPECT_EQ(next.GetChannel(0)->GetPoints(), 77);
    }
    dlg.InstallRemoteHost();
}
