// Electronic calibration end to end in this process: the simulated module
// behind its bridge socket, the monitor copying its flash into the files,
// the process measuring its states through the engine and the simulator's
// error boxes, and the installed terms checked against known devices.

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "calibration/ecaldata.h"
#include "calibration/ecalmodule.h"
#include "calibration/ecalprocess.h"
#include "calibration_fixture.h"
#include "core/appconfig.h"
#include "core/md5.h"
#include "platform/lebytes.h"
#include "platform/usbspibridge.h"
#include "sim/ecalserver.h"
#include "waitlimit.h"

namespace
{
using CD = std::complex<double>;

const auto kLine = sim::standards::MismatchedLine(35.0, 300e-12);

class EcalSim : public CalibrationSimTest, public IEcalHost
{
  protected:
    void SetUp() override
    {
        CalibrationSimTest::SetUp();
        g_EcalPauseScale = 0.0;
        m_savedFolder = Config().m_strEcalStdDataFolder;
        Config().m_strEcalStdDataFolder = m_files.Path();
        m_socket = m_files.Path() + "/ecal.sock";
        platform::SetUsbSpiBridge(platform::CreateSimulatedUsbSpiBridge(m_socket));
    }

    void TearDown() override
    {
        EcalStopConnectMonitor();
        m_server.reset();
        m_module.reset();
        EcalSetModuleReady(0);
        platform::SetUsbSpiBridge(nullptr);
        Config().m_strEcalStdDataFolder = m_savedFolder;
        g_EcalPauseScale = 1.0;
        EngineState().ecalRunning = 0;
        CalibrationSimTest::TearDown();
    }

    // A module on the bench, served on the socket, found by the monitor.
    void PlugModule(const sim::EcalModuleOptions& options, bool expectReady = true)
    {
        m_module = std::make_unique<sim::CEcalModule>(m_sim.Model(), options);
        m_server = std::make_unique<sim::CEcalServer>(*m_module);
        ASSERT_TRUE(m_server->Start(m_socket));
        EcalStartConnectMonitor(*this);
        if (expectReady)
            ASSERT_TRUE(PollUntil([] { return EcalIsModuleReady() == 1; }));
        else // the monitor tried twice: a whole pass ended with the copy refused
            ASSERT_TRUE(
                PollUntil([this] { return m_module->FlashBytesRead() > 2u * kEcalTwoPortImageBytes; }));
    }

    // A calibration as a key starts it, waited for; the status text it left.
    std::string Calibrate(int kind, int selection)
    {
        m_module->SetOnPorts(true);
        StartEngine();
        EXPECT_EQ(EcalStartProcess(*this, kind, selection, 0, false), EcalStart::Started);
        EcalJoinProcess();
        StopEngine();
        std::lock_guard lock(m_textLock);
        return m_text;
    }

    // IEcalHost, the standard steps' part as the fixture has it
    CChannel* GetChannel(int index) override { return CalibrationSimTest::GetChannel(index); }
    CCalKit* GetCalKit(int index) override { return CalibrationSimTest::GetCalKit(index); }
    int GetTriggerSource() override { return CalibrationSimTest::GetTriggerSource(); }
    void SignalTrigSingle() override { CalibrationSimTest::SignalTrigSingle(); }
    void SetStatusPane(int pane, int shown) override { CalibrationSimTest::SetStatusPane(pane, shown); }
    bool IsMeasurementRunning() override { return CalibrationSimTest::IsMeasurementRunning(); }
    int GetActiveChannel() override { return 0; }
    int GetAnalyzerPortCount() override { return 4; }
    void SetEcalStatusText(const std::string& text) override
    {
        std::lock_guard lock(m_textLock);
        m_text = text;
    }
    void SetEcalStatusState(int) override {}
    void EnableEcalButtons(int) override {}
    void RefreshEcalPages() override { ++m_refreshes; }
    void ResetOpcTaskEnd() override { m_opc = 0; }
    void SignalOpcTaskEnd() override
    {
        m_busyAtEnd = EcalIsBusy();
        m_remotePendingAtEnd = m_remotePending.load();
        m_opc = 1;
    }
    void SetEcalRunning(int channel) override { EngineState().ecalRunning = channel; }
    void SetEcalRemotePending(int on) override { m_remotePending = on; }

    // Sweeps the two-port device between a and b; the largest complex error
    // of the four corrected parameters.
    double TwoPortError(int a, int b, const sim::TwoPortFunction& dut)
    {
        m_module->SetOnPorts(false);
        m_sim.Model().SetDevice(sim::CDeviceUnderTest{});
        m_sim.Model().SetTwoPort(a, b, dut);
        const std::string sa = std::to_string(a), sb = std::to_string(b);
        SetTraces({"S" + sa + sa, "S" + sb + sa, "S" + sa + sb, "S" + sb + sb}, "Smith(Re/Im)");
        EXPECT_EQ(Sweep(), 0);
        double worst = 0;
        worst = std::max(worst, Compare(0, [&](double f) { return dut(f).s11; }).complex);
        worst = std::max(worst, Compare(1, [&](double f) { return dut(f).s21; }).complex);
        worst = std::max(worst, Compare(2, [&](double f) { return dut(f).s12; }).complex);
        worst = std::max(worst, Compare(3, [&](double f) { return dut(f).s22; }).complex);
        return worst;
    }

    double ReflectionError(int port, CD gamma)
    {
        m_module->SetOnPorts(false);
        m_sim.Model().SetDevice(sim::CDeviceUnderTest{});
        m_sim.Model().SetOnePort(port, sim::standards::Reflect(gamma));
        SetTraces({"S" + std::to_string(port) + std::to_string(port)}, "Smith(Re/Im)");
        EXPECT_EQ(Sweep(), 0);
        return Compare(0, [&](double) { return gamma; }).complex;
    }

    // A full two-port ECal of ports 1 and 2 and then a one-port ECal of
    // port 2, the module on ports 1 and 2: the calibrated pairs the channel
    // lists then. The one-port set corrects port 2 either way.
    std::vector<std::pair<int, int>> PairsAfterAOnePortCalOverAPairCal()
    {
        EXPECT_EQ(Calibrate(2, 12), kEcalDone);
        EXPECT_EQ(m_channel->GetCalPorts(), (std::vector<std::pair<int, int>>{{1, 2}}));
        EXPECT_EQ(Calibrate(1, 2), kEcalDone);
        EXPECT_EQ(m_channel->GetCalMethod(), 4);
        EXPECT_LT(ReflectionError(2, std::polar(0.6, 1.1)), 1e-3);
        return m_channel->GetCalPorts();
    }

    TestFolder m_files;
    std::string m_savedFolder, m_socket;
    std::unique_ptr<sim::CEcalModule> m_module;
    std::unique_ptr<sim::CEcalServer> m_server;
    std::mutex m_textLock;
    std::string m_text;
    std::atomic<int> m_refreshes{0}, m_opc{-1};
    // The process as the operation's end found it.
    std::atomic<int> m_remotePending{0};
    std::atomic<bool> m_busyAtEnd{true};
    std::atomic<int> m_remotePendingAtEnd{-1};
};

sim::EcalModuleOptions TwoPortModule(std::array<int, 4> cabling = {1, 2, 0, 0})
{
    sim::EcalModuleOptions o;
    o.ports = 2;
    o.cabling = cabling;
    return o;
}

sim::EcalModuleOptions FourPortModule(std::array<int, 4> cabling = {1, 2, 3, 4})
{
    sim::EcalModuleOptions o;
    o.ports = 4;
    o.cabling = cabling;
    return o;
}
} // namespace

TEST_F(EcalSim, TwoPortFilesAreTheSerialAndTheFlashImages)
{
    PlugModule(TwoPortModule());
    EXPECT_TRUE(EcalIsTwoPortModule());
    EXPECT_EQ(EcalGetModulePortCount(), 2);
    const std::string& flash = std::string(m_module->Flash().begin(), m_module->Flash().end());
    for (const auto& image : m_module->Images())
    {
        const std::string file = Slurp(m_files.Path() + "/" + EcalTwoPortFileName(image.temperature));
        EXPECT_EQ(file, m_module->Serial() + flash.substr(image.address, image.size)) << image.temperature;
        EXPECT_EQ(file.size(), 1920152u);
    }
    // A module connected again finds its files valid: only its serial number is read.
    const uint64_t first = m_module->FlashBytesRead();
    EXPECT_GE(first, 4u * 1920136u);
    m_module->SetPlugged(false);
    ASSERT_TRUE(PollUntil([] { return EcalIsModuleReady() == 0; }));
    m_module->SetPlugged(true);
    ASSERT_TRUE(PollUntil([] { return EcalIsModuleReady() == 1; }));
    EXPECT_LE(m_module->FlashBytesRead() - first, 33u + 16u);

    // A file is read whole up to four times the size the program writes
    // (whatever follows the image is not looked at) and refused beyond,
    // unread; sparse here, so nothing is written to make it.
    constexpr uint64_t kWritten = 1920152;
    constexpr uint64_t kBoundFactor = 4;
    const std::string path =
        m_files.Path() + "/" + EcalTwoPortFileName(m_module->Images().front().temperature);
    for (const uint64_t size : {kWritten, kBoundFactor * kWritten, kBoundFactor * kWritten + 1})
    {
        ASSERT_EQ(::truncate(path.c_str(), off_t(size)), 0);
        EXPECT_EQ(EcalCheckTwoPortFile(path, m_module->Serial()), size <= kBoundFactor * kWritten ? 1 : 0)
            << size;
    }
}

TEST_F(EcalSim, FourPortFilesHoldNoFrequencyBlockAndHighImagesUseTheExtendedBit)
{
    PlugModule(FourPortModule());
    EXPECT_FALSE(EcalIsTwoPortModule());
    EXPECT_EQ(EcalGetModulePortCount(), 4);
    EXPECT_EQ(EcalGetModuleKind(), 3); // serial number beginning with 5
    const std::string flash(m_module->Flash().begin(), m_module->Flash().end());
    for (const auto& image : m_module->Images())
        EXPECT_EQ(Slurp(m_files.Path() + "/" + EcalFourPortFileName(image.temperature)),
                  m_module->Serial() + flash.substr(image.address, image.size))
            << image.temperature;
    // The 25 degree image crosses 16 MiB: the bit is set there and stays for 30 and 35.
    EXPECT_EQ(m_module->ExtendedAddressWrites(), 1);
}

TEST_F(EcalSim, DamagedImagesAreRefusedAndNothingIsInstalled)
{
    for (auto damage : {sim::EcalModuleOptions::Damage::Digest, sim::EcalModuleOptions::Damage::Points})
    {
        auto options = TwoPortModule();
        options.damage = damage;
        PlugModule(options, false);
        EXPECT_EQ(EcalIsModuleReady(), 0);
        EXPECT_FALSE(std::filesystem::exists(m_files.Path() + "/" + EcalTwoPortFileName(25)));
        EXPECT_EQ(Calibrate(2, 12), kEcalError);
        EXPECT_EQ(m_opc.load(), 1);
        EXPECT_EQ(m_channel->IsCorrectionOn(), 0);
        EXPECT_EQ(m_channel->GetCalSet(CChannel::CalSlot::FullTwoPort, 0), nullptr);
        EcalStopConnectMonitor();
        m_server.reset();
        m_module.reset();
    }
}

TEST_F(EcalSim, APointCountOutOfRangeUnderARightDigestIsADamagedFile)
{
    std::vector<uint8_t> image(kEcalTwoPortImageBytes, 0);
    auto seal = [&](int32_t n, double first, double last)
    {
        le::PutI32(image.data(), n);
        le::PutF64(image.data() + 8, first);
        le::PutF64(image.data() + 16, last);
        MD5Context c;
        MD5Init(&c);
        MD5Update(&c, image.data(), kEcalTwoPortImageBytes - 16);
        MD5Final(image.data() + kEcalTwoPortImageBytes - 16, &c);
        return EcalTwoPortImageValid(image.data());
    };
    EXPECT_TRUE(seal(2, 1e6, 2e6));
    EXPECT_TRUE(seal(20001, 1e6, 2e6));
    EXPECT_FALSE(seal(1, 1e6, 2e6));
    EXPECT_FALSE(seal(20002, 1e6, 2e6));
    EXPECT_FALSE(seal(0, 1e6, 2e6));
    EXPECT_FALSE(seal(401, 2e6, 1e6)); // descending
    EXPECT_FALSE(seal(401, 1e6, 1e6));
}

// A client goes on as soon as the operation ends: its next calibration is
// not refused as one in progress, and a bus-triggered sweep's end is not
// taken for the calibration's. Both for a calibration that succeeds and for
// one that fails.
TEST_F(EcalSim, TheOperationEndsOnceTheProcessIsOver)
{
    PlugModule(TwoPortModule());
    StartEngine();
    for (const auto& [kind, selection, outcome] :
         {std::tuple{1, 1, kEcalDone}, std::tuple{1, 3, kEcalErrorConnect}})
    {
        m_busyAtEnd = true;
        m_remotePendingAtEnd = -1;
        m_module->SetOnPorts(true);
        ASSERT_EQ(EcalStartProcess(*this, kind, selection, 0, true), EcalStart::Started);
        EXPECT_EQ(m_remotePending.load(), 1);
        EcalJoinProcess();
        {
            std::lock_guard lock(m_textLock);
            EXPECT_EQ(m_text, outcome);
        }
        EXPECT_EQ(m_opc.load(), 1);
        EXPECT_FALSE(m_busyAtEnd.load()) << selection;
        EXPECT_EQ(m_remotePendingAtEnd.load(), 0) << selection;
    }
    StopEngine();
}

TEST_F(EcalSim, TwoPortModuleTwoPortCalCorrectsAKnownDevice)
{
    PlugModule(TwoPortModule());
    ASSERT_EQ(Calibrate(2, 12), kEcalDone);
    EXPECT_EQ(m_opc.load(), 1);
    EXPECT_EQ((EcalPortAssignment()), (std::array<int, 4>{1, 2, 0, 0}));
    EXPECT_EQ(m_channel->IsCorrectionOn(), 1);
    EXPECT_EQ(m_channel->GetCalMethod(), 6);
    EXPECT_LT(TwoPortError(1, 2, kLine), 1e-3);
}

TEST_F(EcalSim, TwoPortModuleOnPortsTwoAndThreeCalibratesThatPairWhateverKey)
{
    // Module port 1 on test port 3, module port 2 on test port 2: swapped.
    PlugModule(TwoPortModule({3, 2, 0, 0}));
    ASSERT_EQ(Calibrate(2, 12), kEcalDone);
    EXPECT_EQ((EcalPortAssignment()), (std::array<int, 4>{0, 2, 1, 0}));
    EXPECT_EQ(m_channel->GetTwoPortCalPair(), 3); // 2-3
    EXPECT_LT(TwoPortError(2, 3, kLine), 1e-3);
}

TEST_F(EcalSim, OnePortCalOfAPortTheModuleIsNotOnIsErrorConnect)
{
    PlugModule(TwoPortModule({1, 3, 0, 0}));
    EXPECT_EQ(Calibrate(1, 2), kEcalErrorConnect);
    EXPECT_EQ(m_channel->IsCorrectionOn(), 0);
    ASSERT_EQ(Calibrate(1, 3), kEcalDone);
    EXPECT_EQ(m_channel->GetCalMethod(), 4);
    EXPECT_LT(ReflectionError(3, std::polar(0.6, 1.1)), 1e-3);
}

// A one-port ECal of a port that a full two-port calibration covers: the
// four-port module's clears the pair's listing, the two-port module's keeps
// it beside the new one-port set.
TEST_F(EcalSim, AOnePortCalWithTheTwoPortModuleKeepsThePortsPairCalibration)
{
    PlugModule(TwoPortModule());
    EXPECT_EQ(PairsAfterAOnePortCalOverAPairCal(), (std::vector<std::pair<int, int>>{{1, 2}}));
}

TEST_F(EcalSim, AOnePortCalWithTheFourPortModuleClearsThePortsPairCalibration)
{
    PlugModule(FourPortModule());
    EXPECT_EQ(PairsAfterAOnePortCalOverAPairCal(), (std::vector<std::pair<int, int>>{}));
}

TEST_F(EcalSim, FourPortModulePermutedCablingFourPortCal)
{
    // Module ports 1-4 on test ports 3, 1, 4, 2.
    PlugModule(FourPortModule({3, 1, 4, 2}));
    ASSERT_EQ(Calibrate(4, 1234), kEcalDone);
    EXPECT_EQ((EcalPortAssignment()), (std::array<int, 4>{2, 4, 1, 3}));
    EXPECT_EQ(m_channel->GetCalMethod(), 8);
    EXPECT_LT(TwoPortError(1, 2, kLine), 1e-3);
    EXPECT_LT(TwoPortError(3, 4, kLine), 1e-3);
    EXPECT_LT(TwoPortError(2, 3, kLine), 1e-3);
}

TEST_F(EcalSim, FourPortModuleOnePortAndThreePortCals)
{
    PlugModule(FourPortModule({2, 1, 3, 0}));
    ASSERT_EQ(Calibrate(1, 1), kEcalDone);
    EXPECT_LT(ReflectionError(1, std::polar(0.3, -2.0)), 1e-3);
    // Module port 4 is on no test port: 1-2-4 is not all cabled.
    EXPECT_EQ(Calibrate(3, 124), kEcalErrorConnect);
    ASSERT_EQ(Calibrate(3, 123), kEcalDone);
    EXPECT_EQ(m_channel->GetCalMethod(), 7);
    EXPECT_EQ(m_channel->GetThreePortCalSet(), 0);
    EXPECT_LT(TwoPortError(1, 3, kLine), 1e-3);
}

TEST_F(EcalSim, ThreePortCalOfPortsNamedOutOfOrder)
{
    // As a remote client may name them: 4, 3, 1 measures the pairs 3-4,
    // 1-4 and 1-3, and the calibration still lists them as 1-3, 1-4, 3-4.
    PlugModule(FourPortModule({4, 0, 1, 3}));
    ASSERT_EQ(Calibrate(3, 431), kEcalDone);
    EXPECT_EQ(m_channel->GetCalMethod(), 7);
    EXPECT_EQ(m_channel->GetThreePortCalSet(), 2); // 1-3-4
    EXPECT_EQ(m_channel->CopyCalPorts(), (std::vector<std::pair<int, int>>{{1, 3}, {1, 4}, {3, 4}}));
    EXPECT_LT(TwoPortError(1, 3, kLine), 1e-3);
    EXPECT_LT(TwoPortError(3, 4, kLine), 1e-3);
}

TEST_F(EcalSim, ManualTriggerEverySweepIsTriggeredAfterItsRequest)
{
    // A trigger raised before its request can be taken by a sweep that
    // does not serve it; the calibration then waits for one that never comes.
    g_CalStandardWaitLimitMs = kWaitLimitMs;
    m_host.SetTriggerSource(int(TriggerSource::Manual));
    for (bool twoPortModule : {true, false})
    {
        PlugModule(twoPortModule ? TwoPortModule() : FourPortModule());
        m_singleTriggers = 0;
        m_pendingAtTrigger = false;
        ASSERT_EQ(Calibrate(2, 12), kEcalDone) << twoPortModule;
        // Two ports checked for each module port in open1 and load2, four
        // states of each of the two ports, four thru sweeps.
        const int checks = twoPortModule ? 2 * 2 * 4 : 4 * 2 * 2;
        EXPECT_EQ(m_singleTriggers, checks + 2 * 4 + 4) << twoPortModule;
        EXPECT_TRUE(m_pendingAtTrigger) << twoPortModule;
        m_host.SetTriggerSource(int(TriggerSource::Internal)); // the device swept freely
        EXPECT_LT(TwoPortError(1, 2, kLine), 1e-3) << twoPortModule;
        m_host.SetTriggerSource(int(TriggerSource::Manual));
        EcalStopConnectMonitor();
        m_server.reset();
        m_module.reset();
        EcalSetModuleReady(0);
    }
}

TEST_F(EcalSim, APowerSweepTakesTheCharacterisationAtTheCwFrequency)
{
    // The points' stimulus values are power levels; the module's states
    // are those of the CW frequency, well away from its grid's first point.
    m_channel->SetCwFrequency(2.5e9);
    ASSERT_EQ(m_channel->SetSweepType(SweepType::PowerSweep), 1);
    PlugModule(FourPortModule());
    ASSERT_EQ(Calibrate(1, 2), kEcalDone);
    EXPECT_LT(ReflectionError(2, std::polar(0.7, -0.9)), 1e-3);
}

TEST_F(EcalSim, AStimulusChangedDuringTheProcessInstallsNothing)
{
    // The states are measured sweep by sweep: once the channel's points
    // change, the sweeps after it measure other frequencies than those the
    // terms are worked out for. Points that come back at the next sweep
    // leave the process's end on its own points, but one state was
    // measured on the others.
    g_CalStandardWaitLimitMs = kWaitLimitMs;
    PlugModule(TwoPortModule());
    ASSERT_EQ(Calibrate(2, 12), kEcalDone);
    CCalSet* before = m_channel->GetCalSet(CChannel::CalSlot::FullTwoPort, 0);
    ASSERT_NE(before, nullptr);
    m_host.SetTriggerSource(int(TriggerSource::Manual));
    // Sixteen connection-check sweeps, then the states: the change comes
    // with the trigger of the fourth state sweep.
    constexpr int kChangeAt = 16 + 4;
    for (bool revert : {false, true})
    {
        m_singleTriggers = 0;
        m_alongTrigger = [this, revert]
        {
            if (m_singleTriggers == kChangeAt)
                m_channel->SetStartStimulus(1.5e9, true);
            else if (revert && m_singleTriggers == kChangeAt + 1)
                m_channel->SetStartStimulus(10e6, true);
        };
        EXPECT_EQ(Calibrate(2, 12), kEcalError) << revert;
        m_alongTrigger = nullptr;
        EXPECT_EQ(m_channel->GetCalSet(CChannel::CalSlot::FullTwoPort, 0), before) << revert;
        EXPECT_EQ(m_channel->IsCorrectionOn(), 1) << revert;
        m_channel->SetStartStimulus(10e6, true);
    }
    m_host.SetTriggerSource(int(TriggerSource::Internal));
    EXPECT_LT(TwoPortError(1, 2, kLine), 1e-3);
}

TEST_F(EcalSim, AFailingPairLeavesThePreviousCalibration)
{
    PlugModule(FourPortModule());
    ASSERT_EQ(Calibrate(2, 12), kEcalDone);
    CCalSet* before = m_channel->GetCalSet(CChannel::CalSlot::FullTwoPort, 0);
    ASSERT_NE(before, nullptr);
    // The switch controller fails at the second pair's thru: 8 check, 16
    // state and one thru command go through.
    m_module->SetSwitchFailureAfter(25);
    EXPECT_EQ(Calibrate(4, 1234), kEcalError);
    EXPECT_EQ(m_channel->GetCalSet(CChannel::CalSlot::FullTwoPort, 0), before);
    EXPECT_EQ(m_channel->GetCalMethod(), 6);
    EXPECT_EQ(m_channel->IsCorrectionOn(), 1);
}

TEST_F(EcalSim, OneProcessAtATime)
{
    PlugModule(TwoPortModule());
    m_pretendRunning = true; // requests wait, nobody serves them
    g_CalStandardWaitLimitMs = kWaitLimitMs;
    ASSERT_EQ(EcalStartProcess(*this, 2, 12, 0, false), EcalStart::Started);
    EXPECT_EQ(EcalStartProcess(*this, 1, 1, 0, true), EcalStart::Busy);
    EXPECT_EQ(EcalStartProcess(*this, 3, 123, 0, true), EcalStart::Refused); // a two-port module
    EXPECT_TRUE(EcalIsBusy());
    m_pretendRunning = false; // the wait gives up
    EcalJoinProcess();
    EXPECT_FALSE(EcalIsBusy());
}
