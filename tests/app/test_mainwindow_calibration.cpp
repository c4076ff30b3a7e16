// Calibrations made from the soft keys of the main window against the
// simulated instrument with its default error boxes: each standard is
// connected through the simulator's bench socket, as a script plays the
// person at the bench, and measured by its key; after Done the channel
// measures a known device, which the correction must give back.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <cmath>
#include <complex>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../engine/known_device.h"
#include "app/mainwindow/inputrouter.h"
#include "app/mainwindow/mainwindow.h"
#include "app/mainwindow/orvixapp.h"
#include "calibration/calkitfile.h"
#include "calibration/calset.h"
#include "calibration/gaincompressioncal.h"
#include "calibration/thrudelay.h"
#include "core/appconfig.h"
#include "core/globals.h"
#include "core/sysconfig.h"
#include "device/deviceconnect.h"
#include "engine/measurethread.h"
#include "engine/powertest.h"
#include "enginewindowfixture.h"
#include "menus/calibration/dlgadapterdelay.h"
#include "menus/calibration/dlgcalkit.h"
#include "menus/calibration/dlgcalmultiport.h"
#include "menus/calibration/dlgcalsubcal.h"
#include "menus/calibration/dlgcaltrl.h"
#include "menus/calibration/dlgcalwizards.h"
#include "menus/calibration/dlgportextensions.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/response/dlgmeasurement.h"
#include "menus/system/dlgpower.h"
#include "menus/system/dlgpowertest.h"
#include "menus/system/dlgstimulus.h"
#include "menus/system/dlgsweepsetup.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "model/trace.h"
#include "platform/messagebox.h"
#include "platform/profile.h"
#include "qtapp.h"
#include "remotelink.h"
#include "sim/amplifier.h"
#include "sim/kitstandards.h"
#include "sim/simcontrol.h"
#include "sim/simulated_instrument.h"
#include "softkeypress.h"
#include "ui/dlginput.h"
#include "ui/softkeynav.h"
#include "waitlimit.h"
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>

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
constexpr int kSelectPort = 1190;
constexpr int kDone = 1306;
constexpr int kOverWrite = 1322;
constexpr int kThreePortKey = 1828;
constexpr int kFourPortKey = 1804;
constexpr int kTrlKey = 1925;
constexpr int kThruType = 1838;
constexpr int kAdapterDelay = 1870;
constexpr int kFirstSubClass = 1938;

// The device the channel measures once calibrated: a mismatched line between
// ports 1 and 2 (reflections on both sides), a matched line between 3 and 4
// and, for the one-port calibration, a reflection on port 3 instead.
const sim::TwoPortFunction kLine12 = sim::standards::MismatchedLine(65.0, 0.37e-9);
const sim::TwoPortFunction kMatched12 = sim::standards::Line(0.52e-9, 1.5);
const sim::OnePortFunction kReflect3 = sim::standards::Reflect(CD(0.3, -0.45));

// The soft-key panel shown, as a page of class Page; null when it is none.
template <class Page> Page* ActivePage()
{
    return dynamic_cast<Page*>(CSoftKeyNav::Instance().GetActivePanel());
}

// A client of the bench socket.
class BenchClient
{
  public:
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
    std::string Send(const std::string& line)
    {
        const std::string out = line + "\n";
        if (m_fd < 0 || write(m_fd, out.data(), out.size()) != ssize_t(out.size()))
            return "no bench";
        std::string answer;
        char c = 0;
        while (read(m_fd, &c, 1) == 1 && c != '\n')
            answer += c;
        return answer;
    }

  private:
    int m_fd = -1;
};

// Holds the engine's standard measurements at their start while closed, so
// that a test sees a standard in measurement for as long as it needs. Open
// (and the engine running on) once it is destroyed.
class StandardGate
{
  public:
    ~StandardGate() { Open(); }
    // The engine's flow of standard measurements, passing through the gate.
    std::function<int(IMeasureHost&, int)> Wrap(std::function<int(IMeasureHost&, int)> inner)
    {
        return [this, inner = std::move(inner)](IMeasureHost& host, int channel)
        {
            {
                std::unique_lock lock(m_lock);
                ++m_waiting;
                m_opened.wait(lock, [this] { return !m_closed; });
                --m_waiting;
            }
            return inner(host, channel);
        };
    }
    void Close()
    {
        std::lock_guard lock(m_lock);
        m_closed = true;
    }
    void Open()
    {
        {
            std::lock_guard lock(m_lock);
            m_closed = false;
        }
        m_opened.notify_all();
    }
    // True while a standard's measurement waits at the closed gate.
    bool Holds()
    {
        std::lock_guard lock(m_lock);
        return m_closed && m_waiting > 0;
    }

  private:
    std::mutex m_lock;
    std::condition_variable m_opened;
    bool m_closed = false;
    int m_waiting = 0;
};

class MainWindowCalibrationTest : public EngineWindowTest
{
  protected:
    void SetUp() override
    {
        // A firmware with the TRL calibration.
        m_sim.SetFirmwareVersion("2.04.70");
        EngineWindowTest::SetUp();
        Flows().sweepCalibrationPairs = m_standardGate.Wrap(Flows().sweepCalibrationPairs);
        m_sim.Model().SetDefaultErrorBoxes();
        m_sim.Model().SetDevice(Device());
        // The kit files as the program writes them at its first start.
        m_savedKitFolder = Config().m_strCalKitFolder;
        Config().m_strCalKitFolder = m_folder + "/CalKit";
        ASSERT_GT(CCalKitFile::EnsureDefaultFiles(Config().m_strCalKitFolder, ""), 0);
        m_control = std::make_unique<sim::CSimControl>(m_sim, Device());
        ASSERT_TRUE(m_control->Start(m_folder + "/bench.sock"));
        m_bench = std::make_unique<BenchClient>(m_folder + "/bench.sock");
        ASSERT_TRUE(m_bench->IsOpen());
    }
    void TearDown() override
    {
        m_bench.reset();
        m_control.reset();
        Config().m_strCalKitFolder = m_savedKitFolder;
        m_standardGate.Open();
        ResetFlows();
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
    // visible wizard page; true once the key carries its mark. Where the kit
    // holds several standards of the kind the key opens the sub-class page:
    // its first key (the bench's standard) measures, its title key returns.
    ::testing::AssertionResult Measure(const std::string& bench, int key)
    {
        const std::string answer = m_bench->Send(bench);
        if (answer != "ok")
            return ::testing::AssertionFailure() << bench << ": " << answer;
        auto* page = ActivePage<CCalWizardPage>();
        if (!page || !PressSoftKey(key))
            return ::testing::AssertionFailure() << "no key " << key;
        auto* subClass = ActivePage<CDlgCalibration_SubCal>();
        if (subClass && !PressSoftKey(kFirstSubClass))
            return ::testing::AssertionFailure() << "no sub-class key for " << key;
        if (!Until([&] { return !page->IsMeasuring() && page->FindKey(key)->GetCheck() == 1; }))
            return ::testing::AssertionFailure() << "key " << key << " not measured";
        if (subClass)
        {
            if (subClass->Key(0).GetCheck() != 1)
                return ::testing::AssertionFailure() << "sub-class of " << key << " not marked";
            PressTitleKey();
            if (CSoftKeyNav::Instance().GetActivePanel() != page)
                return ::testing::AssertionFailure() << "the sub-class page did not return";
        }
        return ::testing::AssertionSuccess();
    }

    // The device at the bench's "dut" (and on the ports now) becomes `device`.
    void UseDevice(const sim::CDeviceUnderTest& device)
    {
        m_bench.reset();
        m_control.reset();
        m_sim.Model().SetDevice(device);
        m_control = std::make_unique<sim::CSimControl>(m_sim, device);
        const std::string path = m_folder + "/bench" + std::to_string(++m_benches) + ".sock";
        ASSERT_TRUE(m_control->Start(path));
        m_bench = std::make_unique<BenchClient>(path);
        ASSERT_TRUE(m_bench->IsOpen());
    }

    // Largest error of every corrected S(r,s) among `ports` against the
    // 4-port device, four traces at a time.
    double WorstMatrixError(CMainWindow& dlg, const std::vector<int>& ports)
    {
        std::vector<std::string> names;
        std::vector<std::function<CD(double)>> wants;
        for (int r : ports)
            for (int s : ports)
            {
                names.push_back("S" + std::to_string(r) + std::to_string(s));
                wants.push_back([ports, r, s](double f)
                                { return KnownDeviceOn(ports, f)[size_t(r - 1)][size_t(s - 1)]; });
            }
        double worst = 0;
        for (size_t first = 0; first < names.size(); first += 4)
        {
            const size_t last = std::min(names.size(), first + 4);
            ShowParameters(dlg,
                           std::vector<std::string>(names.begin() + long(first), names.begin() + long(last)));
            const std::vector<double> e =
                SettledErrors(dlg, std::vector<std::function<CD(double)>>(wants.begin() + long(first),
                                                                          wants.begin() + long(last)));
            for (double x : e)
                worst = std::max(worst, x);
        }
        return worst;
    }

    // Points close enough for the phase of the boxes' cables and the
    // standards' offsets not to wrap from one to the next, over a span wide
    // enough for the unknown thru's delay estimate.
    static void MultiPortSweep()
    {
        CDlgStimulus::SetStart(0, 0.1e9);
        CDlgStimulus::SetStop(0, 8.1e9);
        CDlgSweepSetup::SetPoints(101, 0);
    }

    // Every reflection of `ports` on the Reflection page and the thru of each
    // of their pairs on the Transmission page (with `thru` the bench command
    // for pair p-q, "%d %d" filled), from the wizard's main page.
    void MeasureMultiPort(const std::vector<int>& ports, bool fourPort, const std::string& thru)
    {
        const int reflection = fourPort ? 1812 : 1829;
        const int transmission = fourPort ? 1790 : 1815;
        static const int kReflectionIds[4][3] = {
            {1818, 1830, 1831}, {1819, 1832, 1833}, {1820, 1834, 1835}, {1817, 1836, 1837}};
        CBaseDlg* main = CSoftKeyNav::Instance().GetActivePanel();
        ASSERT_TRUE(PressSoftKey(reflection));
        for (size_t k = 0; k < ports.size(); ++k)
        {
            const std::string p = std::to_string(ports[k]);
            ASSERT_TRUE(Measure("open " + p, kReflectionIds[k][0]));
            ASSERT_TRUE(Measure("short " + p, kReflectionIds[k][1]));
            ASSERT_TRUE(Measure("load " + p, kReflectionIds[k][2]));
        }
        PressTitleKey();
        ASSERT_EQ(CSoftKeyNav::Instance().GetActivePanel(), main);
        ASSERT_TRUE(PressSoftKey(transmission));
        static const int kThruIds[6] = {1792, 1793, 1794, 1795, 1796, 1797};
        static const int kThreePortRows[3] = {0, 1, 3};
        size_t k = 0;
        for (size_t i = 0; i < ports.size(); ++i)
            for (size_t j = i + 1; j < ports.size(); ++j, ++k)
            {
                char command[96];
                std::snprintf(command, sizeof command, thru.c_str(), ports[i], ports[j]);
                ASSERT_TRUE(Measure(command, kThruIds[fourPort ? k : size_t(kThreePortRows[k])]));
            }
        PressTitleKey();
        ASSERT_EQ(CSoftKeyNav::Instance().GetActivePanel(), main);
    }

    // The four traces of the active channel show S(r,s) for the pairs given,
    // as real and imaginary parts.
    void ShowParameters(CMainWindow& dlg, const std::vector<std::string>& names)
    {
        CChannel& ch = *dlg.GetChannel(0);
        {
            std::lock_guard lock(ch.GetDataCritSect());
            ch.SetTraceCount(int(names.size()));
        }
        for (size_t t = 0; t < names.size(); ++t)
        {
            CDlgMeasurement::SetTraceParameter(names[t], 0, int(t));
            std::lock_guard lock(ch.GetDataCritSect());
            ch.GetTrace(int(t))->SetFormat("Smith(Re/Im)");
        }
    }

    // Largest complex difference of trace t from want over the sweep.
    static double Error(CMainWindow& dlg, int t, const std::function<CD(double)>& want)
    {
        CChannel& ch = *dlg.GetChannel(0);
        std::lock_guard lock(TraceDataCritSect);
        CTrace* trace = ch.GetTrace(t);
        if (!trace || trace->GetPointCount() != ch.GetPoints())
            return 1e9;
        double e = 0;
        for (int i = 0; i < ch.GetPoints(); ++i)
        {
            const CD got(trace->GetFormattedData()[i], trace->GetFormattedData2()[i]);
            e = std::max(e, std::abs(got - want(ch.GetStimulusArray()[i])));
        }
        return e;
    }

    // The error of each trace once a few more sweeps have come in.
    std::vector<double> SettledErrors(CMainWindow& dlg, const std::vector<std::function<CD(double)>>& wants)
    {
        const size_t seen = m_sim.Requests().size();
        Until([&] { return m_sim.Requests().size() > seen + 60; });
        std::vector<double> e;
        for (size_t t = 0; t < wants.size(); ++t)
            e.push_back(Error(dlg, int(t), wants[t]));
        return e;
    }

    // From the main menu's Calibration key at start-up, else by the
    // Calibration shortcut.
    static void OpenCalibratePage(CMainWindow& dlg)
    {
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
    int m_benches = 0;
    StandardGate m_standardGate;
};

sim::CDeviceUnderTest FourPortDevice(const std::vector<int>& ports)
{
    sim::CDeviceUnderTest d;
    d.SetMatrix([ports](double f) { return KnownDeviceOn(ports, f); });
    return d;
}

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

TEST_F(MainWindowCalibrationTest, FullTwoPortFromTheKeysRecoversAllFourParameters)
{
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    CChannel& ch = *dlg.GetChannel(0);
    ShowParameters(dlg, {"S11", "S21", "S12", "S22"});
    const std::vector<std::function<CD(double)>> want = {S11(kLine12), S21(kLine12), S12(kLine12),
                                                         S22(kLine12)};
    for (double e : SettledErrors(dlg, want))
        EXPECT_GT(e, 1e-2) << "the boxes are far from the device uncorrected";
    EXPECT_EQ(ch.GetCorrectionPaneCode(), 0);

    OpenCalibratePage(dlg);
    ASSERT_TRUE(PressSoftKey(kTwoPortKey));
    auto* page = ActivePage<CDlgCalibration_Calibrate_Full2PortCal>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->FindKey(1310)->GetCaption(), "Port1 Open");
    EXPECT_EQ(page->FindKey(1274)->GetCaption(), "Port2 Short");
    EXPECT_EQ(page->FindKey(1314)->GetCaption(), "Port 1-2 Thru");
    // The kit's two opens and two shorts are chosen on the sub-class page.
    EXPECT_EQ(page->FindKey(1310)->GetStyle(), 10);
    EXPECT_EQ(page->FindKey(1312)->GetStyle(), 11);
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
    ASSERT_TRUE(Measure("load 2", 1315));
    EXPECT_FALSE(dlg.Child(ChildWindow::CalProgress)->isVisible());
    ASSERT_TRUE(page->FindKey(kDone)->isEnabled());
    ASSERT_TRUE(PressSoftKey(kDone));
    EXPECT_EQ(page->DoneNote(), "");
    // Done is disabled now; the selection is back on the first key, and the
    // next Up does not land on Cancel.
    ASSERT_GE(page->GetCurSel(), 0);
    EXPECT_EQ(page->GetItem(page->GetCurSel())->GetControlId(), 1616) << "Select Port, the page's first key";
    EXPECT_EQ(ch.IsCorrectionOn(), 1);
    EXPECT_EQ(ch.GetCalMethod(), 6);
    EXPECT_EQ(ch.GetCorrectionPaneCode(), 2) << "\"Cor\" on the channel's status line";
    EXPECT_EQ(page->FindKey(1310)->GetCheck(), 0);

    ASSERT_EQ(m_bench->Send("dut"), "ok");
    const std::vector<double> e = SettledErrors(dlg, want);
    for (size_t t = 0; t < e.size(); ++t)
        EXPECT_LT(e[t], 1e-3) << "trace " << t;
    EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
}

// A start typed beyond the calibrated range switches correction off, says so
// on every indicator and keeps the calibration: back on its range it corrects
// again, inside it the Correction key brings it back, interpolated.
TEST_F(MainWindowCalibrationTest, AStartTypedBeyondTheCalibratedRangeKeepsTheCalibration)
{
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    CInputRouter router;
    router.SetMainWindow(&dlg);
    CInputRouter::DispatchKey() = [](int code) { return CSoftKeyNav::Instance().DispatchKey(code); };
    qApp->installEventFilter(&router);
    struct RemoveFilter
    {
        CInputRouter& r;
        ~RemoveFilter() { qApp->removeEventFilter(&r); }
    } removeFilter{router};

    CChannel& ch = *dlg.GetChannel(0);
    CDlgStimulus::SetStart(0, 1e9);
    CDlgStimulus::SetStop(0, 2e9);
    CDlgSweepSetup::SetPoints(401, 0);
    ShowParameters(dlg, {"S11", "S21", "S12", "S22"});
    const std::vector<std::function<CD(double)>> want = {S11(kLine12), S21(kLine12), S12(kLine12),
                                                         S22(kLine12)};
    OpenCalibratePage(dlg);
    ASSERT_TRUE(PressSoftKey(kTwoPortKey));
    for (const auto& [bench, key] : std::vector<std::pair<std::string, int>>{{"open 1", 1310},
                                                                             {"short 1", 1311},
                                                                             {"load 1", 1312},
                                                                             {"open 2", 1313},
                                                                             {"short 2", 1274},
                                                                             {"load 2", 1273},
                                                                             {"thru 1 2", 1314}})
        ASSERT_TRUE(Measure(bench, key));
    ASSERT_TRUE(PressSoftKey(kDone));
    ASSERT_EQ(ch.GetCalMethod(), 6);
    ASSERT_EQ(m_bench->Send("dut"), "ok");

    // Start by the keyboard: T opens the Start entry, the digits and unit
    // letter go into it, Enter confirms and Esc closes it.
    auto typeStart = [&](const std::string& text)
    {
        CDlgInput& bar = *qobject_cast<CDlgInput*>(dlg.Child(ChildWindow::InputBar));
        QTest::keyClick(dlg.windowHandle(), Qt::Key_T);
        ASSERT_TRUE(Until([&] { return bar.isVisible(); }));
        for (char c : text)
            QTest::keyClick(dlg.windowHandle(), c);
        QTest::keyClick(dlg.windowHandle(), Qt::Key_Return);
        QTest::keyClick(dlg.windowHandle(), Qt::Key_Escape);
        ASSERT_TRUE(Until([&] { return !bar.isVisible(); }));
    };
    auto title = [&] { return ch.GetTrace(1)->BuildTitleLine(ch.IsCorrectionOn() != 0, false); };
    struct Step
    {
        const char* start;
        double hz;
        int on;
        int pane; // 0 "OFF", 2 "Cor", 4 "C?"
    };
    const Step steps[] = {
        {"500M", 0.5e9, 0, 0},                        // beyond the calibrated range
        {"1G", 1e9, 1, 2},                            // on it again
        {"1.2G", 1.2e9, 1, 4},                        // narrowed: interpolated
        {"500M", 0.5e9, 0, 0}, {"1.1G", 1.1e9, 0, 0}, // inside, not on it: the Correction key decides
    };
    for (const Step& step : steps)
    {
        typeStart(step.start);
        SCOPED_TRACE(step.start);
        ASSERT_EQ(ch.GetStartStimulus(), step.hz);
        EXPECT_EQ(ch.IsCorrectionOn(), step.on);
        EXPECT_EQ(ch.GetCorrectionPaneCode(), step.pane);
        EXPECT_EQ(title().find("[F2]") != std::string::npos, step.on == 1) << title();
        EXPECT_EQ(ch.GetCalType(2, 1), 6) << "the calibration is kept";
        const std::vector<double> e = SettledErrors(dlg, want);
        if (step.on)
            EXPECT_LT(e[1], 2e-3) << "S21 corrected";
        else
            EXPECT_GT(e[1], 1e-2) << "S21 uncorrected";
    }
    CSoftKeyNav::Instance().DispatchKey('C');
    ASSERT_EQ(CSoftKeyNav::Instance().GetActivePanel(), dlg.Panel(PanelClass::CDlgCalibration));
    ASSERT_TRUE(PressSoftKey(1033)); // Correction
    EXPECT_EQ(ch.IsCorrectionOn(), 1);
    EXPECT_EQ(ch.GetCorrectionPaneCode(), 2);
    EXPECT_NE(title().find("[F2]"), std::string::npos);
    const std::vector<double> e = SettledErrors(dlg, want);
    for (size_t t = 0; t < e.size(); ++t)
        EXPECT_LT(e[t], 2e-3) << "trace " << t;
    EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
}

namespace
{
// The main window shown and active, so that key events reach it.
bool ShownAndActive(CMainWindow& dlg)
{
    dlg.show();
    if (!QTest::qWaitForWindowExposed(&dlg))
        return false;
    dlg.activateWindow();
    return QTest::qWaitForWindowActive(&dlg);
}

// Real key events through the window's key filter, as the program routes
// them, while it lives.
struct RoutedKeys
{
    explicit RoutedKeys(CMainWindow& window) : dlg(window)
    {
        router.SetMainWindow(&dlg);
        CInputRouter::DispatchKey() = [](int code) { return CSoftKeyNav::Instance().DispatchKey(code); };
        qApp->installEventFilter(&router);
    }
    ~RoutedKeys() { qApp->removeEventFilter(&router); }
    RoutedKeys(const RoutedKeys&) = delete;
    RoutedKeys& operator=(const RoutedKeys&) = delete;
    void Press(Qt::Key k) { QTest::keyClick(dlg.windowHandle(), k); }

    CMainWindow& dlg;
    CInputRouter router;
};

// Makes the page's key of that control id the current one: its index, -1
// when the page has none.
template <class Page> int SelectKeyById(Page& page, int controlId)
{
    for (int i = 0; i < page.GetItemCount(); ++i)
        if (page.GetItem(i)->GetControlId() == controlId)
        {
            page.SetCurSel(i);
            return i;
        }
    return -1;
}

} // namespace

TEST_F(MainWindowCalibrationTest, TheStandardChoicePageTakesTheKeyboardEachTimeItOpens)
{
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    ASSERT_TRUE(ShownAndActive(dlg));
    RoutedKeys keys(dlg);
    auto key = [&](Qt::Key k) { keys.Press(k); };

    CChannel& ch = *dlg.GetChannel(0);
    OpenCalibratePage(dlg);
    ASSERT_TRUE(PressSoftKey(kOnePortKey));
    auto* page = ActivePage<CDlgCalibration_Calibrate_Full1PortCal>();
    ASSERT_NE(page, nullptr);
    // Open, then Short: each opens the page of the kit's two standards of its
    // kind, where Enter measures the current (first) one and Down Enter the
    // second; its title goes back.
    const struct
    {
        int key;
        int kind;
        const char* bench;
    } standards[] = {
        {1270, kCalKindOpen, "open 1"}, {1269, kCalKindShort, "short 1"}, {1270, kCalKindOpen, "open 1"}};
    for (const auto& s : standards)
    {
        SCOPED_TRACE(s.bench);
        ASSERT_EQ(m_bench->Send(s.bench), "ok");
        SelectKeyById(*page, s.key);
        key(Qt::Key_Return);
        auto* choice = ActivePage<CDlgCalibration_SubCal>();
        ASSERT_NE(choice, nullptr);
        key(Qt::Key_Return);
        ASSERT_TRUE(Until([&] { return !page->IsMeasuring() && ch.GetStandardMeasured(s.kind, 0) == 1; }))
            << "Enter on the choice page measured nothing";
        ASSERT_TRUE(Until([&] { return choice->Key(0).GetCheck() == 1; }));
        // The first of the kit's standards of the kind, as the bench has it.
        const CCalKit* kit = dlg.GetCalKit(ch.GetCalKitIndex());
        const int entry = ch.GetStandardIndexTable()[size_t(s.kind - kCalKindOpen)];
        EXPECT_EQ(kit->GetStandardType(entry), s.kind - kCalKindOpen);
        EXPECT_EQ(choice->GetCurSel(), 0) << "back on the key pressed";
        key(Qt::Key_Down);
        EXPECT_EQ(choice->GetCurSel(), 1);
        EXPECT_TRUE(choice->Key(1).hasFocus()) << "the current key shows";
        PressTitleKey();
        ASSERT_EQ(CSoftKeyNav::Instance().GetActivePanel(), page);
    }
    // The load is measured at once: the progress window comes and goes, and
    // the key Enter pressed is still the one that shows, for the next Enter.
    ASSERT_EQ(m_bench->Send("load 1"), "ok");
    const int load = SelectKeyById(*page, 1271);
    ASSERT_GE(load, 0);
    key(Qt::Key_Return);
    ASSERT_TRUE(Until([&] { return !page->IsMeasuring() && ch.GetStandardMeasured(kCalKindLoad, 0) == 1; }));
    ASSERT_TRUE(Until([&] { return !dlg.Child(ChildWindow::CalProgress)->isVisible(); }));
    EXPECT_EQ(page->GetCurSel(), load);
    EXPECT_TRUE(Until([&] { return page->GetItem(load)->hasFocus(); })) << "the current key shows";
    EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
}

TEST_F(MainWindowCalibrationTest, TheKitTableTakesTheArrowsAndEnterAfterSelectCalKit)
{
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    ASSERT_TRUE(ShownAndActive(dlg));
    RoutedKeys keys(dlg);
    auto key = [&](Qt::Key k) { keys.Press(k); };

    CChannel& ch = *dlg.GetChannel(0);
    const int kit = ch.GetCalKitIndex();
    CSoftKeyNav::Instance().DispatchKey('C');
    ASSERT_TRUE(PressSoftKey(int(ControlId::CalKit)));
    auto* menu = ActivePage<CDlgCalibration_CalKit>();
    ASSERT_NE(menu, nullptr);
    SelectKeyById(*menu, int(ControlId::SelectCalKit));
    key(Qt::Key_Return);
    ASSERT_EQ(menu->IsTableActive(), 1);
    // Two rows down, Enter: the channel takes that kit; the menu stays.
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_EQ(CSoftKeyNav::Instance().GetActivePanel(), menu);
    ASSERT_TRUE(Until([&] { return ch.GetCalKitIndex() == kit + 2; })) << ch.GetCalKitIndex();
    EXPECT_EQ(menu->TitleKey().GetValueText(), dlg.GetCalKit(kit + 2)->GetName());
    key(Qt::Key_Up);
    key(Qt::Key_Return);
    ASSERT_TRUE(Until([&] { return ch.GetCalKitIndex() == kit + 1; })) << ch.GetCalKitIndex();
    // Esc still leaves the menu, and the table with it; shown again, the
    // menu has its keys back.
    key(Qt::Key_Escape);
    EXPECT_EQ(CSoftKeyNav::Instance().GetActivePanel(), dlg.Panel(PanelClass::CDlgCalibration));
    ASSERT_TRUE(PressSoftKey(int(ControlId::CalKit)));
    ASSERT_EQ(CSoftKeyNav::Instance().GetActivePanel(), menu);
    EXPECT_EQ(menu->IsTableActive(), 0);
    const int before = menu->GetCurSel();
    key(Qt::Key_Down);
    EXPECT_NE(menu->GetCurSel(), before) << "the arrows are the menu's";
    EXPECT_EQ(ch.GetCalKitIndex(), kit + 1);
    EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
}

TEST_F(MainWindowCalibrationTest, FullOnePortOnPortThreeAndADoneWithAMissingStandardChangesNothing)
{
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    CChannel& ch = *dlg.GetChannel(0);
    ShowParameters(dlg, {"S33"});
    const std::vector<std::function<CD(double)>> want = {kReflect3};
    EXPECT_GT(SettledErrors(dlg, want)[0], 1e-2);

    OpenCalibratePage(dlg);
    ASSERT_TRUE(PressSoftKey(kOnePortKey));
    auto* page = ActivePage<CDlgCalibration_Calibrate_Full1PortCal>();
    ASSERT_NE(page, nullptr);
    // Select Port: the one-port panel, port 3, back on the page.
    ASSERT_TRUE(PressSoftKey(kSelectPort));
    ASSERT_TRUE(Until([] { return CSoftKeyNav::Instance().GetActivePanel() != nullptr; }));
    ASSERT_TRUE(PressSoftKey(1759));
    ASSERT_EQ(CSoftKeyNav::Instance().GetActivePanel(), page);
    EXPECT_EQ(ch.GetOnePortCalPort(), 3);
    EXPECT_EQ(page->FindKey(kSelectPort)->GetValueText(), "S33");

    ASSERT_TRUE(Measure("open 3", 1270));
    // One standard of a channel at a time: a second press while it is
    // measured (held at the engine's start of it) is refused, here and on
    // every other page.
    ASSERT_EQ(m_bench->Send("short 3"), "ok");
    auto* twoPort = dynamic_cast<CDlgCalibration_Calibrate_Full2PortCal*>(
        dlg.Panel(PanelClass::CDlgCalibration_Calibrate_Full2PortCal));
    ASSERT_NE(twoPort, nullptr);
    m_standardGate.Close();
    ASSERT_TRUE(page->StartStandard(kCalKindShort, 3));
    ASSERT_TRUE(Until([&] { return m_standardGate.Holds(); }));
    EXPECT_FALSE(page->StartStandard(kCalKindLoad, 3));
    EXPECT_FALSE(twoPort->StartStandard(kCalKindOpen, 1));
    m_standardGate.Open();
    ASSERT_TRUE(Until([&] { return !page->IsMeasuring(); }));
    EXPECT_EQ(ch.GetStandardMeasured(kCalKindShort, 2), 1);
    EXPECT_EQ(ch.GetStandardMeasured(kCalKindLoad, 2), 0);
    ASSERT_TRUE(Measure("load 3", 1271));
    ASSERT_TRUE(PressSoftKey(kDone));
    EXPECT_EQ(ch.GetCalMethod(), 4);
    ASSERT_EQ(m_bench->Send("dut"), "ok");
    EXPECT_LT(SettledErrors(dlg, want)[0], 1e-3);

    // OverWrite replaces the stored short only: a load measured as the short
    // spoils the correction, the short measured again mends it.
    EXPECT_FALSE(page->FindKey(kOverWrite)->isEnabled());
    ASSERT_TRUE(Measure("load 3", 1269));
    ASSERT_TRUE(page->FindKey(kOverWrite)->isEnabled());
    ASSERT_TRUE(PressSoftKey(kOverWrite));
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
    EXPECT_EQ(page->FinishCal(0), 0);
    EXPECT_EQ(ch.IsCorrectionOn(), 1);
    EXPECT_EQ(ch.GetCorrectionPaneCode(), 2);
    EXPECT_LT(SettledErrors(dlg, want)[0], 1e-3);
    EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
}

TEST_F(MainWindowCalibrationTest, OnePathTwoPortRecoversTheReflectionAndTransmissionOfItsPath)
{
    // The method corrects the source port fully but not the receiving port's
    // match, which the device's transmission would bring back to port 1.
    sim::ErrorBoxTerms receiving = m_sim.Model().ErrorBox(2);
    receiving.sourceMatch = receiving.switchTerm = 0.0;
    m_sim.Model().SetErrorBox(2, receiving);
    m_control.reset();
    m_bench.reset();
    sim::CDeviceUnderTest device;
    device.SetTwoPort(1, 2, kMatched12);
    m_sim.Model().SetDevice(device);
    m_control = std::make_unique<sim::CSimControl>(m_sim, device);
    ASSERT_TRUE(m_control->Start(m_folder + "/bench2.sock"));
    m_bench = std::make_unique<BenchClient>(m_folder + "/bench2.sock");

    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    CChannel& ch = *dlg.GetChannel(0);
    ShowParameters(dlg, {"S11", "S21"});
    const std::vector<std::function<CD(double)>> want = {S11(kMatched12), S21(kMatched12)};
    for (double e : SettledErrors(dlg, want))
        EXPECT_GT(e, 1e-2);

    OpenCalibratePage(dlg);
    ASSERT_TRUE(PressSoftKey(kEnhancedKey));
    auto* page = ActivePage<CDlgCalibration_Calibrate_OnePath2Port>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->FindKey(kSelectPort)->GetValueText(), "1->2(S21, S11)");
    ASSERT_TRUE(Measure("open 1", 1270));
    ASSERT_TRUE(Measure("short 1", 1269));
    ASSERT_TRUE(Measure("load 1", 1271));
    ASSERT_TRUE(Measure("thru 1 2", 1272));
    ASSERT_TRUE(PressSoftKey(kDone));
    EXPECT_EQ(ch.GetCalMethod(), 5);
    ASSERT_EQ(m_bench->Send("dut"), "ok");
    const std::vector<double> e = SettledErrors(dlg, want);
    for (size_t t = 0; t < e.size(); ++t)
        EXPECT_LT(e[t], 1e-3) << "trace " << t;
    EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
}

TEST_F(MainWindowCalibrationTest, ResponseThruRecoversTheTransmissionThroughTrackingOnlyBoxes)
{
    // A response calibration corrects the tracking of its path only.
    m_sim.Model().KeepTrackingOnly();
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    CChannel& ch = *dlg.GetChannel(0);
    ShowParameters(dlg, {"S21"});
    const std::vector<std::function<CD(double)>> want = {S21(kLine12)};
    EXPECT_GT(SettledErrors(dlg, want)[0], 1e-2);

    OpenCalibratePage(dlg);
    ASSERT_TRUE(PressSoftKey(kResponseThruKey));
    auto* page = ActivePage<CDlgCalibration_Calibrate_ResponseThru>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->FindKey(kSelectPort)->GetValueText(), "1->2(S21)");
    ASSERT_TRUE(Measure("thru 1 2", 1272));
    ASSERT_TRUE(PressSoftKey(kDone));
    EXPECT_EQ(ch.GetCalMethod(), 3);
    EXPECT_EQ(ch.IsCorrectionOn(), 1);
    ASSERT_EQ(m_bench->Send("dut"), "ok");
    EXPECT_LT(SettledErrors(dlg, want)[0], 1e-3);
    EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
}

TEST_F(MainWindowCalibrationTest, FullFourPortFromTheKeysWithTheKitThruAndWithAnUnknownThru)
{
    const std::vector<int> ports = {1, 2, 3, 4};
    UseDevice(FourPortDevice(ports));
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    CChannel& ch = *dlg.GetChannel(0);
    MultiPortSweep();
    EXPECT_GT(WorstMatrixError(dlg, ports), 1e-2);

    struct Case
    {
        bool unknownThru;
        std::string thru;
    } cases[] = {{false, "thru %d %d"}, {true, "line %d %d 85e-12 0"}};
    for (const Case& c : cases)
    {
        OpenCalibratePage(dlg);
        ASSERT_TRUE(PressSoftKey(kFourPortKey));
        auto* page = ActivePage<CDlgCalibration_Calibrate_Full4PortCal>();
        ASSERT_NE(page, nullptr);
        // The thru type: the switch flips from the key and is recorded.
        if (CMultiPortCalPage::UnknownThru() != c.unknownThru)
        {
            ASSERT_TRUE(PressSoftKey(kThruType));
        }
        EXPECT_EQ(page->FindKey(kThruType)->GetValueText(), c.unknownThru ? "Unknown Thru" : "Delay/Thru");
        if (c.unknownThru)
        {
            EXPECT_EQ(platform::ReadProfileString("SysInfo", "ThruType", "", MenuHost().SysConfigPath()),
                      "Unknown Thru");
        }
        EXPECT_FALSE(page->FindKey(kDone)->isEnabled());
        MeasureMultiPort(ports, true, c.thru);
        ASSERT_TRUE(page->FindKey(kDone)->isEnabled());
        ASSERT_TRUE(PressSoftKey(kDone));
        EXPECT_EQ(page->DoneNote(), "");
        EXPECT_EQ(ch.GetCalMethod(), 8);
        EXPECT_EQ(ch.IsCorrectionOn(), 1);
        EXPECT_EQ(ch.GetCorrectionPaneCode(), 2);
        for (int s = 0; s < 6 && c.unknownThru; ++s)
        {
            EXPECT_NEAR(ch.GetCalSet(CChannel::CalSlot::FullTwoPort, s)->GetThruDelay(), 85e-12, 0.05e-12)
                << s;
        }
        ASSERT_EQ(m_bench->Send("dut"), "ok");
        EXPECT_LT(WorstMatrixError(dlg, ports), 1e-3) << (c.unknownThru ? "unknown thru" : "kit thru");
    }
    ASSERT_TRUE(PressSoftKey(kThruType));
    EXPECT_EQ(CMultiPortCalPage::UnknownThru(), false);
    EXPECT_EQ(platform::ReadProfileString("SysInfo", "ThruType", "", MenuHost().SysConfigPath()),
              "Delay/Thru");
    EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
}

// An unknown thru of 10 ns turns by more than half a turn from one 80 MHz
// step to the next: Done installs nothing and tells the user why, the
// standards stay measured and Done pressable; the kit's-thru calibration
// made before stays.
TEST_F(MainWindowCalibrationTest, FullFourPortDoneRefusesAnUnknownThruTooLongForThePoints)
{
    const std::vector<int> ports = {1, 2, 3, 4};
    UseDevice(FourPortDevice(ports));
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    CChannel& ch = *dlg.GetChannel(0);
    MultiPortSweep();
    std::vector<std::string> messages;
    platform::SetMessageBoxHandler(
        [&messages](const std::string& text, const std::string&, unsigned)
        {
            messages.push_back(text);
            return platform::kIdOk;
        });
    OpenCalibratePage(dlg);
    ASSERT_TRUE(PressSoftKey(kFourPortKey));
    auto* page = ActivePage<CDlgCalibration_Calibrate_Full4PortCal>();
    ASSERT_NE(page, nullptr);
    if (CMultiPortCalPage::UnknownThru())
    {
        ASSERT_TRUE(PressSoftKey(kThruType));
    }
    MeasureMultiPort(ports, true, "thru %d %d");
    ASSERT_TRUE(PressSoftKey(kDone));
    ASSERT_EQ(ch.GetCalMethod(), 8);
    const CCalSet* installed = ch.GetCalSet(CChannel::CalSlot::FullTwoPort, 0);

    ASSERT_TRUE(PressSoftKey(kThruType));
    ASSERT_TRUE(CMultiPortCalPage::UnknownThru());
    MeasureMultiPort(ports, true, "line %d %d 10e-9 0.2");
    ASSERT_TRUE(page->FindKey(kDone)->isEnabled());
    ASSERT_TRUE(PressSoftKey(kDone));
    EXPECT_EQ(messages, std::vector<std::string>{"Thru too long for the point spacing"});
    EXPECT_EQ(page->DoneNote(), "Thru too long");
    EXPECT_EQ(ch.GetCalSet(CChannel::CalSlot::FullTwoPort, 0), installed);
    EXPECT_TRUE(page->FindKey(kDone)->isEnabled());
    ch.SetCorrectionOn(1);
    ASSERT_EQ(m_bench->Send("dut"), "ok");
    EXPECT_LT(WorstMatrixError(dlg, ports), 1e-3) << "the calibration made before";
    ASSERT_TRUE(PressSoftKey(kThruType));
    platform::SetMessageBoxHandler({});
    EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
}

// An adapter in each thru: the line the bench connects is the kit's thru and
// 85 ps more. Entered in the adapter delay dialog, the Done takes each thru
// as the kit's followed by that line; a delay 20 ps off spoils the result.
TEST_F(MainWindowCalibrationTest, ThreePortWithAdapterDelaysFromTheDialog)
{
    const std::vector<int> ports = {1, 2, 3};
    UseDevice(FourPortDevice(ports));
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    CChannel& ch = *dlg.GetChannel(0);
    MultiPortSweep();
    const CCalKit* kit = MenuHost().GetCalKit(ch.GetCalKitIndex());
    ASSERT_NE(kit, nullptr);
    const double kitThru = kit->GetOffsetDelay(kit->FindStandardOfType(CCalKit::kTypeThru));
    char line[64];
    std::snprintf(line, sizeof line, "line %%d %%d %.6g 0", kitThru + 85e-12);
    ASSERT_FALSE(CMultiPortCalPage::UnknownThru());

    struct Case
    {
        const char* entered; // ns, in every row
        bool good;
    } cases[] = {{"0.085", true}, {"0.065", false}};
    for (const Case& c : cases)
    {
        OpenCalibratePage(dlg);
        ASSERT_TRUE(PressSoftKey(kThreePortKey));
        auto* page = ActivePage<CDlgCalibration_Calibrate_Full3PortCal>();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->FindKey(kAdapterDelay)->GetCaption(), "Adapter Delay");
        auto* box = page->OpenAdapterDelay();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle().toStdString(), "Specify delay for ADAPTER between two port");
        // The wizard's pairs 1-2, 1-3 and 2-3, stacked 35 px apart.
        EXPECT_EQ(box->size(), QSize(400, 120 + 35 * 3));
        const bool shown[6] = {true, true, false, true, false, false};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(!box->Edit(i)->isHidden(), shown[i]) << i;
        EXPECT_EQ(box->Label(3)->text().toStdString(), "Adapter delay port 2-3:");
        EXPECT_EQ(box->Edit(3)->geometry().top(), 90);
        EXPECT_EQ(box->OkButton()->geometry().top(), 130);
        // A text that is no number keeps the dialog open and changes nothing.
        for (int i : {0, 1, 3})
            box->Edit(i)->setText(c.entered);
        box->Edit(1)->setText("85 ps");
        const double before = ch.GetThruTime(0);
        box->OkButton()->click();
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(ch.GetThruTime(0), before);
        box->Edit(1)->setText(c.entered);
        box->OkButton()->click();
        ASSERT_TRUE(Until([&] { return page->FindKey(kAdapterDelay)->GetValueText() == "1-2,1-3,2-3"; }));
        for (int s : {0, 1, 3})
            EXPECT_DOUBLE_EQ(ch.GetThruTime(s), std::stod(c.entered) * 1e-9) << s;
        EXPECT_EQ(ch.GetThruTime(2), 0);

        MeasureMultiPort(ports, false, line);
        ASSERT_TRUE(PressSoftKey(kDone));
        EXPECT_EQ(page->DoneNote(), "");
        for (int s : {0, 1, 3})
            EXPECT_DOUBLE_EQ(ch.GetCalSet(CChannel::CalSlot::FullTwoPort, s)->GetThruDelay(),
                             kitThru + ch.GetThruTime(s))
                << s;
        ASSERT_EQ(m_bench->Send("dut"), "ok");
        const double worst = WorstMatrixError(dlg, ports);
        if (c.good)
            EXPECT_LT(worst, 1e-3);
        else
            EXPECT_GT(worst, 1e-2);
    }
    // Cancel, and Esc alike, store nothing: whatever the edits hold, the
    // delays stay as OK left them.
    enum class Leave
    {
        CancelButton,
        EscapeKey
    };
    for (Leave leave : {Leave::CancelButton, Leave::EscapeKey})
    {
        OpenCalibratePage(dlg);
        ASSERT_TRUE(PressSoftKey(kThreePortKey));
        auto* page = ActivePage<CDlgCalibration_Calibrate_Full3PortCal>();
        ASSERT_NE(page, nullptr);
        auto* box = page->OpenAdapterDelay();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->Edit(0)->text().toStdString(), "0.065");
        bool finished = false;
        int result = QDialog::Accepted;
        QObject::connect(box, &QDialog::finished,
                         [&](int r)
                         {
                             finished = true;
                             result = r;
                         });
        for (int i : {0, 1, 3})
            box->Edit(i)->setText("0.5");
        if (leave == Leave::CancelButton)
        {
            box->CancelButton()->click();
        }
        else
        {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(box, &esc);
        }
        ASSERT_TRUE(Until([&] { return finished; }));
        EXPECT_EQ(result, QDialog::Rejected);
        for (int s = 0; s < 6; ++s)
            EXPECT_DOUBLE_EQ(ch.GetThruTime(s),
                             s == 0 || s == 1 || s == 3 ? std::stod(cases[1].entered) * 1e-9 : 0)
                << s;
        EXPECT_EQ(page->FindKey(kAdapterDelay)->GetValueText(), "1-2,1-3,2-3");
    }
    EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
}

TEST_F(MainWindowCalibrationTest, FullThreePortOnPortsOneTwoFourFromTheKeys)
{
    const std::vector<int> ports = {1, 2, 4};
    UseDevice(FourPortDevice(ports));
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    CChannel& ch = *dlg.GetChannel(0);
    MultiPortSweep();
    EXPECT_GT(WorstMatrixError(dlg, ports), 1e-2);

    OpenCalibratePage(dlg);
    ASSERT_TRUE(PressSoftKey(kThreePortKey));
    auto* page = ActivePage<CDlgCalibration_Calibrate_Full3PortCal>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->FindKey(1811)->GetValueText(), "1-2-3");
    // Select Port: the three-port panel, 1-2-4, back on the page.
    ASSERT_TRUE(PressSoftKey(1811));
    ASSERT_TRUE(Until([] { return CSoftKeyNav::Instance().GetActivePanel() != nullptr; }));
    ASSERT_TRUE(PressSoftKey(1808));
    ASSERT_EQ(CSoftKeyNav::Instance().GetActivePanel(), page);
    EXPECT_EQ(ch.GetThreePortCalSet(), 1);
    EXPECT_EQ(page->FindKey(1811)->GetValueText(), "1-2-4");
    MeasureMultiPort(ports, false, "thru %d %d");
    auto* thru = dynamic_cast<CCalWizardPage*>(dlg.Panel(PanelClass::CDlgCalibration_Calibrate_Full3_Thru));
    ASSERT_NE(thru, nullptr);
    EXPECT_EQ(thru->FindKey(1795)->GetCaption(), "Port 2-4 Thru");
    ASSERT_TRUE(PressSoftKey(kDone));
    EXPECT_EQ(ch.GetCalMethod(), 7);
    EXPECT_EQ(ch.GetCalPorts(), (std::vector<std::pair<int, int>>{{1, 2}, {1, 4}, {2, 4}}));
    ASSERT_EQ(m_bench->Send("dut"), "ok");
    EXPECT_LT(WorstMatrixError(dlg, ports), 1e-3);

    // OverWrite: port 4's load measured as its short spoils both of its
    // pairs; the short measured again mends them, the sets stay.
    const CCalSet* set = ch.GetCalSet(CChannel::CalSlot::FullTwoPort, 2);
    EXPECT_FALSE(page->FindKey(kOverWrite)->isEnabled());
    ASSERT_TRUE(PressSoftKey(1829));
    ASSERT_TRUE(Measure("load 4", 1834));
    PressTitleKey();
    ASSERT_TRUE(page->FindKey(kOverWrite)->isEnabled());
    ASSERT_TRUE(PressSoftKey(kOverWrite));
    EXPECT_FALSE(page->FindKey(kOverWrite)->isEnabled());
    ASSERT_EQ(m_bench->Send("dut"), "ok");
    EXPECT_GT(WorstMatrixError(dlg, ports), 1e-2);
    ASSERT_TRUE(PressSoftKey(1829));
    ASSERT_TRUE(Measure("short 4", 1834));
    PressTitleKey();
    ASSERT_TRUE(PressSoftKey(kOverWrite));
    EXPECT_EQ(ch.GetCalSet(CChannel::CalSlot::FullTwoPort, 2), set);
    EXPECT_EQ(ch.GetCalMethod(), 7);
    ASSERT_EQ(m_bench->Send("dut"), "ok");
    EXPECT_LT(WorstMatrixError(dlg, ports), 1e-3);
    EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
}

TEST_F(MainWindowCalibrationTest, TrlFromItsPageRecoversAMismatchedLine)
{
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    CChannel& ch = *dlg.GetChannel(0);
    // The line is 36 to 130 degrees longer than the thru over the sweep, and
    // the kit's offset short stays on the short side of the chart (the TRL
    // correction takes the reflect as a short of no offset to choose its root).
    CDlgStimulus::SetStart(0, 0.5e9);
    CDlgStimulus::SetStop(0, 1.8e9);
    CDlgSweepSetup::SetPoints(51, 0);
    ShowParameters(dlg, {"S11", "S21", "S12", "S22"});
    const std::vector<std::function<CD(double)>> want = {S11(kLine12), S21(kLine12), S12(kLine12),
                                                         S22(kLine12)};
    for (double e : SettledErrors(dlg, want))
        EXPECT_GT(e, 1e-2);

    OpenCalibratePage(dlg);
    ASSERT_TRUE(PressSoftKey(kTrlKey));
    auto* page = ActivePage<CDlgCalibration_Calibtate_TRL_2Port>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->TitleKey().GetCaption(), "2-Port TRL Cal");
    EXPECT_EQ(page->FindKey(1864)->GetValueText(), "1-2");
    EXPECT_EQ(page->FindKey(1870)->GetCaption(), "1-2 Fwd(S21)");
    EXPECT_EQ(page->FindKey(1871)->GetCaption(), "1-2 Rvs(S12)");
    EXPECT_FALSE(page->FindKey(kDone)->isEnabled());
    ASSERT_TRUE(Measure("thru 1 2", 1865));
    ASSERT_EQ(m_bench->Send("short 2"), "ok");
    ASSERT_TRUE(Measure("short 1", 1867));
    ASSERT_TRUE(Measure("short 2", 1868));
    EXPECT_FALSE(page->FindKey(kDone)->isEnabled());
    // The line one direction at a time: both marks make Line/Match's.
    ASSERT_TRUE(Measure("line 1 2 200e-12 0", 1870));
    EXPECT_EQ(page->FindKey(1869)->GetCheck(), 0);
    ASSERT_TRUE(Measure("line 1 2 200e-12 0", 1871));
    EXPECT_EQ(page->FindKey(1869)->GetCheck(), 1);
    ASSERT_TRUE(page->FindKey(kDone)->isEnabled());
    ASSERT_TRUE(PressSoftKey(kDone));
    EXPECT_EQ(page->DoneNote(), "");
    EXPECT_EQ(ch.GetCalMethod(), 6);
    EXPECT_NE(ch.GetCalSet(CChannel::CalSlot::Trl, 0), nullptr);
    EXPECT_EQ(page->FindKey(1865)->GetCheck(), 0);
    ASSERT_EQ(m_bench->Send("dut"), "ok");
    const std::vector<double> e = SettledErrors(dlg, want);
    for (size_t t = 0; t < e.size(); ++t)
        EXPECT_LT(e[t], 1e-3) << "trace " << t;
    EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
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
std::vector<double> TracePhases(CMainWindow& dlg, int t)
{
    CChannel& ch = *dlg.GetChannel(0);
    std::lock_guard lock(TraceDataCritSect);
    std::vector<double> phases;
    if (CTrace* trace = ch.GetTrace(t); trace && trace->GetPointCount() == ch.GetPoints())
        for (int i = 0; i < ch.GetPoints(); ++i)
            phases.push_back(std::arg(CD(trace->GetFormattedData()[i], trace->GetFormattedData2()[i])) * 180 /
                             M_PI);
    return phases;
}
} // namespace

TEST_F(MainWindowCalibrationTest, AutoPortExtensionFindsTheDelayOfAnOpenBehindALine)
{
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    CChannel& ch = *dlg.GetChannel(0);
    ShowParameters(dlg, {"S11"});
    // Port 1 calibrated first: the reference plane is the port's.
    OpenCalibratePage(dlg);
    ASSERT_TRUE(PressSoftKey(kOnePortKey));
    auto* onePort = ActivePage<CDlgCalibration_Calibrate_Full1PortCal>();
    ASSERT_NE(onePort, nullptr);
    ASSERT_TRUE(Measure("open 1", 1270));
    ASSERT_TRUE(Measure("short 1", 1269));
    ASSERT_TRUE(Measure("load 1", 1271));
    ASSERT_TRUE(PressSoftKey(kDone));
    ASSERT_EQ(ch.GetCalMethod(), 4);

    // The fixture: an ideal open 123 ps beyond the calibrated plane.
    ASSERT_EQ(m_bench->Send("offsetopen 1 123e-12"), "ok");
    PressTitleKey();
    PressTitleKey();
    ASSERT_EQ(CSoftKeyNav::Instance().GetActivePanel(), dlg.Panel(PanelClass::CDlgCalibration));
    ASSERT_TRUE(PressSoftKey(kPortExtensionsKey));
    ASSERT_EQ(CSoftKeyNav::Instance().GetActivePanel(),
              dlg.Panel(PanelClass::CDlgCalibration_PortExtensions));
    ASSERT_TRUE(PressSoftKey(kAutoPortExtensionKey));
    auto* page = ActivePage<CDlgCalibration_PortExtensions_Auto>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->FindKey(kAutoSelectPort)->GetValueText(), "1,2,3,4");
    // Port 1 alone: ports 2 to 4 flipped off on the port selection page.
    ASSERT_TRUE(PressSoftKey(kAutoSelectPort));
    ASSERT_EQ(CSoftKeyNav::Instance().GetActivePanel(), dlg.Panel(PanelClass::CDlgMorePortSel));
    for (int key : {1179, 1180, 1181})
        ASSERT_TRUE(PressSoftKey(key));
    PressTitleKey();
    ASSERT_EQ(CSoftKeyNav::Instance().GetActivePanel(), page);
    EXPECT_EQ(page->FindKey(kAutoSelectPort)->GetValueText(), "1");
    ch.SetPortLoss1On(1, 0);
    ASSERT_EQ(ch.GetPortExtState(), 0);

    ASSERT_TRUE(PressSoftKey(kMeasureOpen));
    EXPECT_FALSE(page->StartMeasureOpen()) << "one run at a time";
    ASSERT_TRUE(Until([&] { return !page->IsMeasuring(); }));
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
    auto* extensions = ActivePage<CKeyTablePage>();
    ASSERT_EQ(extensions, dlg.Panel(PanelClass::CDlgCalibration_PortExtensions));
    EXPECT_EQ(extensions->FindKey(1323)->GetState(), 1);
    EXPECT_EQ(extensions->FindKey(1324)->GetValueText(),
              CDlgCalibration_PortExtensions::DelayText(ch.GetPortExtValue(0)));
    const size_t seen = m_sim.Requests().size();
    Until([&] { return m_sim.Requests().size() > seen + 60; });
    const std::vector<double> phases = TracePhases(dlg, 0);
    ASSERT_FALSE(phases.empty());
    const auto [low, high] = std::minmax_element(phases.begin(), phases.end());
    EXPECT_LT(*high - *low, 1.0) << "from " << *low << " to " << *high << " degrees";
    EXPECT_LT(std::max(std::abs(*low), std::abs(*high)), 1.0);
    EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
}

TEST_F(MainWindowCalibrationTest, AKitChosenOverTheRemoteLinkIsTheOneTheOpenKitPagesShow)
{
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    ShowParameters(dlg, {"S11"});
    if (CSoftKeyNav::Instance().GetActivePanel() == dlg.Panel(PanelClass::CDlgMainMenu))
    {
        ASSERT_TRUE(PressSoftKey(kCalibrationKey));
    }
    ASSERT_TRUE(PressSoftKey(kCalKitKey));
    ASSERT_TRUE(PressSoftKey(kEditCalKit));
    auto* edit = ActivePage<CDlgCalibration_EditCalKit>();
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(PressSoftKey(1266)); // the kit's first standard
    auto* define = ActivePage<CDlgCalibration_EditCalKit_DefineSTDs>();
    ASSERT_NE(define, nullptr);
    const CCalKit& coaxial = *dlg.GetCalKit(10);
    const CCalKit& waveguide = *dlg.GetCalKit(12);
    ASSERT_NE(coaxial.GetStandardType(0), waveguide.GetStandardType(0));
    auto shows = [&](const CCalKit& kit)
    {
        EXPECT_EQ(define->FindKey(1267)->GetValueText(), kit.GetStandardLabel(0));
        EXPECT_EQ(define->FindKey(1538)->GetValueText(),
                  CDlgCalibration_EditCalKit_DefineSTDs::TypeName(kit.GetStandardType(0)));
        EXPECT_EQ(edit->TitleKey().GetValueText(), kit.GetName());
        EXPECT_EQ(edit->Key(1).GetCaption(), kit.GetStandardLabel(0));
    };
    shows(coaxial);
    // An entry made now goes to the kit the channel uses: the page shows that
    // one, not the one it showed when it opened.
    dlg.InstallRemoteHost();
    EXPECT_EQ(RunRemote({"SENS1:CORR:COLL:CKIT 13", "SYST:ERR?"}), "+0,\"No error\"\n");
    shows(waveguide);
    EXPECT_EQ(RunRemote({"SENS1:CORR:COLL:CKIT:RES", "SYST:ERR?"}), "+0,\"No error\"\n");
    shows(coaxial);
    dlg.ReleaseRemoteHost();
}

// A kit loaded over the remote link is offered by its own standards: with
// one open left in the file the Open key measures at once, and with the two
// opens back it opens the sub-class page again.
TEST_F(MainWindowCalibrationTest, AKitLoadedOverTheRemoteLinkOffersTheSubClassPageByItsOwnStandards)
{
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    ASSERT_TRUE(ShownAndActive(dlg));
    CChannel& ch = *dlg.GetChannel(0);
    const int slot = ch.GetCalKitIndex();
    const CCalKit both = *dlg.GetCalKit(slot);
    CCalKit one = both;
    for (int i = both.FindStandardOfType(CCalKit::kTypeOpen) + 1; i < one.GetStandardCount(); ++i)
        if (one.GetStandardType(i) == CCalKit::kTypeOpen)
            one.SetStandardType(i, CCalKit::kTypeArbitrary);
    ASSERT_GE(both.m_nClassKindCount[0], 2) << "the kit holds two opens";
    // The kit files lie in the Limit folder of the test's program folder.
    struct Folders
    {
        std::string program = Config().m_strProgramFolder, limit = Config().m_strLimitFolder;
        ~Folders()
        {
            Config().m_strProgramFolder = program;
            Config().m_strLimitFolder = limit;
        }
    } saved;
    Config().m_strProgramFolder = m_folder + "/";
    Config().m_strLimitFolder = m_folder + "/Limit";
    std::filesystem::create_directories(Config().m_strLimitFolder);
    ASSERT_TRUE(CCalKitFile::Write(one, Config().m_strLimitFolder + "/one open.ckd"));
    ASSERT_TRUE(CCalKitFile::Write(both, Config().m_strLimitFolder + "/two opens.ckd"));
    const std::string load = "MMEM:LOAD:CKIT" + std::to_string(slot + 1);

    ASSERT_EQ(m_bench->Send("open 1"), "ok");
    const struct
    {
        const char* file;
        bool offered;
    } loads[] = {{"one open.ckd", false}, {"two opens.ckd", true}};
    dlg.InstallRemoteHost();
    for (const auto& l : loads)
    {
        SCOPED_TRACE(l.file);
        ASSERT_EQ(RunRemote({load + " \"" + l.file + "\"", "SYST:ERR?"}), "+0,\"No error\"\n");
        OpenCalibratePage(dlg);
        ASSERT_TRUE(PressSoftKey(kOnePortKey));
        auto* page = ActivePage<CDlgCalibration_Calibrate_Full1PortCal>();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(PressSoftKey(1270));
        auto* choice = ActivePage<CDlgCalibration_SubCal>();
        EXPECT_EQ(choice != nullptr, l.offered);
        if (choice)
        {
            // Two keys, one for each open.
            EXPECT_TRUE(choice->FindKey(kFirstSubClass + 1)->isVisibleTo(choice));
            EXPECT_FALSE(choice->FindKey(kFirstSubClass + 2)->isVisibleTo(choice));
            PressTitleKey();
        }
        else // the kit's one open, measured at once
            ASSERT_TRUE(
                Until([&] { return !page->IsMeasuring() && ch.GetStandardMeasured(kCalKindOpen, 0) == 1; }));
        ASSERT_EQ(CSoftKeyNav::Instance().GetActivePanel(), page);
    }
    dlg.ReleaseRemoteHost();
}

TEST_F(MainWindowCalibrationTest, AnOpensC0EditedOnTheStandardPageReachesTheFileAndTheNextCalibration)
{
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    CChannel& ch = *dlg.GetChannel(0);
    ShowParameters(dlg, {"S11"});
    if (CSoftKeyNav::Instance().GetActivePanel() == dlg.Panel(PanelClass::CDlgMainMenu))
    {
        ASSERT_TRUE(PressSoftKey(kCalibrationKey));
    }
    ASSERT_TRUE(PressSoftKey(kCalKitKey));
    auto* calKit = ActivePage<CDlgCalibration_CalKit>();
    ASSERT_NE(calKit, nullptr);
    auto* table = qobject_cast<CTableCalKit*>(dlg.Child(ChildWindow::CalKitTable));
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(table->isVisible());
    ASSERT_EQ(table->List().rowCount(), 33);
    EXPECT_EQ(table->List().GetCurrentRow(), 10) << "the channel's kit 11 at start";

    // Kit 5 clicked in the table: the channel's kit at once.
    const QRect cell = table->List().CellRect(4, 1);
    QTest::mouseClick(table->List().viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(Until([&] { return ch.GetCalKitIndex() == 4; }));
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
    ASSERT_TRUE(PressSoftKey(1266 + open));
    auto* define = ActivePage<CDlgCalibration_EditCalKit_DefineSTDs>();
    ASSERT_NE(define, nullptr);
    EXPECT_EQ(define->FindKey(1538)->GetValueText(), "Open");
    EXPECT_FALSE(define->FindKey(1543)->isEnabled()) << "an open has no inductance";
    const double oldC0 = kit.GetC0(open);
    const double newC0 = oldC0 + 150.5;
    ASSERT_TRUE(PressSoftKey(kC0Key));
    auto* bar = dynamic_cast<CDlgInput*>(dlg.Child(ChildWindow::InputBar));
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    bar->Edit().clear();
    char typed[64];
    std::snprintf(typed, sizeof typed, "%.3f\n", newC0);
    TypeIntoEntryBar(*bar, typed);
    EXPECT_NEAR(kit.GetC0(open), newC0, 1e-9);
    char want[64];
    std::snprintf(want, sizeof want, "%2G", newC0 * 1e-15);
    char section[16];
    std::snprintf(section, sizeof section, "STD%02d", open + 1);
    EXPECT_EQ(platform::ReadProfileString(section, "C0", "<missing>", m_folder + "/CalKit/CalKit05.ckd"),
              want);

    // A calibration with the edited kit: the standards on the bench are the
    // kit's as built, so the corrected open reads the edited model.
    ASSERT_EQ(m_bench->Send("kit 4"), "ok");
    CDlgCalibration_Calibrate_Full1PortCal* onePort = nullptr;
    PressTitleKey();
    PressTitleKey();
    PressTitleKey();
    OpenCalibratePage(dlg);
    ASSERT_TRUE(PressSoftKey(kOnePortKey));
    onePort = ActivePage<CDlgCalibration_Calibrate_Full1PortCal>();
    ASSERT_NE(onePort, nullptr);
    ASSERT_TRUE(Measure("open 1", 1270));
    ASSERT_TRUE(Measure("short 1", 1269));
    ASSERT_TRUE(Measure("load 1", 1271));
    ASSERT_TRUE(PressSoftKey(kDone));
    ASSERT_EQ(ch.GetCalMethod(), 4);
    ASSERT_EQ(m_bench->Send("open 1"), "ok");
    const sim::OffsetLine line{kit.GetOffsetDelay(open), kit.GetOffsetZ0(open), kit.GetOffsetLoss(open)};
    auto model = [&](double c0)
    {
        const double c[4] = {c0 * 1e-15, kit.GetC1(open) * 1e-27, kit.GetC2(open) * 1e-36,
                             kit.GetC3(open) * 1e-45};
        return std::function<CD(double)>(sim::standards::KitOpen(c, line));
    };
    const std::vector<double> edited = SettledErrors(dlg, {model(newC0)});
    const std::vector<double> built = SettledErrors(dlg, {model(oldC0)});
    EXPECT_LT(edited[0], 1e-3);
    EXPECT_GT(built[0], 1e-2) << "the edit changed what the calibration assumes";
    EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
}

namespace
{
// The amplifier gain-compression test and its calibration, from the Power
// Test page's keys, with an amplifier in compression between ports 1 and 2.
class GainCompressionCalibrationTest : public MainWindowCalibrationTest
{
  protected:
    static constexpr int kPowerTestKey = 1940; // Sweep Setup
    static constexpr int kCalibrate = 1809;
    static constexpr int kStartTest = 1864;
    static constexpr int kExitMode = 1865;

    void SetUp() override
    {
        MainWindowCalibrationTest::SetUp();
        sim::CDeviceModel scratch;
        m_amplifier.ConnectTo(scratch, 1, 2);
        UseDevice(scratch.Device());
        platform::SetMessageBoxHandler(
            [this](const std::string& text, const std::string&, unsigned)
            {
                std::unique_lock lock(m_lock);
                m_messages.push_back(text);
                if (text == "Port 1 is connected to a power meter")
                {
                    m_held = m_hold.load();
                    m_released.wait(lock, [this] { return !m_held; });
                }
                return platform::kIdYes;
            });
    }

    std::string LastMessage()
    {
        std::lock_guard lock(m_lock);
        return m_messages.empty() ? std::string() : m_messages.back();
    }
    size_t MessageCount()
    {
        std::lock_guard lock(m_lock);
        return m_messages.size();
    }
    bool PassHeld()
    {
        std::lock_guard lock(m_lock);
        return m_held;
    }
    void ReleasePass()
    {
        {
            std::lock_guard lock(m_lock);
            m_held = false;
            m_hold = false;
        }
        m_released.notify_all();
    }

    // Test frequencies 0.8 to 1.2 GHz in `points`, levels -20 to 0 dBm.
    static void TestGrid(int points, int levels)
    {
        CDlgStimulus::SetStart(0, 0.8e9);
        CDlgStimulus::SetStop(0, 1.2e9);
        CDlgSweepSetup::SetPoints(points, 0);
        CDlgSweepSetup_Power_Range::SetPowerStart(0, -20.0);
        CDlgSweepSetup_Power_Range::SetPowerStop(0, 0.0);
        CDlgSweepSetup_Power_Range::SetPowerPoints(levels);
    }

    // Sweep Setup > Power Test: the mode is on and the test waits for its
    // Start Test.
    void EnterPowerTest(CMainWindow& dlg)
    {
        GetPowerTestControl().exitFlag = 2;
        dlg.ShowMenuPanel(dlg.PanelAs<CDlgSweepSetup>(PanelClass::CDlgSweepSetup));
        ASSERT_TRUE(PressSoftKey(kPowerTestKey));
        ASSERT_EQ(CSoftKeyNav::Instance().GetActivePanel(), Pages::Find<CDlgSweepSetup_PowerTest>());
        ASSERT_TRUE(Until(
            [] {
                return EngineState().measureState == MeasureState::PowerTest &&
                       GetPowerTestControl().exitFlag == 0;
            }));
    }

    // Start Test, then the pass to its "Done".
    ::testing::AssertionResult RunPass()
    {
        const size_t seen = MessageCount();
        if (!PressSoftKey(kStartTest))
            return ::testing::AssertionFailure() << "no Start Test";
        if (!Until([&] { return MessageCount() >= seen + 3 && LastMessage() == "Done"; }))
            return ::testing::AssertionFailure() << "no Done, last message: " << LastMessage();
        return ::testing::AssertionSuccess();
    }

    // Largest difference of the test's gain from the amplifier's over every
    // level and frequency.
    double WorstGainError(int points, int levels)
    {
        double worst = 0;
        const auto& gain = PowerTestGain();
        for (int j = 0; j < levels; ++j)
            for (int k = 0; k < points; ++k)
            {
                const double f = 0.8e9 + k * 0.4e9 / (points - 1);
                const double level = -20.0 + j * 20.0 / (levels - 1);
                worst = std::max(worst, std::fabs(gain[size_t(j)][size_t(k)] - m_amplifier.GainDb(f, level)));
            }
        return worst;
    }

    // Every standard of ports 1 and 2 on the two-port page.
    void MeasureStandards()
    {
        ASSERT_TRUE(Measure("open 1", 1310));
        ASSERT_TRUE(Measure("short 1", 1311));
        ASSERT_TRUE(Measure("load 1", 1312));
        ASSERT_TRUE(Measure("open 2", 1313));
        ASSERT_TRUE(Measure("short 2", 1274));
        ASSERT_TRUE(Measure("load 2", 1273));
        ASSERT_TRUE(Measure("thru 1 2", 1314));
    }

    sim::AmplifierModel m_amplifier;
    std::mutex m_lock;
    std::condition_variable m_released;
    std::vector<std::string> m_messages;
    std::atomic<bool> m_hold{false};
    bool m_held = false;
};
} // namespace

TEST_F(GainCompressionCalibrationTest, CalibrationFromThePowerTestKeysCorrectsTheGainOfEveryLevel)
{
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    CChannel& ch = *dlg.GetChannel(0);
    constexpr int kPoints = 11, kLevels = 11;
    TestGrid(kPoints, kLevels);
    EnterPowerTest(dlg);

    // Uncorrected, the boxes' tracking is in the gain.
    ASSERT_TRUE(RunPass());
    const double uncorrected = WorstGainError(kPoints, kLevels);
    EXPECT_GT(uncorrected, 0.5);

    auto* test = Pages::Find<CDlgSweepSetup_PowerTest>();
    ASSERT_TRUE(test->FindKey(kCalibrate)->isVisibleTo(test));
    EXPECT_EQ(test->FindKey(kCalibrate)->GetCaption(), "Calibrate");
    ASSERT_TRUE(PressSoftKey(kCalibrate));
    auto* page = ActivePage<CDlgCalibration_Calibrate_Full2PortCal>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->FindKey(1616)->GetValueText(), "1-2");
    EXPECT_EQ(page->FindKey(1314)->GetCaption(), "Port 1-2 Thru");
    MeasureStandards();
    EXPECT_FALSE(dlg.Child(ChildWindow::CalProgress)->isVisible());
    ASSERT_TRUE(page->FindKey(kDone)->isEnabled());
    ASSERT_TRUE(PressSoftKey(kDone));
    EXPECT_EQ(page->DoneNote(), "");
    EXPECT_EQ(GetPowerTestControl().calibrated.load(), 1);
    EXPECT_EQ(ch.IsCorrectionOn(), 0) << "the correction stays as it was";
    EXPECT_EQ(ch.GetCalSet(CChannel::CalSlot::FullTwoPort, 0), nullptr) << "no set is installed";
    EXPECT_EQ(page->FindKey(1310)->GetCheck(), 0);
    PressTitleKey();
    ASSERT_EQ(CSoftKeyNav::Instance().GetActivePanel(), test);
    EXPECT_EQ(test->GetItem(test->GetCurSel())->GetControlId(), kCalibrate);

    ASSERT_EQ(m_bench->Send("dut"), "ok");
    ASSERT_TRUE(RunPass());
    const double corrected = WorstGainError(kPoints, kLevels);
    EXPECT_LT(corrected, 1e-2);
    std::printf("gain error: uncorrected %.4f dB, corrected %.5f dB\n", uncorrected, corrected);

    // Exit Mode ends the test and forgets its calibration.
    ASSERT_TRUE(PressSoftKey(kExitMode));
    EXPECT_EQ(GetPowerTestControl().calibrated.load(), 0);
    ASSERT_TRUE(Until([] { return EngineState().measureState == MeasureState::Sweeping; }));
    EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
}

// Done refuses while a test pass runs and when a standard is not measured at
// every level of the test; either way the test's calibration and the
// channel's correction stay as they were.
TEST_F(GainCompressionCalibrationTest, ADoneThatCannotFinishChangesNothing)
{
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    CChannel& ch = *dlg.GetChannel(0);
    TestGrid(5, 3);
    ch.SetCorrectionOn(1);
    EnterPowerTest(dlg);
    ASSERT_TRUE(PressSoftKey(kCalibrate));
    auto* page = ActivePage<CDlgCalibration_Calibrate_Full2PortCal>();
    ASSERT_NE(page, nullptr);
    MeasureStandards();
    ASSERT_TRUE(PressSoftKey(kDone));
    EXPECT_EQ(page->DoneNote(), "");
    ASSERT_EQ(GetPowerTestControl().calibrated.load(), 1);
    EXPECT_EQ(ch.IsCorrectionOn(), 1) << "the correction is not left off";
    auto* cal = GetPowerTestControl().gainCal;
    ASSERT_NE(cal, nullptr);
    const PowerTestGrid calibratedOn = cal->RecordGrid();
    EXPECT_EQ(calibratedOn.levels, 3);
    std::complex<double> before[12];
    ASSERT_TRUE(cal->LevelReadings(2, 4, before));

    // Measured again, but the test now has four levels: the standards lack one.
    MeasureStandards();
    CDlgSweepSetup_Power_Range::SetPowerPoints(4);
    ASSERT_TRUE(page->FindKey(kDone)->isEnabled());
    ASSERT_TRUE(PressSoftKey(kDone));
    EXPECT_EQ(page->DoneNote(), "Standard missing");
    EXPECT_EQ(page->FindKey(kDone)->GetValueText(), "Standard missing");
    EXPECT_EQ(GetPowerTestControl().calibrated.load(), 1);
    EXPECT_TRUE(cal->IsValid());
    EXPECT_EQ(cal->RecordGrid(), calibratedOn);
    std::complex<double> after[12];
    ASSERT_TRUE(cal->LevelReadings(2, 4, after));
    for (int r = 0; r < 12; ++r)
        EXPECT_EQ(after[r], before[r]) << r;
    EXPECT_EQ(ch.IsCorrectionOn(), 1);
    EXPECT_EQ(page->FindKey(1310)->GetCheck(), 1) << "the marks stay";

    // Back to three levels, but a pass is running: Done waits for it.
    CDlgSweepSetup_Power_Range::SetPowerPoints(3);
    PressTitleKey();
    m_hold = true;
    ASSERT_TRUE(PressSoftKey(kStartTest));
    ASSERT_TRUE(Until([&] { return PassHeld(); }));
    ASSERT_TRUE(PressSoftKey(kCalibrate));
    ASSERT_TRUE(PressSoftKey(kDone));
    EXPECT_EQ(page->DoneNote(), "Test running");
    EXPECT_EQ(cal->RecordGrid(), calibratedOn);
    ReleasePass();
    ASSERT_TRUE(Until([&] { return LastMessage() == "Done"; }));
    ASSERT_TRUE(PressSoftKey(kDone));
    EXPECT_EQ(page->DoneNote(), "");
    EXPECT_EQ(ch.IsCorrectionOn(), 1);
    PressTitleKey();
    ASSERT_TRUE(PressSoftKey(kExitMode));
    ASSERT_TRUE(Until([] { return EngineState().measureState == MeasureState::Sweeping; }));
    EXPECT_TRUE(dlg.StopWorkerThreads(CMainWindow::kMeasureStopBoundMs));
}
