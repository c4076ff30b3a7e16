#include <gtest/gtest.h>

#include "plotfixture.h"
#include "plottest.h"

namespace
{
QImage RenderGraph(CGraphDlg& graph, PlotChannel& ch, std::vector<PlotTrace>& traces)
{
    QImage image(graph.size(), QImage::Format_RGB32);
    QPainter p(&image);
    graph.Render(&p, ch, traces);
    return image;
}

void Save(const QImage& image, const char* name)
{
    image.save(QString::fromStdString(ArtifactFolder() + "/" + name));
}
} // namespace

TEST(GraphPictures, RectangularSmithAndPolarAt1601Points)
{
    EnsurePlotApp();
    SyntheticSweep sweep(1601, 1e9, 3e9);
    PlotChannel ch = MakeChannel(sweep);
    CGraphDlg graph(0, 0, nullptr);
    graph.resize(800, 480);

    PlotTrace s21 = MakeTrace(0, sweep.s21Db, "Tr1 ", "S21 Log Mag 10.00dB/ Ref 0.000dB", RGB(255, 255, 0));
    s21.highlighted = 1;
    s21.refPosition = 9;
    PlotTrace s11 = MakeTrace(1, sweep.s11Db, "Tr2 ", "S11 Log Mag 10.00dB/ Ref 0.000dB", RGB(0, 255, 255));
    s11.refPosition = 9;
    PlotLimitSegment upper{1, 1.85e9, 2.15e9, -0.5, -0.5};
    s21.limitSegments = {upper, PlotLimitSegment{2, 1.9e9, 2.1e9, -3, -3}};
    s21.limitTestOn = 1;
    s21.limitLineShown = 1;
    s21.failSignOn = 1;
    std::vector<PlotTrace> rect = {s21, s11};
    Save(RenderGraph(graph, ch, rect), "graph_rectangular_1601.png");

    PlotTrace smith = MakeTrace(0, sweep.s11Re, "Tr1 ", "S11 Smith(R+jX) 1.000U/", RGB(255, 255, 0));
    smith.data2 = sweep.s11Im.data();
    smith.displayType = 1;
    smith.formatName = "Smith(R+jX)";
    smith.scalePerDiv = 1;
    smith.highlighted = 1;
    std::vector<PlotTrace> smithTraces = {smith};
    Save(RenderGraph(graph, ch, smithTraces), "graph_smith_1601.png");

    PlotTrace polar = smith;
    polar.displayType = 2;
    polar.formatName = "Polar(Lin)";
    polar.legendText = "S11 Polar(Lin) 1.000U/";
    std::vector<PlotTrace> polarTraces = {polar};
    Save(RenderGraph(graph, ch, polarTraces), "graph_polar_1601.png");
}
