// The Average and limit pages against the simulated instrument with the
// measurement engine: what the keys set is what the next sweep measures and
// tests.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <complex>

#include "analysistesthost.h"
#include "device/deviceconnect.h"
#include "device/versionblock.h"
#include "engine/channelsweep.h"
#include "engine/measureengine.h"
#include "engine/measurethread.h"
#include "fixture/fixturesimulator.h"
#include "fixturequery.h"
#include "menus/analysis/dlgeditlimitline.h"
#include "menus/analysis/dlglimittest.h"
#include "menus/analysis/dlgripplelimit.h"
#include "menus/common/pages.h"
#include "menus/menuswithengine.h"
#include "menus/response/dlgmeasurementbal.h"
#include "model/instrumentvalues.h"
#include "plot/graphview.h"
#include "sim/simulated_instrument.h"

namespace
{
class AnalysisWithEngine : public MenusWithEngineFixture<AnalysisTestHost>
{
  protected:
    // The band-pass filter at 1.5 GHz between ports 1 and 2, S21 as SetUpS21
    // gives it, and on the Ripple Limit page the ripple test and its fail
    // sign on.
    void SetUpFilterWithRippleTestOn()
    {
        m_sim.Model().SetTwoPort(1, 2, sim::standards::Filter(1.5e9, 100e6));
        SetUpS21();
        MenuTestHost& host = *m_host;
        ASSERT_TRUE(host.Press(1045));
        ASSERT_TRUE(host.Press(1050));
        ASSERT_TRUE(host.Press(1376)); // ripple test on
        ASSERT_TRUE(host.Press(1477)); // fail sign on
    }

    // S21 of the active trace on 401 points from 1 to 2 GHz, in Log Mag.
    void SetUpS21()
    {
        MenuTestHost& host = *m_host;
        ASSERT_TRUE(host.Press(1014));
        ASSERT_TRUE(host.Press(1568));
        host.PressTitle();
        ASSERT_TRUE(host.Press(1002));
        ASSERT_TRUE(host.Press(1101));
        host.Type("1G");
        ASSERT_TRUE(host.Press(1103));
        host.Type("2G");
        host.PressTitle();
        ASSERT_TRUE(host.Press(1104));
        ASSERT_TRUE(host.Press(1122));
        host.Type("401\n");
        host.PressTitle();
    }

    // Spread of the Log Mag trace (the averaged, formatted values) about
    // its mean, over the sweep.
    double Spread()
    {
        CTrace& t = m_host->Trace();
        const int n = t.GetPointCount();
        const double* y = t.GetFormattedData();
        double mean = 0;
        for (int i = 0; i < n; ++i)
            mean += y[i];
        mean /= n;
        double sum = 0;
        for (int i = 0; i < n; ++i)
            sum += (y[i] - mean) * (y[i] - mean);
        return std::sqrt(sum / n);
    }
};

TEST_F(AnalysisWithEngine, IfBandwidthFromTheAverageKeysReachesTheInstrumentAndLowersTheNoise)
{
    m_sim.Model().SetTwoPort(1, 2, sim::standards::Thru());
    m_sim.Model().SetNoise(1e-3, 7);
    SetUpS21();
    MenuTestHost& host = *m_host;
    ASSERT_TRUE(host.Press(1018));
    ASSERT_TRUE(host.Press(1026));
    host.Type("70K");
    ASSERT_EQ(Sweep(), 0);
    EXPECT_EQ(m_sim.SweepSetup().ifBandwidths.front(), 70e3);
    const double wide = Spread();

    ASSERT_TRUE(host.Press(1026));
    host.Type("1K");
    EXPECT_TRUE(host.Channel().GetSweepParameters()->IsChanged());
    ASSERT_EQ(Sweep(), 0);
    const sim::SimSweepSetup setup = m_sim.SweepSetup();
    ASSERT_FALSE(setup.ifBandwidths.empty());
    for (double bw : setup.ifBandwidths)
        ASSERT_EQ(bw, 1e3);
    // The receivers' noise falls with the square root of the bandwidth.
    const double narrow = Spread();
    EXPECT_NEAR(narrow / wide, std::sqrt(1e3 / 70e3), 0.3 * std::sqrt(1e3 / 70e3));

    // Averaging 16: on for the channel's traces, the factor in the trace.
    ASSERT_TRUE(host.Press(1027));
    ASSERT_TRUE(host.Press(1028));
    host.Type("16\n");
    EXPECT_EQ(host.Trace().IsAveragingOn(), 1);
    EXPECT_EQ(host.Trace().GetAveragingFactor(), 16);
    // Sixteen sweeps averaged: a quarter of one sweep's noise.
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(Sweep(), 0);
    EXPECT_NEAR(Spread() / narrow, 0.25, 0.3 * 0.25);
}

TEST_F(AnalysisWithEngine, LimitLineFromTheTableEditorFailsWhereTheFilterCrossesIt)
{
    m_sim.Model().SetTwoPort(1, 2, sim::standards::Filter(1.5e9, 100e6));
    SetUpS21();
    AnalysisTestHost& host = *m_host;
    CTrace& t = host.Trace();
    ASSERT_TRUE(host.Press(1045));
    ASSERT_TRUE(host.Press(1049));
    ASSERT_TRUE(host.Press(1049)); // limit test on
    ASSERT_TRUE(host.Press(1373)); // fail sign on
    ASSERT_TRUE(host.Press(1372));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_LimitTest_EditLimitLine>());

    // Row 1: at most -20 dB from 1 to 1.3 GHz, where the filter's skirt
    // rises through -20 dB (about -13 dB at 1.3 GHz). Row 2: at least -3 dB
    // across the pass band.
    CEditListCtrl& list = host.LimitList();
    ASSERT_TRUE(host.Press(1160));
    ASSERT_TRUE(host.Press(1160));
    const double rows[2][5] = {{1, 1e9, 1.3e9, -20, -20}, {2, 1.49e9, 1.51e9, -3, -3}};
    for (int r = 0; r < 2; ++r)
    {
        list.ApplyCellValueAt(1, r, 1, rows[r][0]);
        list.ApplyCellValueAt(3, r, 1, rows[r][2]);
        list.ApplyCellValueAt(2, r, 1, rows[r][1]);
        list.ApplyCellValueAt(4, r, 1, rows[r][3]);
        list.ApplyCellValueAt(5, r, 1, rows[r][4]);
    }
    ASSERT_EQ(t.GetLimitSegmentCount(), 2);
    EXPECT_EQ(list.GetItemText(0, 1), "MAX");
    EXPECT_EQ(list.GetItemText(0, 3), "1.3GHz");
    EXPECT_EQ(list.GetItemText(1, 4), "-3dB");

    ASSERT_EQ(Sweep(), 0);
    EXPECT_EQ(t.IsLimitPassed(), 0);
    EXPECT_GT(t.GetLimitFailCount(), 0);
    EXPECT_FALSE(AllTracesPass(m_engine));
    EXPECT_EQ(t.IsAnyTestFailed(), 1);
    // Only points of row 1 fail, and only where the filter lies above -20 dB.
    const double* x = host.Channel().GetStimulusArray();
    const double* y = t.GetFormattedData();
    const int* fail = t.GetFailFlags();
    for (int i = 0; i < 401; ++i)
    {
        const bool inRow1 = x[i] >= 1e9 && x[i] <= 1.3e9;
        EXPECT_EQ(fail[i] != 0, inRow1 && y[i] >= -20) << x[i];
    }

    // The line moved up to -10 dB: the skirt stays below it.
    list.ApplyCellValueAt(4, 0, 1, -10);
    list.ApplyCellValueAt(5, 0, 1, -10);
    ASSERT_EQ(Sweep(), 0);
    EXPECT_EQ(t.IsLimitPassed(), 1);
    EXPECT_EQ(t.GetLimitFailCount(), 0);
    EXPECT_TRUE(AllTracesPass(m_engine));
}
} // namespace

namespace
{
// The formatted value of the trace at the time-axis point nearest t.
double ValueAt(CTrace& trace, double t)
{
    const double* x = trace.GetTimeDomainAxis();
    const int n = trace.GetPointCount();
    int best = 0;
    for (int i = 1; i < n; ++i)
        if (std::fabs(x[i] - t) < std::fabs(x[best] - t))
            best = i;
    return trace.GetFormattedData()[best];
}

// The time of the largest formatted value.
double PeakTime(CTrace& trace)
{
    const double* x = trace.GetTimeDomainAxis();
    const double* y = trace.GetFormattedData();
    int best = 0;
    for (int i = 1; i < trace.GetPointCount(); ++i)
        if (y[i] > y[best])
            best = i;
    return x[best];
}

TEST_F(AnalysisWithEngine, BandpassImpulseOfALinePeaksAtItsDelay)
{
    m_sim.Model().SetTwoPort(1, 2, sim::standards::Line(5e-9));
    SetUpS21();
    AnalysisTestHost& host = *m_host;
    CTrace& t = host.Trace();
    ASSERT_TRUE(host.Press(1045));
    ASSERT_TRUE(host.Press(1107));
    ASSERT_TRUE(host.Press(1107)); // on, band-pass by default
    ASSERT_TRUE(host.Press(1101));
    host.Type("0\n");
    ASSERT_TRUE(host.Press(1103));
    host.Type("10n"); // 10 ns
    ASSERT_EQ(t.IsTimeDomainOn(), 1);
    ASSERT_EQ(t.GetTimeDomainType(), 0);
    ASSERT_EQ(Sweep(), 0);
    // One point of the axis is 10 ns / 400.
    EXPECT_NEAR(PeakTime(t), 5e-9, 0.05e-9);
}

TEST_F(AnalysisWithEngine, GateAroundTheFirstReflectionRemovesTheSecond)
{
    // Two reflections at port 1: 0.5 after 2 ns and 0.25 after 6 ns (round trip).
    m_sim.Model().SetOnePort(1,
                             [](double f)
                             {
                                 const double w = 2 * M_PI * f;
                                 return 0.5 * std::polar(1.0, -w * 2e-9) + 0.25 * std::polar(1.0, -w * 6e-9);
                             });
    SetUpS21();
    AnalysisTestHost& host = *m_host;
    CTrace& t = host.Trace();
    ASSERT_TRUE(host.Press(1014));
    ASSERT_TRUE(host.Press(1567)); // S11
    host.PressTitle();
    ASSERT_TRUE(host.Press(1045));
    ASSERT_TRUE(host.Press(1107));
    ASSERT_TRUE(host.Press(1107));
    ASSERT_TRUE(host.Press(1101));
    host.Type("0\n");
    ASSERT_TRUE(host.Press(1103));
    host.Type("10n");
    ASSERT_EQ(Sweep(), 0);
    const double first = ValueAt(t, 2e-9);
    const double second = ValueAt(t, 6e-9);
    // The impulses stand in the ratio of the reflections: 6 dB.
    EXPECT_NEAR(first - second, 20 * std::log10(0.5 / 0.25), 0.5);

    host.PressTitle();
    ASSERT_TRUE(host.Press(1047));
    ASSERT_TRUE(host.Press(1047)); // gating on, band-pass gate
    ASSERT_TRUE(host.Press(1101));
    host.Type("1n");
    ASSERT_TRUE(host.Press(1103));
    host.Type("3n");
    ASSERT_EQ(t.IsGatingOn(), 1);
    ASSERT_EQ(Sweep(), 0);
    // The first reflection stays, the second is gone.
    EXPECT_NEAR(ValueAt(t, 2e-9), first, 0.5);
    EXPECT_LT(ValueAt(t, 6e-9), second - 20);
}
} // namespace

namespace
{
// The channel's first graph painted: that is where the ripple test runs.
void PaintChannel(CChannel& channel)
{
    CGraphView graph(0, channel.GetActiveTrace(), nullptr);
    graph.SetChannel(&channel);
    graph.resize(900, 500);
    ChannelGraph* own = channel.GetGraph(0);
    ASSERT_NE(own, nullptr);
    ASSERT_FALSE(own->traces.empty());
    CGraphView* was = own->widget;
    own->widget = &graph;
    QImage image(graph.size(), QImage::Format_RGB32);
    {
        QPainter painter(&image);
        graph.PaintGraph(&painter);
    }
    own->widget = was;
}

TEST_F(AnalysisWithEngine, TimeDomainLimitTestGivesNoVerdict)
{
    // A line of 2 ns: its impulse stands near 0 dB at 2 ns, above a MAX line
    // of -20 dB over 1 to 3 ns. The limit test does not run on the time
    // axis, so the trace shows and reports neither pass nor fail.
    m_sim.Model().SetTwoPort(1, 2, sim::standards::Line(2e-9));
    SetUpS21();
    AnalysisTestHost& host = *m_host;
    CTrace& t = host.Trace();
    ASSERT_TRUE(host.Press(1045));
    ASSERT_TRUE(host.Press(1107));
    ASSERT_TRUE(host.Press(1107)); // time domain on
    ASSERT_TRUE(host.Press(1101));
    host.Type("0\n");
    ASSERT_TRUE(host.Press(1103));
    host.Type("10n");
    ASSERT_EQ(t.IsTimeDomainOn(), 1);
    t.ReplaceLimitSegments({LimitSegment{1, 1e-9, 3e-9, -20, -20}});
    t.SetLimitTestOn(1);
    t.SetLimitPassed(1);
    t.SetLimitLineOn(1);
    t.SetFailSignOn(1);
    ASSERT_EQ(Sweep(), 0);
    PaintChannel(host.Channel());
    EXPECT_GT(ValueAt(t, 2e-9), -20); // the data do cross the line
    EXPECT_EQ(t.IsLimitTestRunning(), 0);
    EXPECT_EQ(t.IsAllTestsPassed(), 0);
    EXPECT_EQ(t.IsAnyTestFailed(), 0);
    EXPECT_FALSE(AllTracesPass(m_engine));
    EXPECT_FALSE(AnyTraceFailed(m_engine));

    // Back on the frequency axis the test runs: a line of -20 dB over the
    // sweep lies under the line's 0 dB.
    ASSERT_TRUE(host.Press(1107)); // time domain off
    ASSERT_EQ(t.IsTimeDomainOn(), 0);
    t.ReplaceLimitSegments({LimitSegment{1, 1e9, 2e9, -20, -20}});
    ASSERT_EQ(Sweep(), 0);
    EXPECT_EQ(t.IsLimitTestRunning(), 1);
    EXPECT_EQ(t.IsLimitPassed(), 0);
    EXPECT_EQ(t.IsAnyTestFailed(), 1);
    EXPECT_TRUE(AnyTraceFailed(m_engine));
}

TEST_F(AnalysisWithEngine, TimeDomainRippleTestGivesNoVerdict)
{
    // A band of 0.1 dB over the filter's pass band, which falls 3 dB at its
    // edges: the test fails on the frequency axis. Its bands are stimulus
    // ranges, so with the time domain on it does not run: the trace shows
    // and reports neither pass nor fail, and the outputs no pass.
    SetUpFilterWithRippleTestOn();
    AnalysisTestHost& host = *m_host;
    CTrace& t = host.Trace();
    ASSERT_EQ(t.IsRippleTestOn(), 1);
    t.AddRippleSegment(RippleSegment{1, 1.45e9, 1.55e9, 0.1});
    t.SetRippleLineOn(1);
    ASSERT_EQ(Sweep(), 0);
    PaintChannel(host.Channel());
    ASSERT_EQ(t.IsRipplePassed(), 0);
    ASSERT_EQ(t.IsAnyTestFailed(), 1);

    host.PressTitle(); // the Analysis page
    host.PressTitle(); // the menu
    ASSERT_TRUE(host.Press(1045));
    ASSERT_TRUE(host.Press(1107));
    ASSERT_TRUE(host.Press(1107)); // time domain on
    ASSERT_EQ(t.IsTimeDomainOn(), 1);
    ASSERT_EQ(Sweep(), 0);
    PaintChannel(host.Channel());
    EXPECT_EQ(t.IsRippleTestOn(), 1);
    EXPECT_EQ(t.IsRippleTestRunning(), 0);
    EXPECT_EQ(t.IsAnyTestFailed(), 0);
    EXPECT_EQ(t.IsAllTestsPassed(), 0);
    EXPECT_FALSE(AllTracesPass(m_engine));
    EXPECT_FALSE(AnyTraceFailed(m_engine));

    // Back on the frequency axis the test runs again, and a limit above the
    // ripple passes.
    ASSERT_TRUE(host.Press(1107)); // time domain off
    ASSERT_EQ(t.IsTimeDomainOn(), 0);
    ASSERT_EQ(Sweep(), 0);
    PaintChannel(host.Channel());
    EXPECT_EQ(t.IsRippleTestRunning(), 1);
    EXPECT_EQ(t.IsRipplePassed(), 0);
    EXPECT_TRUE(AnyTraceFailed(m_engine));
    t.ClearRippleSegments();
    t.AddRippleSegment(RippleSegment{1, 1.45e9, 1.55e9, 10});
    ASSERT_EQ(Sweep(), 0);
    PaintChannel(host.Channel());
    EXPECT_EQ(t.IsRipplePassed(), 1);
    EXPECT_EQ(t.IsAllTestsPassed(), 1);
    EXPECT_TRUE(AllTracesPass(m_engine));
}

TEST_F(AnalysisWithEngine, RippleBandFromTheTableEditorMeasuresThePassBandRipple)
{
    SetUpFilterWithRippleTestOn();
    AnalysisTestHost& host = *m_host;
    CTrace& t = host.Trace();
    ASSERT_TRUE(host.Press(1379));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_RippleLimit_EditRippleLimit>());

    // Band 2, 1.45 to 1.55 GHz, over the filter's pass band; band 1 off.
    CEditListCtrl& list = host.RippleList();
    ASSERT_TRUE(host.Press(1160));
    ASSERT_TRUE(host.Press(1160));
    list.ApplyCellValueAt(1, 1, 1, 1);
    list.ApplyCellValueAt(3, 1, 1, 1.55e9);
    list.ApplyCellValueAt(2, 1, 1, 1.45e9);
    list.ApplyCellValueAt(4, 1, 1, 0.1);
    ASSERT_EQ(t.GetRippleSegmentCount(), 2);
    t.SetRippleBand(2);
    t.SetRippleValueMode("ABS");

    ASSERT_EQ(Sweep(), 0);
    PaintChannel(host.Channel());
    // The ripple is the data's peak to peak over the band's points.
    const double* x = host.Channel().GetStimulusArray();
    const double* y = t.GetFormattedData();
    double hi = -1e300, lo = 1e300;
    for (int i = 0; i < 401; ++i)
        if (x[i] >= 1.45e9 && x[i] <= 1.55e9)
        {
            hi = std::max(hi, y[i]);
            lo = std::min(lo, y[i]);
        }
    double value = 0, margin = 0;
    t.GetRippleResult(value, margin);
    EXPECT_NEAR(value, hi - lo, 1e-12);
    EXPECT_NEAR(margin, hi - lo - 0.1, 1e-12);
    // A single-pole filter is 3 dB down 50 MHz off its centre.
    EXPECT_NEAR(value, 3.0, 0.1);
    EXPECT_EQ(t.IsRipplePassed(), 0);
    EXPECT_EQ(t.GetRippleFailFlag(0), 0);
    EXPECT_EQ(t.GetRippleFailFlag(1), 1);
    EXPECT_EQ(t.IsAnyTestFailed(), 1);
    EXPECT_FALSE(AllTracesPass(m_engine));

    EXPECT_EQ(t.IsRippleBandTested(), 1);

    // Band 1 is off and band 12 does not exist: the readout has no value
    // for them, not band 2's.
    for (int band : {1, 12})
    {
        t.SetRippleBand(band);
        ASSERT_EQ(Sweep(), 0);
        EXPECT_EQ(t.IsRippleBandTested(), 0) << band;
        PaintChannel(host.Channel());
        EXPECT_EQ(t.IsRippleBandTested(), 0) << band;
        EXPECT_EQ(t.IsRipplePassed(), 0) << band;
    }
    t.SetRippleBand(2);

    // A limit above the ripple passes.
    list.ApplyCellValueAt(4, 1, 1, hi - lo + 0.01);
    ASSERT_EQ(Sweep(), 0);
    PaintChannel(host.Channel());
    EXPECT_EQ(t.IsRipplePassed(), 1);
    EXPECT_EQ(t.GetRippleFailFlag(1), 0);
    EXPECT_TRUE(AllTracesPass(m_engine));
}

// The verdict of a single-stimulus segment is the sweep's own, also for a
// trace no graph draws any more (its channel hidden behind a maximised
// one): a passing sweep clears the fail its last paint left.
TEST_F(AnalysisWithEngine, SingleStimulusVerdictFollowsTheSweepOfATraceNotDrawn)
{
    m_sim.Model().SetTwoPort(1, 2, sim::standards::Filter(1.5e9, 100e6));
    SetUpS21();
    CTrace& t = m_host->Trace();
    t.SetLimitTestOn(1);
    // The pass band's middle lies near 0 dB.
    t.ReplaceLimitSegments({LimitSegment{3, 1.5e9, 1.5e9, -60, -40}});
    ASSERT_EQ(Sweep(), 0);
    EXPECT_EQ(t.IsDrawnLimitPassed(), 0);
    PaintChannel(m_host->Channel());
    EXPECT_EQ(t.IsDrawnLimitPassed(), 0);
    EXPECT_FALSE(AllTracesPass(m_engine));

    // Not painted again.
    t.ReplaceLimitSegments({LimitSegment{3, 1.5e9, 1.5e9, -3, 3}});
    ASSERT_EQ(Sweep(), 0);
    EXPECT_EQ(t.IsLimitPassed(), 1);
    EXPECT_EQ(t.IsDrawnLimitPassed(), 1);
    EXPECT_TRUE(AllTracesPass(m_engine));

    t.ReplaceLimitSegments({LimitSegment{3, 1.5e9, 1.5e9, 10, 20}});
    ASSERT_EQ(Sweep(), 0);
    EXPECT_EQ(t.IsDrawnLimitPassed(), 0);
    EXPECT_FALSE(AllTracesPass(m_engine));
}
} // namespace

// Sdd21 chosen on the Bal-Bal page: the sweep measures every port the pair
// needs and the trace equals the mixed-mode value computed by hand from
// the device's single-ended matrix.
TEST_F(AnalysisWithEngine, BalancedParameterFromItsPageEqualsTheMixedModeOfTheDevice)
{
    ScopedFixtureQuery query;
    // A four-port with every path different and changing over frequency.
    const auto device = [](double f)
    {
        sim::SMatrix s{};
        const double x = f / 1e9;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                s[size_t(r)][size_t(c)] =
                    std::polar(r == c ? 0.1 + 0.05 * r : 0.2 + 0.03 * (r + 2 * c), -x * (1.0 + r + 0.5 * c));
        return s;
    };
    m_sim.Model().SetMatrix(device);
    SetUpS21();
    MenuTestHost& host = *m_host;
    CFixtureSimulator& fixture = *host.Channel().GetFixtureSimulator();
    fixture.SetEnabled(true);
    fixture.SetBalancedTopology(kTopologyBalBal); // pairs (1, 2) and (3, 4)
    host.Trace().SetBalanced(1);
    host.Trace().SetFormat("Smith(Re/Im)");
    ASSERT_TRUE(host.Press(1045));
    ASSERT_TRUE(host.Press(1046));
    ASSERT_TRUE(host.Press(1014));
    ASSERT_NE(dynamic_cast<CDlgMeasurementBalBal*>(host.Active()), nullptr);
    ASSERT_TRUE(host.Press(1887));
    ASSERT_EQ(host.Trace().GetParameterName(), "Sdd21");
    ASSERT_EQ(Sweep(), 0);
    CTrace& t = host.Trace();
    const double* f = host.Channel().GetStimulusArray();
    double worst = 0;
    for (int i = 0; i < t.GetPointCount(); ++i)
    {
        const sim::SMatrix s = device(f[i]);
        const std::complex<double> want = (s[2][0] - s[2][1] - s[3][0] + s[3][1]) / 2.0;
        const std::complex<double> got(t.GetFormattedData()[i], t.GetFormattedData2()[i]);
        worst = std::max(worst, std::abs(got - want));
    }
    // The receiver readings travel as single-precision numbers.
    EXPECT_LT(worst, 1e-6);
}
