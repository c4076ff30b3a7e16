/*
 * Drives the measurement menu pages and the wave dialog through a MenuTestHost and checks trace
 * names, key marks and requests for new measurements. A test makes a host with a port count,
 * presses keys by control id, then reads the trace and the page found with Pages::Find. Key 1014
 * opens the measurement page, from which 1560 leads to the absolute page and 1914 to the wave
 * dialog. The function given to SetWaveDialog is static state shared by the tests, so a test that
 * sets one takes it away again before it ends.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>

#include "menus/common/pages.h"
#include "menus/menutesthost.h"
#include "menus/response/dlgmeasmentwaves.h"
#include "menus/response/dlgmeasurement.h"
#include "platform/messagebox.h"

namespace
{
// Captions come in item order with separators included, so a position in the result counts the
// dashed lines too.
std::vector<std::string> KeyCaptions(CBaseDlg& page)
{
    std::vector<std::string> captions;
    for (int i = 0; i < page.GetItemCount(); ++i)
        captions.push_back(page.GetItem(i)->GetCaption());
    return captions;
}

using Captions = std::vector<std::string>;

// A correction tag no rebuild would give: a rebuild of the channel's
// correction state replaces it.
void MarkCorrectionTag(CChannel& ch)
{
    ch.SetCorrectionOn(1);
    ch.GetTrace(0)->SetCorrectionTag("Stale");
}
bool CorrectionRebuilt(CChannel& ch)
{
    // The getter gives the tag with a leading space and in brackets: "Stale" reads back as "
    // [Stale]". Compared with the bare word, an untouched tag would pass for a rebuilt one.
    return ch.GetTrace(0)->GetCorrectionTag() != " [Stale]";
}

TEST(MeasurementPage, KeysByPortCount)
{
    {
        // The inner block ends the two-port host before the four-port one is made, so the two
        // never exist together.
        MenuTestHost host(2);
        EXPECT_EQ(KeyCaptions(*Pages::Find<CDlgMeasurement>()),
                  (Captions{"S11", "S21", "----------", "S12", "S22", "Absolute"}));
        EXPECT_EQ(KeyCaptions(*Pages::Find<CDlgMeasurement_Absolute>()),
                  (Captions{"R(1)", "A(1)", "B(1)", "----------", "R(2)", "A(2)", "B(2)"}));
    }
    MenuTestHost host(4);
    const Captions all = KeyCaptions(*Pages::Find<CDlgMeasurement>());
    // Four groups of four S-parameters, each followed by a separator, then Absolute and Waves: 16
    // + 4 + 2 = 22. S44 is the 16th parameter with three separators before it, hence index 15 + 3
    // = 18.
    ASSERT_EQ(all.size(), 22u);
    EXPECT_EQ(std::count(all.begin(), all.end(), "----------"), 4);
    EXPECT_EQ(all[18], "S44");
    EXPECT_EQ(all[21], "Waves");
    // Four groups of five receivers with three separators between them: 20 + 3. For two ports it
    // was 2 * 3 + 1 = 7.
    EXPECT_EQ(Pages::Find<CDlgMeasurement_Absolute>()->GetItemCount(), 23);
}

TEST(MeasurementPage, SameParameterDoesNothing)
{
    MenuTestHost host;
    CChannel& ch = host.Channel();
    // In run mode 0 a real change does ask for a measurement, as the next test shows, so the zero
    // counts below come from the unchanged name and not from the mode.
    ch.GetSweepParameters()->SetRunMode(0);
    MarkCorrectionTag(ch);
    // The host's trace starts on S11, so this is no change and the call answers 0; a change
    // answers 1.
    EXPECT_EQ(CDlgMeasurement::SetTraceParameter("S11", -1, -1), 0);
    EXPECT_FALSE(CorrectionRebuilt(ch));
    EXPECT_EQ(host.RefreshHeldChannelRequest().load(), 0);
    EXPECT_EQ(host.trigSingleSignals(), 0);
}

TEST(MeasurementPage, HeldOrTriggeredChannelIsMeasuredOnce)
{
    struct Case
    {
        int runMode;
        int source;
        int measurements;
    };
    // In run mode 0 a new parameter is measured once, with source 0 and source 3 alike. In run
    // mode 2 the source decides: no measurement for 0, one for 1 and for 2.
    const Case cases[] = {{0, 0, 1}, {2, 0, 0}, {1, 0, 0}, {2, 2, 1}, {2, 1, 1}, {0, 3, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.runMode << " " << c.source);
        MenuTestHost host;
        CChannel& ch = host.Channel();
        ch.GetSweepParameters()->SetRunMode(c.runMode);
        host.SetTriggerSource(c.source);
        MarkCorrectionTag(ch);
        ASSERT_TRUE(host.Press(1014));
        ASSERT_TRUE(host.Press(1573)); // S22
        EXPECT_EQ(host.Trace().GetParameterName(), "S22");
        EXPECT_TRUE(CorrectionRebuilt(ch));
        // Request and signal must agree: a second signal for one change would measure the channel
        // twice.
        EXPECT_EQ(host.RefreshHeldChannelRequest().load(), c.measurements);
        EXPECT_EQ(host.trigSingleSignals(), c.measurements);
    }
}

TEST(MeasurementPage, MarksByKindOfName)
{
    struct Case
    {
        const char* name;
        int marked; // key index, -1 none
        const char* absoluteValue;
        const char* wavesValue;
    };
    // An S-parameter marks its own key. A receiver name marks Absolute (20) and a wave name marks
    // Waves (21), and that key also shows the name as its value. Sdd11 has no key here, so nothing
    // is marked and the title alone shows it.
    const Case cases[] = {
        {"S21", 1, "", ""},
        {"S44", 18, "", ""},
        {"B(2)", 20, "B(2)", ""},
        {"a1,1", 21, "", "a1,1"},
        {"b2/a1,1", 21, "", "b2/a1,1"},
        {"Sdd11", -1, "", ""},
    };
    MenuTestHost host;
    CDlgMeasurement* page = Pages::Find<CDlgMeasurement>();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The name goes straight to the trace, past SetTraceParameter, so the marks must come from
        // the page reading the trace when it is shown.
        host.Trace().SetParameterName(c.name);
        ASSERT_TRUE(host.Press(1014));
        // All keys are checked, not just the marked one, so a mark left over from the previous row
        // is found.
        for (int k = 0; k < CDlgMeasurement::kKeyCount; ++k)
            EXPECT_EQ(page->Key(k)->GetCheck(), k == c.marked ? 1 : 0) << k;
        EXPECT_EQ(page->TitleKey().GetValueText(), c.name);
        EXPECT_EQ(page->Key(20)->GetValueText(), c.absoluteValue);
        EXPECT_EQ(page->Key(21)->GetValueText(), c.wavesValue);
        host.PressTitle();
    }
}

TEST(MeasurementPage, ExplicitChannelAndTraceAndActiveOnes)
{
    MenuTestHost host(4, 2);
    // Channel 1 gets a trace 1 beside its trace 0, so that the explicit call below could hit the
    // wrong one; trace 0 must keep its starting S11.
    host.Channel(1).AddTraces(1);
    // Channel -1: the active channel's active trace, whatever trace says.
    EXPECT_EQ(CDlgMeasurement::SetTraceParameter("S12", -1, 1), 1);
    EXPECT_EQ(host.Trace(0, 0).GetParameterName(), "S12");
    EXPECT_EQ(CDlgMeasurement::SetTraceParameter("S33", 1, 1), 1);
    EXPECT_EQ(host.Trace(1, 1).GetParameterName(), "S33");
    EXPECT_EQ(host.Trace(1, 0).GetParameterName(), "S11");
    // The page shows the last name set, whichever trace it went to.
    EXPECT_EQ(Pages::Find<CDlgMeasurement>()->TitleKey().GetValueText(), "S33");
}

TEST(AbsolutePage, ReceiverChoiceAndWayBack)
{
    MenuTestHost host(2);
    CChannel& ch = host.Channel();
    // An S-parameter has no key on the absolute page, so the loop below expects no mark at all
    // while the title still names it.
    host.Trace().SetParameterName("S21");
    ASSERT_TRUE(host.Press(1014));
    ASSERT_TRUE(host.Press(1560));
    CDlgMeasurement_Absolute* page = Pages::Find<CDlgMeasurement_Absolute>();
    ASSERT_EQ(host.Active(), page);
    EXPECT_EQ(page->TitleKey().GetValueText(), "S21");
    for (int k = 0; k < CDlgMeasurement_Absolute::kKeyCount; ++k)
    {
        // Key slots are laid out for four ports; with two ports some of them are null.
        if (page->Key(k))
        {
            EXPECT_EQ(page->Key(k)->GetCheck(), 0);
        }
    }
    MarkCorrectionTag(ch);
    ASSERT_TRUE(host.Press(1201)); // A(2)
    EXPECT_EQ(host.Trace().GetParameterName(), "A(2)");
    // Slot 7 by the four-port layout: five receivers of source 1, a separator, then R(2) and A(2).
    // Among the items shown for two ports, A(2) is at position 5.
    EXPECT_EQ(page->Key(7)->GetCheck(), 1);
    EXPECT_TRUE(CorrectionRebuilt(ch));
    // Choosing it again changes nothing; no held-channel request either way.
    MarkCorrectionTag(ch);
    ASSERT_TRUE(host.Press(1201));
    EXPECT_FALSE(CorrectionRebuilt(ch));
    EXPECT_EQ(host.RefreshHeldChannelRequest().load(), 0);
    host.PressTitle();
    CDlgMeasurement* measurement = Pages::Find<CDlgMeasurement>();
    ASSERT_EQ(host.Active(), measurement);
    EXPECT_EQ(measurement->Key(20)->GetCheck(), 1);
    EXPECT_EQ(measurement->Key(20)->GetValueText(), "A(2)");
}

TEST(MeasurementPage, TitleReturnsToTheCallerOnceThenToTheMainMenu)
{
    MenuTestHost host;
    CDlgMeasurement* page = Pages::Find<CDlgMeasurement>();
    CBaseDlg* caller = Pages::Find<CDlgMeasurement_Absolute>(); // any page with a key 1200
    page->SetCaller(caller, 1200);
    SoftKeyHost().ShowMenuPanel(page);
    host.PressTitle();
    EXPECT_EQ(host.Active(), caller);
    // The way back also selects the key that was named with the caller.
    EXPECT_EQ(caller->GetItem(caller->GetCurSel())->GetControlId(), 1200);
    // Going back uses up the caller. Shown again without SetCaller, the page has none and its
    // title leads to the main menu.
    EXPECT_EQ(page->GetCaller(), nullptr);
    SoftKeyHost().ShowMenuPanel(page);
    host.PressTitle();
    EXPECT_EQ(host.Active(), host.mainMenu);
}
TEST(MeasurementPage, WavesKeyOpensTheWaveDialogWhenThereIsOne)
{
    MenuTestHost host;
    CDlgMeasurement* page = Pages::Find<CDlgMeasurement>();
    ASSERT_TRUE(host.Press(1014));
    // The key is disabled while no wave dialog is set. A function left behind by an earlier test
    // would enable it.
    EXPECT_FALSE(page->Key(21)->isEnabled());
    host.PressTitle();
    int opened = 0;
    CDlgMeasurement::SetWaveDialog([&] { ++opened; });
    ASSERT_TRUE(host.Press(1014));
    ASSERT_TRUE(host.Press(1914));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(host.Active(), page); // the page stays shown under the dialog
    // The lambda refers to the local counter, so it must be gone before the test returns.
    CDlgMeasurement::SetWaveDialog({});
}
} // namespace

// An instrument of another port count taken after the dialog was made
// (attached after start-up): shown, the dialog lists that instrument's
// waves and source ports, each list on its first entry.
TEST(WavesDialog, ShownItListsThePortsOfTheInstrumentTakenSince)
{
    MenuTestHost host(2);
    CDlgMeasment_Waves waves;
    // Index 3 is the last of the four waves on two ports; the first show must bring it back to 0
    // as the lists change.
    waves.Numerator().setCurrentIndex(3);
    // Each port gives two waves, the denominator list adds "1" and the source list adds "NONE": 8,
    // 9 and 5 entries for four ports, 4, 5 and 3 for two. The second step goes back down, so the
    // entries of ports that are gone must disappear.
    const struct
    {
        int ports, numerators, sources;
        const char* lastSource;
    } steps[] = {{4, 8, 5, "Port4"}, {2, 4, 3, "Port2"}};
    for (const auto& step : steps)
    {
        // The count has to change before show, which is when the lists are made to fit it.
        Instrument().portCount = step.ports;
        waves.show();
        EXPECT_EQ(waves.Numerator().count(), step.numerators) << step.ports;
        EXPECT_EQ(waves.Denominator().count(), step.numerators + 1) << step.ports;
        ASSERT_EQ(waves.SourcePort().count(), step.sources) << step.ports;
        EXPECT_EQ(waves.SourcePort().itemText(step.sources - 1).toStdString(), step.lastSource);
        EXPECT_EQ(waves.Numerator().currentIndex(), 0) << step.ports;
        EXPECT_TRUE(waves.ApplyButton().isEnabled()) << step.ports;
        waves.hide();
    }
    // The same count again: the user's choice stays.
    waves.Numerator().setCurrentIndex(2);
    waves.show();
    EXPECT_EQ(waves.Numerator().currentIndex(), 2);
    waves.hide();
}

TEST(WavesDialog, ListsByPortCountAndTheApplyRule)
{
    {
        MenuTestHost host(2);
        CDlgMeasment_Waves waves;
        EXPECT_EQ(waves.Numerator().count(), 4);
        EXPECT_EQ(waves.Denominator().count(), 5);
        EXPECT_EQ(waves.Denominator().itemText(0).toStdString(), "1");
        ASSERT_EQ(waves.SourcePort().count(), 3);
        EXPECT_EQ(waves.SourcePort().itemText(2).toStdString(), "Port2");
    }
    MenuTestHost host(4);
    CDlgMeasment_Waves waves;
    EXPECT_EQ(waves.Numerator().count(), 8);
    EXPECT_EQ(waves.Numerator().itemText(7).toStdString(), "b4");
    EXPECT_EQ(waves.Denominator().count(), 9);
    ASSERT_EQ(waves.SourcePort().count(), 5);
    EXPECT_EQ(waves.SourcePort().itemText(0).toStdString(), "NONE");
    EXPECT_EQ(waves.SourcePort().itemText(4).toStdString(), "Port4");
    EXPECT_TRUE(waves.ApplyButton().isEnabled());
    // Waves (a, b) and receivers (A, B, R1 and the like) do not mix in a ratio. A wave may also
    // stand over "1", while receiver A may not.
    const struct
    {
        const char* numerator;
        const char* denominator;
        bool apply;
    } rules[] = {
        {"b2", "a1", true}, {"b2", "1", true},   {"A", "1", false},  {"R1", "", false},
        {"b2", "R1", false}, {"A", "B", true},   {"C", "R3", true},  {"a3", "D", false},
    };
    for (const auto& r : rules)
        EXPECT_EQ(CDlgMeasment_Waves::CanApply(r.numerator, r.denominator), r.apply)
            << r.numerator << " / " << r.denominator;
    // The number after the comma is the source port, 0 for "NONE". A denominator of "1" is left
    // out of the name, so b2 over "1" without a source becomes "b2,0".
    EXPECT_EQ(CDlgMeasment_Waves::ParameterName("b2", "a1", "Port1"), "b2/a1,1");
    EXPECT_EQ(CDlgMeasment_Waves::ParameterName("b2", "1", "NONE"), "b2,0");
    EXPECT_EQ(CDlgMeasment_Waves::ParameterName("a4", "b3", "Port3"), "a4/b3,3");
}

// The Waves key opens the dialog; Apply sets the name on the active trace
// and the Waves key shows it.
TEST(WavesDialog, ApplySetsTheWaveNameOnTheActiveTrace)
{
    MenuTestHost host(4);
    CDlgMeasment_Waves waves;
    // The function refers to the local dialog, so it is taken away at the end of the test while
    // the dialog still exists.
    CDlgMeasurement::SetWaveDialog([&waves] { waves.show(); });
    ASSERT_TRUE(host.Press(1014));
    ASSERT_TRUE(host.Press(1914));
    EXPECT_TRUE(waves.isVisible());
    waves.Numerator().setCurrentText("b2");
    waves.Denominator().setCurrentText("a1");
    waves.SourcePort().setCurrentText("Port1");
    waves.ApplyButton().click();
    EXPECT_FALSE(waves.isVisible());
    EXPECT_EQ(host.Trace().GetParameterName(), "b2/a1,1");
    Pages::Find<CDlgMeasurement>()->RefreshKeys();
    EXPECT_EQ(Pages::Find<CDlgMeasurement>()->FindKey(1914)->GetValueText(), "b2/a1,1");
    EXPECT_EQ(Pages::Find<CDlgMeasurement>()->FindKey(1914)->GetCheck(), 1);
    // The choices stay for the next opening.
    ASSERT_TRUE(host.Press(1914));
    EXPECT_EQ(waves.Numerator().currentText().toStdString(), "b2");
    waves.Denominator().setCurrentText("1");
    waves.SourcePort().setCurrentText("Port2");
    waves.ApplyButton().click();
    EXPECT_EQ(host.Trace().GetParameterName(), "b2,2");
    // Cancel changes nothing.
    ASSERT_TRUE(host.Press(1914));
    waves.Numerator().setCurrentText("a3");
    // The a3 chosen above never reaches the trace, which keeps the name from the last Apply.
    waves.reject();
    EXPECT_EQ(host.Trace().GetParameterName(), "b2,2");
    // What no receiver measures is refused with a message, the dialog open:
    // a wave without a source, an incident wave at a port that does not
    // source, a ratio that is no S-parameter.
    std::string shown;
    // Takes the message in place of a box on screen and answers OK at once. The previous handler
    // is kept and put back at the end, because this one writes to a local string.
    auto old = platform::SetMessageBoxHandler(
        [&](const std::string& text, const std::string&, unsigned)
        {
            shown = text;
            return platform::kIdOk;
        });
    const struct
    {
        const char *numerator, *denominator, *source;
    } refused[] = {{"b2", "1", "NONE"}, {"a3", "1", "Port1"}, {"b2", "b1", "Port1"}, {"a2", "a1", "Port1"}};
    for (const auto& r : refused)
    {
        // Emptied for each row, or the text of the previous refusal would pass for this one.
        shown.clear();
        ASSERT_TRUE(host.Press(1914));
        waves.Numerator().setCurrentText(r.numerator);
        waves.Denominator().setCurrentText(r.denominator);
        waves.SourcePort().setCurrentText(r.source);
        // A disabled Qt button ignores click(), so the message also shows that these choices leave
        // Apply enabled and are refused only on the click.
        waves.ApplyButton().click();
        EXPECT_EQ(shown, "The receivers do not measure this wave with this source port.") << r.numerator;
        EXPECT_TRUE(waves.isVisible()) << r.numerator;
        EXPECT_EQ(host.Trace().GetParameterName(), "b2,2") << r.numerator;
    }
    waves.reject();
    platform::SetMessageBoxHandler(old);
    CDlgMeasurement::SetWaveDialog({});
}
