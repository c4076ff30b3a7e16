// The Fixture Simulator menu, its port choice, port impedance and port
// de-embedding pages, pressed as a user presses them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "core/appconfig.h"
#include "fixture/fixturesimulator.h"
#include "menus/analysis/dlganalysis.h"
#include "menus/analysis/dlgfixture.h"
#include "menus/analysis/dlgfixturematch.h"
#include "menus/analysis/dlgfixturesnp.h"
#include "menus/analysis/dlgfixturetopology.h"
#include "menus/analysis/fixturequery.h"
#include "menus/common/pages.h"
#include "menus/menutesthost.h"
#include "ops/saverecallhost.h"
#include "testfolder.h"

namespace
{
// Fixture with a host, a temporary data folder and a list of the message box texts seen. Tests
// press keys by control id; the same id means different keys on different pages, so a press only
// makes sense for the page that is active.
class FixturePages : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_saved = Config().m_strFixtureSimFolder;
        // Files must lie inside the data folders to be accepted, so the configured folder is
        // pointed at the test's own.
        Config().m_strFixtureSimFolder = m_folder.Path();
    }
    void TearDown() override
    {
        // The handlers capture the test object or its locals, so none may remain installed after
        // the test.
        SetFileChoiceHandler({});
        Config().m_strFixtureSimFolder = m_saved;
    }
    CFixtureSimulator& Sim() { return *host.Channel().GetFixtureSimulator(); }
    CKeyTablePage& Page() { return *dynamic_cast<CKeyTablePage*>(host.Active()); }
    // Needs a key table page that has this key; neither lookup is checked.
    std::string Value(int controlId) { return Page().FindKey(controlId)->GetValueText(); }
    // An ASSERT in here ends this helper only. The calling test goes on, and the failure is still
    // recorded.
    void OpenFixtureMenu()
    {
        ASSERT_TRUE(host.Press(1045));
        ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis>());
        ASSERT_TRUE(host.Press(1046));
        ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture>());
    }
    // An .s2p fitting the channel's sweep, its start moved by `shift` Hz.
    void S2p(const std::string& name, double shift = 0)
    {
        CChannel& c = host.Channel();
        const int n = c.GetPoints();
        // Only the start moves; the stop stays. A shift of 1 Hz therefore spoils the match with
        // the sweep at the first point, and three decimals are enough to carry it into the file.
        const double a = c.GetStartStimulus() + shift, b = c.GetStopStimulus();
        std::ofstream out(m_folder.File(name));
        out << "# Hz S RI R 50\n";
        char line[200];
        for (int k = 0; k < n; ++k)
        {
            std::snprintf(line, sizeof line, "%.3f 0.1 0 0.9 0 0.9 0 0.1 0\n", a + (b - a) * k / (n - 1));
            // The points are spread evenly from start to stop, so the channel needs at least two
            // points and a linear sweep for the file to fit.
            out << line;
        }
    }
    // Answers the next file dialog with `name` in the folder, and counts the
    // message boxes that follow (each closed at once).
    void ChooseFile(const std::string& name)
    {
        // The handler stays installed until the next one replaces it. `name` is captured by value
        // because it must outlive this call.
        SetFileChoiceHandler([this, name](const FileChoice& c) -> std::optional<std::string>
                             {
                                 EXPECT_TRUE(c.open);
                                 EXPECT_EQ(c.filter, "2-Port Touchstone Files (*.s2p)|*.s2p||");
                                 return m_folder.File(name);
                             });
        CloseNextBox();
    }
    // Must be called before the press that opens the box: a modal box blocks inside its own event
    // loop, and only something already queued can close it.
    void CloseNextBox()
    {
        QTimer::singleShot(0, [this]
                           {
                               // If no box is open when the timer fires, nothing is recorded.
                               // Tests that expect no box run processEvents first, so this shot is
                               // spent before they look at the list and cannot close a later box.
                               if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                               {
                                   m_boxes.push_back(box->text().toStdString());
                                   box->done(QMessageBox::Ok);
                               }
                           });
    }

    MenuTestHost host;
    TestFolder m_folder;
    std::string m_saved;
    std::vector<std::string> m_boxes;
};

TEST_F(FixturePages, TheMenuSwitchesTheSimulatorAndMarksBalancedTraces)
{
    // Four traces, so that keys acting on all traces can be told from those acting on the active
    // one.
    host.Channel().SetTraceCount(4);
    OpenFixtureMenu();
    EXPECT_EQ(Value(1864), "OFF");
    EXPECT_EQ(Value(1865), "Bal");
    ASSERT_TRUE(host.Press(1864));
    EXPECT_TRUE(Sim().IsEnabled());
    EXPECT_EQ(Value(1864), "ON");
    EXPECT_EQ(Page().TitleKey().GetValueText(), "ON");
    ASSERT_TRUE(host.Press(1868)); // BalUn ON All Traces
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(host.Channel().GetTrace(t)->IsBalanced(), 1) << t;
    ASSERT_TRUE(host.Press(1866)); // BalUn flips the active trace only
    EXPECT_EQ(host.Trace().IsBalanced(), 0);
    EXPECT_EQ(host.Channel().GetTrace(1)->IsBalanced(), 1);
    EXPECT_EQ(Value(1866), "OFF");
    // The counterpart of 1868: it clears the flag on all traces. Trace 1 was still balanced, so it
    // shows the effect.
    ASSERT_TRUE(host.Press(1867));
    EXPECT_EQ(host.Channel().GetTrace(1)->IsBalanced(), 0);
    // The balanced and network sections open from here too, and their title keys come back.
    const std::pair<int, CBaseDlg*> sections[] = {{1873, Pages::Find<CDlgAnalysis_Fixture_DiffMatch>()},
                                                  {1874, Pages::Find<CDlgAnalysis_Fixture_DiffZconversion>()},
                                                  {1875, Pages::Find<CDlgAnalysis_Fixture_CmnZconversion>()},
                                                  {1876, Pages::Find<CDlgAnalysis_Fixture_DeEmbedSnp>()}};
    for (const auto& [key, page] : sections)
    {
        EXPECT_EQ(Value(key), "OFF") << key;
        ASSERT_TRUE(host.Press(key)) << key;
        EXPECT_EQ(host.Active(), page) << key;
        host.PressTitle();
        EXPECT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture>()) << key;
    }
    // Measurement of a single-ended trace opens the Measurement page.
    ASSERT_TRUE(host.Press(1014));
    // The simulator is on, but the balanced flags were cleared just above, so the trace counts as
    // single-ended.
    EXPECT_NE(host.Active(), Pages::Find<CDlgAnalysis_Fixture>());
    host.PressTitle();
    EXPECT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture>());
    host.PressTitle();
    EXPECT_EQ(host.Active(), Pages::Find<CDlgAnalysis>());
    // The page above shows the simulator's state on the key that opens the menu.
    EXPECT_EQ(Value(1046), "ON");
}

// A key that changes the parameter a trace shows (the simulator switch, the
// balanced flags, the topology) has a held channel measured once, as a new
// trace parameter does; one that leaves every trace's parameter asks for none.
TEST_F(FixturePages, KeysThatChangeTheShownParameterMeasureAHeldChannelOnce)
{
    // Lets a balanced trace show its balanced parameter only while the simulator is on, as the
    // rows below rely on. Declared after the host member exists and gone before it is destroyed.
    const ScopedFixtureQuery query;
    CChannel& c = host.Channel();
    c.SetTraceCount(2);
    c.GetTrace(0)->SetBalanced(1);
    // Run mode 0 is hold; a request for one measurement is what the test counts.
    c.GetSweepParameters()->SetRunMode(0);
    OpenFixtureMenu();
    // Read while the simulator is off, so this is the name trace 0 falls back to although it is
    // flagged balanced.
    const std::string plain = c.GetTrace(0)->GetParameterName();
    // Walks from the fixture menu to the device choice, picks `key`, and returns by the title, so
    // each row starts and ends on the same page.
    auto topology = [this](int key)
    {
        ASSERT_TRUE(host.Press(1865));
        ASSERT_TRUE(host.Press(1864));
        ASSERT_TRUE(host.Press(key));
        host.PressTitle();
        ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture>());
    };
    struct Case
    {
        const char* what;
        std::function<void()> act;
        // Parameter names expected on trace 0 and trace 1 after the action.
        std::string first, second;
        // 1 if the action changes what some trace shows, otherwise 0. It stays 1 when several
        // traces change together.
        int measurements;
    } cases[] = {
        {"simulator on", [this] { host.Press(1864); }, "Sdd11", "S21", 1},
        {"the active trace single-ended", [this] { host.Press(1866); }, plain, "S21", 1},
        {"every trace balanced", [this] { host.Press(1868); }, "Sdd11", "Sdd11", 1},
        {"every trace balanced again", [this] { host.Press(1868); }, "Sdd11", "Sdd11", 0},
        {"SE-SE-Bal", [&] { topology(1866); }, "Sss11", "Sss11", 1},
        {"simulator off", [this] { host.Press(1864); }, plain, "S21", 1},
        {"the topology under the simulator off", [&] { topology(1867); }, plain, "S21", 0},
    };
    for (const Case& k : cases)
    {
        // Reset for each row, because nothing in this test carries out the request; the signal
        // counter is compared with its earlier value instead.
        host.RefreshHeldChannelRequest() = 0;
        const int wakeUps = host.trigSingleSignals();
        k.act();
        EXPECT_EQ(c.GetTrace(0)->GetParameterName(), k.first) << k.what;
        EXPECT_EQ(c.GetTrace(1)->GetParameterName(), k.second) << k.what;
        EXPECT_EQ(host.RefreshHeldChannelRequest().load(), k.measurements) << k.what;
        EXPECT_EQ(host.trigSingleSignals(), wakeUps + k.measurements) << k.what;
    }
    host.RefreshHeldChannelRequest() = 0;
}

TEST_F(FixturePages, PortImpedanceEntriesChangeOnePartOfOnePort)
{
    OpenFixtureMenu();
    ASSERT_TRUE(host.Press(1871));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture_PortZconversion>());
    // Keys come in pairs, real then imaginary: 1865 and 1866 for port 1, 1867 the real part of
    // port 2, 1870 the imaginary part of port 3, 1871 the real part of port 4.
    EXPECT_EQ(Value(1865), "50\u03A9");
    EXPECT_EQ(Value(1866), "0\u03A9");
    ASSERT_TRUE(host.Press(1867)); // Port2 Z0 Real
    host.Type("75\n");
    std::complex<double> z;
    Sim().GetPortImpedance(1, z);
    EXPECT_EQ(z, std::complex<double>(75, 0));
    EXPECT_EQ(Value(1867), "75\u03A9");
    ASSERT_TRUE(host.Press(1871)); // Port4 Z0 Real: the prefix letter once
    // Shown as 1.5 with one k, so the prefix must not be added twice.
    host.Type("1500\n");
    EXPECT_EQ(Value(1871), "1.5k\u03A9");
    ASSERT_TRUE(host.Press(1870)); // Port3 Z0 Imag
    host.Type("-12.5\n");
    Sim().GetPortImpedance(2, z);
    // The real part is still 50: entering one part has to keep the other.
    EXPECT_EQ(z, std::complex<double>(50, -12.5));
    Sim().GetPortImpedance(0, z);
    EXPECT_EQ(z, std::complex<double>(50, 0));
    // The real part has no negative values.
    ASSERT_TRUE(host.Press(1865));
    host.Type("-5\n");
    // Only the sign is pinned down, not which non-negative value results from typing -5.
    Sim().GetPortImpedance(0, z);
    EXPECT_GE(z.real(), 0);
    ASSERT_TRUE(host.Press(1864));
    EXPECT_TRUE(Sim().IsPortImpedanceEnabled());
    host.PressTitle();
    EXPECT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture>());
    // On this page 1871 is the switch state of the port impedance section, not the real part of
    // port 4.
    EXPECT_EQ(Value(1871), "ON");
}

TEST(FixturePagesTwoPort, PortsThreeAndFourAreNotOffered)
{
    // The first argument is the number of ports; the fixture class always uses the default host,
    // hence a plain TEST.
    MenuTestHost host(2);
    ASSERT_TRUE(host.Press(1045));
    ASSERT_TRUE(host.Press(1046));
    ASSERT_TRUE(host.Press(1871));
    EXPECT_TRUE(host.Press(1867));
    host.Type("60\n");
    // Keys of ports 3 and 4 refuse the press, while port 2, the last one present, still takes its
    // value.
    EXPECT_FALSE(host.Press(1869));
    EXPECT_FALSE(host.Press(1872));
}

// A fitting file outside the data folders is refused for where it lies,
// and nothing changes.
TEST_F(FixturePages, AFileOutsideTheDataFoldersIsToldAsSuch)
{
    TestFolder elsewhere;
    S2p("fixture.s2p");
    // A byte-for-byte copy, so the location is the only difference between the refused file and
    // the accepted one.
    std::filesystem::copy_file(m_folder.File("fixture.s2p"), elsewhere.File("fixture.s2p"));
    OpenFixtureMenu();
    ASSERT_TRUE(host.Press(1872));
    SetFileChoiceHandler([&elsewhere](const FileChoice&) -> std::optional<std::string>
                         { return elsewhere.File("fixture.s2p"); });
    CloseNextBox();
    ASSERT_TRUE(host.Press(1867));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "The file is outside the data folders: copy it into the FixtureSim folder");
    EXPECT_EQ(Value(1866), "None");
    EXPECT_EQ(Value(1867), "-");
    // The same file inside them is taken.
    ChooseFile("fixture.s2p");
    ASSERT_TRUE(host.Press(1867));
    // Still the one box from before: the second choice raised none.
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(Value(1866), "User");
}

TEST_F(FixturePages, DeEmbeddingPicksThePortAndItsFile)
{
    S2p("fixture.s2p");
    // Starts 1 Hz too high, which is enough to count as not matching the sweep.
    S2p("shifted.s2p", 1.0);
    OpenFixtureMenu();
    ASSERT_TRUE(host.Press(1872));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture_DeEmbed>());
    EXPECT_EQ(Value(1190), "1");
    EXPECT_EQ(Value(1866), "None");
    EXPECT_EQ(Value(1867), "-");
    // Port 3 from the port page, which comes back with the key focused.
    ASSERT_TRUE(host.Press(1190));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture_SelectPort>());
    // On the port page 1178 to 1181 are ports 1 to 4, so 1180 picks port 3, index 2 in the
    // simulator.
    ASSERT_TRUE(host.Press(1180));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture_DeEmbed>());
    EXPECT_EQ(Value(1190), "3");
    // "User" without a file keeps "None".
    ASSERT_TRUE(host.Press(1866));
    // Returns to the page as if chosen, but with no network stored there is nothing for "User" to
    // use.
    ASSERT_TRUE(host.Press(1807));
    EXPECT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture_DeEmbed>());
    EXPECT_EQ(Value(1866), "None");
    ChooseFile("fixture.s2p");
    ASSERT_TRUE(host.Press(1867));
    // Spends the queued closing shot, so the empty list means that no box came up, and the shot
    // does not linger for the next step.
    QApplication::processEvents();
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(Sim().GetPortDeembedType(2), CFixtureSimulator::kTypeUser);
    EXPECT_EQ(Value(1866), "User");
    EXPECT_EQ(Value(1867), "fixture.s2p");
    // The file went to the port chosen on the page and to no other.
    for (int p : {0, 1, 3})
        EXPECT_EQ(Sim().GetPortDeembedType(p), 0) << p;
    // A file that does not fit: "None", the message, the first name kept.
    ChooseFile("shifted.s2p");
    ASSERT_TRUE(host.Press(1867));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "S2p file data does not match channel sweep parameter");
    // The type falls back while the name stays, so the name key alone does not tell whether a
    // network is in use.
    EXPECT_EQ(Value(1866), "None");
    EXPECT_EQ(Value(1867), "fixture.s2p");
    // A missing file: the message, nothing changed.
    ChooseFile("missing.s2p");
    ASSERT_TRUE(host.Press(1867));
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_boxes[1], "File not exist!");
    // The earlier misfit left the type at "None" and the name at fixture.s2p; choosing "User"
    // reads that file again.
    ASSERT_TRUE(host.Press(1866));
    ASSERT_TRUE(host.Press(1807)); // the stored file loads again
    EXPECT_EQ(Value(1866), "User");
    ASSERT_TRUE(host.Press(1864));
    EXPECT_TRUE(Sim().IsPortDeembedEnabled());
    host.PressTitle();
    EXPECT_EQ(Value(1872), "ON");
}
TEST_F(FixturePages, TopologyKeysChooseTheDeviceAndMoveThePorts)
{
    host.Channel().SetTraceCount(2);
    host.Channel().GetTrace(0)->SetBalanced(1);
    // Kept to prove later that a topology change leaves the measured parameter of an unbalanced
    // trace alone.
    const std::string singleEnded = host.Channel().GetTrace(1)->GetParameterName();
    OpenFixtureMenu();
    ASSERT_TRUE(host.Press(1864)); // simulator on
    ASSERT_TRUE(host.Press(1865));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture_Topology>());
    EXPECT_EQ(Value(1864), "Bal");
    EXPECT_EQ(Page().FindKey(1178)->GetCaption(), "Port1(bal)");
    EXPECT_EQ(Value(1178), "1-2");
    // Bal has a single logical port, so the key for a second one refuses the press.
    EXPECT_FALSE(host.Press(1179));
    // The device page: the current topology leaves it open and changes nothing.
    ASSERT_TRUE(host.Press(1864));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture_Topology_Device>());
    EXPECT_EQ(Page().FindKey(1867)->GetCheck(), 1);
    host.Press(1867);
    EXPECT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture_Topology_Device>());
    EXPECT_EQ(host.Channel().GetTrace(1)->GetBalancedParameterName(), "Sdd11");
    // Moves trace 1 off the topology's first parameter, so the reset below is seen to replace a
    // parameter the user had chosen.
    host.Channel().GetTrace(1)->SetBalancedParameterName("Sdd21");
    ASSERT_TRUE(host.Press(1866)); // SE-SE-Bal
    ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture_Topology>());
    EXPECT_EQ(Sim().GetBalancedTopology(), kTopologySeSeBal);
    // Every trace's balanced parameter is the topology's first; the
    // single-ended trace keeps what it measures.
    EXPECT_EQ(host.Channel().GetTrace(0)->GetParameterName(), "Sss11");
    EXPECT_EQ(host.Channel().GetTrace(1)->GetBalancedParameterName(), "Sss11");
    EXPECT_EQ(host.Channel().GetTrace(1)->GetParameterName(), singleEnded);
    EXPECT_EQ(Value(1864), "SE-SE-Bal");
    EXPECT_EQ(Page().TitleKey().GetValueText(), "SE-SE-Bal");
    const std::pair<int, const char*> captions[] = {{1178, "Port1(se)"}, {1179, "Port2(se)"}, {1180, "Port3(bal)"}};
    for (const auto& [id, caption] : captions)
        EXPECT_EQ(Page().FindKey(id)->GetCaption(), caption);
    EXPECT_EQ(Value(1178), "1");
    EXPECT_EQ(Value(1179), "2");
    EXPECT_EQ(Value(1180), "3-4");
    // Pair 1-2 for the balanced port: the single-ended ports take 3 and 4.
    ASSERT_TRUE(host.Press(1180));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture_Topology_Port>());
    EXPECT_EQ(Page().TitleKey().GetCaption(), "Port3(bal)");
    EXPECT_EQ(Page().TitleKey().GetValueText(), "3-4");
    EXPECT_EQ(Page().FindKey(1873)->GetCheck(), 1); // "3-4"
    EXPECT_EQ(Page().FindKey(1178)->GetCheck(), 0);
    ASSERT_TRUE(host.Press(1178)); // "1-2"
    ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture_Topology>());
    // The pair took test ports 1 and 2, which the single-ended ports held, and they receive the
    // freed 3 and 4 in order.
    EXPECT_EQ(Value(1178), "3");
    EXPECT_EQ(Value(1179), "4");
    EXPECT_EQ(Value(1180), "1-2");
    // A single-ended port offers the four test ports only.
    ASSERT_TRUE(host.Press(1178));
    EXPECT_EQ(Page().TitleKey().GetCaption(), "Port1(se)");
    EXPECT_EQ(Page().FindKey(1180)->GetCaption(), "3");
    EXPECT_EQ(Page().FindKey(1180)->GetCheck(), 1);
    // Pair keys such as this one are refused for a single-ended port.
    EXPECT_FALSE(host.Press(1874));
    ASSERT_TRUE(host.Press(1181)); // "4": logical port 2 takes 3
    // A swap: port 4 belonged to logical port 2, which takes over the 3 just given up. The pair is
    // not involved.
    EXPECT_EQ(Value(1178), "4");
    EXPECT_EQ(Value(1179), "3");
    EXPECT_EQ(Value(1180), "1-2");
    host.PressTitle();
    EXPECT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture>());
    EXPECT_EQ(Value(1865), "SE-SE-Bal");
}

TEST(FixtureTopology, AssignedPortsMoveTheOtherLogicalPorts)
{
    struct Case
    {
        // `logicalPort` counts from 1. `kind` is 1 for single-ended and 2 for a pair. For a
        // single-ended port `key` is the test port, 1 to 4; for a pair it numbers the ordered
        // pairs 1-2, 1-3, 1-4, 2-1 and so on to 4-3, so 6 is 2-4 and 10 is 4-1.
        int topology, logicalPort, kind, key;
        // The whole table afterwards, each entry as kind and two legs. Topologies with fewer than
        // three logical ports leave the remaining rows at their defaults, which are compared too.
        TopologyPort want[3];
    };
    // The rule the rows test: no test port may serve two logical ports, so whoever loses a port
    // gets one that was freed. In the second row logical 2 moves from 2 to 3; the pair 3-4 loses
    // its leg 3, takes 2 and becomes 2-4.
    const Case cases[] = {
        // SE-SE-Bal (1, 2, 3-4): pair 1-2 moves the single-ended ports to 3 and 4.
        {kTopologySeSeBal, 3, 2, 1, {{1, 3, 3}, {1, 4, 4}, {2, 1, 2}}},
        // logical 2 on port 3: the pair's leg on 3 takes port 2.
        {kTopologySeSeBal, 2, 1, 3, {{1, 1, 1}, {1, 3, 3}, {2, 2, 4}}},
        {kTopologySeSeBal, 3, 2, 8, {{1, 1, 1}, {1, 4, 4}, {2, 3, 2}}}, // "3-2": s1 and q, r1 takes w
        // SE-Bal (1, 2-3): single-ended 2 gives pair 1-3.
        {kTopologySeBal, 1, 1, 2, {{1, 2, 2}, {2, 1, 3}, {2, 1, 2}}},
        {kTopologySeBal, 2, 2, 3, {{1, 2, 2}, {2, 1, 4}, {2, 1, 2}}}, // "1-4": the port freed by the pair
        {kTopologySeBal, 2, 2, 4, {{1, 3, 3}, {2, 2, 1}, {2, 1, 2}}}, // "2-1": the other leg
        {kTopologySeBal, 2, 2, 12, {{1, 1, 1}, {2, 4, 3}, {2, 1, 2}}}, // "4-3": port 1 stays
        // Bal-Bal (1-2, 3-4): 2-4 leaves 1-3 for the other pair.
        {kTopologyBalBal, 1, 2, 6, {{2, 2, 4}, {2, 1, 3}, {2, 1, 2}}},
        {kTopologyBalBal, 2, 2, 2, {{2, 2, 4}, {2, 1, 3}, {2, 1, 2}}},
        {kTopologyBal, 1, 2, 10, {{2, 4, 1}, {2, 1, 2}, {2, 1, 2}}},
        // A single-ended port takes no pair key.
        {kTopologySeBal, 1, 1, 5, {{1, 1, 1}, {2, 2, 3}, {2, 1, 2}}},
    };
    for (const Case& c : cases)
    {
        // A new simulator for each row, so the ports start from the topology's defaults and rows
        // do not affect each other.
        CFixtureSimulator f;
        f.SetBalancedTopology(c.topology);
        AssignTopologyPorts(f, c.logicalPort, c.kind, c.key);
        for (int r = 0; r < 3; ++r)
        {
            const TopologyPort got = f.GetTopologyPort(r);
            EXPECT_EQ(got.kind, c.want[r].kind) << c.topology << " " << c.logicalPort << " " << c.key << " r" << r;
            EXPECT_EQ(got.portA, c.want[r].portA) << c.topology << " " << c.logicalPort << " " << c.key << " r" << r;
            EXPECT_EQ(got.portB, c.want[r].portB) << c.topology << " " << c.logicalPort << " " << c.key << " r" << r;
        }
    }
}

TEST(FixturePagesTwoPort, TheTopologyStaysBalOnPortsOneAndTwo)
{
    MenuTestHost host(2);
    ASSERT_TRUE(host.Press(1045));
    ASSERT_TRUE(host.Press(1046));
    ASSERT_TRUE(host.Press(1865));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture_Topology>());
    // Whether these two presses are accepted is left open; what counts is that no page opens and
    // the topology stays.
    host.Press(1864);
    host.Press(1178);
    EXPECT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture_Topology>());
    EXPECT_EQ(host.Channel().GetFixtureSimulator()->GetBalancedTopology(), kTopologyBal);
}

TEST_F(FixturePages, PortMatchingKeysSetOnePortsCircuitAndItsFile)
{
    S2p("match.s2p");
    S2p("shifted.s2p", 1.0);
    OpenFixtureMenu();
    ASSERT_TRUE(host.Press(1901));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture_PortMatch>());
    EXPECT_EQ(Value(1190), "1");
    EXPECT_EQ(Value(1866), "None");
    EXPECT_EQ(Value(1867), "0 F");
    EXPECT_EQ(Value(1871), "-");
    ASSERT_TRUE(host.Press(1190));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture_SelectPort>());
    // Picks port 2, so the simulator's index is 1 in the checks that follow.
    ASSERT_TRUE(host.Press(1179));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture_PortMatch>());
    EXPECT_EQ(Value(1190), "2");
    ASSERT_TRUE(host.Press(1866));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture_PortMatch_SelectCircuit>());
    ASSERT_TRUE(host.Press(1865)); // "SeriesL-ShuntC"
    ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture_PortMatch>());
    EXPECT_EQ(Sim().GetMatchingType(1), 1);
    EXPECT_EQ(Value(1866), "SeriesL-ShuntC");
    ASSERT_TRUE(host.Press(1867)); // C(C1)
    // The letter P scales by 1e-12 and ends the entry, so no newline is needed.
    host.Type("1P");
    ASSERT_TRUE(host.Press(1875)); // R2
    host.Type("12.5\n");
    // Eight element values per port: C1 is at index 0 and R2 at index 7. The others must stay 0,
    // and so must all those of port 1.
    double v[8] = {}, other[8] = {};
    Sim().GetMatchingValues(1, v);
    EXPECT_DOUBLE_EQ(v[0], 1e-12);
    EXPECT_EQ(v[7], 12.5);
    for (int e : {1, 2, 3, 4, 5, 6})
        EXPECT_EQ(v[e], 0) << e;
    Sim().GetMatchingValues(0, other);
    for (double x : other)
        EXPECT_EQ(x, 0);
    EXPECT_EQ(Value(1867), "1p F");
    EXPECT_EQ(Value(1875), "12.5 \u03A9");
    // Kinds of other pages change nothing here.
    CDlgAnalysis_Fixture_PortMatch::SetCircuitValue(0, 5, 1, 112);
    CDlgAnalysis_Fixture_PortMatch::SetCircuitValue(7, 5, 1, 104);
    Sim().GetMatchingValues(1, v);
    EXPECT_DOUBLE_EQ(v[0], 1e-12);
    // "User" without a file keeps the circuit.
    ASSERT_TRUE(host.Press(1866));
    // Unlike a circuit key, this one needs a network. Without a stored file the type stays 1.
    ASSERT_TRUE(host.Press(1874));
    EXPECT_EQ(Sim().GetMatchingType(1), 1);
    // A fitting file: "User" and its name.
    ChooseFile("match.s2p");
    ASSERT_TRUE(host.Press(1871));
    QApplication::processEvents();
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(Sim().GetMatchingType(1), CFixtureSimulator::kTypeUser);
    EXPECT_EQ(Value(1871), "match.s2p");
    // One that does not fit is told even though the port stays "User" with
    // its first network.
    ChooseFile("shifted.s2p");
    ASSERT_TRUE(host.Press(1871));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "S2p file data does not match channel sweep parameter");
    // Differs from the de-embedding page, where a misfit sets the port back to "None". The type
    // alone therefore cannot show that the file was refused, and the message has to.
    EXPECT_EQ(Sim().GetMatchingType(1), CFixtureSimulator::kTypeUser);
    EXPECT_EQ(Value(1871), "match.s2p");
    // On this page 1901 switches matching on; on the fixture menu the same id opened the page.
    ASSERT_TRUE(host.Press(1901));
    EXPECT_TRUE(Sim().IsMatchingEnabled());
    host.PressTitle();
    EXPECT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture>());
    EXPECT_EQ(Value(1901), "ON");
}

TEST_F(FixturePages, DiffMatchingFollowsTheTopologysBalancedPort)
{
    S2p("diff.s2p");
    host.ShowMenuPanel(Pages::Find<CDlgAnalysis_Fixture_DiffMatch>());
    ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture_DiffMatch>());
    // The number is that of the balanced logical port: 1 under Bal, 2 under SE-Bal. With one
    // balanced port there is nothing to choose, so the key is disabled.
    EXPECT_EQ(Value(1807), "1");
    EXPECT_FALSE(Page().FindKey(1807)->isEnabled());
    Sim().SetBalancedTopology(kTopologySeBal);
    Page().RefreshKeys();
    EXPECT_EQ(Value(1807), "2");
    EXPECT_FALSE(Page().FindKey(1807)->isEnabled());
    Sim().SetBalancedTopology(kTopologyBalBal);
    // The topology was set directly on the simulator, so the page has to be told to read it again.
    Page().RefreshKeys();
    ASSERT_TRUE(host.Press(1807));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture_SelectPort>());
    EXPECT_FALSE(host.Press(1180)); // two balanced ports only
    ASSERT_TRUE(host.Press(1179));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture_DiffMatch>());
    EXPECT_EQ(Value(1807), "2");
    ASSERT_TRUE(host.Press(1866));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture_DiffMatch_SelectCircuit>());
    ASSERT_TRUE(host.Press(1869)); // "ShuntL-ShuntC"
    // Index 1 is the second balanced port, chosen just before; the first one must stay without a
    // circuit.
    EXPECT_EQ(Sim().GetDiffMatchingType(1), 5);
    EXPECT_EQ(Sim().GetDiffMatchingType(0), 0);
    ASSERT_TRUE(host.Press(1866));
    EXPECT_EQ(Page().TitleKey().GetValueText(), "ShuntL-ShuntC");
    EXPECT_EQ(Page().FindKey(1869)->GetCheck(), 1);
    host.PressTitle();
    ASSERT_TRUE(host.Press(1811)); // L
    host.Type("2\n");
    double v[8] = {}, first[8] = {};
    Sim().GetDiffMatchingValues(1, v);
    Sim().GetDiffMatchingValues(0, first);
    // L is the element at index 2, stored in henry, and only for the chosen port.
    EXPECT_EQ(v[2], 2);
    EXPECT_EQ(first[2], 0);
    EXPECT_EQ(Value(1811), "2 H");
    // Kind 111 belongs to another page, so no element may take the 9.
    CDlgAnalysis_Fixture_DiffMatch::SetCircuitValue(0, 9, 1, 111);
    Sim().GetDiffMatchingValues(1, v);
    EXPECT_EQ(v[3], 0);
    // A differential network from the file dialog: "User", the elements
    // greyed and the stored name shown.
    ChooseFile("diff.s2p");
    ASSERT_TRUE(host.Press(1813));
    // Lets the queued closing shot run before the list is checked, so it cannot act on a later
    // box.
    QApplication::processEvents();
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(Sim().GetDiffMatchingType(1), CFixtureSimulator::kTypeUser);
    EXPECT_EQ(Sim().GetDiffMatchingType(0), 0);
    EXPECT_EQ(Value(1866), "User");
    // With a network from a file, the four element keys no longer apply and are disabled.
    for (int id : {1867, 1868, 1811, 1870})
        EXPECT_FALSE(Page().FindKey(id)->isEnabled()) << id;
    EXPECT_EQ(Value(1813), Sim().GetDiffMatchingFileName(1));
    EXPECT_NE(Value(1813).find("diff.s2p"), std::string::npos);
    host.PressTitle();
    EXPECT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture>());
}

TEST_F(FixturePages, BalancedImpedancePagesOfferPortTwoInBalBalOnly)
{
    host.ShowMenuPanel(Pages::Find<CDlgAnalysis_Fixture_DiffZconversion>());
    ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture_DiffZconversion>());
    EXPECT_EQ(Page().FindKey(1862)->GetCaption(), "Port1 (bal)Real");
    EXPECT_EQ(Page().FindKey(1863)->GetCaption(), "Port1 (bal)Imag");
    // Bal has one balanced port, so the keys of a second one are refused until the topology is
    // Bal-Bal.
    EXPECT_FALSE(host.Press(1865));
    ASSERT_TRUE(host.Press(1862));
    host.Type("75\n");
    std::complex<double> z;
    Sim().GetDiffPortImpedance(0, z);
    EXPECT_EQ(z.real(), 75);
    EXPECT_EQ(Value(1862), "75 \u03A9");
    ASSERT_TRUE(host.Press(1864));
    EXPECT_TRUE(Sim().IsDiffZEnabled());
    Sim().SetBalancedTopology(kTopologyBalBal);
    // Needed after setting the topology directly; the captions and the offered keys depend on it.
    Page().RefreshKeys();
    EXPECT_EQ(Page().FindKey(1865)->GetCaption(), "Port2 (bal)Real");
    ASSERT_TRUE(host.Press(1866));
    host.Type("-3\n");
    Sim().GetDiffPortImpedance(1, z);
    // The key after the real part is the imaginary one, and it accepts a negative value.
    EXPECT_EQ(z.imag(), -3);
    // The common-mode setter's kind 131: the imaginary part of balanced port 2.
    std::complex<double> before;
    Sim().GetCommonPortImpedance(1, before);
    CFixtureBalancedZPage::SetImpedance(0, true, 5, 131);
    Sim().GetCommonPortImpedance(1, z);
    // The real part must be what it was before: the kind selects both the port and the part to
    // write.
    EXPECT_EQ(z, std::complex<double>(before.real(), 5));
    CFixtureBalancedZPage::SetImpedance(0, true, 7, 124); // a differential kind
    Sim().GetCommonPortImpedance(0, z);
    // A kind of the differential page must not reach the common-mode impedance.
    EXPECT_NE(z.real(), 7);
    host.PressTitle();
    EXPECT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture>());
}

TEST_F(FixturePages, NetworkDeembeddingPagesSetTopologyPortsAndModes)
{
    host.ShowMenuPanel(Pages::Find<CDlgAnalysis_Fixture_DeEmbedSnp>());
    EXPECT_EQ(Value(1864), "OFF");
    ASSERT_TRUE(host.Press(1864));
    EXPECT_TRUE(Sim().IsNetworkDeembedEnabled());
    EXPECT_EQ(Value(1865), "A");
    ASSERT_TRUE(host.Press(1865));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture_DeEmbedSnp_Topology>());
    // The port assignment grows with the topology: a pair under A, three ports under B, all four
    // under C.
    EXPECT_EQ(Value(1865), "1-2");
    // Topology A's pairs; a press under B only returns.
    ASSERT_TRUE(host.Press(1865));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture_DeEmbedSnp_Topology_PortA>());
    EXPECT_EQ(Page().FindKey(1178)->GetCheck(), 1);
    ASSERT_TRUE(host.Press(1878)); // "4-3"
    EXPECT_EQ(Value(1865), "4-3");
    ASSERT_TRUE(host.Press(1864));
    ASSERT_TRUE(host.Press(1865)); // B
    ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture_DeEmbedSnp_Topology>());
    EXPECT_EQ(Sim().GetNetworkTopology(), 1);
    EXPECT_EQ(Page().TitleKey().GetValueText(), "B");
    // B uses networks 1 and 3, so their type keys 1866 and 1870 are open and those of networks 2
    // and 4 are not. The odd ids below 1874 are the file keys, disabled here for all four
    // networks.
    const std::pair<int, bool> enabled[] = {{1866, true},  {1868, false}, {1870, true}, {1872, false},
                                            {1867, false}, {1869, false}, {1871, false}, {1873, false}};
    for (const auto& [id, on] : enabled)
        EXPECT_EQ(Page().FindKey(id)->isEnabled(), on) << id;
    // Opens topology A's port page while B is set, which the keys would not do. The press then
    // returns without storing a pair, so the three ports stay 1-2-3.
    host.ShowMenuPanel(Pages::Find<CDlgAnalysis_Fixture_DeEmbedSnp_Topology_PortA>());
    ASSERT_TRUE(host.Press(1179));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture_DeEmbedSnp_Topology>());
    EXPECT_EQ(Value(1865), "1-2-3");
    ASSERT_TRUE(host.Press(1865));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture_DeEmbedSnp_Topology_PortBc>());
    EXPECT_EQ(Page().FindKey(1178)->GetCaption(), "1-2-3");
    EXPECT_EQ(Page().FindKey(1890)->GetCaption(), "4-3-2");
    EXPECT_EQ(Page().FindKey(1178)->GetCheck(), 1);
    // The triples are ordered by first port with six for each, so the 13th is the first one
    // starting with 3, which is 3-1-2.
    ASSERT_TRUE(host.Press(1879)); // the 13th triple
    EXPECT_EQ(Value(1865), "3-1-2");
    // nwk3 de-embedded; the page comes back on "Type(nwk1)".
    ASSERT_TRUE(host.Press(1870));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture_DeEmbedSnp_Topology_TypeNwk>());
    EXPECT_EQ(Page().FindKey(1864)->GetCheck(), 1);
    ASSERT_TRUE(host.Press(1861));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture_DeEmbedSnp_Topology>());
    // Network 3 has index 2, and mode 2 is shown as "De-Embed"; network 1 keeps mode 0.
    EXPECT_EQ(Sim().GetNetworkMode(2), 2);
    EXPECT_EQ(Sim().GetNetworkMode(0), 0);
    EXPECT_EQ(Value(1870), "De-Embed");
    // The focus goes to network 1's type key, not to the key that was pressed.
    EXPECT_EQ(Page().GetCurSel(), Page().FindKeyIndex(Page().FindKey(1866)));
    // C: nwk1, nwk2 and nwk4, and the orderings of all four ports.
    ASSERT_TRUE(host.Press(1864));
    // Under C the third network drops out and the second and fourth come in.
    ASSERT_TRUE(host.Press(1867));
    EXPECT_TRUE(Page().FindKey(1868)->isEnabled());
    EXPECT_FALSE(Page().FindKey(1870)->isEnabled());
    EXPECT_TRUE(Page().FindKey(1872)->isEnabled());
    EXPECT_EQ(Value(1865), "1-2-3-4");
    // File names: the part after the last separator, "-" up to 4 characters.
    Sim().SetNetworkFileName(0, "dir\\net.s4p");
    Sim().SetNetworkFileName(1, "dir\\a.s4");
    Page().RefreshKeys();
    EXPECT_EQ(Value(1867), "net.s4p");
    EXPECT_EQ(Value(1869), "-");
    host.PressTitle();
    host.PressTitle();
    EXPECT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture>());
}

} // namespace
