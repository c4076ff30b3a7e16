// The main window with the measurement engine sweeping the simulated
// instrument: live traces, hand-shakes with the running measurement thread,
// and a shut-down in the middle of a sweep.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>
#include <cmath>
#include <thread>


#include "app/mainwindow/mainwindow.h"
#include "core/appconfig.h"
#include "core/globals.h"
#include "core/settings.h"
#include "core/sysconfig.h"
#include "device/deviceconnect.h"
#include "engine/channelsweep.h"
#include "engine/measurethread.h"
#include "enginewindowfixture.h"
#include "model/channel.h"
#include "menus/response/dlgmeasurement.h"
#include "menus/system/dlgstimulus.h"
#include "menus/system/dlgsweepsetup.h"
#include "model/instrumentvalues.h"
#include "ops/timedomain.h"
#include "ops/scale.h"
#include "platform/messagebox.h"
#include "plot/channelwnd.h"
#include "qtapp.h"
#include "sourcedir.h"
#include "sim/kitstandards.h"
#include "sim/simulated_instrument.h"
#include "softkeypress.h"
#include "ui/dlginput.h"
#include "ui/dlgstatbar.h"
#include "waitlimit.h"

namespace
{
using Clock = std::chrono::steady_clock;

class MainWindowEngineTest : public EngineWindowTest
{
  protected:
    static double FirstPoint(CMainWindow& dlg)
    {
        std::lock_guard lock(TraceDataCritSect);
        CTrace* t = dlg.GetChannel(0)->GetTrace(0);
        return t ? t->GetFormattedData()[0] : 0.0;
    }
};
} // namespace

TEST_F(MainWindowEngineTest, TracesFillAndHandShakesCompleteWithTheRunningThread)
{
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    ASSERT_TRUE(dlg.EngineRunning());
    EXPECT_NE(dlg.GetChannel(1), nullptr);
    ASSERT_TRUE(Until([&] { return m_sim.Requests().size() > 20 && FirstPoint(dlg) != 0.0; }, kWaitLimitMs))
        << "the traces fill from live sweeps";
    EXPECT_TRUE(std::isfinite(FirstPoint(dlg)));

    // Preset, recall and save each park the measurement thread and let it go.
    dlg.SetChannelCount(2);
    EXPECT_TRUE(dlg.Preset());
    EXPECT_EQ(dlg.GetChannelCount(), 1);
    EXPECT_TRUE(dlg.RequestAndWaitReady(dlg.Requests().recall, NamedEvent::FileRecallReady, kWaitLimitMs));
    GetNamedEvent(NamedEvent::FileRecallCompleted)->Set();
    EXPECT_TRUE(dlg.RequestAndWaitReady(dlg.Requests().save, NamedEvent::FileSaveReady, kWaitLimitMs));
    GetNamedEvent(NamedEvent::FileSaveCompleted)->Set();

    // With a Manual trigger the thread waits for a trigger; the requests wake it.
    dlg.SetTriggerSource(2);
    dlg.m_sendTriggerSettings = [](int, const uint8_t*) { return 0; };
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto t0 = Clock::now();
    EXPECT_TRUE(dlg.RequestAndWaitReady(dlg.Requests().recall, NamedEvent::FileRecallReady, kWaitLimitMs));
    GetNamedEvent(NamedEvent::FileRecallCompleted)->Set();
    EXPECT_TRUE(dlg.Preset());
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(10));
    EXPECT_EQ(dlg.GetTriggerSource(), CodeOf(TriggerSource::Internal));

    // Still sweeping afterwards.
    const size_t before = m_sim.Requests().size();
    EXPECT_TRUE(Until([&] { return m_sim.Requests().size() > before + 10; }, kWaitLimitMs));
    EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
    EXPECT_FALSE(dlg.WorkersRunning());
}

// A hand-shake raised under the internal trigger wakes nobody: the thread
// looks at its requests between blocks. When another link switches to the
// bus trigger after the sweep's last look, the thread waits for a bus
// trigger, and it serves the hand-shake all the same: the interface thread
// that waits for it (and every VXI-11 link behind that) is not held until
// the hand-shake's bound.
TEST_F(MainWindowEngineTest, AHandShakeLeftWithoutAWakeUnderABusTriggerIsServed)
{
    std::atomic<int> idlePasses{0};
    struct FlowsBack
    {
        ~FlowsBack() { ResetFlows(); }
    } flowsBack;
    Flows().measureChannel = [&](IMeasureHost& host, int channel)
    {
        const int r = MeasureChannelOfHost(host, channel);
        if (r == kSweepIdle)
            ++idlePasses;
        return r;
    };
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    ASSERT_TRUE(dlg.EngineRunning());
    ASSERT_TRUE(Until([&] { return m_sim.Requests().size() > 20; }, kWaitLimitMs));
    dlg.m_sendTriggerSettings = [](int, const uint8_t*) { return 0; };
    dlg.SetTriggerSource(TriggerSource::Bus);
    // A wake without a trigger: a pass over every channel that sweeps
    // nothing. After it the thread waits for the trigger.
    const int passes = idlePasses + dlg.GetChannelCount();
    dlg.SignalTrigSingle();
    ASSERT_TRUE(Until([&] { return idlePasses >= passes; }, kWaitLimitMs));
    // The recall's request as the interface thread raised it while the
    // trigger was still internal.
    dlg.Requests().recall = 1;
    EXPECT_EQ(GetNamedEvent(NamedEvent::FileRecallReady)->Wait(kWaitLimitMs), platform::kWaitSignalled);
    GetNamedEvent(NamedEvent::FileRecallCompleted)->Set();
    // Let go, the thread sweeps again under the internal trigger.
    const size_t before = m_sim.Requests().size();
    dlg.SetTriggerSource(TriggerSource::Internal);
    EXPECT_TRUE(Until([&] { return m_sim.Requests().size() > before + 10; }, kWaitLimitMs));
    EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
}

TEST_F(MainWindowEngineTest, ShutdownInTheMiddleOfSweepsEndsWithinTheBound)
{
    m_sim.SetSweepTimeScale(1.0);
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    ASSERT_TRUE(Until([&] { return m_sim.Requests().size() > 10; }, kWaitLimitMs));
    const auto t0 = Clock::now();
    dlg.ShutdownInstrument();
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(2 * CMainWindow::kMeasureStopBoundMs + 1000));
    EXPECT_FALSE(dlg.WorkersRunning());
    EXPECT_TRUE(dlg.IsShutDown());
    const size_t after = m_sim.Requests().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(m_sim.Requests().size(), after) << "nothing is swept after the shut-down";
}

TEST_F(MainWindowEngineTest, MainMenuKeysSetUpTheMeasurementTheNextSweepsShow)
{
    m_sim.Model().SetIdealErrorBoxes();
    m_sim.Model().SetTwoPort(1, 2, sim::standards::Filter(1.5e9, 100.0e6));
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    for (PanelClass page : {PanelClass::CDlgMeasurement, PanelClass::CDlgMeasurement_Absolute, PanelClass::CDlgFormat,
                            PanelClass::CDlgFormat_Smith, PanelClass::CDlgFormat_Polar, PanelClass::CDlgScale,
                            PanelClass::CDlgDisplay, PanelClass::CDlgStimulus, PanelClass::CDlgSweepSetup,
                            PanelClass::CDlgSweepSetup_SweepType, PanelClass::CDlgSweepSetup_Power,
                            PanelClass::CDlgSweepSetup_Power_Range, PanelClass::CDlgTrigger,
                            PanelClass::CDlgTrigger_Source})
        EXPECT_TRUE(dlg.HasPanel(page)) << PanelRowOf(page).className;
    auto* bar = qobject_cast<CDlgInput*>(dlg.Child(ChildWindow::InputBar));
    ASSERT_NE(bar, nullptr);
    CChannel& ch = *dlg.GetChannel(0);
    CTrace& trace = *ch.GetTrace(0);
    ASSERT_TRUE(Until([&] { return m_sim.Requests().size() > 20; }, kWaitLimitMs));

    ASSERT_TRUE(PressSoftKey(1014)); // Measurement
    ASSERT_TRUE(PressSoftKey(1568)); // S21
    PressTitleKey();
    ASSERT_TRUE(PressSoftKey(1015)); // Format
    ASSERT_TRUE(PressSoftKey(1017)); // Log Mag
    PressTitleKey();
    ASSERT_TRUE(PressSoftKey(1002)); // Stimulus
    ASSERT_TRUE(PressSoftKey(1101)); // Start
    TypeIntoEntryBar(*bar, "1G");
    ASSERT_TRUE(PressSoftKey(1103)); // Stop
    TypeIntoEntryBar(*bar, "2G");
    PressTitleKey();
    ASSERT_TRUE(PressSoftKey(1104)); // Sweep Setup
    ASSERT_TRUE(PressSoftKey(1122)); // Points
    TypeIntoEntryBar(*bar, "401\n");
    PressTitleKey();
    EXPECT_EQ(trace.GetParameterName(), "S21");
    EXPECT_EQ(trace.GetFormatName(), "Log Mag");

    // The sweeps after the keys measure the filter's S21 on 401 points from 1 to 2 GHz.
    const auto filter = sim::standards::Filter(1.5e9, 100.0e6);
    auto measuredAsSet = [&]
    {
        std::lock_guard lock(TraceDataCritSect);
        if (trace.GetPointCount() != 401 || ch.GetStimulusArray()[400] != 2e9)
            return false;
        const double* y = trace.GetFormattedData();
        const double want = 20.0 * std::log10(std::abs(filter(1.5e9).s21));
        return std::fabs(y[200] - want) < 1e-3;
    };
    ASSERT_TRUE(Until(measuredAsSet, kWaitLimitMs));
    EXPECT_DOUBLE_EQ(ch.GetStimulusArray()[0], 1e9);

    // Auto scale: the 1-2-5 step of 80 % of the trace's span.
    ASSERT_TRUE(PressSoftKey(1019));
    ASSERT_TRUE(PressSoftKey(1131));
    EXPECT_GT(trace.GetScalePerDiv(), 0.0);
    EXPECT_EQ(trace.GetScalePerDiv(), ops::NiceScaleStep(trace.GetScalePerDiv()));
    PressTitleKey();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    CChannelWnd* window = dlg.GetChannelWindow(0);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetStatusLabel(0), "Start 1GHz");
    EXPECT_EQ(window->GetStatusLabel(4), "Stop 2GHz");

    // Single: one sweep, then the channel holds; Continuous sweeps again.
    ASSERT_TRUE(PressSoftKey(1104));
    ASSERT_TRUE(PressSoftKey(1106)); // Trigger
    ASSERT_TRUE(PressSoftKey(1169)); // Single
    ASSERT_TRUE(Until([&] { return ch.GetSweepParameters()->GetRunMode() == 0 && ch.IsTriggerHold(); },
                      kWaitLimitMs));
    // The only channel holds now, and the status bar says so.
    auto* statusBar = qobject_cast<CDlgStatBar*>(dlg.StatusBar());
    ASSERT_NE(statusBar, nullptr);
    EXPECT_TRUE(Until([&] { return statusBar->GetPaneText(statpane::Meas) == "Hold"; }, kWaitLimitMs))
        << statusBar->GetPaneText(statpane::Meas);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    m_sim.ClearRequests();
    Until([] { return false; }, 300);
    for (const sim::SimRequest& q : m_sim.Requests())
        EXPECT_NE(q.header.command, 25) << "a held channel reads no sweep data";
    ASSERT_TRUE(PressSoftKey(1170)); // Continuous
    EXPECT_EQ(ch.GetSweepParameters()->GetRunMode(), 2);
    EXPECT_EQ(statusBar->GetPaneText(statpane::Meas), "Meas");
    const size_t resumed = m_sim.Requests().size();
    EXPECT_TRUE(Until([&] { return m_sim.Requests().size() > resumed + 10; }, kWaitLimitMs));
    EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
}

// Formats open at a scale that shows the trace: the linear polar chart at
// 1 U full scale, the impedance around the system impedance, with its unit
// in the title. Port 1 sees a reflection of 0.2, that is 75 ohm.
TEST_F(MainWindowEngineTest, PolarLinearAndImpedanceOpenWithTheTraceOnScreen)
{
    m_sim.Model().SetIdealErrorBoxes();
    m_sim.Model().SetOnePort(1, sim::standards::Reflect(std::complex<double>(0.2, 0)));
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    CChannel& ch = *dlg.GetChannel(0);
    CTrace& trace = *ch.GetTrace(0);
    ASSERT_EQ(trace.GetParameterName(), "S11");
    // Lowest and highest formatted value of a complete sweep in `format`.
    auto range = [&](const std::string& format, double& lo, double& hi)
    {
        return Until(
            [&]
            {
                std::lock_guard lock(TraceDataCritSect);
                if (trace.GetFormatName() != format || trace.GetPointCount() != ch.GetPoints())
                    return false;
                // The linear magnitude of the polar chart, the impedance.
                const double* y = trace.GetFormattedData();
                lo = 1e300;
                hi = -1e300;
                for (int i = 0; i < ch.GetPoints(); ++i)
                {
                    lo = std::min(lo, y[i]);
                    hi = std::max(hi, y[i]);
                }
                return std::fabs(hi - (format == "Impedance" ? 75.0 : 0.2)) < 1e-3;
            },
            kWaitLimitMs);
    };
    ASSERT_TRUE(PressSoftKey(1015)); // Format
    ASSERT_TRUE(PressSoftKey(1121)); // Polar
    ASSERT_TRUE(PressSoftKey(1204)); // Lin / Phase
    double lo = 0, hi = 0;
    ASSERT_TRUE(range("Polar(Lin)", lo, hi));
    EXPECT_LE(hi, trace.GetScalePerDiv()) << "inside the full scale";
    EXPECT_GE(hi, 0.1 * trace.GetScalePerDiv()) << "more than a dot";
    PressTitleKey();
    ASSERT_TRUE(PressSoftKey(1919)); // Impedance
    ASSERT_TRUE(range("Impedance", lo, hi));
    const double bottom = trace.GetRefValue() - trace.GetRefPosition() * trace.GetScalePerDiv();
    const double top = bottom + trace.GetDivisions() * trace.GetScalePerDiv();
    EXPECT_GT(lo, bottom);
    EXPECT_LT(hi, top);
    const std::string title = trace.BuildTitleLine(false, false);
    EXPECT_NE(title.find("ohm/"), std::string::npos) << title;
    EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
}

// Gating with the transform off shows the gated frequency response: a
// band-pass filter with an echo 60 ns later, gated around the filter's own
// response, loses the echo's ripple, as numpy computes it (into the time
// domain, a rectangular gate, back) within 0.01 dB over the pass band.
TEST_F(MainWindowEngineTest, GatingWithTheTransformOffShowsTheGatedFrequencyResponse)
{
    if (!std::filesystem::exists("/usr/bin/python3"))
        GTEST_SKIP() << "no /usr/bin/python3";
    const auto filter = sim::standards::Filter(1.5e9, 100.0e6);
    const double kEcho = 60e-9, kGateStart = -10e-9, kGateStop = 25e-9;
    auto s21 = [&](double f)
    { return filter(f).s21 * (1.0 + 0.1 * std::polar(1.0, -2 * M_PI * f * kEcho)); };
    m_sim.Model().SetIdealErrorBoxes();
    m_sim.Model().SetTwoPort(1, 2,
                             [&](double f)
                             {
                                 sim::TwoPortS p = filter(f);
                                 p.s21 = p.s12 = s21(f);
                                 return p;
                             });
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    CChannel& ch = *dlg.GetChannel(0);
    CTrace& trace = *ch.GetTrace(0);
    CDlgStimulus::SetStart(0, 1e9);
    CDlgStimulus::SetStop(0, 2e9);
    CDlgSweepSetup::SetPoints(401, 0);
    CDlgMeasurement::SetTraceParameter("S21", 0, 0);
    const int n = 401;
    auto logMag = [&]
    {
        std::vector<double> y;
        std::lock_guard lock(TraceDataCritSect);
        if (trace.GetPointCount() == n && ch.GetStimulusArray()[n - 1] == 2e9)
            y.assign(trace.GetFormattedData(), trace.GetFormattedData() + n);
        return y;
    };
    auto near = [&](const std::vector<double>& want, double within)
    {
        return Until(
            [&]
            {
                const std::vector<double> y = logMag();
                if (y.size() != want.size())
                    return false;
                for (size_t i = 0; i < y.size(); ++i)
                    if (std::fabs(y[i] - want[i]) > within)
                        return false;
                return true;
            },
            kWaitLimitMs);
    };
    std::vector<double> ungated(n);
    const std::string data = m_folder + "/s21.txt";
    {
        std::ofstream out(data);
        out.precision(17);
        for (int i = 0; i < n; ++i)
        {
            const double f = 1e9 + i * 2.5e6;
            ungated[size_t(i)] = 20 * std::log10(std::abs(s21(f)));
            out << f << " " << s21(f).real() << " " << s21(f).imag() << "\n";
        }
    }
    ASSERT_TRUE(near(ungated, 1e-3)) << "the echo's ripple before the gate";

    std::vector<double> oracle;
    {
        char gate[64];
        std::snprintf(gate, sizeof gate, " %.12g %.12g", kGateStart, kGateStop);
        const std::string cmd = "/usr/bin/python3 " + TestSourceDir() + "/tests/app/gate_oracle.py " + data + gate;
        FILE* pipe = ::popen(cmd.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        for (double v = 0; std::fscanf(pipe, "%lf", &v) == 1;)
            oracle.push_back(v);
        ASSERT_EQ(::pclose(pipe), 0);
    }
    ASSERT_EQ(oracle.size(), size_t(n));

    ops::ApplyGateStart(ch, 0, kGateStart);
    ops::ApplyGateStop(ch, 0, kGateStop);
    ASSERT_TRUE(PressSoftKey(1045)); // Analysis
    ASSERT_TRUE(PressSoftKey(1047)); // Gating
    ASSERT_TRUE(PressSoftKey(1047)); // its switch
    ASSERT_EQ(trace.IsGatingOn(), 1);
    ASSERT_EQ(trace.IsTimeDomainOn(), 0);
    // Over the pass band (within 30 MHz of the centre) the gated trace is
    // numpy's, and differs from the ungated one by the ripple.
    std::vector<double> y;
    const size_t lo = (1.47e9 - 1e9) / 2.5e6, hi = (1.53e9 - 1e9) / 2.5e6;
    ASSERT_TRUE(Until(
        [&]
        {
            y = logMag();
            if (y.size() != size_t(n))
                return false;
            for (size_t i = lo; i <= hi; ++i)
                if (std::fabs(y[i] - oracle[i]) > 0.01)
                    return false;
            return true;
        },
        kWaitLimitMs))
        << "at the centre: " << (y.empty() ? 0 : y[n / 2]) << " dB, numpy " << oracle[n / 2] << " dB";
    double ripple = 0;
    for (size_t i = lo; i <= hi; ++i)
        ripple = std::max(ripple, std::fabs(ungated[i] - oracle[i]));
    EXPECT_GT(ripple, 0.3) << "the gate removes the echo";
    EXPECT_NE(trace.BuildTitleLine(false, false).find("[Gat]"), std::string::npos);
    EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
}
