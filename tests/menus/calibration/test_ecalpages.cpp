// The ECal pages: reached from the Calibration menu, their keys following
// the module (ready, port count) and the analyzer's port count, their
// title keys clearing the status pane of the calibration.
#include <gtest/gtest.h>

#include "calibration/ecalmodule.h"
#include "menus/calibration/dlgcalecal.h"
#include "menus/calibration/dlgcalibration.h"
#include "menus/menutesthost.h"
#include <QCoreApplication>

#include "ui/controlids.h"
#include "ui/dlgstatbar.h"
#include "ui/skinbtn.h"

namespace
{
// Puts the Calibration page and the four ECal pages under the main menu of a test host, then
// presses keys by control id and compares what the pages show. The module's readiness and port
// count are set through free functions outside the host, while the analyzer's port count is fixed
// by the constructor. A test sets the module first, then reads a page through Keys, which
// refreshes it. Navigation tests follow the parent links made here: a key opens a child page and
// the title key returns to its parent.
class EcalHost : public MenuTestHost
{
  public:
    explicit EcalHost(int ports = 4) : MenuTestHost(ports)
    {
        // The order matters: each page is handed its parent's pointer, so the parent has to be
        // assigned before its children are added.
        calibration = Add(new CDlgCalibration(&window), PanelId::Calibration, mainMenu);
        ecal = Add(new CDlgCalibration_ECal(&window), calibration);
        one = Add(new CDlgCalibration_ECal_1Port(&window), ecal);
        two = Add(new CDlgCalibration_ECal_2Port(&window), ecal);
        three = Add(new CDlgCalibration_ECal_3Port(&window), ecal);
        mainMenu->RefreshKeys();
    }
    ~EcalHost() override
    {
        // The module state is not a member and outlives the host, so it is put back to not ready
        // with two ports for the next test.
        EcalSetModuleReady(0);
        EcalSetModulePortCount(2);
    }

    template <class Page> Page* Add(Page* page, CBaseDlg* parent, PanelId id = PanelId::None)
    {
        Place(page);
        page->SetParentPanel(parent);
        AddPanel(page, id);
        return page;
    }
    // Takes the id before the parent, as the Calibration page's call does, and forwards to the
    // template above.
    template <class Page> Page* Add(Page* page, PanelId id, CBaseDlg* parent)
    {
        return Add(page, parent, id);
    }

    // Captions of the shown keys and whether each is enabled.
    static std::vector<std::pair<std::string, bool>> Keys(CBaseDlg* page)
    {
        // Refreshes first, so that the keys reflect the module state set just before the call.
        page->RefreshKeys();
        std::vector<std::pair<std::string, bool>> out;
        // Asks isHidden and not isVisible: a key on a page that is not on screen is not visible
        // either, but counts as hidden only when it was hidden explicitly.
        for (int i = 0; i < page->GetItemCount(); ++i)
            if (auto* key = qobject_cast<CSkinBtn*>(page->GetItem(i)); key && !key->isHidden())
                out.push_back({key->GetCaption(), key->isEnabled()});
        return out;
    }

    CDlgCalibration* calibration;
    CDlgCalibration_ECal* ecal;
    CDlgCalibration_ECal_1Port* one;
    CDlgCalibration_ECal_2Port* two;
    CDlgCalibration_ECal_3Port* three;
};

using Keys = std::vector<std::pair<std::string, bool>>;
} // namespace

TEST(EcalPages, KeysFollowTheModule)
{
    EcalHost host;
    const struct
    {
        int ready, ports;
        Keys ecal;
        bool pairs, triples;
    } cases[] = {
        {0,
         2,
         {{"1-Port Cal", false}, {"2-Port Cal", false}, {"3-Port Cal", false}, {"4-Port Cal", false}},
         false,
         false},
        {1,
         2,
         {{"1-Port Cal", true}, {"2-Port Cal", true}, {"3-Port Cal", false}, {"4-Port Cal", false}},
         true,
         false},
        {1,
         4,
         {{"1-Port Cal", true}, {"2-Port Cal", true}, {"3-Port Cal", true}, {"4-Port Cal", true}},
         true,
         true},
        {0,
         4,
         {{"1-Port Cal", false}, {"2-Port Cal", false}, {"3-Port Cal", false}, {"4-Port Cal", false}},
         false,
         false},
    };
    // One host serves all the cases, so each also checks the change from the one before. Going
    // from ready with 4 ports to not ready with 4 ports must disable every key again: the port
    // count alone enables nothing.
    for (const auto& c : cases)
    {
        EcalSetModuleReady(c.ready);
        EcalSetModulePortCount(c.ports);
        EXPECT_EQ(EcalHost::Keys(host.ecal), c.ecal) << c.ready << " " << c.ports;
        for (const auto& [caption, enabled] : EcalHost::Keys(host.two))
            EXPECT_EQ(enabled, c.pairs) << caption;
        for (const auto& [caption, enabled] : EcalHost::Keys(host.three))
            EXPECT_EQ(enabled, c.triples) << caption;
        for (const auto& [caption, enabled] : EcalHost::Keys(host.one))
            EXPECT_EQ(enabled, c.ready == 1) << caption;
    }
}

TEST(EcalPages, ATwoPortAnalyzerShowsItsPortsOnly)
{
    // The analyzer's port count decides which keys exist for the user, the module only which are
    // enabled. Here "3-Port Cal" is missing from the list, whereas a four-port host with a
    // two-port module lists it as disabled.
    EcalHost host(2);
    EcalSetModuleReady(1);
    EXPECT_EQ(EcalHost::Keys(host.ecal), (Keys{{"1-Port Cal", true}, {"2-Port Cal", true}}));
    EXPECT_EQ(EcalHost::Keys(host.one), (Keys{{"Port 1", true}, {"Port 2", true}}));
    EXPECT_EQ(EcalHost::Keys(host.two), (Keys{{"Port 1-2", true}}));
}

TEST(EcalPages, FromTheCalibrationMenuAndBackClearingThePane)
{
    EcalHost host;
    EcalSetModuleReady(1);
    ASSERT_TRUE(host.Press(1021));
    ASSERT_EQ(host.Active(), host.calibration);
    EXPECT_TRUE(host.calibration->FindKey(1912)->isEnabled());
    ASSERT_TRUE(host.Press(1912));
    ASSERT_EQ(host.Active(), host.ecal);
    ASSERT_TRUE(host.Press(1807));
    ASSERT_EQ(host.Active(), host.two);
    // State and text are set by hand in place of a finished calibration; leaving the page by its
    // title has to reset both.
    host.SetPaneState(statpane::Ecal, 1);
    host.SetPaneText(statpane::Ecal, "ECal done");
    host.PressTitle();
    EXPECT_EQ(host.Active(), host.ecal);
    EXPECT_EQ(host.GetPaneText(statpane::Ecal), "");
    EXPECT_EQ(host.GetPaneState(statpane::Ecal), 0);
    host.PressTitle();
    EXPECT_EQ(host.Active(), host.calibration);
}

// A calibration ends while the user is on the Calibration page (left by Esc
// while the states were measured): the page shows the correction the
// calibration switched on, as the key's next press would change it.
TEST(EcalPages, TheCalibrationPageShowsTheCorrectionTheCalibrationLeft)
{
    EcalHost host;
    EcalSetModuleReady(1);
    ASSERT_TRUE(host.Press(1021));
    ASSERT_EQ(host.Active(), host.calibration);
    const CSkinBtn* key = host.calibration->FindKey(int(ControlId::Correction));
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(key->GetState(), 0);
    // The key starts at 0, so taking 1 before 0 makes both passes a real change.
    for (const int on : {1, 0})
    {
        // What the process's install (or a failure after a correction off) leaves.
        host.Channel().SetCorrectionOn(on);
        ASSERT_EQ(host.Channel().IsCorrectionOn(), on);
        // What the process calls at its end.
        RefreshEcalPages();
        // Delivers what the refresh may have queued before the key is read.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(key->GetState(), on) << "ON is 1, OFF 0";
    }
}
