#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <optional>

#include "analysistesthost.h"
#include "engine/measurethread.h"
#include "menus/analysis/dlganalysis.h"
#include "menus/analysis/dlglimittest.h"
#include "menus/analysis/dlgripplelimit.h"
#include "menus/analysis/dlgstable.h"
#include "menus/common/pages.h"
#include "ops/saverecallhost.h"
#include "platform/messagebox.h"
#include "ui/controlids.h"
#include "ui/itemeditwnd.h"
#include "ui/myedit.h"
#include "ui/softkeynav.h"
#include "ui/vkeys.h"

namespace
{
using Ripple = CDlgAnalysis_RippleLimit;
using Value = CDlgAnalysis_RippleLimit_RippleValue;
using Edit = CDlgAnalysis_RippleLimit_EditRippleLimit;

void OpenRipple(MenuTestHost& host)
{
    ASSERT_TRUE(host.Press(1045));
    ASSERT_TRUE(host.Press(1050));
    ASSERT_EQ(host.Active(), Pages::Find<Ripple>());
}

void OpenEditor(AnalysisTestHost& host)
{
    OpenRipple(host);
    ASSERT_TRUE(host.Press(1379));
    ASSERT_EQ(host.Active(), Pages::Find<Edit>());
    ASSERT_TRUE(host.rippleTable->isVisible());
}

bool Same(const RippleSegment& a, const RippleSegment& b)
{
    return a.nType == b.nType && a.dStimulusStart == b.dStimulusStart && a.dStimulusStop == b.dStimulusStop &&
           a.dRippleLimit == b.dRippleLimit;
}

// Every message box of the test answered OK, its text kept.
struct Boxes
{
    Boxes()
    {
        platform::SetMessageBoxHandler(
            [this](const std::string& text, const std::string&, unsigned)
            {
                texts.push_back(text);
                return platform::kIdOk;
            });
    }
    ~Boxes() { platform::SetMessageBoxHandler({}); }
    std::vector<std::string> texts;
};

TEST(RippleLimitPage, SwitchesBandAndFailSignOfTheActiveTrace)
{
    MenuTestHost host;
    CTrace& t = host.Trace();
    OpenRipple(host);
    Ripple& page = *Pages::Find<Ripple>();
    EXPECT_EQ(page.FindKey(1377)->GetValueText(), "OFF");
    EXPECT_EQ(page.FindKey(1378)->GetValueText(), "1");

    t.SetRipplePassed(0);
    ASSERT_TRUE(host.Press(1376));
    EXPECT_EQ(t.IsRippleTestOn(), 1);
    EXPECT_EQ(t.IsRipplePassed(), 1); // passed until the next test
    ASSERT_TRUE(host.Press(1050));
    EXPECT_EQ(t.IsRippleLineShown(), 1);
    // Smith and polar formats draw no ripple line, whatever the flag.
    t.SetFormat("Smith(R+jX)");
    page.RefreshKeys();
    EXPECT_EQ(page.FindKey(1050)->GetState(), 0);
    t.SetFormat("Log Mag");

    // The band entry: 0 gives band 1, 15 gives 12, 7.9 gives 7.
    for (const auto& [typed, band] : {std::pair{"0\n", 1}, std::pair{"15\n", 12}, std::pair{"7.9\n", 7}})
    {
        ASSERT_TRUE(host.Press(1378));
        host.Type(typed);
        EXPECT_EQ(t.GetRippleBand(), band) << typed;
        EXPECT_EQ(page.FindKey(1378)->GetValueText(), std::to_string(band)) << typed;
    }

    // One fail sign with the limit test: the Limit Test page's key follows.
    ASSERT_TRUE(host.Press(1477));
    EXPECT_EQ(t.IsFailSignOn(), 1);
    EXPECT_EQ(Pages::Find<CDlgAnalysis_LimitTest>()->FindKey(1373)->GetState(), 1);
    ASSERT_TRUE(host.Press(1477));
    EXPECT_EQ(Pages::Find<CDlgAnalysis_LimitTest>()->FindKey(1373)->GetState(), 0);

    // The Analysis page shows the test's state.
    host.PressTitle();
    EXPECT_EQ(host.Active(), Pages::Find<CDlgAnalysis>());
    EXPECT_EQ(Pages::Find<CDlgAnalysis>()->FindKey(1050)->GetValueText(), "ON");
}

TEST(RippleValuePage, ModesByTextAndBothValueLines)
{
    MenuTestHost host;
    CTrace& t = host.Trace();
    OpenRipple(host);
    ASSERT_TRUE(host.Press(1377));
    Value& page = *Pages::Find<Value>();
    ASSERT_EQ(host.Active(), &page);
    EXPECT_EQ(page.TitleKey().GetValueText(), "OFF");
    EXPECT_EQ(page.FindKey(1211)->GetCheck(), 1);

    const struct
    {
        int key;
        int mode;
        const char* shown;
    } cases[] = {{1488, 2, "Margin"}, {1112, 1, "Absolute"}, {1211, 0, "OFF"}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(host.Press(c.key));
        EXPECT_EQ(t.GetRippleValueMode(), c.mode) << c.shown;
        EXPECT_EQ(page.TitleKey().GetValueText(), c.shown);
        for (int key : {1211, 1112, 1488})
            EXPECT_EQ(page.FindKey(key)->GetCheck(), key == c.key ? 1 : 0) << c.shown << key;
    }
    ASSERT_TRUE(host.Press(1488));
    host.PressTitle();
    ASSERT_EQ(host.Active(), Pages::Find<Ripple>());
    EXPECT_EQ(Pages::Find<Ripple>()->FindKey(1377)->GetValueText(), "Margin");

    // The mode text rule: "OFF" before "ABS" before "MAR"; anything else keeps it.
    t.SetRippleValueMode("xyz");
    EXPECT_EQ(t.GetRippleValueMode(), 2);
    t.SetRippleValueMode("OFF ABS");
    EXPECT_EQ(t.GetRippleValueMode(), 0);
}

// Deleting the last band or clearing the table leaves the trace passed with
// no band of the test before reported failed.
TEST(EditRippleLimit, AnEmptiedTableLeavesNoFailedBand)
{
    AnalysisTestHost host;
    CTrace& t = host.Trace();
    OpenEditor(host);
    for (const bool clear : {false, true})
    {
        ASSERT_TRUE(host.Press(1160));
        ASSERT_EQ(t.GetRippleSegmentCount(), 1);
        t.SetRippleFailFlags({1}); // as a failed test leaves them
        t.SetRipplePassed(0);
        if (clear)
        {
            ASSERT_TRUE(host.Press(1478));
            host.ok->OnOk();
        }
        else
            ASSERT_TRUE(host.Press(1161));
        ASSERT_EQ(t.GetRippleSegmentCount(), 0);
        EXPECT_EQ(t.IsRipplePassed(), 1) << clear;
        EXPECT_EQ(t.GetRippleFailFlag(0), 0) << clear;
    }
}

// A power sweep's ripple bands lie on its power axis: in dBm in the table,
// a new band over the power range, and a band's ends range over it.
TEST(EditRippleLimit, InAPowerSweepTheBandsAreInDbm)
{
    AnalysisTestHost host;
    CTrace& t = host.Trace();
    CChannel& ch = host.Channel();
    OpenEditor(host);
    Edit& page = *Pages::Find<Edit>();
    CEditListCtrl& list = host.RippleList();
    ch.SetPowerSweepStart(-12.5);
    ch.SetPowerSweepStop(3.25);
    ch.GetSweepParameters()->SetSweepType(4);
    t.ReplaceRippleSegments({{1, -10, -0.5, 0.5}});
    page.RefreshKeys();
    EXPECT_EQ(list.GetItemText(0, 2), "-10dBm");
    EXPECT_EQ(list.GetItemText(0, 3), "-0.5dBm");

    ASSERT_TRUE(host.Press(1160));
    ASSERT_EQ(t.GetRippleSegmentCount(), 2);
    EXPECT_TRUE(Same(t.GetRippleSegment(0), {1, -10, -0.5, 0.5}));
    EXPECT_TRUE(Same(t.GetRippleSegment(1), {0, -12.5, 3.25, 0}));
    EXPECT_EQ(list.GetItemText(1, 2), "-12.5dBm");
    EXPECT_EQ(list.GetItemText(1, 3), "3.25dBm");
    double lo = 0, hi = 0;
    page.GetCellRange("Stimulus Start", "1", lo, hi);
    EXPECT_EQ(lo, -12.5);
    EXPECT_EQ(hi, -0.5);
    page.GetCellRange("Stimulus Stop", "1", lo, hi);
    EXPECT_EQ(lo, -10);
    EXPECT_EQ(hi, 3.25);
    // A band's end typed as -2 dBm stays -2 dBm whichever unit key ends it.
    ASSERT_TRUE(host.Press(1162));
    list.SetCurrentRow(0);
    for (int key : {'G', 'M', 'K'})
    {
        t.ReplaceRippleSegments({{1, -10, -0.5, 0.5}, {0, -12.5, 3.25, 0}});
        while (list.GetCurrentColumn() != 3)
            list.HandleKeyDown(list.GetCurrentColumn() < 3 ? vk::Right : vk::Left);
        list.HandleKeyDown(vk::Subtract);
        ASSERT_NE(list.Editor(), nullptr);
        list.Editor()->Edit().setText("-2");
        list.HandleKeyDown(key);
        EXPECT_DOUBLE_EQ(t.GetRippleSegment(0).dStimulusStop, -2) << char(key);
    }
}

TEST(EditRippleLimit, AddEditDeleteAndClear)
{
    AnalysisTestHost host;
    CTrace& t = host.Trace();
    CChannel& ch = host.Channel();
    OpenEditor(host);
    Edit& page = *Pages::Find<Edit>();
    CEditListCtrl& list = host.RippleList();
    EXPECT_EQ(list.ColumnCaption(4), "Ripple Limit");
    EXPECT_FALSE(page.FindKey(1161)->isEnabled());
    EXPECT_FALSE(page.FindKey(1478)->isEnabled());

    // Add on an empty table: one OFF band over the sweep, limit 0, passed.
    t.SetRipplePassed(0);
    ASSERT_TRUE(host.Press(1160));
    ASSERT_EQ(t.GetRippleSegmentCount(), 1);
    const double start = ch.GetStartStimulus(), stop = ch.GetStopStimulus();
    EXPECT_TRUE(Same(t.GetRippleSegment(0), {0, start, stop, 0}));
    EXPECT_EQ(t.IsRipplePassed(), 1);
    EXPECT_EQ(list.GetItemText(0, 1), "OFF");
    EXPECT_EQ(list.GetItemText(0, 4), "0dB");
    EXPECT_TRUE(page.FindKey(1161)->isEnabled());
    EXPECT_TRUE(page.FindKey(1478)->isEnabled());

    // Cells as the table writes them; a type other than 0 or 1 is ignored.
    list.ApplyCellValueAt(1, 0, 1, 1);
    list.ApplyCellValueAt(4, 0, 1, 0.5);
    list.ApplyCellValueAt(3, 0, 1, 2e9);
    list.ApplyCellValueAt(2, 0, 1, 1.5e9);
    EXPECT_TRUE(Same(t.GetRippleSegment(0), {1, 1.5e9, 2e9, 0.5}));
    EXPECT_EQ(list.GetItemText(0, 1), "ON");
    EXPECT_EQ(list.GetItemText(0, 4), "500mdB");
    list.ApplyCellValueAt(1, 0, 1, 2);
    EXPECT_EQ(t.GetRippleSegment(0).nType, 1);
    EXPECT_EQ(page.GetCellValue("Type", "1"), 1);
    EXPECT_EQ(page.GetCellValue("Ripple Limit", "1"), 0.5);

    // Ranges: start ends at the band's stop, stop begins at its start,
    // the limit is 0 to 1000; rows the table lacks leave them alone.
    double lo = 0, hi = 0;
    page.GetCellRange("Stimulus Start", "1", lo, hi);
    EXPECT_EQ(lo, start);
    EXPECT_EQ(hi, 2e9);
    page.GetCellRange("Stimulus Stop", "1", lo, hi);
    EXPECT_EQ(lo, 1.5e9);
    EXPECT_EQ(hi, stop);
    page.GetCellRange("Ripple Limit", "1", lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 1000);
    lo = hi = 42;
    page.GetCellRange("Ripple Limit", "2", lo, hi);
    page.GetCellRange("Type", "1", lo, hi);
    EXPECT_EQ(lo, 42);
    EXPECT_EQ(hi, 42);

    // Twelve bands at most: the thirteenth Add is ignored. Adding keeps the
    // other bands' exact values, not their rounded texts.
    list.ApplyCellValueAt(4, 0, 1, 0.123456789);
    list.ApplyCellValueAt(3, 0, 1, 2.000000123e9);
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(host.Press(1160));
    EXPECT_EQ(t.GetRippleSegmentCount(), 12);
    EXPECT_EQ(list.rowCount(), 12);
    EXPECT_TRUE(Same(t.GetRippleSegment(0), {1, 1.5e9, 2.000000123e9, 0.123456789}));

    // Edit with the table hidden shows it and puts the keyboard in it.
    host.rippleTable->hide();
    ASSERT_TRUE(host.Press(1162));
    EXPECT_TRUE(host.rippleTable->isVisible());
    EXPECT_EQ(page.GetTableEditFlag(), 1);
    EXPECT_EQ(host.rippleTable->IsActive(), 1);
    page.LeaveTable();
    EXPECT_EQ(host.rippleTable->IsActive(), 0);

    // Delete the first band; the rest move up.
    list.SetCurrentRow(0);
    ASSERT_TRUE(host.Press(1161));
    EXPECT_EQ(t.GetRippleSegmentCount(), 11);
    EXPECT_EQ(t.GetRippleSegment(0).nType, 0);
    // The last band goes, not the one before it.
    list.ApplyCellValueAt(4, 9, 1, 0.25);
    list.ApplyCellValueAt(4, 10, 1, 0.75);
    list.SetCurrentRow(10);
    ASSERT_TRUE(host.Press(1161));
    ASSERT_EQ(t.GetRippleSegmentCount(), 10);
    EXPECT_EQ(t.GetRippleSegment(9).dRippleLimit, 0.25);

    // Clear asks first: Cancel keeps the bands, OK removes them and passes.
    ASSERT_TRUE(host.Press(1478));
    ASSERT_EQ(host.Active(), host.ok);
    host.ok->OnCancel();
    EXPECT_EQ(host.Active(), &page);
    EXPECT_EQ(t.GetRippleSegmentCount(), 10);
    t.SetRipplePassed(0);
    ASSERT_TRUE(host.Press(1478));
    host.ok->OnOk();
    EXPECT_EQ(host.Active(), &page);
    EXPECT_EQ(t.GetRippleSegmentCount(), 0);
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(t.IsRipplePassed(), 1);
    EXPECT_FALSE(page.FindKey(1161)->isEnabled());

    // Deleting the last band passes the trace too.
    ASSERT_TRUE(host.Press(1160));
    t.SetRipplePassed(0);
    ASSERT_TRUE(host.Press(1161));
    EXPECT_EQ(t.GetRippleSegmentCount(), 0);
    EXPECT_EQ(t.IsRipplePassed(), 1);

    host.PressTitle();
    EXPECT_EQ(host.Active(), Pages::Find<Ripple>());
    EXPECT_FALSE(host.rippleTable->isVisible());

    // Back (Esc) from the editor hides the table as the title key does.
    ASSERT_TRUE(host.Press(1379));
    ASSERT_TRUE(host.rippleTable->isVisible());
    CSoftKeyNav::Instance().GoBack();
    EXPECT_EQ(host.Active(), Pages::Find<Ripple>());
    EXPECT_FALSE(host.rippleTable->isVisible());
}

TEST(EditRippleLimit, FilesRoundTripAndBadFilesChangeNothing)
{
    AnalysisTestHost host;
    CTrace& t = host.Trace();
    OpenEditor(host);
    Edit& page = *Pages::Find<Edit>();
    const std::vector<RippleSegment> bands = {{1, 1e9, 2e9, 0.25}, {0, 1.5e9, 2.5e9, 3}};
    t.ReplaceRippleSegments(bands);
    QTemporaryDir dir;
    const std::string path = dir.filePath("two.rlm").toStdString();
    ASSERT_TRUE(Edit::SaveRippleFile(path));
    t.ClearRippleSegments();
    ASSERT_EQ(page.RestoreRippleFile(path), 1);
    ASSERT_EQ(t.GetRippleSegmentCount(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(Same(t.GetRippleSegment(i), bands[size_t(i)])) << i;
    EXPECT_EQ(host.RippleList().rowCount(), 2);
    EXPECT_EQ(host.RippleList().GetItemText(1, 1), "OFF");

    EXPECT_EQ(page.RestoreRippleFile(dir.filePath("none.rlm").toStdString()), 0);
    const std::string empty = dir.filePath("empty.rlm").toStdString();
    std::ofstream(empty).close();
    EXPECT_EQ(page.RestoreRippleFile(empty), -1);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string cut = dir.filePath("cut.rlm").toStdString();
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() - 3);
    EXPECT_EQ(page.RestoreRippleFile(cut), -1);
    EXPECT_EQ(t.GetRippleSegmentCount(), 2);
}

// A host with a trigger box to find, or none.
class StableHost : public AnalysisTestHost
{
  public:
    int OpenTriggerBox() override
    {
        ++searches;
        return boxes;
    }
    int boxes = 0;
    int searches = 0;
};

TEST(StableTestPage, StationsAlternateAndCheckDevicesFindsTheBox)
{
    StableHost host;
    ASSERT_TRUE(host.Press(1045));
    ASSERT_TRUE(host.Press(1877));
    auto& page = *Pages::Find<CDlgAnalysis_Stable>();
    ASSERT_EQ(host.Active(), &page);
    EXPECT_EQ(page.FindKey(1867)->GetValueText(), "Single");
    EXPECT_FALSE(page.FindKey(1868)->isEnabled());
    for (const char* shown : {"Multi", "Single", "Multi"})
    {
        ASSERT_TRUE(host.Press(1867));
        EXPECT_EQ(page.FindKey(1867)->GetValueText(), shown);
        EXPECT_EQ(page.FindKey(1868)->isEnabled(), std::string(shown) == "Multi");
    }
    ASSERT_TRUE(host.Press(1868));
    EXPECT_EQ(host.multiStationShows, 1);

    Boxes boxes;
    EngineState().triggerBoxPresent = 0;
    ASSERT_TRUE(host.Press(1866));
    EXPECT_EQ(host.searches, 1);
    ASSERT_EQ(boxes.texts, std::vector<std::string>{"Device not found"});
    EXPECT_EQ(EngineState().triggerBoxPresent.load(), 0);
    host.boxes = 1;
    ASSERT_TRUE(host.Press(1866));
    EXPECT_EQ(boxes.texts.back(), "Device found");
    EXPECT_EQ(EngineState().triggerBoxPresent.load(), 1);
    EngineState().triggerBoxPresent = 0;

    host.PressTitle();
    EXPECT_EQ(host.Active(), Pages::Find<CDlgAnalysis>());
}

// The Save Ripple Limit Table key: a file that cannot be written is said to
// the user with its path; a written one is not.
TEST(EditRippleLimit, TheSaveKeyWarnsWhenTheFileCannotBeWritten)
{
    AnalysisTestHost host;
    host.Trace().ReplaceRippleSegments({{1, 1e9, 2e9, 0.5}});
    OpenEditor(host);
    QTemporaryDir dir;
    SaveAnswers dialogs;
    const std::string good = dir.filePath("band.rlm").toStdString();
    const std::string bad = dir.filePath("missing/band.rlm").toStdString();
    dialogs.answer = good;
    ASSERT_TRUE(host.Press(int(ControlId::SaveRippleLimitTable)));
    EXPECT_EQ(dialogs.asked.defaultExt, "rlm");
    EXPECT_TRUE(std::filesystem::exists(good));
    EXPECT_EQ(dialogs.boxes, std::vector<std::string>{});
    dialogs.answer = bad;
    ASSERT_TRUE(host.Press(int(ControlId::SaveRippleLimitTable)));
    EXPECT_EQ(dialogs.boxes, std::vector<std::string>{"Warning: The file " + bad + " could not be written."});
}
} // namespace
