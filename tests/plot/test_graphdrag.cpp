// Presses and drags on a graph, as positions and values.
#include <gtest/gtest.h>

#include "plot/graphdrag.h"

namespace
{

TEST(GraphDrag, AxisStripsAndReferencePosition)
{
    // Client 890 x 525, band 30: plot rows 30..500.
    EXPECT_TRUE(InAxisStrip(40, 11, 890, 525, 30)); // 19 px above the plot
    EXPECT_FALSE(InAxisStrip(40, 9, 890, 525, 30)); // 21 px above
    EXPECT_TRUE(InAxisStrip(885, 519, 890, 525, 30));
    EXPECT_FALSE(InAxisStrip(400, 200, 890, 525, 30)); // inside the plot
    // 10 rows of 47 px: the row under the pointer sets the position.
    EXPECT_EQ(DragReferencePosition(0, 30, 525, 10), 10);  // above the top row
    EXPECT_EQ(DragReferencePosition(43, 30, 525, 10), 10); // row 0
    EXPECT_EQ(DragReferencePosition(90, 30, 525, 10), 9);  // row 1
    EXPECT_EQ(DragReferencePosition(520, 30, 525, 10), 0); // row 10
    EXPECT_EQ(DragReferencePosition(600, 30, 525, 10), 0); // beyond the bottom
    // The pointer on a grid line, or up to half a row from it, puts the
    // reference on that line (line k from the top at 30 + 47 k is D - k).
    for (int k = 0; k <= 10; ++k)
        for (int dy : {-23, 0, 23})
        {
            const int y = 30 + 47 * k + dy;
            EXPECT_EQ(DragReferencePosition(y, 30, 525, 10), 10 - k) << "line " << k << " dy " << dy;
        }
    EXPECT_EQ(DragReferencePosition(30 + 47 * 4 + 24, 30, 525, 10), 5) << "past half a row: the next line";
}

TEST(GraphDrag, SearchRangeLines)
{
    EXPECT_TRUE(NearRangeLine(102, 100));
    EXPECT_TRUE(NearRangeLine(98, 100));
    EXPECT_FALSE(NearRangeLine(103, 100));
    EXPECT_DOUBLE_EQ(SearchRangeDragValue(480, 890, 1e9, 3e9, false), 2e9);
    EXPECT_DOUBLE_EQ(SearchRangeDragValue(10, 890, 1e9, 3e9, false), 1e9);
    EXPECT_DOUBLE_EQ(SearchRangeDragValue(2000, 890, 1e9, 3e9, false), 3e9);
    // On a log axis the middle column is the geometric middle.
    EXPECT_NEAR(SearchRangeDragValue(480, 890, 1e8, 1e10, true), 1e9, 1e-3);
    // The start line dragged past the stop: both ends once start >= stop.
    EXPECT_EQ(SearchRangeDragCode(0, 300, 200, 400, 1e9, 2e9), 100);
    EXPECT_EQ(SearchRangeDragCode(0, 450, 200, 400, 2e9, 2e9), 102);
    EXPECT_EQ(SearchRangeDragCode(1, 450, 200, 400, 1e9, 2e9), 101);
    EXPECT_EQ(SearchRangeDragCode(1, 150, 200, 400, 2e9, 1e9), 102);
}

TEST(GraphDrag, TargetAndGateValues)
{
    int y = 265;
    EXPECT_DOUBLE_EQ(DragTargetValue(y, 30, 525, 0, 10, 10), -50);
    y = 0;
    EXPECT_DOUBLE_EQ(DragTargetValue(y, 30, 525, 0, 10, 10), 0);
    EXPECT_EQ(y, 30);
    y = 900;
    EXPECT_DOUBLE_EQ(DragTargetValue(y, 30, 525, 0, 10, 10), -100);
    EXPECT_DOUBLE_EQ(DragGateTime(480, 80, 880, -5e-9, 10e-9), 0);
}

TEST(GraphDrag, DoubleClickToggles)
{
    struct Case
    {
        bool channelMax, traceMax;
        int channels, traces;
        bool toggleChannel, toggleTrace;
    };
    for (const Case& c : {Case{false, false, 2, 4, true, false}, Case{true, false, 2, 4, false, true},
                          Case{false, false, 1, 4, false, true}, Case{true, true, 2, 4, true, true},
                          Case{false, false, 1, 1, false, false}, Case{true, false, 4, 1, true, false}})
    {
        const MaximizeToggles t = DoubleClickToggles(c.channelMax, c.traceMax, c.channels, c.traces);
        EXPECT_EQ(t.channel, c.toggleChannel) << c.channels << " " << c.traces;
        EXPECT_EQ(t.trace, c.toggleTrace) << c.channels << " " << c.traces;
    }
}

} // namespace
