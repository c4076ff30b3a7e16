// The Power Test page driving the amplifier compression test against the
// simulated instrument with an amplifier in compression between ports 1 and
// 2 and a power sensor on port 1.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "device/deviceconnect.h"
#include "device/powersensor.h"
#include "device/versionblock.h"
#include "engine/measureengine.h"
#include "engine/measurethread.h"
#include "engine/powertest.h"
#include "menus/calibration/dlgcalwizards.h"
#include "menus/common/pages.h"
#include "menus/menutesthost.h"
#include "menus/system/dlgpower.h"
#include "menus/system/dlgpowertest.h"
#include "menus/system/dlgstimulus.h"
#include "menus/system/dlgsweepsetup.h"
#include "platform/event.h"
#include "platform/messagebox.h"
#include "platform/powersensorlib.h"
#include "sim/amplifier.h"
#include "sim/simpowersensor.h"
#include "sim/simulated_instrument.h"
#include "waitlimit.h"

namespace
{
using Page = CDlgSweepSetup_PowerTest;

class PowerTestPage : public simtest::SimulatorFixture
{
  protected:
    void SetUp() override
    {
        SimulatorFixture::SetUp();
        // The main window holds every hand-shake event for the whole run. A
        // named event that nobody holds goes away with its last handle: a
        // Start Test pressed before the flow has opened its wait would set
        // an event that is gone by the time the flow waits.
        m_startEvent = platform::CreateEvent(kStartPowerSensorTestEvent);
        m_sim.SetFirmwareVersion("2.04.70");
        m_sim.SetSweepTimeScale(0.0);
        m_sim.Model().SetIdealErrorBoxes();
        m_amplifier.ConnectTo(m_sim.Model(), 1, 2);
        ASSERT_EQ(ConnectAndBootCheck(), 0);
        DeriveFirmwareVersion();
        m_host = std::make_unique<MenuTestHost>();
        EngineState().linkConnected = 1;
        m_savedRun = EngineState().workerRunFlag.load();
        EngineState().workerRunFlag = 1;
        m_engine.SetChannels({&m_host->Channel()});
        platform::SetPowerSensorDriver(
            std::make_shared<platform::SimulatedPowerSensor>(sim::SourcePowerReading(m_sim, 1, 0.0)));
        GetPowerSensor() = PowerSensor();
        GetPowerSensor().SetSleep([](int) {});
        m_previous = platform::SetMessageBoxHandler(
            [this](const std::string& text, const std::string& caption, unsigned type)
            {
                std::lock_guard lock(m_lock);
                m_messages.push_back(text);
                m_lastCaption = caption;
                m_lastType = type;
                return m_answer.load();
            });
    }
    void TearDown() override
    {
        platform::SetMessageBoxHandler(m_previous);
        platform::SetPowerSensorDriver(nullptr);
        GetPowerSensor() = PowerSensor();
        EngineState().workerRunFlag = m_savedRun;
        EngineState().linkConnected = 0;
        m_host.reset();
        m_startEvent.reset();
        SimulatorFixture::TearDown();
    }
    std::string LastMessage()
    {
        std::lock_guard lock(m_lock);
        return m_messages.empty() ? std::string() : m_messages.back();
    }

    platform::EventHandle m_startEvent;
    std::unique_ptr<MenuTestHost> m_host;
    CBasicMeasureHost m_engine;
    sim::AmplifierModel m_amplifier;
    platform::MessageBoxHandler m_previous;
    std::mutex m_lock;
    std::vector<std::string> m_messages;
    std::string m_lastCaption; // of the last box
    unsigned m_lastType = 0;
    std::atomic<int> m_answer{platform::kIdOk};
    int m_savedRun = 0;
};
} // namespace

TEST_F(PowerTestPage, FindsTheOneDecibelCompressionWithinTheStepThePageSets)
{
    MenuTestHost& host = *m_host;
    CChannel& ch = host.Channel();
    // The calibration page the Calibrate key leads to, owned by the host.
    auto* calibration = new CDlgCalibration_Calibrate_Full2PortCal();
    host.Place(calibration);
    host.AddPanel(calibration);
    host.pages.push_back(calibration);
    // The test frequencies on the Stimulus page, 0.8 to 1.2 GHz.
    ASSERT_TRUE(host.Press(1104));
    ASSERT_TRUE(host.Press(1940));
    ASSERT_EQ(host.Active(), Pages::Find<Page>());
    EXPECT_EQ(host.IsPowerTestMode(), 1);
    EXPECT_EQ(host.PowerTestRequest().load(), 1); // the engine runs the test from its next turn
    // Calibrate leads to the full two-port calibration in its gain-compression
    // mode, whose title key comes back here.
    ASSERT_TRUE(Pages::Find<Page>()->FindKey(1809)->isVisibleTo(Pages::Find<Page>()));
    EXPECT_EQ(Pages::Find<Page>()->FindKey(1809)->GetCaption(), "Calibrate");
    ASSERT_TRUE(host.Press(1809));
    ASSERT_EQ(host.Active(), calibration);
    EXPECT_EQ(calibration->FindKey(1616)->GetValueText(), "1-2");
    host.PressTitle();
    ASSERT_EQ(host.Active(), Pages::Find<Page>());
    ASSERT_TRUE(host.Press(1806));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgStimulus>());
    ASSERT_TRUE(host.Press(1101));
    host.Type("800M");
    ASSERT_TRUE(host.Press(1103));
    host.Type("1.2G");
    host.PressTitle();
    ASSERT_TRUE(host.Press(1104));
    ASSERT_TRUE(host.Press(1940));
    ASSERT_EQ(host.Active(), Pages::Find<Page>());
    // Five frequencies; levels -20 to 0 dBm in 11 points: a 2 dB step.
    ASSERT_TRUE(host.Press(1807));
    host.Type("5\n");
    EXPECT_EQ(Pages::Find<Page>()->FindKey(1807)->GetValueText(), "5");
    ASSERT_TRUE(host.Press(1808));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgSweepSetup_Power_Range>());
    ASSERT_TRUE(host.Press(1101));
    host.Type("-20\n");
    ASSERT_TRUE(host.Press(1103));
    host.Type("0\n");
    ASSERT_TRUE(host.Press(1941));
    host.Type("11\n");
    ASSERT_EQ(host.Active(), Pages::Find<CDlgSweepSetup_Power_Range>())
        << host.Active()->metaObject()->className();
    EXPECT_EQ(host.IsPowerTestMode(), 1);
    host.PressTitle();
    ASSERT_EQ(host.Active(), Pages::Find<Page>())
        << host.Active()->metaObject()->className(); // in the mode the range returns here
    const double step = (ch.GetPowerSweepStop() - ch.GetPowerSweepStart()) /
                        (ch.GetSweepParameters()->GetPowerSweepPoints() - 1);
    ASSERT_DOUBLE_EQ(step, 2.0);

    // The measurement thread serves the request: the flow waits for Start Test.
    ASSERT_EQ(host.PowerTestRequest().exchange(0), 1);
    GetPowerTestControl().exitFlag = 2;
    std::atomic<int> code{-1};
    std::thread flow([&] { code = PowerTestFlow(m_engine); });
    // A check that ends the test early ends the flow too, so that it fails
    // with its message rather than with the process.
    struct EndFlow
    {
        std::thread& flow;
        ~EndFlow()
        {
            if (!flow.joinable())
                return;
            GetPowerTestControl().exitFlag = 1;
            Page::SignalStartPowerSensorTest();
            flow.join();
        }
    } endFlow{flow};
    ASSERT_TRUE(PollUntil([] { return GetPowerTestControl().exitFlag == 0; }));
    ASSERT_TRUE(host.Press(1864));
    ASSERT_TRUE(PollUntil([&] { return LastMessage() == "Done"; }));

    // Exit Mode answered No changes nothing; Yes ends the test and forgets
    // the test's calibration.
    GetPowerTestControl().calibrated = 1;
    m_answer = platform::kIdNo;
    ASSERT_TRUE(host.Press(1865));
    EXPECT_EQ(host.Active(), Pages::Find<Page>());
    EXPECT_EQ(host.IsPowerTestMode(), 1);
    EXPECT_EQ(GetPowerTestControl().exitFlag.load(), 0);
    EXPECT_EQ(GetPowerTestControl().calibrated.load(), 1);
    EXPECT_EQ(LastMessage(), "Exit the amplifier gain compression test mode?");
    {
        std::lock_guard lock(m_lock);
        EXPECT_EQ(m_lastCaption, "Notice");
        EXPECT_EQ(m_lastType, platform::kMbYesNo | platform::kMbIconWarning) << "Yes and No, a warning icon";
    }
    m_answer = platform::kIdYes;
    ASSERT_TRUE(host.Press(1865));
    flow.join();
    EXPECT_EQ(code.load(), 0);
    EXPECT_EQ(host.IsPowerTestMode(), 0);
    EXPECT_EQ(GetPowerTestControl().calibrated.load(), 0);
    EXPECT_EQ(host.Active(), Pages::Find<CDlgSweepSetup>());

    // At each frequency the result is the first level whose gain has dropped
    // more than 1.1 dB: above the 1 dB point, at most one step past the 1.1 dB one.
    ASSERT_EQ(ch.GetPoints(), 5);
    const double* result = ch.GetTrace(0)->GetFormattedData();
    for (int k = 0; k < 5; ++k)
    {
        const double f = 0.8e9 + k * 0.1e9;
        EXPECT_DOUBLE_EQ(ch.GetStimulusArray()[k], f);
        const double p1 = m_amplifier.CompressionInputDbm(f, 1.0);
        EXPECT_GT(result[k], p1) << k;
        EXPECT_LE(result[k], m_amplifier.CompressionInputDbm(f, kCompressionDropDb) + step + 1e-6) << k;
        EXPECT_LT(m_amplifier.CompressionInputDbm(f, kCompressionDropDb) - p1, 0.5) << k;
    }
}

// The test measures channel 1: entering the mode from another channel makes
// channel 1, trace 1 active, so that Freq Point and the power range the page
// leads to are channel 1's.
TEST_F(PowerTestPage, TheModeWorksOnChannelOne)
{
    MenuTestHost& host = *m_host;
    host.SetChannelCount(2);
    host.Channel(1).SetTraceCount(2);
    host.SetActiveChannelTrace(1, 1);
    host.Channel(0).SetSweepPoints(5, true);
    host.Channel(1).SetSweepPoints(21, true);
    ASSERT_TRUE(host.Press(1104));
    ASSERT_TRUE(host.Press(1940));
    ASSERT_EQ(host.Active(), Pages::Find<Page>());
    EXPECT_EQ(host.GetActiveChannel(), 0);
    EXPECT_EQ(host.Channel(0).GetActiveTrace(), 0);
    EXPECT_EQ(Pages::Find<Page>()->FindKey(1807)->GetValueText(), "5");
    ASSERT_TRUE(host.Press(1807));
    host.Type("11\n");
    EXPECT_EQ(host.Channel(0).GetPoints(), 11);
    EXPECT_EQ(host.Channel(1).GetPoints(), 21);
    host.SetPowerTestMode(0);
    host.PowerTestRequest() = 0;
}
