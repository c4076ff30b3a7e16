// The module access layer against the simulated module behind its bridge
// socket: discovery, the flash's extended-address register, temperature
// conversion, switch codes, identity and module kind.

#include <gtest/gtest.h>

#include "calibration/ecaldata.h"
#include "calibration/ecalmodule.h"
#include "calibration/ecalswitchcodes.h"
#include "platform/usbspibridge.h"
#include "sim/ecalserver.h"
#include "testfolder.h"

namespace
{

// A bridge that lists the given descriptions and opens nothing.
class CListingBridge final : public platform::IUsbSpiBridge
{
  public:
    // The list may be empty or hold duplicates: it is handed out in the given order, so a test
    // decides exactly what discovery sees.
    explicit CListingBridge(std::vector<std::string> names) : m_names(std::move(names)) {}
    int CreateDeviceList(uint32_t* count) override
    {
        *count = uint32_t(m_names.size());
        return 0;
    }
    int GetDeviceInfo(uint32_t index, platform::BridgeInterfaceInfo* info) override
    {
        // The count from CreateDeviceList is the exclusive bound. With four names, index 3 is
        // answered and index 4 gets a nonzero status with info left untouched.
        if (index >= m_names.size())
            return 4;
        info->description = m_names[index];
        return 0;
    }
    // Opening and the calls after it fail with a nonzero status, so a search that succeeds on this
    // bridge can only have gone by the descriptions.
    int OpenByDescription(const std::string&, platform::BridgeHandle*) override { return 2; }
    int Close(platform::BridgeHandle) override { return 4; }
    int SpiMasterInit(platform::BridgeHandle, int, int, int, int, int) override { return 4; }
    int SpiSetDrivingStrength(platform::BridgeHandle, int, int, int) override { return 4; }
    int SpiMasterSetLines(platform::BridgeHandle, int) override { return 4; }
    int SpiWrite(platform::BridgeHandle, const uint8_t*, uint16_t, uint16_t*, bool) override { return 4; }
    int SpiRead(platform::BridgeHandle, uint8_t*, uint16_t, uint16_t*, bool) override { return 4; }
    int SpiReadWrite(platform::BridgeHandle, uint8_t*, const uint8_t*, uint16_t, uint16_t*, bool) override
    {
        return 4;
    }
    int SpiMultiReadWrite(platform::BridgeHandle, uint8_t*, const uint8_t*, uint16_t, uint16_t, uint16_t,
                          uint32_t*) override
    {
        return 4;
    }
    int GpioInit(platform::BridgeHandle, const int[4]) override { return 4; }
    int SetSuspendOut(platform::BridgeHandle, bool) override { return 4; }
    int SetWakeUpInterrupt(platform::BridgeHandle, bool) override { return 4; }
    int GpioWrite(platform::BridgeHandle, int, bool) override { return 4; }

  private:
    std::vector<std::string> m_names;
};

// Each test gets a simulated module reached through the process-wide bridge, so the real access
// functions run unchanged. The bridge and the pause scale are globals and have to be put back, or
// they would leak into later tests of the same binary.
class EcalModuleAccess : public ::testing::Test
{
  protected:
    void SetUp() override { g_EcalPauseScale = 0.0; }
    void TearDown() override
    {
        // The server was built on *m_module, so it goes before the module does.
        m_server.reset();
        m_module.reset();
        platform::SetUsbSpiBridge(nullptr);
        g_EcalPauseScale = 1.0;
    }

    // The module served on a socket and its four interfaces opened.
    void Open(const sim::EcalModuleOptions& options)
    {
        // An ASSERT here returns from Open only; the calling test carries on, which is why its own
        // first step is asserted as well. The server has to listen before EcalFindModule looks
        // through the socket, and the module has to be found before its ports are opened.
        m_module = std::make_unique<sim::CEcalModule>(m_model, options);
        m_server = std::make_unique<sim::CEcalServer>(*m_module);
        const std::string socket = m_folder.Path() + "/ecal.sock";
        ASSERT_TRUE(m_server->Start(socket));
        platform::SetUsbSpiBridge(platform::CreateSimulatedUsbSpiBridge(socket));
        ASSERT_EQ(EcalFindModule(), 1);
        ASSERT_EQ(EcalOpenSensorPort(), 1);
        ASSERT_EQ(EcalOpenFlashPort(), 1);
        ASSERT_EQ(EcalOpenSwitchPort(), 1);
        ASSERT_EQ(EcalOpenGpioPort(), 1);
    }

    // Members are destroyed in reverse order, so the folder with the socket and the model given to
    // the module outlive both module and server.
    TestFolder m_folder;
    sim::CDeviceModel m_model;
    std::unique_ptr<sim::CEcalModule> m_module;
    std::unique_ptr<sim::CEcalServer> m_server;
};

sim::EcalModuleOptions Module(int ports, int variant = 3, std::string serial = "")
{
    sim::EcalModuleOptions o;
    o.ports = ports;
    o.variant = variant;
    o.serial = std::move(serial);
    o.fourPortPoints = 101;
    return o;
}
} // namespace

TEST_F(EcalModuleAccess, FindModuleWantsExactlyOneBridge)
{
    const std::vector<std::string> one = {"FT4222 A", "FT4222 B", "FT4222 C", "FT4222 D"};
    std::vector<std::string> two = one;
    two.insert(two.end(), one.begin(), one.end());
    const std::vector<std::string> missing = {"FT4222 A", "FT4222 B", "FT4222 D"};
    // Four entries, but the last only begins with the right text: neither the number of names nor
    // a prefix match is enough.
    const std::vector<std::string> other = {"FT4222 A", "FT4222 B", "FT4222 C", "FT4222 DD"};
    for (const auto& [names, found] : std::vector<std::pair<std::vector<std::string>, int>>{
             {one, 1}, {two, 0}, {missing, 0}, {other, 0}, {{}, 0}})
    {
        platform::SetUsbSpiBridge(std::make_unique<CListingBridge>(names));
        // The size only labels a failure; 4 stands for both the good list and the one with the
        // wrong last name.
        EXPECT_EQ(EcalFindModule(), found) << names.size();
    }
    // Without a module simulator the bridge finds nothing.
    platform::SetUsbSpiBridge(platform::CreateSimulatedUsbSpiBridge(m_folder.Path() + "/none.sock"));
    EXPECT_EQ(EcalFindModule(), 0);
    EXPECT_EQ(EcalOpenFlashPort(), 0);
}

TEST_F(EcalModuleAccess, TemperatureConversion)
{
    // The values are whole multiples of 1/16 degree, which a float holds exactly, so they can be
    // compared with EXPECT_EQ. The negative ones check that the sign survives the conversion.
    Open(Module(2));
    for (const auto& [celsius, want] : std::vector<std::pair<double, float>>{{50.0, 50.0f},
                                                                             {-0.0625, -0.0625f},
                                                                             {-55.0, -55.0f},
                                                                             {24.0, 24.0f},
                                                                             {0.0, 0.0f},
                                                                             {125.0, 125.0f}})
    {
        m_module->SetTemperature(celsius);
        float t = 99;
        ASSERT_EQ(EcalReadTemperature(&t), 1);
        EXPECT_EQ(t, want) << celsius;
    }
    m_module->SetPlugged(false);
    // 99 is a marker: the 0 found afterwards must have been written by the failing call.
    float t = 99;
    EXPECT_EQ(EcalReadTemperature(&t), 0);
    EXPECT_EQ(t, 0.0f); // a failed read leaves 0
}

// A file serves up to and including 4 degrees above its own temperature: 24.0 still takes 20,
// 24.01 takes 25. Readings far below, such as -10, end at 20 for the two-port module, while the
// four-port one also has a 15 degree file.
TEST_F(EcalModuleAccess, FileTemperatureTable)
{
    EXPECT_EQ(EcalTwoPortFileTemperature(24.0), 20);
    EXPECT_EQ(EcalTwoPortFileTemperature(24.01), 25);
    EXPECT_EQ(EcalTwoPortFileTemperature(-10), 20);
    EXPECT_EQ(EcalTwoPortFileTemperature(34.0), 30);
    EXPECT_EQ(EcalTwoPortFileTemperature(34.5), 35);
    EXPECT_EQ(EcalFourPortFileTemperature(19.0), 15);
    EXPECT_EQ(EcalFourPortFileTemperature(19.5), 20);
    EXPECT_EQ(EcalFourPortFileTemperature(29.0), 25);
}

TEST_F(EcalModuleAccess, ExtendedAddressBitFollowsTheAddress)
{
    Open(Module(4));
    uint8_t b[16];
    // The last 16 bytes below 16 MiB: 0xFFFFF0 + 16 is exactly 0x1000000, so this read must not
    // touch the register.
    ASSERT_EQ(EcalReadFlashExt(0xFFFFF0, b, 16), 1);
    EXPECT_EQ(m_module->ExtendedAddressWrites(), 0);
    ASSERT_EQ(EcalReadFlashExt(0x1000000, b, 16), 1);
    ASSERT_EQ(EcalReadFlashExt(0x19A0000, b, 16), 1);
    EXPECT_EQ(m_module->ExtendedAddressWrites(), 1); // once for both high reads
    EXPECT_EQ(0, std::memcmp(b, m_module->Flash().data() + 0x19A0000, 16));
    // Going back low takes a second write, to clear the bit. Were it left set, this read would
    // return the bytes 16 MiB higher, which the comparison with the flash catches.
    ASSERT_EQ(EcalReadFlashExt(0x20000, b, 16), 1);
    EXPECT_EQ(m_module->ExtendedAddressWrites(), 2);
    EXPECT_EQ(0, std::memcmp(b, m_module->Flash().data() + 0x20000, 16));
}

TEST_F(EcalModuleAccess, SwitchCodesAsTheTablesGiveThem)
{
    Open(Module(2));
    ASSERT_EQ(EcalIdentifyModule(), 1);
    EXPECT_TRUE(EcalIsTwoPortModule());
    EXPECT_EQ(EcalSetSwitchState2(1, 3), 1);
    EXPECT_EQ(EcalSetSwitchState2(2, 5), 1);
    EXPECT_EQ(EcalSetSwitchState2(2, 6), 1);
    // Port 3 and states 7 and 0 lie just outside the accepted ranges. A refused call sends
    // nothing, so the record below holds three codes for six calls, in call order.
    EXPECT_EQ(EcalSetSwitchState2(3, 1), 0);
    EXPECT_EQ(EcalSetSwitchState2(1, 7), 0);
    EXPECT_EQ(EcalSetSwitchState2(1, 0), 0);
    EXPECT_EQ(m_module->SwitchCodes(), (std::vector<sim::Bytes>{{0x20}, {0x0A}, {0x29}}));
}

TEST_F(EcalModuleAccess, FourPortCodesFollowTheVariant)
{
    Open(Module(4, 2, "3EC00150P0000001"));
    ASSERT_EQ(EcalIdentifyModule(), 1);
    EXPECT_EQ(EcalGetModuleKind(), 2);
    EXPECT_EQ(EcalGetModulePortCount(), 4);
    EXPECT_EQ(EcalSetSwitchState4(3, 1), 1);  // open1, any port
    EXPECT_EQ(EcalSetSwitchState4(2, 4), 1);  // load1 of port 2
    EXPECT_EQ(EcalSetSwitchState4(10, 6), 1); // thru 3-4
    // What the first argument may be depends on the state: 5 is no port for state 3, and 4, a
    // valid port elsewhere, is no thru for state 6, where 10 was accepted.
    EXPECT_EQ(EcalSetSwitchState4(5, 3), 0);
    EXPECT_EQ(EcalSetSwitchState4(4, 6), 0);
    EXPECT_EQ(EcalSetSwitchState4(1, 7), 0);
    EXPECT_EQ(m_module->SwitchCodes(), (std::vector<sim::Bytes>{{0x33, 0xCC}, {0xC2, 0xCC}, {0xC3, 0x3C}}));
}

TEST_F(EcalModuleAccess, KindFromTheSerialNumber)
{
    const std::vector<std::pair<std::string, int>> cases = {
        {"2XX0015000000000", 1}, {"5XX0000000000000", 3}, {"9XX0000000000000", 3},
        {"3XX00150ABCDEFGH", 2}, {"4XX00100ABCDEFGH", 1}, {"4XX00101ABCDEFGH", 2},
    };
    for (const auto& [serial, kind] : cases)
    {
        // The variant stays 1 for all cases, so the differing kinds can only come from the serial
        // number. With a leading 4, 00100 gives kind 1 and 00101 gives kind 2.
        Open(Module(4, 1, serial));
        ASSERT_EQ(EcalIdentifyModule(), 1) << serial;
        EXPECT_EQ(EcalGetModuleKind(), kind) << serial;
        EXPECT_EQ(EcalModuleSerial(), serial);
        // The next Open replaces m_module first, which would destroy it under a server still
        // running on it.
        m_server.reset();
    }
}

TEST_F(EcalModuleAccess, ABadHeaderDigestMakesATwoPortModule)
{
    Open(Module(2));
    ASSERT_EQ(EcalIdentifyModule(), 1);
    EXPECT_TRUE(EcalIsTwoPortModule());
    EXPECT_EQ(EcalGetModulePortCount(), 2);
    // The test names no serial number, so the expected one is asked of the simulator.
    EXPECT_EQ(EcalModuleSerial(), m_module->Serial());
}

TEST_F(EcalModuleAccess, OpeningPulsesResetAndRaisesBusy)
{
    Open(Module(2));
    // Exactly one pulse for the whole of Open, which opens four interfaces.
    EXPECT_EQ(m_module->ResetPulses(), 1);
    EXPECT_EQ(m_module->BusyLine(), 1);
    // The 1 returned means success, not the level of the line, which is 0 afterwards.
    EXPECT_EQ(EcalSetBusyLine(0), 1);
    EXPECT_EQ(m_module->BusyLine(), 0);
}
