// The marker pages in the main window while the engine sweeps the simulated
// instrument's band-pass filter: searches land where the measured data says,
// bandwidth results follow the sweeps, tracking follows a moved filter.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <vector>

#include "app/mainwindow/mainwindow.h"
#include "core/appconfig.h"
#include "core/globals.h"
#include "core/sysconfig.h"
#include "device/deviceconnect.h"
#include "enginewindowfixture.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "platform/messagebox.h"
#include "plot/markerstable.h"
#include "qtapp.h"
#include "sim/simulated_instrument.h"
#include "softkeypress.h"
#include "ui/dlginput.h"
#include "waitlimit.h"

namespace
{
constexpr int kPoints = 401;

class MainWindowMarkerTest : public EngineWindowTest
{
  protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        m_sim.Model().SetIdealErrorBoxes();
        m_sim.Model().SetTwoPort(1, 2, sim::standards::Filter(1.5e9, 100.0e6));
    }
    struct Snapshot
    {
        std::vector<double> x, y;
        int Peak() const { return int(std::max_element(y.begin(), y.end()) - y.begin()); }
        // The crossing of level between points i and i + 1, linearly interpolated.
        double Crossing(int i, double level) const
        {
            return x[size_t(i)] + (level - y[size_t(i)]) / (y[size_t(i + 1)] - y[size_t(i)]) *
                                      (x[size_t(i + 1)] - x[size_t(i)]);
        }
        // The first crossing of level left and right of point p.
        std::pair<double, double> Edges(int p, double level) const
        {
            int lo = p, hi = p;
            while (lo > 0 && y[size_t(lo - 1)] > level)
                --lo;
            while (hi + 1 < int(y.size()) && y[size_t(hi + 1)] > level)
                ++hi;
            return {Crossing(lo - 1, level), Crossing(hi, level)};
        }
    };
    static Snapshot Take(CChannel& ch, CTrace& t)
    {
        std::lock_guard lock(TraceDataCritSect);
        Snapshot s;
        s.x.assign(ch.GetStimulusArray(), ch.GetStimulusArray() + kPoints);
        s.y.assign(t.GetFormattedData(), t.GetFormattedData() + kPoints);
        return s;
    }
    // The measurement thread moves tracked markers and writes the bandwidth
    // result under the channel's data lock.
    static double MarkerX(CChannel& ch, CTrace& t, int i = 0)
    {
        std::lock_guard lock(ch.GetDataCritSect());
        return t.Markers().GetMarkerStimulus(i);
    }
};
} // namespace

TEST_F(MainWindowMarkerTest, KeySequencesOnTheMeasuredFilter)
{
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    auto* bar = qobject_cast<CDlgInput*>(dlg.Child(ChildWindow::InputBar));
    ASSERT_NE(bar, nullptr);
    CChannel& ch = *dlg.GetChannel(0);
    CTrace& trace = *ch.GetTrace(0);

    ASSERT_TRUE(PressSoftKey(1014)); // Measurement
    ASSERT_TRUE(PressSoftKey(1568)); // S21
    PressTitleKey();
    ASSERT_TRUE(PressSoftKey(1002)); // Stimulus
    ASSERT_TRUE(PressSoftKey(1101));
    TypeIntoEntryBar(*bar, "1G");
    ASSERT_TRUE(PressSoftKey(1103));
    TypeIntoEntryBar(*bar, "2G");
    PressTitleKey();
    ASSERT_TRUE(PressSoftKey(1104)); // Sweep Setup
    ASSERT_TRUE(PressSoftKey(1122)); // Points
    TypeIntoEntryBar(*bar, "401\n");
    PressTitleKey();
    const auto filter = sim::standards::Filter(1.5e9, 100.0e6);
    const double peakDb = 20.0 * std::log10(std::abs(filter(1.5e9).s21));
    ASSERT_TRUE(Until(
        [&]
        {
            std::lock_guard lock(TraceDataCritSect);
            return trace.GetPointCount() == kPoints && ch.GetStimulusArray()[kPoints - 1] == 2e9 &&
                   std::fabs(trace.GetFormattedData()[200] - peakDb) < 1e-3;
        }));
    const Snapshot data = Take(ch, trace);

    // Markers: marker 1 in the middle; Marker Search, Maximum.
    ASSERT_TRUE(PressSoftKey(1085));
    EXPECT_EQ(trace.GetMarkerCount(), 1);
    ASSERT_TRUE(PressSoftKey(1086));
    ASSERT_TRUE(PressSoftKey(1336));
    EXPECT_DOUBLE_EQ(MarkerX(ch, trace), data.x[size_t(data.Peak())]);

    // Target -3 dB: between the two points that bracket -3 dB.
    ASSERT_TRUE(PressSoftKey(1339));
    ASSERT_TRUE(PressSoftKey(1396));
    TypeIntoEntryBar(*bar, "-3\n");
    ASSERT_TRUE(PressSoftKey(1393)); // Search Target
    const double target = MarkerX(ch, trace);
    const auto edges3 = data.Edges(data.Peak(), -3);
    EXPECT_TRUE(std::fabs(target - edges3.first) < 1 || std::fabs(target - edges3.second) < 1) << target;
    PressTitleKey();

    // Bandwidth Search on, -3 from the maximum: the next sweeps compute it.
    ASSERT_TRUE(PressSoftKey(1274));
    ASSERT_TRUE(PressSoftKey(1274));
    ASSERT_TRUE(PressSoftKey(1465));
    TypeIntoEntryBar(*bar, "-3\n");
    const double level = data.y[size_t(data.Peak())] - 3;
    const auto [low, high] = data.Edges(data.Peak(), level);
    auto result = [&]
    {
        std::lock_guard lock(ch.GetDataCritSect());
        return trace.Markers().GetBandwidthResult();
    };
    ASSERT_TRUE(Until([&] { return std::fabs(result()[2] - low) < 1; }));
    const auto r = result();
    EXPECT_NEAR(r[0], high - low, 2);
    EXPECT_NEAR(r[1], (low + high) / 2, 1);
    EXPECT_NEAR(r[3], high, 1);
    EXPECT_NEAR(r[4], (low + high) / 2 / (high - low), 1e-6 * r[4]);
    EXPECT_DOUBLE_EQ(r[5], data.y[size_t(data.Peak())]);
    PressTitleKey(); // Marker Search
    PressTitleKey(); // Markers

    // Marker Functions, Marker -> Center: the centre moves onto the marker.
    ASSERT_TRUE(PressSoftKey(1286));
    ASSERT_TRUE(PressSoftKey(1348));
    EXPECT_DOUBLE_EQ(ch.GetCenterStimulus(), target);
    EXPECT_DOUBLE_EQ(ch.GetStartStimulus(), 1e9);

    // Marker Table: docked above the status bar, one row for marker 1.
    ASSERT_TRUE(PressSoftKey(1466));
    auto* table = qobject_cast<CDlgMarkersTable*>(dlg.Child(ChildWindow::MarkersTable));
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->isVisible());
    EXPECT_EQ(table->height(), CMainWindow::kTableHeight);
    const std::vector<MarkerTableRow> rows = table->ReadRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].label, "Ch1 Tr1 S21 1 ");
    PressTitleKey();

    // Maximum with tracking follows the filter moved to 1.6 GHz, still inside the sweep.
    ASSERT_TRUE(PressSoftKey(1086));
    ASSERT_TRUE(PressSoftKey(1336));
    ASSERT_TRUE(PressSoftKey(1340)); // Tracking
    EXPECT_EQ(trace.Markers().GetTracking(0), 1);
    m_sim.Model().SetTwoPort(1, 2, sim::standards::Filter(1.6e9, 100.0e6));
    ASSERT_TRUE(Until([&] { return std::fabs(MarkerX(ch, trace) - 1.6e9) < 5e6; })) << MarkerX(ch, trace);
    EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
}
