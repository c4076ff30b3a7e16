// The marker table: its rows (order, labels, relative readouts) and how many
// fit and scroll.
#include <gtest/gtest.h>

#include "channel_fixture.h"
#include "plot/markerstable.h"
#include "ui/softkeyhost.h"

namespace
{
class MarkersTableTest : public ChannelWindowTest
{
  protected:
    void SetUp() override
    {
        ChannelWindowTest::SetUp();
        ch = MakeChannel();
        ch->SetStartStimulus(1e9, false);
        ch->SetStopStimulus(2e9, false);
    }
    void TearDown() override
    {
        g_MarkerTableShown = 0;
        ch.reset();
        ChannelWindowTest::TearDown();
    }
    // Markers at the stimuli of the active trace, with their first values.
    void Place(std::initializer_list<std::pair<double, double>> markers)
    {
        CTrace& t = *ch->GetTrace(0);
        for (const auto& [x, v] : markers)
        {
            ch->AddMarkers(1);
            MarkerPoint& p = t.Markers().Markers().back();
            p.stimulus = x;
            p.value1 = v;
        }
    }
    std::unique_ptr<CChannel> ch;
};

TEST_F(MarkersTableTest, RowsAreMarkersThenTheReferenceRelativeToIt)
{
    CTrace& t = *ch->GetTrace(0);
    t.SetParameterName("S21");
    t.SetFormat("Log Mag");
    Place({{1.2e9, -3.0}, {1.5e9, -1.0}});
    std::vector<MarkerTableRow> rows = MarkerTableRows({ch.get()});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].label, "Ch1 Tr1 S21 1 ");
    EXPECT_EQ(rows[0].stimulus, "1.2000000GHz");
    EXPECT_EQ(rows[0].values[0], "-3.0000dB");
    EXPECT_EQ(rows[0].color, t.GetColor());

    ch->AddReferenceMarker();
    t.Markers().ReferenceMarker().stimulus = 1.19e9;
    t.Markers().ReferenceMarker().value1 = -4.0;
    rows = MarkerTableRows({ch.get()});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].stimulus, "10.000000MHz");
    EXPECT_EQ(rows[0].values[0], "1.0000dB");
    EXPECT_EQ(rows[2].label, "Ch1 Tr1 S21 R ");
    EXPECT_EQ(rows[2].stimulus, "1.1900000GHz");
    EXPECT_EQ(rows[2].values[0], "-4.0000dB");
}

TEST_F(MarkersTableTest, PowerSweepStimulusInDbm)
{
    ch->SetSweepType(4);
    Place({{-10.0, 0.0}});
    const std::vector<MarkerTableRow> rows = MarkerTableRows({ch.get()});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].stimulus, "-10dBm");
}

TEST_F(MarkersTableTest, ElevenRowsFitAndAPageIsThree)
{
    ch->SetTraceCount(3);
    for (int t = 0; t < 3; ++t)
    {
        ch->SetActiveTrace(t);
        ch->SetMarkerCouple(0);
        ch->AddMarkers(14);
    }
    CDlgMarkersTable table;
    table.resize(800, 150);
    table.SetChannelList([this] { return std::vector<const CChannel*>{ch.get()}; });
    g_MarkerTableShown = 1;
    EXPECT_EQ(table.ReadRows().size(), 42u);
    EXPECT_EQ(table.RowCount(), 42);
    EXPECT_EQ(table.VisibleRows(), 11);
    table.ScrollRows(CDlgMarkersTable::kPage);
    EXPECT_EQ(table.FirstRow(), 3);
    table.ScrollRows(-10);
    EXPECT_EQ(table.FirstRow(), 0);
    table.ScrollRows(100);
    EXPECT_EQ(table.FirstRow(), 42 - CDlgMarkersTable::kPage);
}
} // namespace
