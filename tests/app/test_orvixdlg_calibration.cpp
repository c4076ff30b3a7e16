// Calibrations made from the soft keys of the main window against the
// simulated instrument with its default error boxes: each standard is
// connected through the simulator's bench socket, as a script plays the
// person at the bench, and measured by its key; after Done the channel
// measures a known device, which the correction must give back.
#include <gtest/gtest.h>

#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/mainwindow/orvixapp.h"
#include "app/mainwindow/orvixdlg.h"
#include "app/services/globals.h"
#include "app/services/sysconfig.h"
#include "calibration/calkitfile.h"
#include "engine/deviceconnect.h"
#include "engine/instrumentvalues.h"
#include "engine/measurethread.h"
#include "enginewindowfixture.h"
#include "menus/calibration/dlgcalkit.h"
#include "menus/calibration/dlgcalwizards.h"
#include "menus/calibration/dlgportextensions.h"
#include "menus/response/dlgmeasurement.h"
#include "model/graphdlgcontainer.h"
#include "model/traceinfo.h"
#include "platform/messagebox.h"
#include "platform/profile.h"
#include "qtapp.h"
#include "sim/kitstandards.h"
#include "sim/simcontrol.h"
#include "sim/simulated_instrument.h"
#include "softkeypress.h"
#include "ui/dlginput.h"
#include "ui/softkeynav.h"
#include "waitlimit.h"

namespace
{
using CD = std::complex<double>;

// Keys by control number.
constexpr int kCalibrationKey = 1021; // main menu
constexpr int kCalibrateKey = 1034;
constexpr int kResponseThruKey = 1253;
constexpr int kEnhancedKey = 1255;
constexpr int kOnePortKey = 1254;
constexpr int kTwoPortKey = 1256;
// Select Port and Done keep their numbers on the different wizard pages, so one constant serves
// them all. The keys of the standards vary more and are written as numbers in the tests.
constexpr int kSelectPort = 1190;
constexpr int kDone = 1306;
constexpr int kOverWrite = 1322;

// The device the channel measures once calibrated: a mismatched line between
// ports 1 and 2 (reflections on both sides), a matched line between 3 and 4
// and, for the one-port calibration, a reflection on port 3 instead.
const sim::TwoPortFunction kLine12 = sim::standards::MismatchedLine(65.0, 0.37e-9);
// The one-path test puts this line between ports 1 and 2 in place of kLine12.
const sim::TwoPortFunction kMatched12 = sim::standards::Line(0.52e-9, 1.5);
const sim::OnePortFunction kReflect3 = sim::standards::Reflect(CD(0.3, -0.45));

// A client of the bench socket.
class BenchClient
{
  public:
    // Connects at once; a failure shows only through IsOpen. The address starts zeroed and at most
    // its size less one is copied, so the path stays terminated, though a longer one would be cut
    // short.
    explicit BenchClient(const std::string& path)
    {
        m_fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        if (connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~BenchClient()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool IsOpen() const { return m_fd >= 0; }
    // Sends one command and waits for its one-line answer, so the bench has dealt with the command
    // before the test goes on. A missing connection or a short write gives "no bench", and a
    // connection closed early gives whatever had arrived; the callers accept nothing but "ok".
    std::string Send(const std::string& line)
    {
        const std::string out = line + "\n";
        if (m_fd < 0 || write(m_fd, out.data(), out.size()) != ssize_t(out.size()))
            return "no bench";
        std::string answer;
        char c = 0;
        // Reading single bytes stops exactly at the line end, so nothing of a later answer is
        // taken and lost.
        while (read(m_fd, &c, 1) == 1 && c != '\n')
            answer += c;
        return answer;
    }

  private:
    // Stays -1 without a connection; Send and the destructor both test for that before using it.
    int m_fd = -1;
};

// Gives each test a simulated instrument with error boxes, a kit folder of its own and a bench
// connection. A test follows one pattern: show parameters, check that they are wrong uncorrected,
// measure standards through Measure, press Done, put the device back and check the traces again.
class MainWindowCalibrationTest : public EngineWindowTest
{
  protected:
    // The base comes first because it provides the simulator and the folder used below. The
    // control must be listening before the client connects.
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        m_sim.Model().SetDefaultErrorBoxes();
        m_sim.Model().SetDevice(Device());
        // The kit files as the program writes them at its first start.
        m_savedKitFolder = theApp.m_strCalKitFolder;
        // theApp is shared by the whole test program, so the old folder is kept and TearDown
        // restores it.
        theApp.m_strCalKitFolder = m_folder + "/CalKit";
        ASSERT_GT(CCalKitFile::EnsureDefaultFiles(theApp.m_strCalKitFolder, ""), 0);
        // The device goes to the control as well as to the model: the control's copy is what the
        // bench command "dut" puts back after standards have been connected.
        m_control = std::make_unique<sim::CSimControl>(m_sim, Device());
        ASSERT_TRUE(m_control->Start(m_folder + "/bench.sock"));
        m_bench = std::make_unique<BenchClient>(m_folder + "/bench.sock");
        ASSERT_TRUE(m_bench->IsOpen());
    }
    // Undoes SetUp in reverse: the client goes before the control it talks to, and both go before
    // the base takes down the simulator. Resetting an empty pointer does nothing, so this also
    // works when SetUp stopped early.
    void TearDown() override
    {
        m_bench.reset();
        m_control.reset();
        theApp.m_strCalKitFolder = m_savedKitFolder;
        EngineWindowTest::TearDown();
    }

    static sim::CDeviceUnderTest Device()
    {
        sim::CDeviceUnderTest d;
        d.SetTwoPort(1, 2, kLine12);
        d.SetOnePort(3, kReflect3);
        return d;
    }

    static bool Until(const std::function<bool()>& done, int ms = kWaitLimitMs)
    {
        return EngineWindowTest::Until(done, ms);
    }

    // Connects a standard at the bench, then measures it with its key of the
    // visible wizard page; true once the key carries its mark.
    ::testing::AssertionResult Measure(const std::string& bench, int key)
    {
        // The standard has to be in place before the key is pressed, or the sweeps would still see
        // what was connected before.
        const std::string answer = m_bench->Send(bench);
        if (answer != "ok")
            return ::testing::AssertionFailure() << bench << ": " << answer;
        // The page is fetched before the press, so the wait below follows the page that started
        // the measurement. The cast gives null when the visible panel is no wizard page.
        auto* page = dynamic_cast<CCalWizardPage*>(CSoftKeyNav::Instance().GetActivePanel());
        if (!page || !PressSoftKey(key))
            return ::testing::AssertionFailure() << "no key " << key;
        // Both conditions matter. An ended measurement without a mark stored nothing, and a mark
        // alone may be left over from an earlier measurement of the same key.
        if (!Until([&] { return !page->IsMeasuring() && page->FindKey(key)->GetCheck() == 1; }))
            return ::testing::AssertionFailure() << "key " << key << " not measured";
        return ::testing::AssertionSuccess();
    }

    // The four traces of the active channel show S(r,s) for the pairs given,
    // as real and imaginary parts.
    void ShowParameters(COrvixDlg& dlg, const std::vector<std::string>& names)
    {
        CGraphDlgContainer& ch = *dlg.GetChannel(0);
        {
            // The worker threads use the channel at the same time, so the count and the formats
            // are changed under its lock. The lock is let go before SetTraceParameter is called.
            std::lock_guard lock(ch.GetDataCritSect());
            ch.SetTraceCount(int(names.size()));
        }
        for (size_t t = 0; t < names.size(); ++t)
        {
            CDlgMeasurement::SetTraceParameter(names[t], 0, int(t));
            std::lock_guard lock(ch.GetDataCritSect());
            // This format keeps the real part in the first data array and the imaginary part in
            // the second; Error and TracePhases depend on it to rebuild complex values.
            ch.GetTrace(int(t))->SetFormat("Smith(Re/Im)");
        }
    }

    // Largest complex difference of trace t from want over the sweep.
    static double Error(COrvixDlg& dlg, int t, const std::function<CD(double)>& want)
    {
        CGraphDlgContainer& ch = *dlg.GetChannel(0);
        std::lock_guard lock(TraceDataCritSect);
        CTraceInfo* trace = ch.GetTrace(t);
        // Without this check a trace with no points could be read past its end. The huge result
        // makes the "less than" checks fail, where an error of 0 would let them pass.
        if (!trace || trace->GetPointCount() != ch.GetPoints())
            return 1e9;
        double e = 0;
        for (int i = 0; i < ch.GetPoints(); ++i)
        {
            const CD got(trace->GetFormattedData()[i], trace->GetFormattedData2()[i]);
            // The expected function is evaluated at the stimulus value of the same point, and the
            // worst point counts. With 0.300-0.450i measured and 0.300-0.452i expected, the error
            // is 0.002, too much for the 1e-3 limit.
            e = std::max(e, std::abs(got - want(ch.GetStimulusArray()[i])));
        }
        return e;
    }

    // The error of each trace once a few more sweeps have come in.
    std::vector<double> SettledErrors(COrvixDlg& dlg, const std::vector<std::function<CD(double)>>& wants)
    {
        // Sweeps taken before the last change at the bench or to the correction are still in the
        // traces, so fresh ones are awaited by counting the simulator's requests. With 500 seen,
        // the wait ends at 561. Call this after the change, not before; if the wait runs out, the
        // errors come from whatever the traces hold then.
        const size_t seen = m_sim.Requests().size();
        Until([&] { return m_sim.Requests().size() > seen + 60; });
        std::vector<double> e;
        for (size_t t = 0; t < wants.size(); ++t)
            e.push_back(Error(dlg, int(t), wants[t]));
        return e;
    }

    // From the main menu's Calibration key at start-up, else by the
    // Calibration shortcut.
    static void OpenCalibratePage(COrvixDlg& dlg)
    {
        // The shortcut is used once the main menu has been left, because the Calibration key
        // exists on that menu. The function returns void since the ASSERT macros need that, and a
        // failed one leaves this helper, not the calling test.
        if (CSoftKeyNav::Instance().GetActivePanel() == dlg.Panel(PanelClass::CDlgMainMenu))
            ASSERT_TRUE(PressSoftKey(kCalibrationKey));
        else
            CSoftKeyNav::Instance().DispatchKey('C');
        ASSERT_EQ(CSoftKeyNav::Instance().GetActivePanel(), dlg.Panel(PanelClass::CDlgCalibration));
        ASSERT_TRUE(PressSoftKey(kCalibrateKey));
    }

    std::unique_ptr<sim::CSimControl> m_control;
    std::unique_ptr<BenchClient> m_bench;
    std::string m_savedKitFolder;
};

// The lambda keeps its own copy of the two-port, so the returned function may outlive the
// argument. This and the three functions below turn one parameter into the form Error compares
// against.
std::function<CD(double)> S11(const sim::TwoPortFunction& f)
{
    return [f](double x) { return f(x).s11; };
}
std::function<CD(double)> S21(const sim::TwoPortFunction& f)
{
    return [f](double x) { return f(x).s21; };
}
std::function<CD(double)> S12(const sim::TwoPortFunction& f)
{
    return [f](double x) { return f(x).s12; };
}
std::function<CD(double)> S22(const sim::TwoPortFunction& f)
{
    return [f](double x) { return f(x).s22; };
}
} // namespace

// Runs the longest wizard: three standards on each of two ports, the thru and the isolation. All
// four parameters must be wrong before and right after, so an uncorrected trace cannot pass
// unnoticed.
TEST_F(MainWindowCalibrationTest, FullTwoPortFromTheKeysRecoversAllFourParameters)
{
    COrvixDlg dlg;
    ASSERT_TRUE(dlg.Create());
    CGraphDlgContainer& ch = *dlg.GetChannel(0);
    ShowParameters(dlg, {"S11", "S21", "S12", "S22"});
    const std::vector<std::function<CD(double)>> want = {S11(kLine12), S21(kLine12), S12(kLine12),
                                                         S22(kLine12)};
    for (double e : SettledErrors(dlg, want))
        EXPECT_GT(e, 1e-2) << "the boxes are far from the device uncorrected";
    EXPECT_EQ(ch.GetCorrectionPaneCode(), 0);

    OpenCalibratePage(dlg);
    ASSERT_TRUE(PressSoftKey(kTwoPortKey));
    auto* page =
        dynamic_cast<CDlgCalibration_Calibrate_Full2PortCal*>(CSoftKeyNav::Instance().GetActivePanel());
    ASSERT_NE(page, nullptr);
    // The captions tie key numbers to standards, which is worth checking because the numbers do
    // not run in order: port 2 has its open on 1313, but its short on 1274 and its load on 1273.
    EXPECT_EQ(page->FindKey(1310)->GetCaption(), "Port1 Open");
    EXPECT_EQ(page->FindKey(1274)->GetCaption(), "Port2 Short");
    EXPECT_EQ(page->FindKey(1314)->GetCaption(), "Port 1-2 Thru");
    EXPECT_FALSE(page->FindKey(kDone)->isEnabled());
    ASSERT_TRUE(Measure("open 1", 1310));
    ASSERT_TRUE(Measure("short 1", 1311));
    ASSERT_TRUE(Measure("load 1", 1312));
    ASSERT_TRUE(Measure("open 2", 1313));
    ASSERT_TRUE(Measure("short 2", 1274));
    EXPECT_FALSE(page->FindKey(kDone)->isEnabled()) << "the load of port 2 and the thru are missing";
    ASSERT_TRUE(Measure("load 2", 1273));
    ASSERT_TRUE(Measure("thru 1 2", 1314));
    // Isolation with both ports loaded.
    ASSERT_EQ(m_bench->Send("load 1"), "ok");
    // The load on port 1 was connected by the plain command above, and Measure adds the one on
    // port 2 before it presses the isolation key.
    ASSERT_TRUE(Measure("load 2", 1315));
    EXPECT_FALSE(dlg.Child(ChildWindow::CalProgress)->isVisible());
    // Checked after the isolation only, so the test leaves open whether Done would already be
    // enabled without it.
    ASSERT_TRUE(page->FindKey(kDone)->isEnabled());
    ASSERT_TRUE(PressSoftKey(kDone));
    EXPECT_EQ(page->DoneNote(), "");
    EXPECT_EQ(ch.IsCorrectionOn(), 1);
    // The method number tells which calibration was installed: 6 here, 4 for the full one-port, 5
    // for the one-path and 3 for the response thru.
    EXPECT_EQ(ch.GetCalMethod(), 6);
    EXPECT_EQ(ch.GetCorrectionPaneCode(), 2) << "\"Cor\" on the channel's status line";
    // Done clears the marks, so a following calibration on this page starts from unmarked keys.
    EXPECT_EQ(page->FindKey(1310)->GetCheck(), 0);

    // The loads are still connected at this point; without this command the traces would show them
    // instead of the device.
    ASSERT_EQ(m_bench->Send("dut"), "ok");
    const std::vector<double> e = SettledErrors(dlg, want);
    for (size_t t = 0; t < e.size(); ++t)
        EXPECT_LT(e[t], 1e-3) << "trace " << t;
    // The workers use the channel that dlg owns, so they are stopped before dlg goes out of scope,
    // and the stop has to succeed within the given bound.
    EXPECT_TRUE(dlg.StopWorkerThreads(COrvixDlg::kMeasureStopBoundMs));
}

TEST_F(MainWindowCalibrationTest, FullOnePortOnPortThreeAndADoneWithAMissingStandardChangesNothing)
{
    COrvixDlg dlg;
    ASSERT_TRUE(dlg.Create());
    CGraphDlgContainer& ch = *dlg.GetChannel(0);
    ShowParameters(dlg, {"S33"});
    const std::vector<std::function<CD(double)>> want = {kReflect3};
    EXPECT_GT(SettledErrors(dlg, want)[0], 1e-2);

    OpenCalibratePage(dlg);
    ASSERT_TRUE(PressSoftKey(kOnePortKey));
    auto* page =
        dynamic_cast<CDlgCalibration_Calibrate_Full1PortCal*>(CSoftKeyNav::Instance().GetActivePanel());
    ASSERT_NE(page, nullptr);
    // Select Port: the one-port panel, port 3, back on the page.
    ASSERT_TRUE(PressSoftKey(kSelectPort));
    // No panel may be active for a moment while the port panel opens, and a key pressed then would
    // go nowhere.
    ASSERT_TRUE(Until([] { return CSoftKeyNav::Instance().GetActivePanel() != nullptr; }));
    ASSERT_TRUE(PressSoftKey(1759));
    ASSERT_EQ(CSoftKeyNav::Instance().GetActivePanel(), page);
    EXPECT_EQ(ch.GetOnePortCalPort(), 3);
    EXPECT_EQ(page->FindKey(kSelectPort)->GetValueText(), "S33");

    ASSERT_TRUE(Measure("open 3", 1270));
    // One standard of a channel at a time: a second press while it is
    // measured is refused, here and on every other page.
    ASSERT_EQ(m_bench->Send("short 3"), "ok");
    // Started by a direct call instead of Measure, because the test needs the measurement still
    // running for the refusals below and needs the returned results.
    ASSERT_TRUE(page->StartStandard(kCalKindShort, 3));
    EXPECT_FALSE(page->StartStandard(kCalKindLoad, 3));
    auto* twoPort = dynamic_cast<CDlgCalibration_Calibrate_Full2PortCal*>(
        dlg.Panel(PanelClass::CDlgCalibration_Calibrate_Full2PortCal));
    ASSERT_NE(twoPort, nullptr);
    EXPECT_FALSE(twoPort->StartStandard(kCalKindOpen, 1));
    // The wait is needed before the next Measure, which would otherwise be refused in the same
    // way.
    ASSERT_TRUE(Until([&] { return !page->IsMeasuring(); }));
    // The port is counted from 0 here and from 1 in StartStandard, so index 2 is port 3. A refused
    // start must leave its standard unmeasured.
    EXPECT_EQ(ch.GetStandardMeasured(kCalKindLoad, 2), 0);
    ASSERT_TRUE(Measure("load 3", 1271));
    ASSERT_TRUE(PressSoftKey(kDone));
    EXPECT_EQ(ch.GetCalMethod(), 4);
    ASSERT_EQ(m_bench->Send("dut"), "ok");
    EXPECT_LT(SettledErrors(dlg, want)[0], 1e-3);

    // OverWrite replaces the stored short only: a load measured as the short
    // spoils the correction, the short measured again mends it.
    EXPECT_FALSE(page->FindKey(kOverWrite)->isEnabled());
    // The bench holds a load while the key of the short is pressed, so wrong data are stored under
    // the short's name.
    ASSERT_TRUE(Measure("load 3", 1269));
    ASSERT_TRUE(page->FindKey(kOverWrite)->isEnabled());
    ASSERT_TRUE(PressSoftKey(kOverWrite));
    // OverWrite uses up the new measurement: the short counts as unmeasured again and the key goes
    // back to disabled until another standard is measured.
    EXPECT_EQ(ch.GetStandardMeasured(kCalKindShort, 2), 0);
    EXPECT_FALSE(page->FindKey(kOverWrite)->isEnabled());
    ASSERT_EQ(m_bench->Send("dut"), "ok");
    EXPECT_GT(SettledErrors(dlg, want)[0], 1e-2);
    ASSERT_TRUE(Measure("short 3", 1269));
    ASSERT_TRUE(PressSoftKey(kOverWrite));
    EXPECT_EQ(ch.GetCalMethod(), 4);
    ASSERT_EQ(m_bench->Send("dut"), "ok");
    EXPECT_LT(SettledErrors(dlg, want)[0], 1e-3);

    // A second calibration with only the open measured: Done (as a remote
    // caller runs it) installs nothing and the first one keeps correcting.
    ASSERT_TRUE(Measure("open 3", 1270));
    ASSERT_EQ(m_bench->Send("dut"), "ok");
    // Called directly to skip the key. The return value of 0 goes with nothing being installed,
    // and the checks below show that the earlier correction is still at work.
    EXPECT_EQ(page->FinishCal(0), 0);
    EXPECT_EQ(ch.IsCorrectionOn(), 1);
    EXPECT_EQ(ch.GetCorrectionPaneCode(), 2);
    EXPECT_LT(SettledErrors(dlg, want)[0], 1e-3);
    EXPECT_TRUE(dlg.StopWorkerThreads(COrvixDlg::kMeasureStopBoundMs));
}

TEST_F(MainWindowCalibrationTest, OnePathTwoPortRecoversTheReflectionAndTransmissionOfItsPath)
{
    // The method corrects the source port fully but not the receiving port's
    // match, which the device's transmission would bring back to port 1.
    sim::ErrorBoxTerms receiving = m_sim.Model().ErrorBox(2);
    // The terms are read, changed and written back, so the other terms of port 2 keep their
    // default errors and the calibration still has something to correct.
    receiving.sourceMatch = receiving.switchTerm = 0.0;
    m_sim.Model().SetErrorBox(2, receiving);
    m_control.reset();
    m_bench.reset();
    sim::CDeviceUnderTest device;
    device.SetTwoPort(1, 2, kMatched12);
    m_sim.Model().SetDevice(device);
    // The control gets its device when it is built, so a new one is needed for "dut" to bring back
    // the matched line. It listens on a new path, which keeps it clear of the first socket's file.
    m_control = std::make_unique<sim::CSimControl>(m_sim, device);
    ASSERT_TRUE(m_control->Start(m_folder + "/bench2.sock"));
    m_bench = std::make_unique<BenchClient>(m_folder + "/bench2.sock");

    COrvixDlg dlg;
    ASSERT_TRUE(dlg.Create());
    CGraphDlgContainer& ch = *dlg.GetChannel(0);
    ShowParameters(dlg, {"S11", "S21"});
    // S12 and S22 are left out because the path 1->2 measures only these two.
    const std::vector<std::function<CD(double)>> want = {S11(kMatched12), S21(kMatched12)};
    for (double e : SettledErrors(dlg, want))
        EXPECT_GT(e, 1e-2);

    OpenCalibratePage(dlg);
    ASSERT_TRUE(PressSoftKey(kEnhancedKey));
    auto* page =
        dynamic_cast<CDlgCalibration_Calibrate_OnePath2Port*>(CSoftKeyNav::Instance().GetActivePanel());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->FindKey(kSelectPort)->GetValueText(), "1->2(S21, S11)");
    ASSERT_TRUE(Measure("open 1", 1270));
    ASSERT_TRUE(Measure("short 1", 1269));
    ASSERT_TRUE(Measure("load 1", 1271));
    ASSERT_TRUE(Measure("thru 1 2", 1272));
    // Four standards are enough here: the reflection standards on the source port and the thru.
    // Port 2 gets none of its own.
    ASSERT_TRUE(PressSoftKey(kDone));
    EXPECT_EQ(ch.GetCalMethod(), 5);
    ASSERT_EQ(m_bench->Send("dut"), "ok");
    const std::vector<double> e = SettledErrors(dlg, want);
    for (size_t t = 0; t < e.size(); ++t)
        EXPECT_LT(e[t], 1e-3) << "trace " << t;
    EXPECT_TRUE(dlg.StopWorkerThreads(COrvixDlg::kMeasureStopBoundMs));
}

TEST_F(MainWindowCalibrationTest, ResponseThruRecoversTheTransmissionThroughTrackingOnlyBoxes)
{
    // A response calibration corrects the tracking of its path only.
    m_sim.Model().KeepTrackingOnly();
    COrvixDlg dlg;
    ASSERT_TRUE(dlg.Create());
    CGraphDlgContainer& ch = *dlg.GetChannel(0);
    ShowParameters(dlg, {"S21"});
    const std::vector<std::function<CD(double)>> want = {S21(kLine12)};
    // The tracking errors alone already put S21 far off, so the check after Done proves that
    // something was corrected. With the matches gone, a single thru is enough even though kLine12
    // reflects.
    EXPECT_GT(SettledErrors(dlg, want)[0], 1e-2);

    OpenCalibratePage(dlg);
    ASSERT_TRUE(PressSoftKey(kResponseThruKey));
    auto* page =
        dynamic_cast<CDlgCalibration_Calibrate_ResponseThru*>(CSoftKeyNav::Instance().GetActivePanel());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->FindKey(kSelectPort)->GetValueText(), "1->2(S21)");
    ASSERT_TRUE(Measure("thru 1 2", 1272));
    ASSERT_TRUE(PressSoftKey(kDone));
    EXPECT_EQ(ch.GetCalMethod(), 3);
    EXPECT_EQ(ch.IsCorrectionOn(), 1);
    ASSERT_EQ(m_bench->Send("dut"), "ok");
    EXPECT_LT(SettledErrors(dlg, want)[0], 1e-3);
    EXPECT_TRUE(dlg.StopWorkerThreads(COrvixDlg::kMeasureStopBoundMs));
}

namespace
{
constexpr int kPortExtensionsKey = 1148;
constexpr int kAutoPortExtensionKey = 1752;
constexpr int kAutoSelectPort = 1756;
constexpr int kMeasureOpen = 1754;
constexpr int kCalKitKey = 1004;
constexpr int kSelectCalKit = 1865;
constexpr int kEditCalKit = 1946;
constexpr int kC0Key = 1539;

// Phase in degrees of every point of trace t (shown as Smith(Re/Im)).
std::vector<double> TracePhases(COrvixDlg& dlg, int t)
{
    // Gives an empty list when the trace does not hold a full sweep, so callers must check for
    // that before looking for a minimum or maximum. Angles lie between -180 and 180 degrees: a
    // value of -1i gives -90.
    CGraphDlgContainer& ch = *dlg.GetChannel(0);
    std::lock_guard lock(TraceDataCritSect);
    std::vector<double> phases;
    if (CTraceInfo* trace = ch.GetTrace(t); trace && trace->GetPointCount() == ch.GetPoints())
        for (int i = 0; i < ch.GetPoints(); ++i)
            phases.push_back(std::arg(CD(trace->GetFormattedData()[i], trace->GetFormattedData2()[i])) * 180 /
                             M_PI);
    return phases;
}
} // namespace

TEST_F(MainWindowCalibrationTest, AutoPortExtensionFindsTheDelayOfAnOpenBehindALine)
{
    COrvixDlg dlg;
    ASSERT_TRUE(dlg.Create());
    CGraphDlgContainer& ch = *dlg.GetChannel(0);
    ShowParameters(dlg, {"S11"});
    // Port 1 calibrated first: the reference plane is the port's.
    OpenCalibratePage(dlg);
    ASSERT_TRUE(PressSoftKey(kOnePortKey));
    auto* onePort =
        dynamic_cast<CDlgCalibration_Calibrate_Full1PortCal*>(CSoftKeyNav::Instance().GetActivePanel());
    ASSERT_NE(onePort, nullptr);
    ASSERT_TRUE(Measure("open 1", 1270));
    ASSERT_TRUE(Measure("short 1", 1269));
    ASSERT_TRUE(Measure("load 1", 1271));
    ASSERT_TRUE(PressSoftKey(kDone));
    ASSERT_EQ(ch.GetCalMethod(), 4);

    // The fixture: an ideal open 123 ps beyond the calibrated plane.
    ASSERT_EQ(m_bench->Send("offsetopen 1 123e-12"), "ok");
    // Each press of the title key goes up one page: from the one-port wizard to the Calibrate
    // page, then to Calibration.
    PressTitleKey();
    PressTitleKey();
    ASSERT_EQ(CSoftKeyNav::Instance().GetActivePanel(), dlg.Panel(PanelClass::CDlgCalibration));
    ASSERT_TRUE(PressSoftKey(kPortExtensionsKey));
    ASSERT_EQ(CSoftKeyNav::Instance().GetActivePanel(),
              dlg.Panel(PanelClass::CDlgCalibration_PortExtensions));
    ASSERT_TRUE(PressSoftKey(kAutoPortExtensionKey));
    auto* page = dynamic_cast<CDlgCalibration_PortExtensions_Auto*>(CSoftKeyNav::Instance().GetActivePanel());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->FindKey(kAutoSelectPort)->GetValueText(), "1,2,3,4");
    // Port 1 alone, on the one-port panel.
    ASSERT_TRUE(PressSoftKey(kAutoSelectPort));
    ASSERT_TRUE(Until([] { return CSoftKeyNav::Instance().GetActivePanel() != nullptr; }));
    ASSERT_TRUE(PressSoftKey(1178));
    ASSERT_EQ(CSoftKeyNav::Instance().GetActivePanel(), page);
    EXPECT_EQ(page->FindKey(kAutoSelectPort)->GetValueText(), "1");
    // Ports are counted from 0 in these calls, so this clears port 2. It serves as a witness:
    // measuring port 1 alone must leave it at 0.
    ch.SetPortLoss1On(1, 0);
    ASSERT_EQ(ch.GetPortExtState(), 0);

    ASSERT_TRUE(PressSoftKey(kMeasureOpen));
    // A second start during the run is refused. The wait that follows is needed because the delay
    // and loss are read from the channel after the run has ended.
    EXPECT_FALSE(page->StartMeasureOpen()) << "one run at a time";
    ASSERT_TRUE(Until([&] { return !page->IsMeasuring(); }));
    // Accepts 122 to 124 ps for the 123 ps set at the bench; index 0 is port 1.
    EXPECT_NEAR(ch.GetPortExtValue(0), 123e-12, 1e-12);
    EXPECT_EQ(ch.GetPortExtState(), 1);
    EXPECT_EQ(ch.GetPortLoss1On(0), 1);
    EXPECT_EQ(ch.GetPortLoss2On(0), 1);
    EXPECT_EQ(ch.GetPortLoss1On(1), 0) << "a port not measured keeps its flags";
    EXPECT_NEAR(ch.GetPortLoss1(0), 0.0, 0.01) << "a lossless line";
    EXPECT_NEAR(ch.GetPortLoss2(0), 0.0, 0.01);
    EXPECT_TRUE(page->FindKey(kMeasureOpen)->isEnabled());

    // The pages show what was found; the corrected open is flat at 0 degrees.
    PressTitleKey();
    auto* extensions = dynamic_cast<CKeyTablePage*>(CSoftKeyNav::Instance().GetActivePanel());
    ASSERT_EQ(extensions, dlg.Panel(PanelClass::CDlgCalibration_PortExtensions));
    EXPECT_EQ(extensions->FindKey(1323)->GetState(), 1);
    // The expected text comes from the page's own formatter, so the check covers the value shown
    // and does not repeat the format.
    EXPECT_EQ(extensions->FindKey(1324)->GetValueText(),
              CDlgCalibration_PortExtensions::DelayText(ch.GetPortExtValue(0)));
    // The sweeps taken before the extension was set still carry the delay, so new ones are awaited
    // before the phases are read.
    const size_t seen = m_sim.Requests().size();
    Until([&] { return m_sim.Requests().size() > seen + 60; });
    const std::vector<double> phases = TracePhases(dlg, 0);
    ASSERT_FALSE(phases.empty());
    const auto [low, high] = std::minmax_element(phases.begin(), phases.end());
    // The two limits catch different errors. A trace lying at 5 degrees throughout has no spread
    // and passes this one, but fails the next; a leftover delay tilts the phase over the sweep and
    // shows up here.
    EXPECT_LT(*high - *low, 1.0) << "from " << *low << " to " << *high << " degrees";
    EXPECT_LT(std::max(std::abs(*low), std::abs(*high)), 1.0);
    EXPECT_TRUE(dlg.StopWorkerThreads(COrvixDlg::kMeasureStopBoundMs));
}

// Follows one edited value all the way: from the entry bar into the kit in memory, into the kit
// file, and into a calibration whose result must agree with the new value and no longer with the
// old one.
TEST_F(MainWindowCalibrationTest, AnOpensC0EditedOnTheStandardPageReachesTheFileAndTheNextCalibration)
{
    COrvixDlg dlg;
    ASSERT_TRUE(dlg.Create());
    CGraphDlgContainer& ch = *dlg.GetChannel(0);
    ShowParameters(dlg, {"S11"});
    if (CSoftKeyNav::Instance().GetActivePanel() == dlg.Panel(PanelClass::CDlgMainMenu))
        ASSERT_TRUE(PressSoftKey(kCalibrationKey));
    ASSERT_TRUE(PressSoftKey(kCalKitKey));
    auto* calKit = dynamic_cast<CDlgCalibration_CalKit*>(CSoftKeyNav::Instance().GetActivePanel());
    ASSERT_NE(calKit, nullptr);
    auto* table = qobject_cast<CTableCalKit*>(dlg.Child(ChildWindow::CalKitTable));
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(table->isVisible());
    ASSERT_EQ(table->List().rowCount(), 33);
    // Rows and kit indices count from 0, kit names and files from 1: row 10 is kit 11, and the row
    // 4 clicked below is kit 5 with the file CalKit05.ckd.
    EXPECT_EQ(table->List().GetCurrentRow(), 10) << "the channel's kit 11 at start";

    // Kit 5 clicked in the table: the channel's kit at once.
    const QRect cell = table->List().CellRect(4, 1);
    // The click goes to the viewport because that is the widget a Qt item view takes mouse events
    // from.
    QTest::mouseClick(table->List().viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(Until([&] { return ch.GetCalKitIndex() == 4; }));
    // A reference to the dialog's own kit, not a copy, so the reads further down see the edit.
    CCalKit& kit = *dlg.GetCalKit(4);
    EXPECT_EQ(calKit->TitleKey().GetValueText(), kit.GetName());
    EXPECT_EQ(calKit->IsTableActive(), 1);
    ASSERT_TRUE(PressSoftKey(kSelectCalKit));
    EXPECT_EQ(ch.GetCalKitIndex(), 4);

    // Edit Cal Kit, the kit's open, its C0.
    ASSERT_TRUE(PressSoftKey(kEditCalKit));
    EXPECT_FALSE(table->isVisible());
    const int open = kit.FindStandardOfType(CCalKit::kTypeOpen);
    ASSERT_GE(open, 0);
    // The keys of the standards follow their index, starting at 1266, so a standard at index 2 has
    // key 1268.
    ASSERT_TRUE(PressSoftKey(1266 + open));
    auto* define =
        dynamic_cast<CDlgCalibration_EditCalKit_DefineSTDs*>(CSoftKeyNav::Instance().GetActivePanel());
    ASSERT_NE(define, nullptr);
    EXPECT_EQ(define->FindKey(1538)->GetValueText(), "Open");
    EXPECT_FALSE(define->FindKey(1543)->isEnabled()) << "an open has no inductance";
    // Kept before the edit because the last check needs the open as it was built.
    const double oldC0 = kit.GetC0(open);
    const double newC0 = oldC0 + 150.5;
    ASSERT_TRUE(PressSoftKey(kC0Key));
    auto* bar = dynamic_cast<CDlgInput*>(dlg.Child(ChildWindow::InputBar));
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    // The field is emptied first, or the typed digits could be joined to a value already in it.
    bar->Edit().clear();
    char typed[64];
    // The line break at the end acts as the Enter key and completes the entry. Three decimals are
    // typed, so the comparison below holds when the old C0 has no more than that.
    std::snprintf(typed, sizeof typed, "%.3f\n", newC0);
    TypeIntoEntryBar(*bar, typed);
    EXPECT_NEAR(kit.GetC0(open), newC0, 1e-9);
    char want[64];
    // The page and the kit count C0 in units of 1e-15, while the file holds the plain value: 200.5
    // on the page is written as 2.005E-13.
    std::snprintf(want, sizeof want, "%2G", newC0 * 1e-15);
    char section[16];
    // Sections are numbered from 1, so the standard at index 2 is found under STD03.
    std::snprintf(section, sizeof section, "STD%02d", open + 1);
    EXPECT_EQ(platform::ReadProfileString(section, "C0", "<missing>", m_folder + "/CalKit/CalKit05.ckd"),
              want);

    // A calibration with the edited kit: the standards on the bench are the
    // kit's as built, so the corrected open reads the edited model.
    ASSERT_EQ(m_bench->Send("kit 4"), "ok");
    CDlgCalibration_Calibrate_Full1PortCal* onePort = nullptr;
    // Three presses lead up from the standard's page through Edit Cal Kit and Cal Kit to
    // Calibration, where OpenCalibratePage goes on by the shortcut.
    PressTitleKey();
    PressTitleKey();
    PressTitleKey();
    OpenCalibratePage(dlg);
    ASSERT_TRUE(PressSoftKey(kOnePortKey));
    onePort = dynamic_cast<CDlgCalibration_Calibrate_Full1PortCal*>(CSoftKeyNav::Instance().GetActivePanel());
    ASSERT_NE(onePort, nullptr);
    ASSERT_TRUE(Measure("open 1", 1270));
    ASSERT_TRUE(Measure("short 1", 1269));
    ASSERT_TRUE(Measure("load 1", 1271));
    ASSERT_TRUE(PressSoftKey(kDone));
    ASSERT_EQ(ch.GetCalMethod(), 4);
    // The open itself is measured as the device this time, since its corrected reading shows which
    // C0 the calibration assumed.
    ASSERT_EQ(m_bench->Send("open 1"), "ok");
    const sim::OffsetLine line{kit.GetOffsetDelay(open), kit.GetOffsetZ0(open), kit.GetOffsetLoss(open)};
    // Both models share the offset line and the higher coefficients and differ in C0 alone, so a
    // difference between the two results comes from the edit. The factors turn the kit's numbers
    // into plain units, for example a C1 of 100 into 1e-25.
    auto model = [&](double c0)
    {
        const double c[4] = {c0 * 1e-15, kit.GetC1(open) * 1e-27, kit.GetC2(open) * 1e-36,
                             kit.GetC3(open) * 1e-45};
        return std::function<CD(double)>(sim::standards::KitOpen(c, line));
    };
    // The correction is solved so that the measured open reads what the kit says it is. The open
    // at the bench still has the old C0, yet it now reads as the edited model, and the distance to
    // the old model proves the edit was large enough to notice.
    const std::vector<double> edited = SettledErrors(dlg, {model(newC0)});
    const std::vector<double> built = SettledErrors(dlg, {model(oldC0)});
    EXPECT_LT(edited[0], 1e-3);
    EXPECT_GT(built[0], 1e-2) << "the edit changed what the calibration assumes";
    EXPECT_TRUE(dlg.StopWorkerThreads(COrvixDlg::kMeasureStopBoundMs));
}
