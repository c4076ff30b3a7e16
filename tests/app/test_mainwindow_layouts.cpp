// Small graphs of the shown main window: four channels of four graphs each.
// The response labels that no longer fit beside a graph are thinned out, and
// the marker readouts of a graph stay inside it, clear of its stimulus labels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include "app/mainwindow/mainwindow.h"
#include "model/channel.h"
#include "ops/markers.h"
#include "plot/channelwnd.h"
#include "plot/graphview.h"
#include "routedmainwindow.h"

namespace
{
// The four-graph trace layout, D12_34.
constexpr int kFourGraphLayout = 6;
constexpr int kQuadChannelLayout = 7; // D12_34

bool Lit(QRgb c)
{
    return qRed(c) > 40 || qGreen(c) > 40 || qBlue(c) > 40;
}

// The label colour's greys, smoothed or not; trace colours are not grey.
bool Grey(QRgb c)
{
    return std::abs(qRed(c) - qGreen(c)) < 12 && std::abs(qGreen(c) - qBlue(c)) < 12;
}

// Heights of the bands of rows with lit pixels in the columns [x0, x1).
std::vector<int> TextBands(const QImage& image, int x0, int x1, int y0, int y1)
{
    std::vector<int> bands;
    int run = 0;
    for (int y = y0; y < y1; ++y)
    {
        bool lit = false;
        for (int x = x0; x < x1 && !lit; ++x)
            lit = Lit(image.pixel(x, y));
        if (lit)
            ++run;
        else if (run)
        {
            bands.push_back(run);
            run = 0;
        }
    }
    if (run)
        bands.push_back(run);
    return bands;
}

class LayoutsTest : public RoutedMainWindowTest
{
};
} // namespace

TEST_F(LayoutsTest, SmallGraphsThinTheirLabelsAndKeepTheirReadoutsInside)
{
    m_dlg.resize(1366, 768);
    m_dlg.SetChannelCount(4);
    m_dlg.SetChannelLayout(kQuadChannelLayout);
    CChannel& channel = *m_dlg.GetChannel(0);
    channel.SetTraceCount(4);
    channel.SetGraphCount(kFourGraphLayout);
    channel.LayoutGraphs();
    int added = 0;
    ASSERT_TRUE(ops::AddMarkers(channel, 0, 9, added));
    m_dlg.ArrangeChannels();
    QApplication::processEvents();

    CChannelWnd* window = m_dlg.GetChannelWindow(0);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->Graphs().size(), 4u);
    CGraphView& graph = *window->Graphs()[0];
    ASSERT_TRUE(QTest::qWaitFor([&] { return graph.isVisible() && graph.height() > 0; }));
    const QImage image = graph.grab().toImage();
    image.save("layouts_small_graph.png");
    const PlotRect plot = graph.GetPlotRect();
    const double step = double(plot.Height()) / 10;
    ASSERT_LT(step, 18) << "the graph is small enough for eleven labels to overlap";

    // Every label stands apart from the next: no band is taller than one label.
    const std::vector<int> bands = TextBands(image, 0, plot.left - 12, plot.top - 8, plot.bottom + 12);
    EXPECT_GE(bands.size(), 3u) << "the labels stand apart from one another";
    for (int h : bands)
        EXPECT_LE(h, 19) << "two labels run into each other";

    // Below the plot only the grey stimulus labels (and the marker's glyph
    // on the bottom line): no readout of the trace's colour reaches them.
    int coloured = 0;
    for (int y = plot.bottom + 10; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            coloured += Lit(image.pixel(x, y)) && !Grey(image.pixel(x, y));
    EXPECT_EQ(coloured, 0) << "marker readouts run over the stimulus labels";
}
