// The Segment Table page and its table under the graphs: rows typed into
// the cells become the channel's segment sweep, which the simulated
// instrument receives and the trace shows.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <cmath>
#include <cstdio>

#include "core/crcfile.h"
#include "core/settings.h"
#include "core/siformat.h"
#include "device/deviceconnect.h"
#include "device/versionblock.h"
#include "engine/channelsweep.h"
#include "engine/measureengine.h"
#include "engine/measurethread.h"
#include "menus/common/pages.h"
#include "menus/menuswithengine.h"
#include "menus/menutesthost.h"
#include "menus/system/dlgsegtable.h"
#include "menus/system/dlgsweepsetup.h"
#include "menus/system/dlgsweeptype.h"
#include "platform/messagebox.h"
#include "sim/simulated_instrument.h"
#include "testfolder.h"
#include "ui/itemeditwnd.h"
#include "ui/myedit.h"
#include "ui/soliddlg.h"

namespace
{
using Page = CDlgSweepSetup_SegTable;

// The menu host with the segment table docked under the graphs.
class SegmentHost : public MenuTestHost
{
  public:
    SegmentHost()
    {
        table = new CTableSeg(&window);
        table->setGeometry(0, 600, 1280 - 152, 150);
        table->hide();
    }
    ~SegmentHost() override { delete table; }

    bool IsTableViewVisible(TableView view) const override
    {
        return view == TableView::Segment && table->isVisible();
    }
    void ShowTableView(TableView view, bool show) override
    {
        if (view == TableView::Segment)
            table->setVisible(show);
    }
    void ShowSegmentTable(bool show) override { ShowTableView(TableView::Segment, show); }
    CTableStrip* TableViewWidget(TableView view) const override
    {
        return view == TableView::Segment ? table : nullptr;
    }
    CEditListCtrl& List() { return table->List(); }

    CTableSeg* table = nullptr;
};

void SendKey(QWidget* to, int qtKey, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier, text);
    QApplication::sendEvent(to, &press);
}

// Puts the cursor on (row, column) with the arrow keys, as the user does.
void GoTo(CEditListCtrl& list, int row, int column)
{
    while (list.GetCurrentRow() < row)
        SendKey(&list, Qt::Key_Down);
    while (list.GetCurrentRow() > row)
        SendKey(&list, Qt::Key_Up);
    while (list.GetCurrentColumn() < column)
        SendKey(&list, Qt::Key_Right);
    while (list.GetCurrentColumn() > column)
        SendKey(&list, Qt::Key_Left);
    ASSERT_EQ(list.GetCurrentRow(), row);
    ASSERT_EQ(list.GetCurrentColumn(), column);
}

// Types a cell: Enter opens its editor, digits, '.', '-' and unit letters
// go in as keys, '\n' commits.
void TypeCell(CEditListCtrl& list, int row, int column, const std::string& text)
{
    GoTo(list, row, column);
    SendKey(&list, Qt::Key_Return);
    ASSERT_NE(list.Editor(), nullptr);
    QWidget* edit = &list.Editor()->Edit();
    for (char c : text)
    {
        if (!list.Editor())
            break; // a unit letter committed
        edit = &list.Editor()->Edit();
        if (c >= '0' && c <= '9')
            SendKey(edit, Qt::Key_0 + (c - '0'), QString(QChar(c)));
        else if (c == '.')
            SendKey(edit, Qt::Key_Period, ".");
        else if (c == '-')
            SendKey(edit, Qt::Key_Minus, "-");
        else if (c == '\n')
            SendKey(edit, Qt::Key_Return);
        else
            SendKey(edit, Qt::Key_A + (std::toupper(c) - 'A'), QString(QChar(c)));
    }
    if (list.Editor())
        SendKey(&list.Editor()->Edit(), Qt::Key_Return);
}

// The drop-down of the State column: Enter opens it, Down/Up choose (a
// change is taken at once), Enter takes the entry as it is.
void SetState(CEditListCtrl& list, int row, bool on)
{
    GoTo(list, row, 1);
    SendKey(&list, Qt::Key_Return);
    ASSERT_NE(list.Combo(), nullptr);
    ASSERT_TRUE(list.Combo()->isVisible());
    SendKey(&list, on ? Qt::Key_Down : Qt::Key_Up);
    if (list.Combo()->isVisible())
        SendKey(&list, Qt::Key_Return);
}

void OpenSegmentPage(SegmentHost& host)
{
    ASSERT_TRUE(host.Press(1104));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgSweepSetup>());
    ASSERT_TRUE(host.Press(1159));
    ASSERT_EQ(host.Active(), Pages::Find<Page>());
    ASSERT_TRUE(host.table->isVisible());
}

std::vector<std::string> Captions(CEditListCtrl& list)
{
    std::vector<std::string> out;
    for (int c = 0; c < list.columnCount(); ++c)
        out.push_back(list.ColumnCaption(c));
    return out;
}

SweepSegment Row(double start, double stop, double points, int on = 1)
{
    SweepSegment s = SweepSegment::Default();
    s.nState = on;
    s.dStart = start;
    s.dStop = stop;
    s.dPoints = points;
    return s;
}

class SegmentTableWithEngine : public MenusWithEngineFixture<SegmentHost>
{
  protected:
    void SetUpDevices() override { m_sim.Model().SetTwoPort(1, 2, sim::standards::Filter(2.5e9, 500.0e6)); }
};

} // namespace

TEST_F(SegmentTableWithEngine, ThreeTypedSegmentsAreTheSweepTheInstrumentReceives)
{
    SegmentHost& host = *m_host;
    CChannel& ch = host.Channel();
    OpenSegmentPage(host);
    Page& page = *Pages::Find<Page>();
    CEditListCtrl& list = host.List();
    EXPECT_EQ(Captions(list),
              (std::vector<std::string>{" ", "State", "Stimulus Start", "Stimulus Stop", "Points"}));
    EXPECT_FALSE(page.FindKey(1161)->isEnabled()); // one row: nothing to delete

    ASSERT_TRUE(host.Press(1160));
    ASSERT_TRUE(host.Press(1160));
    ASSERT_EQ(ch.GetSegmentTable().segments.size(), 3u);
    EXPECT_TRUE(page.FindKey(1161)->isEnabled());
    // New rows start switched off at the previous row's stop with 2 points.
    EXPECT_EQ(list.GetItemText(2, 1), "OFF");
    EXPECT_EQ(list.GetItemText(2, 4), "2");
    ASSERT_TRUE(host.Press(1163));
    ASSERT_TRUE(host.Press(1164));
    EXPECT_TRUE(page.FindKey(1163)->GetCheck());
    EXPECT_EQ(Captions(list), (std::vector<std::string>{" ", "State", "Stimulus Start", "Stimulus Stop",
                                                        "Points", "IFBW", "Power"}));
    EXPECT_EQ(ch.GetSegmentOptionCopy(1), 1);
    EXPECT_EQ(ch.GetSegmentOptionCopy(2), 1);

    ASSERT_TRUE(host.Press(1168));
    EXPECT_EQ(page.IsEditMode(), 1);
    EXPECT_TRUE(host.table->IsActive());
    // Row 1: 1-2 GHz, 11 points, 10 kHz, -5 dBm; row 2: 2-3 GHz, 21 points at
    // 1 kHz and -10 dBm; row 3: 3-4 GHz, 6 points at 100 kHz and 0 dBm. Row 2's
    // 1.2 kHz lies between two IF bandwidths: the row takes the 1 kHz below,
    // which the instrument measures with.
    const struct
    {
        const char *start, *stop, *points, *ifbw, *power;
    } typed[] = {{"1G", "2G", "11\n", "10K", "-5\n"},
                 {"2G", "3G", "21\n", "1.2K", "-10\n"},
                 {"3G", "4G", "6\n", "100K", "0\n"}};
    for (int r = 0; r < 3; ++r)
    {
        TypeCell(list, r, 3, typed[r].stop);
        TypeCell(list, r, 2, typed[r].start);
        TypeCell(list, r, 4, typed[r].points);
        TypeCell(list, r, 5, typed[r].ifbw);
        TypeCell(list, r, 6, typed[r].power);
    }
    for (int r = 0; r < 3; ++r)
        SetState(list, r, true);
    const SegmentTable& t = ch.GetSegmentTable();
    const double want[3][5] = {{1e9, 2e9, 11, 1e4, -5}, {2e9, 3e9, 21, 1e3, -10}, {3e9, 4e9, 6, 1e5, 0}};
    for (int r = 0; r < 3; ++r)
    {
        const SweepSegment& s = t.segments[size_t(r)];
        EXPECT_EQ(s.nState, 1) << r;
        EXPECT_DOUBLE_EQ(s.dStart, want[r][0]) << r;
        EXPECT_DOUBLE_EQ(s.dStop, want[r][1]) << r;
        EXPECT_DOUBLE_EQ(s.dPoints, want[r][2]) << r;
        EXPECT_DOUBLE_EQ(s.dIfbw, want[r][3]) << r;
        EXPECT_DOUBLE_EQ(s.dPower, want[r][4]) << r;
    }
    EXPECT_EQ(list.GetItemText(1, 6), "-10dBm");
    EXPECT_EQ(list.GetItemText(1, 5), FormatFreqValue(1e3));
    EXPECT_EQ(list.GetItemText(0, 5), FormatFreqValue(1e4));
    SendKey(&list, Qt::Key_Escape);
    EXPECT_EQ(page.IsEditMode(), 0);

    // Segment sweep on the Sweep Type page.
    host.PressTitle();
    ASSERT_EQ(host.Active(), Pages::Find<CDlgSweepSetup>());
    EXPECT_FALSE(host.table->isVisible());
    ASSERT_TRUE(host.Press(1123));
    ASSERT_TRUE(host.Press(1152));
    ASSERT_EQ(ch.GetSweepType(), 3);
    EXPECT_EQ(ch.GetPoints(), 38);
    EXPECT_DOUBLE_EQ(ch.GetStartStimulus(), 1e9);
    EXPECT_DOUBLE_EQ(ch.GetStopStimulus(), 4e9);

    ASSERT_EQ(Sweep(), 0);
    // The stimulus: each row's points evenly from its start to its stop.
    std::vector<double> x, ifbw, power;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < int(want[r][2]); ++k)
        {
            x.push_back(want[r][0] + k * (want[r][1] - want[r][0]) / (want[r][2] - 1));
            ifbw.push_back(want[r][3]);
            power.push_back(want[r][4]);
        }
    ASSERT_EQ(ch.GetStimulusPointCount(), 38);
    for (int i = 0; i < 38; ++i)
        EXPECT_NEAR(ch.GetStimulusArray()[i], x[size_t(i)], 1e-3) << i;
    const sim::SimSweepSetup received = m_sim.SweepSetup();
    EXPECT_EQ(received.segmentCount, 3);
    ASSERT_EQ(received.frequencies.size(), 38u);
    for (size_t i = 0; i < 38; ++i)
    {
        EXPECT_NEAR(received.frequencies[i], x[i], 1.0) << i;
        EXPECT_NEAR(received.ifBandwidths[i], ifbw[i], 1e-6) << i;
        EXPECT_NEAR(received.powers[i], power[i], 1e-6) << i;
    }
    EXPECT_EQ(host.Trace().GetPointCount(), 38);

    // List Power off: the rows sweep at the channel's power again.
    ASSERT_TRUE(host.Press(1159));
    ASSERT_TRUE(host.Press(1164));
    ASSERT_EQ(Sweep(), 0);
    const double channelPower = ch.GetSweepParameters()->GetPower();
    for (double p : m_sim.SweepSetup().powers)
        EXPECT_NEAR(p, channelPower, 1e-6);
}

TEST(SegmentTablePage, EditsPushFollowingRowsUpAndKeepLimits)
{
    SegmentHost host;
    CChannel& ch = host.Channel();
    OpenSegmentPage(host);
    Page& page = *Pages::Find<Page>();
    SegmentTable& t = ch.GetSegmentTable();
    t.segments = {Row(1e9, 2e9, 11), Row(2e9, 3e9, 11), Row(3e9, 4e9, 11)};
    t.nCount = 3;
    page.RefreshKeys();

    // Row 1's stop to 3.5 GHz moves row 2 to 3.5-3.5 GHz and row 3 to 3.5-4 GHz.
    EXPECT_EQ(page.SetSegmentField("Stimulus Stop", "1", 3.5e9), 1);
    EXPECT_DOUBLE_EQ(t.segments[1].dStart, 3.5e9);
    EXPECT_DOUBLE_EQ(t.segments[1].dStop, 3.5e9);
    EXPECT_DOUBLE_EQ(t.segments[2].dStart, 3.5e9);
    EXPECT_DOUBLE_EQ(t.segments[2].dStop, 4e9);
    // A start past the row's stop takes the stop with it.
    page.SetSegmentField("Stimulus Start", "3", 5e9);
    EXPECT_DOUBLE_EQ(t.segments[2].dStop, 5e9);

    double lo = -1, hi = -1;
    page.GetCellRange("Stimulus Start", "2", lo, hi);
    EXPECT_DOUBLE_EQ(lo, 3.5e9);
    EXPECT_DOUBLE_EQ(hi, Instrument().maxFrequency);
    page.GetCellRange("Stimulus Start", "1", lo, hi);
    EXPECT_DOUBLE_EQ(lo, Instrument().minFrequency);
    page.GetCellRange("Stimulus Stop", "3", lo, hi);
    EXPECT_DOUBLE_EQ(lo, 5e9);
    page.GetCellRange("Points", "2", lo, hi);
    EXPECT_DOUBLE_EQ(lo, 2);
    EXPECT_DOUBLE_EQ(hi, 20001 - 22);
    // With no room for a point more, a row's points cannot grow.
    t.segments[0].dPoints = 19990;
    page.GetCellRange("Points", "2", lo, hi);
    EXPECT_DOUBLE_EQ(lo, 11);
    EXPECT_DOUBLE_EQ(hi, 11);
    t.segments[0].dPoints = 11;
    // A capacity of fewer points holds the rows to those.
    g_MaxPoints = 1601;
    page.GetCellRange("Points", "2", lo, hi);
    EXPECT_DOUBLE_EQ(hi, 1601 - 22);
    g_MaxPoints = 20001;
    // The delay is offered and kept within one limit.
    page.GetCellRange("Delay", "1", lo, hi);
    EXPECT_DOUBLE_EQ(hi, 0.001);
    page.SetSegmentField("Delay", "1", 0.2);
    EXPECT_DOUBLE_EQ(t.segments[0].dDelay, 0.001);
    // Row texts that name no row change nothing.
    for (const char* bad : {"0", "4", "-1", "x", "", "1x", "99999999999999999999"})
        EXPECT_EQ(page.SetSegmentField("Points", bad, 5), 0) << bad;
    EXPECT_DOUBLE_EQ(t.segments[0].dPoints, 11);

    // Add: at 11 rows disabled; Delete: at 1 row disabled.
    while (t.segments.size() < 11u)
        ASSERT_TRUE(host.Press(1160));
    EXPECT_FALSE(page.FindKey(1160)->isEnabled());
    page.OnAdd();
    EXPECT_EQ(t.segments.size(), 11u);
    // Delete takes the row under the cursor.
    host.List().SetCurrentRow(1);
    ASSERT_TRUE(host.Press(1161));
    EXPECT_EQ(t.segments.size(), 10u);
    EXPECT_DOUBLE_EQ(t.segments[1].dStart, 5e9);
    host.List().SetCurrentRow(9);
    ASSERT_TRUE(host.Press(1161));
    EXPECT_EQ(t.segments.size(), 9u);
    EXPECT_DOUBLE_EQ(t.segments[0].dStop, 3.5e9);
    while (t.segments.size() > 1u)
        ASSERT_TRUE(host.Press(1161));
    EXPECT_FALSE(page.FindKey(1161)->isEnabled());
    EXPECT_DOUBLE_EQ(t.segments[0].dStart, 1e9);
}

TEST(SegmentTablePage, AddRefusedAtTwentyThousandPointsAndFilesRoundTrip)
{
    SegmentHost host;
    TestFolder folder;
    CChannel& ch = host.Channel();
    OpenSegmentPage(host);
    Page& page = *Pages::Find<Page>();
    SegmentTable& t = ch.GetSegmentTable();
    t.segments = {Row(1e9, 2e9, 20000)};
    std::vector<std::string> boxes;
    platform::SetMessageBoxHandler(
        [&](const std::string& text, const std::string&, unsigned)
        {
            boxes.push_back(text);
            return platform::kIdOk;
        });
    page.OnAdd();
    EXPECT_EQ(t.segments.size(), 1u);
    EXPECT_EQ(boxes, (std::vector<std::string>{
                         "The maximum number of the measurement points must be less 20001 !"}));
    g_MaxPoints = 1601;
    t.segments = {Row(1e9, 2e9, 1600)};
    page.OnAdd();
    g_MaxPoints = 20001;
    EXPECT_EQ(t.segments.size(), 1u);
    EXPECT_EQ(boxes.back(), "The maximum number of the measurement points must be less 1601 !");
    t.segments = {Row(1e9, 2e9, 101), Row(2e9, 3e9, 51, 0)};
    t.segments[1].dIfbw = 300;
    t.segments[1].dPower = -7.25;
    t.nOption = {0, 1, 1, 0, 0};
    const std::string path = folder.File("table.seg");
    ASSERT_TRUE(Page::SaveSegmentFile(path));
    const SegmentTable saved = t;

    t = SegmentTable::Default();
    ch.GetSweepParameters()->SetSweepType(3);
    ASSERT_EQ(page.RecallSegmentFile(path), 1);
    ASSERT_EQ(t.segments.size(), 2u);
    EXPECT_EQ(t.nOption, saved.nOption);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(t.segments[i].nState, saved.segments[i].nState);
        EXPECT_EQ(t.segments[i].dPoints, saved.segments[i].dPoints);
        EXPECT_EQ(t.segments[i].dIfbw, saved.segments[i].dIfbw);
        EXPECT_EQ(t.segments[i].dPower, saved.segments[i].dPower);
    }
    // In segment sweep the recalled table is the sweep at once.
    EXPECT_EQ(ch.GetPoints(), 101);
    EXPECT_EQ(host.List().GetItemText(1, 6), "-7.25dBm");

    // A missing file and a damaged one leave the table.
    EXPECT_EQ(page.RecallSegmentFile(folder.File("none.seg")), 0);
    {
        std::FILE* f = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fseek(f, 10, SEEK_SET);
        std::fputc(0x5a, f);
        std::fclose(f);
    }
    EXPECT_EQ(page.RecallSegmentFile(path), -1);
    EXPECT_EQ(t.segments.size(), 2u);
    platform::SetMessageBoxHandler(nullptr);
}
