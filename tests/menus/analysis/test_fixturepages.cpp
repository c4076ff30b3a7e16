// The Fixture Simulator menu, its port choice, port impedance and port
// de-embedding pages, pressed as a user presses them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <fstream>

#include "app/mainwindow/orvixapp.h"
#include "fixture/fixturesimulator.h"
#include "menus/analysis/dlganalysis.h"
#include "menus/analysis/dlgfixture.h"
#include "menus/system/saverecallhost.h"
#include "menus/menutesthost.h"
#include "testfolder.h"

namespace
{
class FixturePages : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_saved = theApp.m_strFixtureSimFolder;
        theApp.m_strFixtureSimFolder = m_folder.Path();
    }
    void TearDown() override
    {
        SetFileChoiceHandler({});
        theApp.m_strFixtureSimFolder = m_saved;
    }
    CFixtureSimulator& Sim() { return *host.Channel().GetFixtureSimulator(); }
    CKeyTablePage& Page() { return *dynamic_cast<CKeyTablePage*>(host.Active()); }
    std::string Value(int controlId) { return Page().FindKey(controlId)->GetValueText(); }
    void OpenFixtureMenu()
    {
        ASSERT_TRUE(host.Press(1045));
        ASSERT_EQ(host.Active(), CDlgAnalysis::Instance());
        ASSERT_TRUE(host.Press(1046));
        ASSERT_EQ(host.Active(), CDlgAnalysis_Fixture::Instance());
    }
    // An .s2p fitting the channel's sweep, its start moved by `shift` Hz.
    void S2p(const std::string& name, double shift = 0)
    {
        CGraphDlgContainer& c = host.Channel();
        const int n = c.GetPoints();
        const double a = c.GetStartStimulus() + shift, b = c.GetStopStimulus();
        std::ofstream out(m_folder.File(name));
        out << "# Hz S RI R 50\n";
        char line[200];
        for (int k = 0; k < n; ++k)
        {
            std::snprintf(line, sizeof line, "%.3f 0.1 0 0.9 0 0.9 0 0.1 0\n", a + (b - a) * k / (n - 1));
            out << line;
        }
    }
    // Answers the next file dialog with `name` in the folder, and counts the
    // message boxes that follow (each closed at once).
    void ChooseFile(const std::string& name)
    {
        SetFileChoiceHandler([this, name](const FileChoice& c) -> std::optional<std::string>
                             {
                                 EXPECT_TRUE(c.open);
                                 EXPECT_EQ(c.filter, "2-Port Touchstone Files (*.s2p)|*.s2p||");
                                 return m_folder.File(name);
                             });
        CloseNextBox();
    }
    void CloseNextBox()
    {
        QTimer::singleShot(0, [this]
                           {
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
    ASSERT_TRUE(host.Press(1867));
    EXPECT_EQ(host.Channel().GetTrace(1)->IsBalanced(), 0);
    // The pages not built keep their keys disabled; the others open.
    EXPECT_FALSE(Page().FindKey(1865)->isEnabled());
    EXPECT_FALSE(Page().FindKey(1901)->isEnabled());
    EXPECT_FALSE(host.Press(1873)); // differential matching is not offered here
    // Measurement of a single-ended trace opens the Measurement page.
    ASSERT_TRUE(host.Press(1014));
    EXPECT_NE(host.Active(), CDlgAnalysis_Fixture::Instance());
    host.PressTitle();
    EXPECT_EQ(host.Active(), CDlgAnalysis_Fixture::Instance());
    host.PressTitle();
    EXPECT_EQ(host.Active(), CDlgAnalysis::Instance());
    EXPECT_EQ(Value(1046), "ON");
}

TEST_F(FixturePages, PortImpedanceEntriesChangeOnePartOfOnePort)
{
    OpenFixtureMenu();
    ASSERT_TRUE(host.Press(1871));
    ASSERT_EQ(host.Active(), CDlgAnalysis_Fixture_PortZconversion::Instance());
    EXPECT_EQ(Value(1865), "50\u03A9");
    EXPECT_EQ(Value(1866), "0\u03A9");
    ASSERT_TRUE(host.Press(1867)); // Port2 Z0 Real
    host.Type("75\n");
    std::complex<double> z;
    Sim().GetPortImpedance(1, z);
    EXPECT_EQ(z, std::complex<double>(75, 0));
    EXPECT_EQ(Value(1867), "75\u03A9");
    ASSERT_TRUE(host.Press(1870)); // Port3 Z0 Imag
    host.Type("-12.5\n");
    Sim().GetPortImpedance(2, z);
    EXPECT_EQ(z, std::complex<double>(50, -12.5));
    Sim().GetPortImpedance(0, z);
    EXPECT_EQ(z, std::complex<double>(50, 0));
    // The real part has no negative values.
    ASSERT_TRUE(host.Press(1865));
    host.Type("-5\n");
    Sim().GetPortImpedance(0, z);
    EXPECT_GE(z.real(), 0);
    ASSERT_TRUE(host.Press(1864));
    EXPECT_TRUE(Sim().IsPortImpedanceEnabled());
    host.PressTitle();
    EXPECT_EQ(host.Active(), CDlgAnalysis_Fixture::Instance());
    EXPECT_EQ(Value(1871), "ON");
}

TEST(FixturePagesTwoPort, PortsThreeAndFourAreNotOffered)
{
    MenuTestHost host(2);
    ASSERT_TRUE(host.Press(1045));
    ASSERT_TRUE(host.Press(1046));
    ASSERT_TRUE(host.Press(1871));
    EXPECT_TRUE(host.Press(1867));
    host.Type("60\n");
    EXPECT_FALSE(host.Press(1869));
    EXPECT_FALSE(host.Press(1872));
}

TEST_F(FixturePages, DeEmbeddingPicksThePortAndItsFile)
{
    S2p("fixture.s2p");
    S2p("shifted.s2p", 1.0);
    OpenFixtureMenu();
    ASSERT_TRUE(host.Press(1872));
    ASSERT_EQ(host.Active(), CDlgAnalysis_Fixture_DeEmbed::Instance());
    EXPECT_EQ(Value(1190), "1");
    EXPECT_EQ(Value(1866), "None");
    EXPECT_EQ(Value(1867), "-");
    // Port 3 from the port page, which comes back with the key focused.
    ASSERT_TRUE(host.Press(1190));
    ASSERT_EQ(host.Active(), CDlgAnalysis_Fixture_SelectPort::Instance());
    ASSERT_TRUE(host.Press(1180));
    ASSERT_EQ(host.Active(), CDlgAnalysis_Fixture_DeEmbed::Instance());
    EXPECT_EQ(Value(1190), "3");
    // "User" without a file keeps "None".
    ASSERT_TRUE(host.Press(1866));
    ASSERT_TRUE(host.Press(1807));
    EXPECT_EQ(host.Active(), CDlgAnalysis_Fixture_DeEmbed::Instance());
    EXPECT_EQ(Value(1866), "None");
    ChooseFile("fixture.s2p");
    ASSERT_TRUE(host.Press(1867));
    QApplication::processEvents();
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(Sim().GetPortDeembedType(2), CFixtureSimulator::kTypeUser);
    EXPECT_EQ(Value(1866), "User");
    EXPECT_EQ(Value(1867), "fixture.s2p");
    for (int p : {0, 1, 3})
        EXPECT_EQ(Sim().GetPortDeembedType(p), 0) << p;
    // A file that does not fit: "None", the message, the first name kept.
    ChooseFile("shifted.s2p");
    ASSERT_TRUE(host.Press(1867));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "S2p file data does not match channel sweep parameter");
    EXPECT_EQ(Value(1866), "None");
    EXPECT_EQ(Value(1867), "fixture.s2p");
    // A missing file: the message, nothing changed.
    ChooseFile("missing.s2p");
    ASSERT_TRUE(host.Press(1867));
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_boxes[1], "File not exist！");
    ASSERT_TRUE(host.Press(1866));
    ASSERT_TRUE(host.Press(1807)); // the stored file loads again
    EXPECT_EQ(Value(1866), "User");
    ASSERT_TRUE(host.Press(1864));
    EXPECT_TRUE(Sim().IsPortDeembedEnabled());
    host.PressTitle();
    EXPECT_EQ(Value(1872), "ON");
}
} // namespace
