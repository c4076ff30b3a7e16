// The balanced Measurement pages: which one the Measurement keys open, what
// their keys set and mark, and where their title key returns.
#include <gtest/gtest.h>

#include "fixture/fixturesimulator.h"
#include "fixturequery.h"
#include "menus/analysis/dlgfixture.h"
#include "menus/common/pages.h"
#include "menus/menutesthost.h"
#include "menus/response/dlgmeasurement.h"
#include "menus/response/dlgmeasurementbal.h"
#include "model/channel.h"

namespace
{
class BalancedPages : public ::testing::Test
{
  protected:
    CFixtureSimulator& Sim() { return *host.Channel().GetFixtureSimulator(); }
    CKeyTablePage& Page() { return *dynamic_cast<CKeyTablePage*>(host.Active()); }
    int Focused() { return host.Active()->GetItem(host.Active()->GetCurSel())->GetControlId(); }
    std::vector<std::string> Captions()
    {
        std::vector<std::string> c;
        for (int i = 0; i < host.Active()->GetItemCount(); ++i)
            c.push_back(host.Active()->GetItem(i)->GetCaption());
        return c;
    }
    std::vector<std::string> Marked()
    {
        std::vector<std::string> c;
        for (int i = 0; i < host.Active()->GetItemCount(); ++i)
            if (host.Active()->GetItem(i)->GetCheck())
                c.push_back(host.Active()->GetItem(i)->GetCaption());
        return c;
    }
    void BalancedTrace(int topology)
    {
        Sim().SetEnabled(true);
        Sim().SetBalancedTopology(topology);
        host.Trace().SetBalanced(1);
    }

    MenuTestHost host;
    ScopedFixtureQuery m_query;
};

using Names = std::vector<std::string>;
} // namespace

// Each topology opens its page from the main menu's Measurement key, with
// the page's keys in order; the title returns to the main menu's key.
TEST_F(BalancedPages, TheMainMenuOpensThePageOfTheTopology)
{
    const struct
    {
        int topology;
        const char* first;
        size_t keys;
        const char* last;
    } cases[] = {
        {kTopologyBal, "Sdd11", 4, "Scc11"},
        {kTopologySeBal, "Sss11", 13, "Ssd12/Ssc12"},
        {kTopologyBalBal, "Sdd11", 20, "Sdd21/Scc21"},
        {kTopologySeSeBal, "Sss11", 23, "Imbalance4"},
    };
    for (const auto& c : cases)
    {
        BalancedTrace(c.topology);
        host.Trace().SetBalancedParameterName(c.first);
        ASSERT_TRUE(host.Press(1014)) << c.topology;
        ASSERT_NE(dynamic_cast<CDlgMeasurementBalanced*>(host.Active()), nullptr) << c.topology;
        const Names captions = Captions();
        ASSERT_EQ(captions.size(), c.keys) << c.topology;
        EXPECT_EQ(captions.front(), c.first);
        EXPECT_EQ(captions.back(), c.last);
        EXPECT_EQ(Marked(), Names{c.first});
        EXPECT_EQ(Page().TitleKey().GetCaption(), "Measurement");
        EXPECT_EQ(Page().TitleKey().GetValueText(), c.first);
        host.PressTitle();
        ASSERT_EQ(host.Active(), host.mainMenu);
        EXPECT_EQ(Focused(), 1014);
    }
    // Off or single-ended: the single-ended page.
    Sim().SetEnabled(false);
    ASSERT_TRUE(host.Press(1014));
    EXPECT_EQ(host.Active(), Pages::Find<CDlgMeasurement>());
    host.PressTitle();
    Sim().SetEnabled(true);
    host.Trace().SetBalanced(0);
    ASSERT_TRUE(host.Press(1014));
    EXPECT_EQ(host.Active(), Pages::Find<CDlgMeasurement>());
}

TEST_F(BalancedPages, KeysSetTheBalancedParameterAndMarkTheirOwn)
{
    BalancedTrace(kTopologyBalBal);
    host.Channel().GetSweepParameters()->SetRunMode(0);
    ASSERT_TRUE(host.Press(1014));
    ASSERT_TRUE(host.Press(1887)); // Sdd21
    EXPECT_EQ(host.Trace().GetBalancedParameterName(), "Sdd21");
    EXPECT_EQ(host.Trace().GetParameterName(), "Sdd21");
    EXPECT_EQ(Page().TitleKey().GetValueText(), "Sdd21");
    EXPECT_EQ(Marked(), Names{"Sdd21"});
    EXPECT_EQ(host.trigSingleSignals(), 1) << "a held channel is measured once";
    ASSERT_TRUE(host.Press(1887)); // the same again: nothing to measure
    EXPECT_EQ(host.trigSingleSignals(), 1);
    ASSERT_TRUE(host.Press(1895));
    EXPECT_EQ(host.Trace().GetParameterName(), "Sdd21/Scc21");
    EXPECT_EQ(Marked(), Names{"Sdd21/Scc21"});
    // The single-ended parameter stays what it was.
    Sim().SetEnabled(false);
    EXPECT_EQ(host.Trace().GetParameterName(), "S11");
    Sim().SetEnabled(true);
    // The separator sets nothing.
    EXPECT_FALSE(host.Press(1283));
    EXPECT_EQ(host.Trace().GetParameterName(), "Sdd21/Scc21");
    // A name no key has: nothing marked, the title shows it.
    host.Trace().SetBalancedParameterName("Sss11");
    Page().RefreshKeys();
    EXPECT_TRUE(Marked().empty());
    EXPECT_EQ(Page().TitleKey().GetValueText(), "Sss11");
}

// Opened from the Fixture Simulator menu, the title returns there.
TEST_F(BalancedPages, FromTheFixtureMenuTheTitleReturnsToIt)
{
    BalancedTrace(kTopologySeSeBal);
    ASSERT_TRUE(host.Press(1045));
    ASSERT_TRUE(host.Press(1046));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture>());
    ASSERT_TRUE(host.Press(1014));
    ASSERT_NE(dynamic_cast<CDlgMeasurementSeSeBal*>(host.Active()), nullptr);
    ASSERT_TRUE(host.Press(1899)); // Sds32
    EXPECT_EQ(host.Trace().GetParameterName(), "Sds32");
    host.PressTitle();
    ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture>());
    EXPECT_EQ(Focused(), 1014);
    EXPECT_EQ(Page().FindKey(1014)->GetValueText(), "Sds32");
    // The main menu's key clears that caller again.
    host.PressTitle();
    host.PressTitle();
    ASSERT_EQ(host.Active(), host.mainMenu);
    ASSERT_TRUE(host.Press(1014));
    host.PressTitle();
    EXPECT_EQ(host.Active(), host.mainMenu);
}
