// The marker table: its rows (order, labels, relative readouts) and how many
// fit and scroll.
#include <gtest/gtest.h>

#include "channel_fixture.h"
#include "core/siformat.h"
#include "plot/markerstable.h"
#include "ui/softkeyhost.h"

namespace
{
// Gives each test a channel swept from 1 to 2 GHz. The tables are locals of the test bodies, so
// they are destroyed before TearDown releases the channel that their list callbacks point to.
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
        // The flag is global, so a test that sets it to 1 would otherwise hand it on to the next
        // one.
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
            // The marker just added is expected at the end of trace 0's list, where its fields are
            // overwritten directly. Trace 0 therefore has to be among the traces that receive new
            // markers.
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

    // With a reference marker the other rows turn into differences: 1.2 GHz - 1.19 GHz = 10 MHz
    // and -3 - (-4) = 1 dB. The reference's own row comes last and stays absolute.
    ch->AddReferenceMarker();
    t.Markers().ReferenceMarker().stimulus = 1.19e9;
    t.Markers().ReferenceMarker().value1 = -4.0;
    rows = MarkerTableRows({ch.get()});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].stimulus, "10.000000MHz");
    EXPECT_EQ(rows[0].values[0], "1.0000dB");
    // The two escaped bytes are the UTF-8 form of the Greek capital delta, which stands in place
    // of a marker number.
    EXPECT_EQ(rows[2].label, "Ch1 Tr1 S21 \xCE\x94 ");
    EXPECT_EQ(rows[2].stimulus, "1.1900000GHz");
    EXPECT_EQ(rows[2].values[0], "-4.0000dB");
}

TEST_F(MarkersTableTest, TimeAxisShownAsDistanceGivesMetres)
{
    CTrace& t = *ch->GetTrace(0);
    t.SetTimeDomainRange(-5e-9, 5e-9, 0, 10e-9);
    t.SetTimeDomainOn(true);
    t.SetVelocityFactor(0.5);
    Place({{2e-9, 0.0}});
    // The axis still shows time here; only the unit set next turns the same 2 ns into a distance.
    EXPECT_EQ(MarkerTableRows({ch.get()})[0].stimulus, FormatSeconds(2e-9));
    t.SetTimeDomainUnit(int(TimeAxisUnit::Metres));
    // vf c t / 2 = 0.5 x 299792458 m/s x 2 ns / 2.
    EXPECT_EQ(MarkerTableRows({ch.get()})[0].stimulus, " 0.149896 m");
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
        // Uncoupled, so that the 14 markers go to the active trace alone: 3 x 14 gives the 42 rows
        // expected below.
        ch->SetMarkerCouple(0);
        ch->AddMarkers(14);
    }
    CDlgMarkersTable table;
    table.resize(800, 150);
    table.SetChannelList([this] { return std::vector<const CChannel*>{ch.get()}; });
    g_MarkerTableShown = 1;
    EXPECT_EQ(table.ReadRows().size(), 42u);
    EXPECT_EQ(table.RowCount(), 42);
    // From y 4, 13 px apart, each 12 px above the framed bottom at 148.
    EXPECT_EQ(table.VisibleRows(), 11);
    table.ScrollRows(CDlgMarkersTable::kPage);
    EXPECT_EQ(table.FirstRow(), 3);
    // 3 - 10 would be negative, so the first row is held at 0.
    table.ScrollRows(-10);
    EXPECT_EQ(table.FirstRow(), 0);
    // The far end is held at the row count less a page, 42 - 3 = 39, although eleven rows would
    // fit in the window.
    table.ScrollRows(100);
    EXPECT_EQ(table.FirstRow(), 42 - CDlgMarkersTable::kPage);
}

// Rows that go away (a trace fewer, markers removed) leave the table
// scrolled no further than their last page: the rows left show without a
// scroll back up.
TEST_F(MarkersTableTest, FewerRowsKeepTheirLastPageInView)
{
    ch->SetTraceCount(2);
    for (int t = 0; t < 2; ++t)
    {
        ch->SetActiveTrace(t);
        ch->SetMarkerCouple(0);
        ch->AddMarkers(15);
    }
    CDlgMarkersTable table;
    table.resize(800, 150);
    table.SetChannelList([this] { return std::vector<const CChannel*>{ch.get()}; });
    g_MarkerTableShown = 1;
    ASSERT_EQ(table.ReadRows().size(), 30u);
    table.ScrollRows(100);
    ASSERT_EQ(table.FirstRow(), 30 - CDlgMarkersTable::kPage);

    ch->SetTraceCount(1);
    // The rows are read again before the scroll position is checked: with 15 left, the first row
    // comes back from 27 to 12.
    EXPECT_EQ(table.ReadRows().size(), 15u);
    EXPECT_EQ(table.FirstRow(), 15 - CDlgMarkersTable::kPage);
    // The loop above left trace 1 active, and that trace is gone, so trace 0 is chosen before its
    // markers are replaced.
    ch->SetActiveTrace(0);
    ch->RemoveAllMarkers();
    ch->AddMarkers(2);
    EXPECT_EQ(table.ReadRows().size(), 2u);
    // Two rows are fewer than a page; 2 - 3 must not become a negative first row.
    EXPECT_EQ(table.FirstRow(), 0);
}

// The rows start 2 px inside the frame, without headings, and eleven of
// them show in 150 px; the stimulus column starts at one x for labels of any
// width.
TEST_F(MarkersTableTest, ElevenRowsFromTheTopAndColumnsLineUp)
{
    // Twelve markers are one more than fit, and from the tenth on their numbers have two digits,
    // which widens the label.
    Place({{1.2e9, -1},
           {1.3e9, -2},
           {1.4e9, -3},
           {1.5e9, -4},
           {1.6e9, -5},
           {1.7e9, -6},
           {1.8e9, -7},
           {1.9e9, -8},
           {1.95e9, -9},
           {1.96e9, -10},
           {1.97e9, -11},
           {1.99e9, -12}});
    CDlgMarkersTable table;
    table.resize(800, 150);
    table.SetChannelList([this] { return std::vector<const CChannel*>{ch.get()}; });
    g_MarkerTableShown = 1;
    table.show();
    const QImage image = table.grab().toImage();
    // A COLORREF keeps red in its lowest byte, unlike a QRgb, so the channels are taken out one by
    // one.
    const QColor trace =
        QColor(GetRValue(ch->GetTrace(0)->GetColor()), GetGValue(ch->GetTrace(0)->GetColor()),
               GetBValue(ch->GetTrace(0)->GetColor()));
    // Only an exact match counts, so the blended edge pixels of smoothed text are passed over.
    auto isTrace = [&](int x, int y) { return image.pixelColor(x, y) == trace; };
    // Equal channels above 60 count as grey; a black background stays below that limit.
    auto isGrey = [&](int x, int y)
    {
        const QColor c = image.pixelColor(x, y);
        return c.red() > 60 && c.red() == c.green() && c.green() == c.blue();
    };
    int grey = 0;
    for (int y = 3; y < 146; ++y) // inside the frame
        for (int x = 3; x < 700; ++x)
            grey += isGrey(x, y);
    EXPECT_EQ(grey, 0) << "no headings";
    // Scans column by column, each over the 12 px height of the row, so the result is the leftmost
    // pixel in the trace colour at or after from, or -1 if there is none. Row 10, for example, is
    // searched from y = 4 + 10 x 13 = 134.
    auto firstTraceX = [&](int row, int from)
    {
        const int top = 4 + CDlgMarkersTable::kRowHeight * row;
        for (int x = from; x < 700; ++x)
            for (int y = top; y < top + 12; ++y)
                if (isTrace(x, y))
                    return x;
        return -1;
    };
    const int firstLabelX = firstTraceX(0, 3);
    EXPECT_NE(firstLabelX, -1) << "the first row at the top";
    EXPECT_LE(firstLabelX, 6) << "its label 2 px inside the frame";
    EXPECT_NE(firstTraceX(10, 3), -1) << "the eleventh row";
    // Past the widest label ("Ch1 Tr1 S11 10 "): rows 9 ("... 9 ") and 10
    // ("... 10 ") start their stimulus texts at one x.
    const int past = QFontMetrics(
                         []
                         {
                             // The width measured here clears the label only if this font is as
                             // wide as the one the table draws with, so a change of the table's
                             // font has to be repeated here.
                             QFont f("Kelta Lucida");
                             f.setPixelSize(14);
                             return f;
                         }())
                         .horizontalAdvance("Ch1 Tr1 S11 10 ") +
                     6;
    // Indexes 8 and 9 are the rows of markers 9 and 10, whose labels differ in width by one digit.
    EXPECT_EQ(firstTraceX(8, past), firstTraceX(9, past));
}
} // namespace
