// Frames per second of a channel's graphs painted offscreen into an image
// of the window's size: 1, 4 and 16 graphs of 4 traces each, rectangular and
// Smith, at 201, 1601 and 20001 points. The yardsticks, timed in the same
// run: the same pictures drawn through every point (no column decimation),
// and filling the image alone. A pair paints 16 graphs of 4 traces from
// channels, once with 4 markers on every trace (their glyphs, and the
// readouts of the active trace as a channel shows them by default) and an
// upper and a lower limit line on every trace, once without them; and the
// two painted in turns, frame by frame, with the ratio of their medians.
// And one graph of a logarithmic sweep with 1, 100 and 10000 sloped limit
// segments.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "tests/fullinstrument.h"
#include "core/settings.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "plot/graphview.h"

namespace
{
constexpr int kWidth = 1280;
constexpr int kHeight = 800;

// Paints every graph at its place in the image, each with its channel's view.
template <class ViewOf>
void PaintGraphs(QImage& image, std::vector<std::unique_ptr<CGraphView>>& graphs,
                 const std::vector<QPoint>& origins, std::vector<std::vector<PlotTrace>>& traces,
                 ViewOf viewOf)
{
    QPainter p(&image);
    for (size_t g = 0; g < graphs.size(); ++g)
    {
        p.save();
        p.translate(origins[g]);
        p.setClipRect(QRect(QPoint(0, 0), graphs[g]->size()));
        graphs[g]->Render(&p, viewOf(g), traces[g]);
        p.restore();
    }
}

struct Scene
{
    std::vector<double> stimulus;
    std::vector<std::vector<double>> values; // per trace: data, or re and im
    std::vector<std::vector<double>> second;
    std::vector<std::unique_ptr<CGraphView>> graphs;
    std::vector<QPoint> origins;
    PlotChannel channel;
    std::vector<std::vector<PlotTrace>> traces; // per graph

    Scene(int graphCount, int points, bool smith, bool decimate)
    {
        for (int i = 0; i < points; ++i)
            stimulus.push_back(1e9 + 2e9 * i / std::max(1, points - 1));
        for (int t = 0; t < 4; ++t)
        {
            std::vector<double> a(points), b(points);
            for (int i = 0; i < points; ++i)
            {
                const double x = (stimulus[i] - 2e9) / 2e8 + t * 0.3;
                // A filter response with the noise of a real sweep.
                const double noise = 0.2 * std::sin(i * 12.9898 + t) * std::sin(i * 78.233);
                const double db = -10 * std::log10(1 + std::pow(x, 6)) + noise;
                if (smith)
                {
                    const double mag = std::sqrt(std::max(0.0, 1 - std::pow(10, db / 10))) * 0.95;
                    a[i] = mag * std::cos(-x * 3);
                    b[i] = mag * std::sin(-x * 3);
                }
                else
                    a[i] = db;
            }
            values.push_back(std::move(a));
            second.push_back(std::move(b));
        }
        channel.points = points;
        channel.stimulus = stimulus.data();
        channel.startStimulus = stimulus.front();
        channel.stopStimulus = stimulus.back();
        channel.traceCount = 4 * graphCount;
        const int cols = graphCount == 1 ? 1 : graphCount == 4 ? 2 : 4;
        const int rows = graphCount / cols;
        const int w = kWidth / cols, h = kHeight / rows;
        const COLORREF colors[4] = {RGB(255, 255, 0), RGB(0, 255, 255), RGB(255, 0, 255), RGB(0, 255, 0)};
        for (int g = 0; g < graphCount; ++g)
        {
            auto graph = std::make_unique<CGraphView>(0, 4 * g, nullptr);
            graph->resize(w, h);
            graph->SetFastDrawing(decimate);
            origins.emplace_back((g % cols) * w, (g / cols) * h);
            std::vector<PlotTrace> list;
            for (int t = 0; t < 4; ++t)
            {
                PlotTrace tr;
                tr.number = 4 * g + t;
                tr.color = colors[t];
                tr.title = "Tr" + std::to_string(tr.number + 1) + " ";
                tr.legendText = smith ? "S11 Smith(R+jX) 1.000U/" : "S21 Log Mag 10.00dB/ Ref 0.000dB";
                tr.data = values[t].data();
                tr.data2 = second[t].data();
                tr.displayType = smith ? DisplayType::Smith : DisplayType::Rectangular;
                tr.formatName = smith ? "Smith(R+jX)" : "Log Mag";
                tr.scalePerDiv = smith ? 1 : 10;
                tr.refPosition = 9;
                list.push_back(tr);
            }
            traces.push_back(std::move(list));
            graphs.push_back(std::move(graph));
        }
    }

    void Paint(QImage& image)
    {
        PaintGraphs(image, graphs, origins, traces, [&](size_t) -> PlotChannel& { return channel; });
    }
};

// 16 graphs, each showing the 4 traces of a channel of its own, with or
// without markers and limit lines.
struct ChannelScene
{
    static constexpr int kGraphs = 16;
    static constexpr int kTraces = 4;
    static constexpr int kMarkers = 4;
    std::vector<std::unique_ptr<CChannel>> channels;
    std::vector<std::unique_ptr<CGraphView>> graphs;
    std::vector<QPoint> origins;
    std::vector<PlotChannel> views;
    std::vector<std::vector<PlotTrace>> traces;

    ChannelScene(int points, bool marked)
    {
        fullinstrument::SetUp();
        const int cols = 4, rows = kGraphs / cols;
        const int w = kWidth / cols, h = kHeight / rows;
        const COLORREF colors[kTraces] = {RGB(255, 255, 0), RGB(0, 255, 255), RGB(255, 0, 255),
                                          RGB(0, 255, 0)};
        for (int g = 0; g < kGraphs; ++g)
        {
            auto ch = std::make_unique<CChannel>(g);
            ch->ApplyStimulus();
            ch->InitGraphsAndTraces();
            ch->SetStimulusAll(1e9, 3e9, 2e9, 2e9);
            ch->SetSweepPoints(points, true);
            ch->SetTraceCount(kTraces);
            ch->SetActive(g == 0);
            ch->SetMarkerCouple(0); // markers of a trace of its own
            PlotChannel view;
            view.points = points;
            view.stimulus = ch->GetStimulusArray();
            view.startStimulus = view.stimulus[0];
            view.stopStimulus = view.stimulus[points - 1];
            view.traceCount = kTraces;
            std::vector<PlotTrace> list;
            for (int t = 0; t < kTraces; ++t)
            {
                CTrace& trace = *ch->GetTrace(t);
                for (int i = 0; i < points; ++i)
                {
                    const double x = (view.stimulus[i] - 2e9) / 2e8 + t * 0.3;
                    const double noise = 0.2 * std::sin(i * 12.9898 + t) * std::sin(i * 78.233);
                    trace.SetFormattedPoint(i, -10 * std::log10(1 + std::pow(x, 6)) + noise);
                }
                PlotTrace tr;
                tr.number = t;
                tr.color = colors[t];
                tr.title = "Tr" + std::to_string(t + 1) + " ";
                tr.legendText = "S21 Log Mag 10.00dB/ Ref 0.000dB";
                tr.data = trace.GetFormattedData();
                tr.scalePerDiv = 10;
                tr.refPosition = 9;
                if (marked)
                {
                    ch->SetActiveTrace(t);
                    ch->AddMarkers(kMarkers);
                    for (int m = 0; m < kMarkers; ++m)
                        trace.Markers().SetMarkerStimulus(m, 1.6e9 + 2.5e8 * m + 3e7 * t);
                    ch->UpdateMarkerValues(t);
                    tr.limitSegments = {{1, 1e9, 3e9, -3.0 - t, -3.0 - t}, {2, 1.2e9, 2.8e9, -70, -70}};
                    tr.limitLineShown = 1;
                }
                list.push_back(tr);
            }
            ch->SetActiveTrace(0);
            auto graph = std::make_unique<CGraphView>(g, 0, nullptr);
            graph->resize(w, h);
            graph->SetChannel(ch.get());
            graph->m_traceList = {0, 1, 2, 3};
            origins.emplace_back((g % cols) * w, (g / cols) * h);
            views.push_back(view);
            traces.push_back(std::move(list));
            graphs.push_back(std::move(graph));
            channels.push_back(std::move(ch));
        }
    }

    void Paint(QImage& image)
    {
        PaintGraphs(image, graphs, origins, traces, [&](size_t g) -> PlotChannel& { return views[g]; });
    }
};

// The pair: range(0) 1 with markers and limit lines, 0 without.
void BM_PaintChannels(benchmark::State& state)
{
    const int points = int(state.range(1));
    ChannelScene scene(points, state.range(0) != 0);
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
    {
        scene.Paint(image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // The last frame, for comparing the pictures of two builds.
    if (const QString dir = qEnvironmentVariable("BENCH_PAINT_SAVE_DIR"); !dir.isEmpty())
        image.save(QStringLiteral("%1/channels-marked%2.png").arg(dir).arg(state.range(0)));
}

// The pair painted in turns, frame by frame, so that both frames see the
// same load of a shared machine: the medians of their frame times, and the
// ratio of the two (marked over plain).
void BM_PaintChannelsInTurns(benchmark::State& state)
{
    const int points = int(state.range(0));
    ChannelScene plain(points, false);
    ChannelScene marked(points, true);
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> plainMs, markedMs;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        plain.Paint(image);
        benchmark::DoNotOptimize(image.constBits());
        const Clock::time_point between = Clock::now();
        marked.Paint(image);
        benchmark::DoNotOptimize(image.constBits());
        const Clock::time_point end = Clock::now();
        plainMs.push_back(std::chrono::duration<double, std::milli>(between - start).count());
        markedMs.push_back(std::chrono::duration<double, std::milli>(end - between).count());
    }
    auto median = [](std::vector<double>& v)
    {
        if (v.empty())
            return 0.0;
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double plainMedian = median(plainMs), markedMedian = median(markedMs);
    state.counters["plain_ms"] = plainMedian;
    state.counters["marked_ms"] = markedMedian;
    state.counters["ratio"] = plainMedian > 0 ? markedMedian / plainMedian : 0;
}

void PaintFrames(benchmark::State& state, bool smith, bool decimate)
{
    const int graphCount = int(state.range(0));
    const int points = int(state.range(1));
    Scene scene(graphCount, points, smith, decimate);
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
    {
        scene.Paint(image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["points/s"] =
        benchmark::Counter(double(state.iterations()) * graphCount * 4 * points, benchmark::Counter::kIsRate);
}

void BM_PaintRectangular(benchmark::State& s)
{
    PaintFrames(s, false, true);
}
void BM_PaintSmith(benchmark::State& s)
{
    PaintFrames(s, true, true);
}
void BM_PaintRectangularEveryPoint(benchmark::State& s)
{
    PaintFrames(s, false, false);
}
void BM_PaintSmithEveryPoint(benchmark::State& s)
{
    PaintFrames(s, true, false);
}

void BM_FillImage(benchmark::State& state)
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
    {
        QPainter p(&image);
        p.fillRect(image.rect(), Qt::black);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// One graph of a logarithmic sweep of 1601 points whose trace has a table of
// sloped upper limits across the whole sweep, each drawn as the curve it is
// on that axis.
void BM_PaintLogSlopedLimits(benchmark::State& state)
{
    const int points = 1601;
    std::vector<double> stimulus(points), data(points, -60);
    for (int i = 0; i < points; ++i)
        stimulus[size_t(i)] = 1e8 * std::pow(40.0, double(i) / (points - 1));
    PlotChannel channel;
    channel.sweepType = CodeOf(SweepType::LogFrequency);
    channel.points = points;
    channel.stimulus = stimulus.data();
    channel.startStimulus = stimulus.front();
    channel.stopStimulus = stimulus.back();
    channel.traceCount = 1;
    PlotTrace trace;
    trace.data = data.data();
    trace.title = "Tr1 ";
    trace.legendText = "S21 Log Mag 10.00dB/ Ref 0.000dB";
    trace.limitLineShown = 1;
    for (int k = 0; k < state.range(0); ++k)
        trace.limitSegments.push_back({1, 1e8, 4e9, -40.0 + k % 20, -k % 20 * 1.0});
    std::vector<PlotTrace> traces = {trace};
    CGraphView graph(0, 0, nullptr);
    graph.resize(kWidth, kHeight);
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
    {
        QPainter p(&image);
        graph.Render(&p, channel, traces);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int graphs : {1, 4, 16})
        for (int points : {201, 1601, 20001})
            b->Args({graphs, points});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_FillImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintRectangular)->Apply(Sizes);
BENCHMARK(BM_PaintSmith)->Apply(Sizes);
BENCHMARK(BM_PaintRectangularEveryPoint)->Apply(Sizes);
BENCHMARK(BM_PaintSmithEveryPoint)->Apply(Sizes);
BENCHMARK(BM_PaintChannels)
    ->ArgNames({"marked", "points"})
    ->Args({0, 1601})
    ->Args({1, 1601})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintLogSlopedLimits)->ArgNames({"segments"})->Arg(1)->Arg(100)->Arg(10000)->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_PaintChannelsInTurns)->ArgNames({"points"})->Arg(1601)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
