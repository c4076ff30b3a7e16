/*
 * Checks the window layout functions against expected rectangles that the helpers work out
 * separately. Single-precision division gives the cell sizes, truncation turns them into whole
 * pixels, and the tests compare the results exactly, so a different rounding order shows up as a
 * failure. Channel layouts are numbered 1 to 17 and trace codes 0 to 15, yet both read one shape
 * table: layout n uses entry n - 1, code c uses entry c. Sweeps over many areas are backed by
 * hand-worked numbers. The later tests build on this, checking split screen grids, monitor order
 * and the placement of channels across screens. The tests share only constants, so they can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "model/channel.h"
#include "plot/windowlayout.h"

namespace
{
// Narrows to float first, then drops the fraction toward zero. Rounding to nearest instead would
// turn a 269.5 pixel cell into 270 and break the exact comparisons.
int T(double v)
{
    return int(float(v));
}

struct GridShape
{
    int columns, rows;
};
// Columns x rows by channel layout number - 1; layout 6 (index 5) is the
// one with channel 0 over the whole top row.
constexpr GridShape kShapes[17] = {{1, 1}, {2, 1}, {1, 2}, {3, 1}, {1, 3}, {2, 2}, {2, 2}, {1, 4}, {3, 2},
                                   {2, 3}, {4, 2}, {2, 4}, {3, 3}, {4, 3}, {3, 4}, {4, 4}, {4, 8}};
// Equals columns times rows except for layout 6, whose 2 x 2 shape holds three windows because the
// top one spans both columns.
constexpr int kChannels[17] = {1, 2, 2, 3, 3, 3, 4, 4, 6, 6, 8, 8, 9, 12, 12, 16, 32};

// The channel windows as the layout rules give them, for width W, top
// offset top and usable height Hu at x 0.
std::vector<QRect> ExpectedChannels(int layout, int W, int top, int Hu)
{
    std::vector<QRect> r;
    const GridShape s = kShapes[layout - 1];
    // Kept fractional so that each position is truncated from its own product, not summed from
    // truncated widths. Four columns over 7 pixels give w = 1.75: lefts 0, 1, 3, 5, each 1 wide,
    // with gaps between some of them.
    const float w = float(double(W) / s.columns), h = float(double(Hu) / s.rows);
    if (layout == 6)
    {
        r.emplace_back(0, top, W, T(h));
        r.emplace_back(0, T(top + h), T(w), T(h));
        r.emplace_back(T(w), T(top + h), T(w), T(h));
        return r;
    }
    // Row by row from the top left: the remainder picks the column and the integer quotient the
    // row.
    for (int k = 0; k < kChannels[layout - 1]; ++k)
        r.emplace_back(T(float(k % s.columns) * w), top + T(float(k / s.columns) * h), T(w), T(h));
    return r;
}

// The graph windows of a trace layout code, written out code by code as
// the trace layout rules place them: channel area W x H (after the margins,
// the title band and the status row), title offset o.
std::vector<QRect> ExpectedGraphs(int code, int W, int H, int o)
{
    // The 38 pixels are already gone from the height of the area the test passes to
    // GraphLayoutCells, so H here is the larger figure.
    const int hh = H - 38;
    const double Wd = W, Hd = hh;
    std::vector<QRect> r;
    switch (code)
    {
    case 0:
        r.emplace_back(4, o + 4, W, hh);
        break;
    case 1:
    {
        const float w = float(Wd / 2);
        r.emplace_back(4, o + 4, T(w), hh);
        r.emplace_back(T(4 + w), o + 4, T(w), hh);
        break;
    }
    case 2:
    {
        const float h = float(Hd / 2);
        r.emplace_back(4, o + 4, W, T(h));
        // Starts at o + h + 1 while the upper window ends at o + 4 + h, hence a 3 pixel overlap.
        r.emplace_back(4, T(o + h + 1), W, T(h));
        break;
    }
    case 3:
    {
        const float w = float(Wd / 3);
        for (int i = 0; i < 3; ++i)
            r.emplace_back(i == 0 ? 4 : T(i * w + 4), o + 4, T(w), hh);
        break;
    }
    case 4:
    {
        const float h = float(Hd / 3);
        r.emplace_back(4, o + 4, W, T(h));
        // Carries no 4 pixel top margin, unlike the first window, so it overlaps that one by 4
        // pixels. The third also lacks the margin and therefore does not overlap the second.
        r.emplace_back(4, T(o + h), W, T(h));
        r.emplace_back(4, T(2 * h + o), W, T(h));
        break;
    }
    case 5:
    {
        const float w = float(Wd / 2), h = float(Hd / 2);
        r.emplace_back(4, o + 4, W, T(h));
        r.emplace_back(4, T(o + h + 1), T(w), T(h));
        r.emplace_back(T(4 + w), T(o + h + 1), T(w), T(h));
        break;
    }
    default:
    {
        // No - 1 here, since trace codes count from 0: code 6 reads the 2 x 2 entry that channel
        // layout 7 uses.
        const GridShape s = kShapes[code];
        const float w = float(Wd / s.columns), h = float(Hd / s.rows);
        for (int i = 0; i < s.columns * s.rows; ++i)
            r.emplace_back(T(float(i % s.columns) * w) + 4, T(float(i / s.columns) * h) + o + 4, T(w), T(h));
    }
    }
    return r;
}
} // namespace

TEST(WindowLayout, EveryChannelLayoutOverSeveralAreas)
{
    const struct
    {
        // The 7 x 5 area is smaller than some grids: eight rows over 5 pixels give h = 0.625, so
        // those cells have height 0 and must still be returned.
        int W, top, Hu;
    } areas[] = {{1128, 52, 718}, {1000, 0, 770}, {1366 - 152, 130, 608}, {997, 0, 613}, {7, 0, 5}};
    for (int layout = 1; layout <= 17; ++layout)
    {
        EXPECT_EQ(ChannelCountOfLayout(layout), kChannels[layout - 1]);
        for (const auto& a : areas)
        {
            const auto cells = ChannelLayoutCells(layout, QRect(0, a.top, a.W, a.Hu));
            EXPECT_EQ(cells, ExpectedChannels(layout, a.W, a.top, a.Hu))
                << layout << " " << a.W << "x" << a.Hu;
        }
    }
    // Just outside 1 to 17 on both sides, plus a negative: no channels and no cells.
    for (int bad : {0, 18, -1})
    {
        EXPECT_EQ(ChannelCountOfLayout(bad), 0);
        EXPECT_TRUE(ChannelLayoutCells(bad, QRect(0, 0, 100, 100)).empty());
    }
}

TEST(WindowLayout, ChannelLayoutWorkedExamples)
{
    // 1280x800 client, soft keys shown, entry bar shown, layout 9.
    const auto nine = ChannelLayoutCells(9, QRect(0, 52, 1128, 718));
    // Layout 9 is 3 x 2, so index 4 is the middle of the lower row: 1128 / 3 = 376, 718 / 2 = 359,
    // and y = 52 + 359 = 411.
    EXPECT_EQ(nine[4], QRect(376, 411, 376, 359));
    // Three columns over 1000 pixels leave the remainder empty.
    const auto three = ChannelLayoutCells(4, QRect(0, 0, 1000, 600));
    EXPECT_EQ(three[0].x(), 0);
    EXPECT_EQ(three[1].x(), 333);
    EXPECT_EQ(three[2].x(), 666);
    EXPECT_EQ(three[2].width(), 333);
    // A left edge moves the whole layout.
    const auto shifted = ChannelLayoutCells(7, QRect(40, 10, 800, 600));
    EXPECT_EQ(shifted[3], QRect(440, 310, 400, 300));
}

TEST(WindowLayout, EveryTraceLayoutOverSeveralChannelWindows)
{
    const struct
    {
        int W, H, o;
    } windows[] = {{792, 577, 15}, {792, 592, 0}, {601, 333, 0}, {1358, 703, 15}, {333, 111, 0}};
    for (int code = 0; code < 16; ++code)
        for (const auto& w : windows)
        {
            // The title offset reaches the function only through the top of this rectangle; left
            // and top already include the 4 pixel margin.
            const auto cells = GraphLayoutCells(code, QRect(4, w.o + 4, w.W, w.H - 38));
            EXPECT_EQ(cells, ExpectedGraphs(code, w.W, w.H, w.o)) << code << " " << w.W << "x" << w.H;
            // The channel's own graph count has to agree with the number of cells, or graphs and
            // windows would not pair up.
            EXPECT_EQ(int(cells.size()), CChannel::GraphCountForLayout(code)) << code;
        }
    EXPECT_TRUE(GraphLayoutCells(16, QRect(4, 4, 100, 100)).empty());
    EXPECT_TRUE(GraphLayoutCells(-1, QRect(4, 4, 100, 100)).empty());
}

TEST(WindowLayout, TraceLayoutWorkedExample)
{
    // 800x600 channel window, title shown, code 6.
    const auto cells = GraphLayoutCells(6, QRect(4, 19, 792, 577 - 38));
    // 539 / 2 = 269.5 is truncated to 269 before the top of 19 is added, giving y = 288.
    EXPECT_EQ(cells[3], QRect(400, 288, 396, 269));
    // Code 2: the lower window overlaps a plain two-row grid's by 3 pixels.
    const auto two = GraphLayoutCells(2, QRect(4, 4, 792, 554 - 38));
    EXPECT_EQ(two[1].y(), 4 + 258 - 3);
}

TEST(WindowLayout, NamesOfTheRemoteLayoutCommands)
{
    const char* names[17] = {"D1",          "D12",          "D1_2",         "D123",       "D1_2_3",
                             "D11_23",      "D12_34",       "D1_2_3_4",     "D123_456",   "D12_34_56",
                             "D1234_5678",  "D12_34_56_78", "D123_456_789", "D1234_9ABC", "D123__ABC",
                             "D1234__CDEF", "D4X8"};
    for (int layout = 1; layout <= 17; ++layout)
        EXPECT_EQ(ChannelLayoutName(layout), names[layout - 1]);
    // An unknown number falls back to the first name instead of an empty one. The trace names
    // count from 0, so 16 is already outside while 15 gives the sixteenth name.
    EXPECT_EQ(ChannelLayoutName(0), "D1");
    EXPECT_EQ(ChannelLayoutName(18), "D1");
    EXPECT_EQ(TraceLayoutName(16), "D1");
    EXPECT_EQ(TraceLayoutName(15), "D1234__CDEF");
    const struct
    {
        const char* name;
        // Both count from 0, and -1 means the name is not accepted for that kind. The two differ:
        // D4X8 selects only a channel layout, D1_1_2 only a trace layout. Names given out need not
        // read back: D123__ABC is the name of layout 15 but is refused here, and matching is
        // case-sensitive.
        int channelIndex, traceCode;
    } cases[] = {{"D1", 0, 0},
                 {"D12_34", 6, 6},
                 {"D123_ABC", 14, 14},
                 {"D123__ABC", -1, -1},
                 {"D1234_9ABC", 13, 13},
                 {"D1234_5678_9ABC", 13, 13},
                 {"D4X8", 16, -1},
                 {"D1_1_2", -1, 2},
                 {"d12", -1, -1},
                 {"", -1, -1},
                 {"D123_456_789_ABC", 14, 14}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(ChannelLayoutIndexOfName(c.name), c.channelIndex) << c.name;
        EXPECT_EQ(TraceLayoutCodeOfName(c.name), c.traceCode) << c.name;
    }
}

TEST(WindowLayout, SplitScreenGrids)
{
    const QRect area(1920, 0, 1280, 874);
    EXPECT_EQ(SplitScreenCells(4, area), ChannelLayoutCells(7, area));
    EXPECT_EQ(SplitScreenCells(3, area), ChannelLayoutCells(6, area));
    EXPECT_EQ(SplitScreenCells(1, area), std::vector<QRect>{area});
    EXPECT_EQ(SplitScreenCells(2, area)[1], QRect(2560, 0, 640, 874));
    // Counts without a split screen grid yield no cells, even where a channel layout for that many
    // windows exists, as 16 shows.
    for (int none : {0, 5, 7, 10, 16})
        EXPECT_TRUE(SplitScreenCells(none, area).empty()) << none;
}

TEST(WindowLayout, MonitorsSortByLeftThenTopAndTheMainScreenStandsForTheRest)
{
    const QRect primary(0, 0, 1920, 1080);
    // Listed out of order on purpose. The main screen stays number 0 and takes no part in the
    // sort, although one monitor lies to its left.
    const CMonitorInfo m(primary, {QRect(0, 1080, 1920, 1080), QRect(-1280, 0, 1280, 1024), QRect(1920, 0, 1280, 1024),
                                   QRect(0, -900, 1600, 900)});
    EXPECT_EQ(m.GetCount(), 5);
    EXPECT_EQ(m.GetMonitorRect(1), QRect(-1280, 0, 1280, 1024)) << "left of the main screen";
    EXPECT_EQ(m.GetMonitorRect(2), QRect(0, -900, 1600, 900)) << "same left: the upper first";
    EXPECT_EQ(m.GetMonitorRect(3), QRect(0, 1080, 1920, 1080));
    EXPECT_EQ(m.GetMonitorRect(4), QRect(1920, 0, 1280, 1024));
    for (int outside : {0, 5, -1, 99})
        EXPECT_EQ(m.GetMonitorRect(outside), primary) << outside;
}

TEST(WindowLayout, SplitScreenPlacementsPerScreen)
{
    const CMonitorInfo two(QRect(0, 0, 1366, 768), {QRect(1920, 0, 1280, 1024)});
    const QRect mainArea(0, 52, 1214, 686);
    // Spells out the type so that the nested braces read as one list of channel indices per
    // screen, the main screen first.
    auto lists = [](std::initializer_list<std::vector<int>> l) { return std::vector<std::vector<int>>(l); };

    // Eight channels dealt over two monitors: a 2x2 grid on each.
    auto p = SplitScreenPlacements(lists({{0, 2, 4, 6}, {1, 3, 5, 7}}), two, mainArea, 150);
    // Stops the test on a wrong size, as the lines below index into the result.
    ASSERT_EQ(p.size(), 8u);
    EXPECT_EQ(p[0].channel, 0);
    // The main area is used as passed, without taking off the 150: 1214 / 2 = 607 and 686 / 2 =
    // 343.
    EXPECT_EQ(p[0].rect, QRect(0, 52, 607, 343));
    EXPECT_EQ(p[3].channel, 6);
    EXPECT_EQ(p[3].rect, QRect(607, 395, 607, 343));
    EXPECT_EQ(p[4].screen, 1);
    EXPECT_EQ(p[4].channel, 1);
    // The docked table leaves 1024 - 150 = 874 on the other monitor.
    EXPECT_EQ(p[4].rect, QRect(1920, 0, 640, 437));
    EXPECT_EQ(p[7].rect, QRect(2560, 437, 640, 437));

    // Nine channels: five on the main screen have no grid; four do.
    p = SplitScreenPlacements(lists({{0, 2, 4, 6, 8}, {1, 3, 5, 7}}), two, mainArea, 0);
    // A screen whose count has no grid is skipped, and the walk still goes on to the next one.
    ASSERT_EQ(p.size(), 4u);
    for (const SplitPlacement& s : p)
        EXPECT_EQ(s.screen, 1);
    EXPECT_EQ(p[3].rect, QRect(2560, 512, 640, 512));

    // A monitor below the main one: its own height, not its bottom edge.
    const CMonitorInfo below(QRect(0, 0, 1366, 768), {QRect(0, 768, 1024, 768)});
    p = SplitScreenPlacements(lists({{}, {0}}), below, mainArea, 150);
    // An empty list for the main screen does not end the walk. The single channel fills the
    // monitor, less the table: 768 - 150 = 618.
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].rect, QRect(0, 768, 1024, 618));

    // The walk ends at an empty list after the main screen and at the last monitor.
    const CMonitorInfo three(QRect(0, 0, 1366, 768), {QRect(1366, 0, 800, 600), QRect(2166, 0, 800, 600)});
    // Channel 1 is never reached, because the empty second list ends the walk. In the next check
    // the fourth list has no monitor and is dropped.
    EXPECT_EQ(SplitScreenPlacements(lists({{0}, {}, {1}}), three, mainArea, 0).size(), 1u);
    EXPECT_EQ(SplitScreenPlacements(lists({{0}, {1}, {2}, {3}}), three, mainArea, 0).size(), 3u);
}
