// The device command layer against the instrument simulator, through the
// real usblink and its simulator seam.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "device/devicecommands.h"
#include "device/devicecommandtable.h"
#include "device/deviceconnect.h"
#include "device/devicelink.h"
#include "device/versionblock.h"
#include "model/instrumentvalues.h"
#include "sim/simulated_instrument.h"

using simtest::SimulatorFixture;
using Header = std::array<int64_t, 3>;

namespace
{

// Runs the device command functions against a simulated instrument and compares what reached it
// with the expected requests. Most tests connect first, which also empties the request log and the
// list of pauses, then call commands and check three records: the request headers as command,
// middle number and length, the data sent with them, and the pauses made. Replies, limits,
// identity and faults are set on the simulator before the call under test. Instrument() is shared
// state: values that one step stores there, such as the firmware version or port count, steer the
// steps after it.
class DeviceCommands : public SimulatorFixture
{
  protected:
    void Connect()
    {
        // A fatal assertion leaves only the function it stands in, so after a failed connection
        // the calling test is marked failed but its body still runs on.
        ASSERT_EQ(ConnectAndBootCheck(), 0);
        // The connection itself makes three requests and a 50 ms pause. Dropping both lets a
        // test's expected lists begin with its own first call.
        m_sim.ClearRequests();
        m_sleeps.clear();
    }

    // Gives empty data both when nothing was requested and when the last request carried none, so
    // a check for empty data needs a header check beside it.
    sim::Bytes LastData() const
    {
        const auto r = m_sim.Requests();
        return r.empty() ? sim::Bytes{} : r.back().data;
    }
};

} // namespace

TEST_F(DeviceCommands, ConnectChecksBootReadsVersionAndClearsTheRecoupFlag)
{
    ASSERT_EQ(ConnectAndBootCheck(), 0);
    EXPECT_TRUE(IsUsbLinkMode());
    EXPECT_TRUE(IsDeviceOpen(0));
    EXPECT_FALSE(IsDeviceOpen(1));
    // The order matters: the boot check comes first, the version block of 160 bytes next, and the
    // recoup flag is written as 0 last.
    EXPECT_EQ(Headers(), (std::vector<Header>{{34, 0, 1}, {1, 0, 160}, {45, 0, 8}}));
    // The exact bytes of the boot check's header.
    const auto first = m_sim.Requests().front().headerBytes;
    // The header is 12 bytes, three 32-bit numbers with the low byte first: 34 at byte 0, 0 at
    // byte 4 and the length 1 at byte 8.
    EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.end()),
              (std::vector<uint8_t>{34, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(m_sleeps, std::vector<int>{50});
    EXPECT_EQ(VersionField(3), "1.04.45");
    DeriveFirmwareVersion();
    EXPECT_EQ(Instrument().firmwareVersion, 10445);
    CloseInstrumentLink();
    EXPECT_FALSE(IsDeviceOpen(0));
}

TEST_F(DeviceCommands, FirmwareVersionNumberFromTheVersionText)
{
    // The number is made of the digits alone, read in order: "1.04.45" gives 10445 with the zero
    // of 04 kept, and the letters of "v2.04.70b" drop out to leave 20470. Text without digits
    // gives 0.
    const std::pair<const char*, int> cases[] = {
        {"V1.2.3", 123}, {"1.04.45", 10445}, {"", 0}, {"v2.04.70b", 20470}};
    for (const auto& [text, number] : cases)
    {
        // Has to be set before connecting, because the version block is read during the connection
        // and the number is derived from that stored block.
        m_sim.SetFirmwareVersion(text);
        ASSERT_EQ(ConnectAndBootCheck(), 0);
        DeriveFirmwareVersion();
        EXPECT_EQ(Instrument().firmwareVersion, number) << text;
        CloseInstrumentLink();
    }
    // The last case left 20470 behind, so a result of 0 shows that the number is worked out anew
    // from the cleared block.
    std::fill(std::begin(Instrument().versionBlock), std::end(Instrument().versionBlock), 0);
    DeriveFirmwareVersion();
    EXPECT_EQ(Instrument().firmwareVersion, 0);
}

TEST_F(DeviceCommands, WaitsWhileTheSignalProcessorBootsWithinABound)
{
    m_sim.SetBootingReplies(2);
    ASSERT_EQ(ConnectAndBootCheck(), 0);
    // Each booting reply costs one wait of 35 s and one log line. The third check passes, and the
    // 50 ms pause of a normal connection follows.
    EXPECT_EQ(m_sleeps, (std::vector<int>{35000, 35000, 50}));
    EXPECT_EQ(UsbLogLines(), (std::vector<std::string>{"Dsp bootting", "Dsp bootting"}));
    CloseInstrumentLink();

    // Without a bound on the phase, each attempt stops after its checks.
    m_sleeps.clear();
    m_sim.SetBootingReplies(1000);
    // The bound is far beyond the sum of the waits, so the number of checks ends the attempt.
    ConnectPhase unbounded(1000000000);
    EXPECT_EQ(ConnectAndBootCheck(unbounded), 1);
    // There is no wait after the last check, hence one wait fewer than checks, and no 50 ms pause
    // because the connection never gets that far.
    EXPECT_EQ(m_sleeps, std::vector<int>(kMaxBootChecks - 1, 35000));
}

TEST_F(DeviceCommands, AnInstrumentThatNeverBootsEndsTheConnectionPhaseWithinItsBound)
{
    m_sim.SetBootingReplies(1000000);
    ::setenv("ORVIX_CONNECT_LIMIT_MS", "100000", 1);
    // The limit is read from the environment, so it has to be set before this call. It is removed
    // before the first assertion, so that a failing one cannot leave it set for later tests.
    const int result = ConnectInstrumentWithRetries();
    ::unsetenv("ORVIX_CONNECT_LIMIT_MS");
    EXPECT_EQ(result, 1);
    long long slept = 0;
    for (int ms : m_sleeps)
        slept += ms;
    // Two full boot waits, the third cut to what the bound leaves.
    ASSERT_EQ(m_sleeps.size(), 3u);
    EXPECT_EQ(m_sleeps[0], 35000);
    EXPECT_EQ(m_sleeps[1], 35000);
    // Two waits use 70000 of the 100000 ms, which leaves at most 30000 for the third. The real
    // time spent on the checks comes off that too, so the test accepts anything above 25000.
    EXPECT_GT(m_sleeps[2], 25000);
    EXPECT_LE(slept, 100000);
    const auto lines = UsbLogLines();
    // One line for each of the three booting replies, then the line that gives up.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "Dsp bootting");
    EXPECT_EQ(lines[3], "Instrument connection given up after 100 s");
}

TEST_F(DeviceCommands, EveryCommandSendsItsHeaderAndData)
{
    Connect();
    // A full sweep record takes 64 bytes a point, so this holds the largest read in the table
    // below.
    uint8_t buffer[kSweepRecordBufferPoints * 64] = {};
    uint8_t trigger[16];
    // Sixteen different values, 0xa0 to 0xaf, make a lost or swapped byte show up in the
    // comparison.
    for (int i = 0; i < 16; ++i)
        trigger[i] = static_cast<uint8_t>(0xa0 + i);
    // Starts at a value other than the expected 1, so the check after the loop proves that the
    // poll wrote its answer.
    int done = -1;
    bool changed = false;

    struct Case
    {
        const char* name;
        std::function<int()> call;
        Header header;
        sim::Bytes data;
    };
    // For reads the length is the size of the reply and no data go out; for writes with data it is
    // the size of the data. The middle number can be a flash address, as with command 29, or tell
    // uses of one command apart: 60 with 0 polls the sweep, 60 with 16 starts the capture. Output
    // on is sent as 0 and off as 1. The 5000 points asked for are cut to 401, and 401 x 64 is
    // 25664 bytes.
    const Case cases[] = {
        {"version", [] { return ReadVersionInfo(); }, {1, 0, 160}, {}},
        {"limits", [&] { return ReadFrequencyLimits(buffer); }, {56, 0, 32}, {}},
        {"identity", [&] { return ReadESN(buffer); }, {31, 0, 56}, {}},
        {"file table", [&] { return ReadFatInfo(buffer); }, {29, 4096, 408}, {}},
        {"power recoup header",
         [&] { return ReadPowerRecoupHeader(buffer, 1024); },
         {29, 0x200000, 1024},
         {}},
        {"reference recoup header", [&] { return ReadArRecoupHeader(buffer, 100); }, {29, 0x280000, 100}, {}},
        {"sweep data", [&] { return ReadSweepData(buffer, 0, 3); }, {25, 1, 192}, {}},
        {"sweep data short", [&] { return ReadSweepDataShort(buffer, 0, 401); }, {25, 1, 16040}, {}},
        {"sweep data capped", [&] { return ReadSweepData(buffer, 0, 5000); }, {25, 1, 25664}, {}},
        {"sweep done", [&] { return PollSweepDone(&done); }, {60, 0, 1}, {}},
        {"recoup flag on", [] { return WriteCalRecoupFlag(1); }, {45, 1, 8}, {}},
        {"exit notice", [] { return SendExitNotice(); }, {43, 0, 1}, {1}},
        {"rf on", [] { return SetRfOutputOn(); }, {47, 0, 1}, {0}},
        {"rf off", [] { return SetRfOutputOff(); }, {47, 0, 1}, {1}},
        {"trigger",
         [&] { return SendTriggerSettings(3, trigger); },
         {48, 3, 16},
         sim::Bytes(trigger, trigger + 16)},
        {"reference", [] { return SetReferenceOscillator(1); }, {52, 0, 1}, {1}},
        {"start iq", [] { return StartIqCapture(); }, {60, 16, 1}, {1}},
    };
    // The instrument serves sweep data only for the points of a sweep it was given.
    SweepSetupRecord setup;
    setup.sweepType = 1;
    setup.segmentCount = 1;
    // The 401 points cover the largest read in the table, since the longer request is cut to that
    // number.
    setup.segments[0] = {1000.0, 2000.0, 47.0, 0.0, 0.0, 0.0, 0, 2000, 401, 0};
    // With a time scale of 0 the simulated sweep takes no time, so the poll in the table finds it
    // finished.
    m_sim.SetSweepTimeScale(0.0);
    m_sim.ClearRequests();
    ASSERT_EQ(SetSweepParameters(setup, 0), 0);
    // The write can return before the simulator has logged it. Without this wait it could turn up
    // in the list of the first case, after that list was cleared.
    ASSERT_TRUE(m_sim.WaitForRequests(1));
    for (const Case& c : cases)
    {
        m_sim.ClearRequests();
        EXPECT_EQ(c.call(), 0) << c.name;
        EXPECT_EQ(Headers(1), std::vector<Header>{c.header}) << c.name;
        EXPECT_EQ(LastData(), c.data) << c.name;
    }
    EXPECT_EQ(done, 1);
    EXPECT_EQ(m_sim.TriggerSource(), 3);
    EXPECT_EQ(m_sim.ReferenceSource(), 1);
    EXPECT_TRUE(m_sim.ExitNoticeReceived());

    m_sim.ClearRequests();
    // Connecting does not read the identity, so this first reading counts as a change, and a
    // change is what makes the limits request follow.
    ReadInstrumentIdentity(Instrument(), &changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(Headers(), (std::vector<Header>{{31, 0, 56}, {56, 0, 32}}));
}

TEST_F(DeviceCommands, AHeldReferenceSourceGoesOutBeforeAnyLaterRequest)
{
    using Clock = std::chrono::steady_clock;
    Connect();
    // The pause takes real time, so that a request the caller makes at once
    // would overtake the reference source if the link were not held.
    Clock::time_point pausedAt;
    SetDeviceSleepFunction(
        [&](int ms)
        {
            pausedAt = Clock::now();
            m_sleeps.push_back(ms);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        });
    // Taken before the request rather than after it, so the quiet time computed below can only
    // come out too long, never too short.
    const Clock::time_point beforeLastRequest = Clock::now();
    bool changed = false;
    ReadInstrumentIdentity(Instrument(), &changed);
    m_sim.ClearRequests();
    // The link has to be held by the time this returns. The output command on the next line then
    // waits, and the header list shows 52 ahead of 47.
    std::future<int> sent = SetReferenceOscillatorHeld(1);
    EXPECT_EQ(SetRfOutputOff(), 0);
    EXPECT_EQ(sent.get(), 0);
    EXPECT_EQ(Headers(2), (std::vector<Header>{{52, 0, 1}, {47, 0, 1}}));
    EXPECT_EQ(m_sim.ReferenceSource(), 1);
    // The pause is what is left of 400 ms of link quiet after the last request.
    ASSERT_EQ(m_sleeps.size(), 1u);
    const auto quietAtMost =
        std::chrono::duration_cast<std::chrono::milliseconds>(pausedAt - beforeLastRequest).count();
    EXPECT_LE(m_sleeps[0], 400);
    // If 3 ms passed between the two clock readings, the pause has to lie between 397 and 400 ms.
    EXPECT_GE(m_sleeps[0], 400 - quietAtMost);

    // A link quiet for the whole pause already: the write goes out at once.
    m_sleeps.clear();
    m_sim.ClearRequests();
    const Clock::time_point lastRequestDone = Clock::now();
    // One millisecond more than the 400 needed, so that rounding down to whole milliseconds still
    // counts the pause as over. The loop sleeps again should the thread wake early.
    while (Clock::now() < lastRequestDone + std::chrono::milliseconds(401))
        std::this_thread::sleep_until(lastRequestDone + std::chrono::milliseconds(401));
    EXPECT_EQ(SetReferenceOscillatorHeld(0).get(), 0);
    EXPECT_EQ(Headers(1), (std::vector<Header>{{52, 0, 1}}));
    EXPECT_TRUE(m_sleeps.empty());
    EXPECT_EQ(m_sim.ReferenceSource(), 0);
}

TEST_F(DeviceCommands, IdentityAndLimitsFollowTheInstrumentsAnswers)
{
    Connect();
    // The power limits are cut towards zero to whole numbers: -45.7 becomes -45 and 7.9 becomes 7,
    // where rounding would give -46 and 8.
    m_sim.SetLimits(300e3, 6e9, -45.7, 7.9);
    bool changed = false;
    ReadInstrumentIdentity(Instrument(), &changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(Instrument().identity.modelId, 8004);
    EXPECT_EQ(Instrument().portCount, 4);
    // Each pair of ports counts once: 4 x 3 / 2 is 6, and for the two-port model below it is 1.
    EXPECT_EQ(Instrument().portPairCount, 6);
    EXPECT_EQ(Instrument().minFrequency, 300e3);
    EXPECT_EQ(Instrument().maxFrequency, 6e9);
    // Fits a grid of 100 kHz steps with both ends counted: (6e9 - 300e3) / 100e3 is 59997 steps,
    // so 59998 points.
    EXPECT_EQ(Instrument().gridPointTotal, 59998);
    EXPECT_EQ(Instrument().minSourcePower, -45);
    EXPECT_EQ(Instrument().maxSourcePower, 7);
    EXPECT_EQ(Instrument().portEnabled[3], 1);

    // Same model, module type and variant: no change, limits not read again.
    sim::SimIdentity same;
    same.hardwareWord1 = 99;
    m_sim.SetIdentity(same);
    m_sim.ClearRequests();
    ReadInstrumentIdentity(Instrument(), &changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(Headers(), (std::vector<Header>{{31, 0, 56}}));

    // No limit block (hardware word 2 = -1): limits stay.
    sim::SimIdentity twoPort{8002, 1, -1, 1081, 0, 0, 3, 24, 0};
    m_sim.SetIdentity(twoPort);
    m_sim.ClearRequests();
    ReadInstrumentIdentity(Instrument(), &changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(Instrument().portCount, 2);
    EXPECT_EQ(Instrument().portPairCount, 1);
    EXPECT_EQ(Headers(), (std::vector<Header>{{31, 0, 56}}));
    EXPECT_EQ(Instrument().maxFrequency, 6e9);
    // Until this call the power limits are still the -45 and 7 of the first instrument. The
    // model's own limits replace them here, and the last case below relies on the -20 and 10.
    ApplyModelLimits(Instrument());
    EXPECT_EQ(Instrument().minSourcePower, -20);
    EXPECT_EQ(Instrument().maxSourcePower, 10);
    EXPECT_EQ(Instrument().modelMinFrequency, 100000.0);

    // A minimum power of exactly 0 keeps the power limits.
    m_sim.SetIdentity(sim::SimIdentity{8104, 1, 2, 85, 0, 0, 15, 24, 0});
    // The frequency limits of this answer are taken, but the power of 20 is not: a minimum of 0
    // makes both power limits stay as they were.
    m_sim.SetLimits(1e6, 3e9, 0.0, 20.0);
    ReadInstrumentIdentity(Instrument(), &changed);
    EXPECT_EQ(Instrument().maxFrequency, 3e9);
    EXPECT_EQ(Instrument().minSourcePower, -20);
    EXPECT_EQ(Instrument().maxSourcePower, 10);
}

TEST_F(DeviceCommands, PagedReadsSplitAtFourKilobytes)
{
    Connect();
    std::vector<uint8_t> buffer(3 * 4096);
    EXPECT_EQ(ReadPowerRecoupTable(buffer.data(), 8192), 0);
    // 8192 bytes are exactly two pages, with no empty third request. One byte more adds a page of
    // length 1 at 0x200400 + 0x2000 = 0x202400.
    EXPECT_EQ(ReadPowerRecoupTable(buffer.data(), 8193), 0);
    EXPECT_EQ(Headers(), (std::vector<Header>{{29, 0x200400, 4096},
                                              {29, 0x201400, 4096},
                                              {29, 0x200400, 4096},
                                              {29, 0x201400, 4096},
                                              {29, 0x202400, 1}}));
    // One pause of 5 ms for each page requested, over both reads.
    EXPECT_EQ(m_sleeps, std::vector<int>(5, 5));

    m_sim.ClearRequests();
    Instrument().identity.moduleType = 1090; // mod 1000 above 60: the higher area
    EXPECT_EQ(ReadArRecoupTable(buffer.data(), 10), 0);
    EXPECT_EQ(Headers(), (std::vector<Header>{{29, 0x2d0400, 10}}));

    // The flash content arrives in order in the caller's buffer.
    sim::Bytes pattern(5000);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<uint8_t>(i * 7);
    m_sim.WriteFlash(0x200400, pattern);
    // Pieces of 333 bytes do not divide a page evenly, so the read has to gather pieces until each
    // page of 4096 and then 904 bytes is full.
    m_sim.SetReplySplit(333, true);
    EXPECT_EQ(ReadPowerRecoupTable(buffer.data(), 5000), 0);
    EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), buffer.begin()));
}

TEST_F(DeviceCommands, FactoryDataPagesFollowGridAndPorts)
{
    Connect();
    // These three values decide the size of the factory data, so they have to be set before
    // FactoryDataSize is called.
    Instrument().portCount = 1;
    Instrument().portPairCount = 0;
    Instrument().gridPointTotal = 1000; // 1000 x 3 terms x 8 bytes = 24000 -> 5 + 1 pages
    std::vector<uint8_t> buffer(FactoryDataSize());
    ASSERT_EQ(buffer.size(), 6u * 4096);
    // A buffer one byte too small is refused before anything is requested, which the empty header
    // list confirms.
    EXPECT_EQ(ReadFactoryData(buffer.data(), buffer.size() - 1), 1);
    EXPECT_TRUE(Headers().empty());
    EXPECT_EQ(ReadFactoryData(buffer.data(), buffer.size()), 0);
    const auto h = Headers();
    ASSERT_EQ(h.size(), 6u);
    EXPECT_EQ(h.front(), (Header{29, 0xa0000, 4096}));
    // The sixth page starts at 0xa0000 + 5 x 0x1000. It is read whole although only 24000 - 20480
    // = 3520 bytes of it are needed, which is why the buffer size is a multiple of 4096.
    EXPECT_EQ(h.back(), (Header{29, 0xa5000, 4096}));
}

TEST_F(DeviceCommands, SweepParameterRecordsGoOutInTheFirmwaresLayout)
{
    Connect();
    SweepSetupRecord setup;
    setup.sweepType = 3;
    setup.segmentCount = 1;
    setup.segments[0] = {1000.0, 2000.0, 12.0, 0.0, 0.0, -5.0, 0, 201, 100, 0};

    // The version picks the layout: 10445 gets the 1040-byte record and 10444 the 56-byte one.
    Instrument().firmwareVersion = 10445;
    ASSERT_EQ(SetSweepParameters(setup, 0), 0);
    setup.segmentCount = 2;
    setup.segments[1] = {2000.0, 3000.0, 12.0, 1e-5, 0.0, -5.0, 0, 11, 11, 0};
    ASSERT_EQ(SetSweepParameters(setup, 2), 0);
    Instrument().firmwareVersion = 10444;
    ASSERT_EQ(SetSweepParameters(setup, 0x80), 0);
    // The middle number is the sweep type as sent. Type 3 with a single segment goes out as type
    // 1; with two segments it stays 3.
    EXPECT_EQ(Headers(3), (std::vector<Header>{{24, 1, 1040}, {24, 3, 1040}, {24, 3, 56}}));

    const auto r = m_sim.Requests();
    // The long record has 16 leading bytes and then 64 bytes a segment, so segment 0 starts at 16
    // and segment 1 at 80. The 1040 bytes leave room for 16 segments.
    const sim::Bytes& one = r[0].data;
    EXPECT_EQ(sim::GetU16(one.data()), 1);
    EXPECT_EQ(sim::GetU16(one.data() + 2), 0);
    EXPECT_EQ(sim::GetU16(one.data() + 4), 1);
    EXPECT_EQ(sim::GetU16(one.data() + 6), 1);
    EXPECT_EQ(sim::GetF64(one.data() + 16 + 24), 5.0); // delay 0 goes out as 5 us
    EXPECT_EQ(sim::GetU32(one.data() + 16 + 52), 201u);
    EXPECT_EQ(sim::GetU32(one.data() + 16 + 56), 100u);
    const sim::Bytes& two = r[1].data;
    EXPECT_EQ(sim::GetU16(two.data() + 2), 2);
    EXPECT_EQ(sim::GetU16(two.data() + 6), 0);
    // The delay is given in seconds and sent in microseconds: 1e-5 s becomes 10.
    EXPECT_EQ(sim::GetF64(two.data() + 80 + 24), 10.0);
    EXPECT_EQ(sim::GetF64(two.data() + 80), 2000.0);
    const sim::Bytes& old = r[2].data;
    EXPECT_EQ(sim::GetF64(old.data() + 24), 0.0);
    EXPECT_EQ(sim::GetF64(old.data() + 32), 0.2);
    // The short record keeps the point count and the power as 16-bit whole numbers, so the power
    // has to be read back as signed to give -5.
    EXPECT_EQ(sim::GetU16(old.data() + 40), 201);
    EXPECT_EQ(static_cast<int16_t>(sim::GetU16(old.data() + 48)), -5);
    EXPECT_EQ(sim::GetU16(old.data() + 50), 0x80);
    // The simulator takes the record as a 201 + 11 point sweep on port 3.
    EXPECT_EQ(m_sim.SweepSetup().frequencies.size(), 201u);

    m_sim.ClearRequests();
    // The stored firmware version is still 10444 here, yet the port sweep goes out in the
    // 1040-byte record.
    setup.sweepType = 1;
    ASSERT_EQ(SetPortSweepParameters(setup, 0, 9), 0);
    EXPECT_EQ(Headers(1), (std::vector<Header>{{24, 1, 1040}}));
    const sim::Bytes port = LastData();
    EXPECT_EQ(sim::GetU16(port.data()), 1);
    // The 9 passed in replaces both counts of segment 0, which were 201 and 100.
    EXPECT_EQ(sim::GetU32(port.data() + 16 + 52), 9u);
    EXPECT_EQ(sim::GetU32(port.data() + 16 + 56), 9u);
    EXPECT_EQ(sim::GetU32(port.data() + 80 + 52), 0u); // segment 1 is not sent
}

TEST_F(DeviceCommands, IqScanAndCapture)
{
    Connect();
    Instrument().firmwareVersion = 10444;
    // Firmware before 10445 is refused with -1, and nothing reaches the link.
    EXPECT_EQ(SendScanParameters(100, 3, 1.5e9), -1);
    EXPECT_TRUE(Headers().empty());
    Instrument().firmwareVersion = 10445;
    ASSERT_EQ(SendScanParameters(100, 3, 1.5e9), 0);
    EXPECT_EQ(Headers(1), (std::vector<Header>{{24, 6, 1040}}));
    const sim::Bytes r = LastData();
    EXPECT_EQ(sim::GetU16(r.data()), 1);
    EXPECT_EQ(sim::GetU16(r.data() + 4), 1);
    EXPECT_EQ(sim::GetU16(r.data() + 6), 0);
    // The frequency is passed in Hz and sent in MHz: 1.5e9 becomes 1500.
    EXPECT_EQ(sim::GetF64(r.data() + 16), 1500.0);
    EXPECT_EQ(sim::GetF64(r.data() + 16 + 16), 28.0);
    EXPECT_EQ(sim::GetF64(r.data() + 16 + 40), 3.0);
    EXPECT_EQ(sim::GetI32(r.data() + 16 + 48), 3);

    static uint8_t samples[kIqSampleBufferSize * 8];
    m_sim.ClearRequests();
    EXPECT_EQ(ReadIqData(samples, 100), 0);
    // The status is asked for first, and the samples only once it says done: 100 samples of 8
    // bytes are 800.
    EXPECT_EQ(Headers(), (std::vector<Header>{{60, 0, 1}, {25, 1, 800}}));
    EXPECT_EQ(sim::GetI32(samples + 8 * 99), 1 << 30);

    // A status byte out of range is a failed read: no samples are asked
    // for, and the buffer holds none.
    for (const uint8_t status : {uint8_t{2}, uint8_t{0xFF}})
    {
        m_sim.SetSweepStatus(status);
        m_sim.ClearRequests();
        EXPECT_EQ(ReadIqData(samples, 100), kUsbRequestDataNotTransferred) << int(status);
        EXPECT_EQ(Headers(), (std::vector<Header>{{60, 0, 1}})) << int(status);
        // The good read above left 1 << 30 in this last sample, so a 0 shows that a failed read
        // clears the buffer instead of leaving old samples in it.
        EXPECT_EQ(sim::GetI32(samples + 8 * 99), 0) << int(status);
    }

    // Status 0 means not done yet, so the poll is repeated up to its limit and then fails with the
    // same code. The request count equals that limit, so no sample read was sent.
    m_sim.SetSweepStatus(0);
    m_sim.ClearRequests();
    EXPECT_EQ(ReadIqData(samples, 100), kUsbRequestDataNotTransferred);
    EXPECT_EQ(Headers().size(), static_cast<size_t>(kMaxIqStatusPolls));
}

TEST_F(DeviceCommands, SplitAndEmptyReplyTransfersStillMakeWholeReads)
{
    // Set before connecting, so the boot and version replies arrive in pieces as well. The 56-byte
    // identity comes as eight pieces of 7 bytes.
    m_sim.SetReplySplit(7, true);
    Connect();
    uint8_t id[56];
    ASSERT_EQ(ReadESN(id), 0);
    EXPECT_EQ(sim::Bytes(id, id + 56), sim::EncodeIdentity(sim::SimIdentity{}));
}

TEST_F(DeviceCommands, AnInstrumentThatStopsAnsweringFailsTheRequestAndLogsOnce)
{
    Connect();
    m_sim.SetAnswering(false);
    EXPECT_EQ(ReadVersionInfo(), kUsbRequestDataNotTransferred);
    EXPECT_EQ(UsbLogLines(), std::vector<std::string>{"GetVersionInfo Fail!,IoState = 5"});
    // Whatever the link makes of the lost reply, the next request fails too
    // and is logged with its own code.
    uint8_t limits[32];
    const int status = ReadFrequencyLimits(limits);
    EXPECT_TRUE(status == kUsbRequestDataNotTransferred || status == kUsbRequestHeaderNotSent);
    // One log line for each failed request: the version read's and this one's.
    EXPECT_EQ(UsbLogLines().size(), 2u);
    EXPECT_EQ(UsbLogLines().back(), "ReadFreq Fail!,IoStatus=" + std::to_string(status));
}

TEST_F(DeviceCommands, RequestsFromTwoThreadsNeverInterleave)
{
    Connect();
    // A 32-byte reply now takes seven transfers, which gives the other thread many chances to cut
    // into an unfinished request.
    m_sim.SetReplySplit(5);
    constexpr int kEach = 150;
    // The reader thread counts its failures here, and the test checks the total once both threads
    // are done.
    std::atomic<int> badLimits{0};
    std::thread writer(
        []
        {
            for (int i = 0; i < kEach; ++i)
                SetRfOutputOff();
        });
    std::thread reader(
        [&]
        {
            for (int i = 0; i < kEach; ++i)
            {
                // Cleared in each round, so the maximum frequency expected at byte 8 cannot be
                // left over from the round before.
                uint8_t limits[32] = {};
                if (ReadFrequencyLimits(limits) != 0 || sim::GetF64(limits + 8) != 8.5e9)
                    ++badLimits;
            }
        });
    writer.join();
    reader.join();
    EXPECT_EQ(badLimits, 0);
    // The threads have ended, but the simulator may still be logging the last output commands, so
    // the test waits for all 300 requests.
    m_sim.WaitForRequests(2u * kEach);
    const auto requests = m_sim.Requests();
    ASSERT_EQ(requests.size(), 2u * kEach);
    for (const sim::SimRequest& r : requests)
    {
        // An output command has to carry exactly its one data byte and a limits read none, so
        // bytes that slipped from one request into another would fail both patterns.
        const bool rf = r.header.command == 47 && r.header.length == 1 && r.data == sim::Bytes{1};
        const bool limit = r.header.command == 56 && r.header.length == 32 && r.data.empty();
        EXPECT_TRUE(rf || limit) << sim::CInstrumentSim::FormatLogLine(r);
    }
}

TEST_F(DeviceCommands, WriteIdentityGoesToTheConnectedDevice)
{
    Connect();
    IdentityRecord record;
    record.modelId = 8002;
    record.portMask = 3;
    EXPECT_EQ(WriteIdentityRecord(record), 0);
    EXPECT_EQ(Headers(1), (std::vector<Header>{{35, 0, 56}}));
    // The expected bytes come from the encoder itself; what is compared is that its 56 bytes reach
    // the instrument unchanged.
    const auto wire = EncodeIdentityRecord(record);
    EXPECT_EQ(LastData(), sim::Bytes(wire.begin(), wire.end()));
}

TEST_F(DeviceCommands, ReconnectClosesResetsAndConnectsAgain)
{
    Connect();
    m_server.DropClient(); // the instrument went away and came back
    EXPECT_EQ(ReconnectInstrumentLink(), 0);
    // The pauses of 500 and 1000 ms belong to the reset and reconnection, and the 50 ms to the
    // normal connection that follows, which repeats its three requests in full.
    EXPECT_EQ(m_sleeps, (std::vector<int>{500, 1000, 50}));
    EXPECT_EQ(UsbLogLines(), (std::vector<std::string>{"Reset USB device process done", "USB Reconnectting"}));
    EXPECT_EQ(Headers(), (std::vector<Header>{{34, 0, 1}, {1, 0, 160}, {45, 0, 8}}));
    uint8_t limits[32];
    // A plain read at the end shows that the new link carries requests again.
    EXPECT_EQ(ReadFrequencyLimits(limits), 0);
}
