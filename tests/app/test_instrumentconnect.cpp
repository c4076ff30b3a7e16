// The start-up connection against the instrument simulator, through the
// real usblink and its simulator seam.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <limits>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "app/mainwindow/orvixapp.h"
#include "core/md5.h"
#include "device/devicecommands.h"
#include "device/deviceconnect.h"
#include "device/devicelink.h"
#include "device/startupstop.h"
#include "device/versionblock.h"
#include "engine/instrumentconnect.h"
#include "model/instrumentvalues.h"
#include "sim/simulated_instrument.h"

using Header = std::array<int64_t, 3>;

namespace
{

// Expected request headers in sending order. The tests compare them exactly, so an extra, missing
// or reordered request fails.
const std::vector<Header> kConnectRequests = {{34, 0, 1}, {1, 0, 160}, {45, 0, 8}};
const std::vector<Header> kDeviceInfoRequests = {{29, 0, 4096}, {29, 4096, 4096}};
// Sent in addition when the device information block is refused. The last one reads 408 bytes at
// 4096, where the block's own read took 4096.
const std::vector<Header> kFallbackRequests = {{31, 0, 56}, {56, 0, 32}, {29, 4096, 408}};

// Keeps the order of the parts, so a comparison with the result also checks which phase came
// first.
std::vector<Header> Joined(std::initializer_list<std::vector<Header>> parts)
{
    std::vector<Header> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A frequency table with a valid digest whatever its content, as a
// misbehaving instrument could store it.
sim::Bytes RawTable(double count, std::vector<sim::SimFrequencySegment> segments)
{
    // Layout: count at 0, then 16 steps from 8, 16 starts from 136 and 16 stops from 264, six
    // limits from 392 and the 16-byte digest at 440. The count is passed apart from the segments
    // so that it can contradict them; more than 16 segments would run into the next array.
    sim::Bytes t(456, 0);
    sim::PutF64(t.data(), count);
    for (size_t i = 0; i < segments.size(); ++i)
    {
        sim::PutF64(t.data() + 8 + 8 * i, segments[i].step);
        sim::PutF64(t.data() + 136 + 8 * i, segments[i].start);
        sim::PutF64(t.data() + 264 + 8 * i, segments[i].stop);
    }
    // The second of the six limits, the maximum frequency; the others stay 0.
    sim::PutF64(t.data() + 400, 8.5e9);
    // The digest covers the first 440 bytes, so it has to be computed after the last field is set.
    // A caller that changes the table later must compute it again.
    MD5Context c;
    MD5Init(&c);
    MD5Update(&c, t.data(), 440);
    MD5Final(t.data() + 440, &c);
    return t;
}

// Runs each test against the simulator with demonstration mode off. The base fixture is set up
// first and torn down last, around the event this class owns.
class InstrumentConnect : public simtest::SimulatorFixture
{
  protected:
    void SetUp() override
    {
        SimulatorFixture::SetUp();
        Config().m_nDemoMode = 0;
        // A new event for each test, so a signal left by an earlier connection cannot satisfy the
        // wait.
        g_hConnectEndEvent = platform::CreateEvent("");
    }
    void TearDown() override
    {
        g_hConnectEndEvent.reset();
        SimulatorFixture::TearDown();
    }
};

} // namespace

TEST_F(InstrumentConnect, ReadsVersionIdentityLimitsAndGridFromTheDeviceInformationBlock)
{
    ConnectInstrument();
    EXPECT_EQ(Instrument().connected, 1);
    EXPECT_EQ(Headers(), Joined({kConnectRequests, kDeviceInfoRequests}));
    // A wait of 0 ms does not block: the event must have been signalled by the time
    // ConnectInstrument returned.
    EXPECT_EQ(g_hConnectEndEvent->Wait(0), platform::kWaitSignalled);

    DeriveFirmwareVersion();
    EXPECT_EQ(Instrument().firmwareVersion, 10445);
    EXPECT_EQ(Instrument().identity.modelId, 8004);
    EXPECT_EQ(Instrument().identity.moduleType, 1081);
    // Only the low byte of the module type is kept here: 1081 & 0xff is 57.
    EXPECT_EQ(g_ReadStartUpIdentity()[12], 1081 & 0xff);
    // Four ports give 4 * 3 / 2 = 6 pairs; the enable flags count from 0, so index 3 is the last
    // port.
    EXPECT_EQ(Instrument().portCount, 4);
    EXPECT_EQ(Instrument().portPairCount, 6);
    EXPECT_EQ(Instrument().portEnabled[3], 1);
    EXPECT_EQ(Instrument().portEnabled[4], 0);
    EXPECT_EQ(Instrument().minFrequency, 100e3);
    EXPECT_EQ(Instrument().maxFrequency, 8.5e9);
    EXPECT_EQ(Instrument().minSourcePower, -50);
    EXPECT_EQ(Instrument().maxSourcePower, 10);
    EXPECT_EQ(Instrument().minIfBandwidth, 10.0);
    EXPECT_EQ(Instrument().maxIfBandwidth, 1e6);
    // 100 kHz .. 1 MHz (9 points, 1 MHz belongs to the next segment), then
    // 1 MHz .. 8.5 GHz with both ends.
    ASSERT_EQ(Instrument().gridPointTotal, 9 + 84991);
    // The second segment holds (8.5 GHz - 1 MHz) / 100 kHz + 1 = 84991 points. The size is
    // asserted because the checks below index the grid.
    ASSERT_EQ(Instrument().frequencyGrid.size(), 85000u);
    // Index 8 is 100 kHz + 8 * 100 kHz, the last point of the first segment; index 9 opens the
    // second.
    EXPECT_EQ(Instrument().frequencyGrid[8], 900e3);
    EXPECT_EQ(Instrument().frequencyGrid[9], 1e6);
    EXPECT_EQ(Instrument().frequencyGrid.back(), 8.5e9);
    EXPECT_EQ(Instrument().gridFirstStart, 100e3);
    EXPECT_EQ(Instrument().gridLastStop, 8.5e9);
    EXPECT_EQ(g_PresetRecoupPoints, 2001);

    // The same instrument again: nothing is rebuilt.
    Instrument().frequencyGrid[0] = -1.0;
    // 9 is neither result the call reports, so a 0 afterwards proves that the call wrote it. The
    // -1.0 put into the grid would likewise be lost in a rebuild.
    unsigned char changed = 9;
    EXPECT_EQ(ReadDeviceInfoBlock(Instrument(), &changed), 1);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(Instrument().frequencyGrid[0], -1.0);
}

TEST_F(InstrumentConnect, TwoSegmentsShareTheirCommonFrequencyOnce)
{
    sim::SimFrequencyTable table;
    // Each segment is start, stop, step. The first gives 11 points and the second 6; 2 MHz is in
    // both and kept once, which leaves 16. The table must be set before the connection reads it.
    table.segments = {{1e6, 2e6, 1e5}, {2e6, 3e6, 2e5}};
    m_sim.SetDeviceInfoTable(table);
    ConnectInstrument();
    const std::vector<double> expected = {1e6,   1.1e6, 1.2e6, 1.3e6, 1.4e6, 1.5e6, 1.6e6, 1.7e6,
                                          1.8e6, 1.9e6, 2e6,   2.2e6, 2.4e6, 2.6e6, 2.8e6, 3e6};
    ASSERT_EQ(Instrument().frequencyGrid.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(Instrument().frequencyGrid[i], expected[i], 1e-6) << i;
    EXPECT_EQ(Instrument().gridPointTotal, 16);
}

TEST_F(InstrumentConnect, AFlippedByteTakesTheFallbackPath)
{
    // Byte 300 of the table lies in the fifth stop frequency (264 + 4 * 8 = 296 to 303), within
    // the 440 bytes of the digest. The block is therefore refused whole, although both reads of it
    // succeed.
    m_sim.FlipDeviceInfoByte(4096 + 300);
    ConnectInstrument();
    EXPECT_EQ(Instrument().connected, 1);
    EXPECT_EQ(Headers(), Joined({kConnectRequests, kDeviceInfoRequests, kFallbackRequests}));
    // Identity and limits from their own commands, grid from the file table.
    EXPECT_EQ(Instrument().identity.modelId, 8004);
    // The fallback commands report other limits than the block does (300 kHz instead of 100 kHz,
    // -55 instead of -50), which shows where the values came from.
    EXPECT_EQ(Instrument().minFrequency, 300e3);
    EXPECT_EQ(Instrument().maxFrequency, 8.5e9);
    EXPECT_EQ(Instrument().minSourcePower, -55);
    EXPECT_EQ(Instrument().maxSourcePower, 5);
    ASSERT_EQ(Instrument().gridPointTotal, 17000);
    EXPECT_EQ(Instrument().frequencyGrid[1], 800e3);
    EXPECT_EQ(Instrument().gridLastStop, 8.5e9);
}

TEST_F(InstrumentConnect, TablesThatCannotDescribeAGridAreUnusable)
{
    struct Case
    {
        const char* name;
        sim::Bytes table;
    };
    // The digests are all correct, so a refusal can only come from the content. A count of 17
    // exceeds the 16 places of each array, a step of 0 or below never reaches the stop, and a NaN
    // count makes every ordered comparison false, so a plain upper bound alone would not catch it.
    const Case cases[] = {
        {"17 segments", RawTable(17, std::vector<sim::SimFrequencySegment>(16, {1e6, 2e6, 1e5}))},
        {"step 0", RawTable(1, {{1e6, 2e6, 0.0}})},
        {"negative step", RawTable(1, {{1e6, 2e6, -1e5}})},
        {"backwards segment", RawTable(1, {{2e6, 1e6, 1e5}})},
        {"count not a number", RawTable(std::nan(""), {})},
    };
    for (const Case& c : cases)
    {
        m_sim.WriteFlash(4096, c.table);
        ASSERT_EQ(ConnectInstrumentLink(), 0);
        unsigned char changed = 9;
        EXPECT_EQ(ReadDeviceInfoBlock(Instrument(), &changed), 0) << c.name;
        // A refused table leaves the output untouched, so callers may read it only after a result
        // of 1.
        EXPECT_EQ(changed, 9) << c.name;
        // Each pass opens its own link, so this one is closed before the next table is written.
        CloseInstrumentLink();
    }
    // Checked after all the cases: a refused table must not leave part of a grid behind.
    EXPECT_TRUE(Instrument().frequencyGrid.empty());
}

TEST_F(InstrumentConnect, FallbackGridIsUniformWhenTheFileTableIsBad)
{
    // Step 100 kHz, or 500 kHz on a one-port or above 21 GHz.
    struct Case
    {
        int ports;
        double maximum;
        int points;
    };
    // Points are (maximum - minimum) / step + 1: 1 MHz / 100 kHz + 1 = 11, 1 MHz / 500 kHz + 1 =
    // 3, and 21.999 GHz / 500 kHz + 1 = 43999.
    for (const Case c : {Case{4, 2e6, 11}, Case{1, 2e6, 3}, Case{2, 22e9, 43999}})
    {
        // An all-zero block describes no segments, which forces the uniform grid. That grid is
        // built from the port count and the limits, so they are set before the call.
        std::fill(std::begin(g_FileTableBlock), std::end(g_FileTableBlock), 0);
        Instrument().portCount = c.ports;
        Instrument().minFrequency = 1e6;
        Instrument().maxFrequency = c.maximum;
        BuildFallbackFrequencyGrid(Instrument());
        EXPECT_EQ(Instrument().gridPointTotal, c.points);
        ASSERT_EQ(Instrument().frequencyGrid.size(), size_t(c.points));
        EXPECT_EQ(Instrument().frequencyGrid.front(), 1e6);
        EXPECT_EQ(Instrument().gridLastStop, c.maximum);
    }
}

TEST_F(InstrumentConnect, RecoupTablesOfLargeInstrumentsHoldMorePoints)
{
    sim::SimIdentity id;
    // The module type decides the size: 1081 in the first test gives 2001 points, 1090 gives 3001.
    id.moduleType = 1090;
    m_sim.SetIdentity(id);
    ConnectInstrument();
    EXPECT_EQ(g_PresetRecoupPoints, 3001);
}

TEST_F(InstrumentConnect, DemonstrationModeTouchesNoDevice)
{
    Config().m_nDemoMode = 1;
    ConnectInstrument();
    Config().m_nDemoMode = 0;
    EXPECT_EQ(Instrument().connected, 1);
    EXPECT_EQ(Instrument().minFrequency, 500e3);
    EXPECT_EQ(Instrument().maxFrequency, 6.5e9);
    // (6.5 GHz - 500 kHz) / 100 kHz + 1 = 64996. Only the total is set; the grid itself stays
    // empty, so code must not index it by this total in demonstration mode.
    EXPECT_EQ(Instrument().gridPointTotal, 64996);
    EXPECT_TRUE(Instrument().frequencyGrid.empty());
    EXPECT_TRUE(Headers().empty());
    EXPECT_EQ(m_server.ConnectionsAccepted(), 0);
    // The end event is signalled here too, so a thread waiting for the connection goes on.
    EXPECT_EQ(g_hConnectEndEvent->Wait(0), platform::kWaitSignalled);
}

// A table with a correct digest whose limits cannot be right: each unusable
// pair keeps the program's values, the grid is still built, one log line.
TEST_F(InstrumentConnect, UnusableLimitsInAChecksummedBlockKeepTheDefaults)
{
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* name;
        double limits[6]; // frequency, power, IF bandwidth: minimum, maximum
        // Each pair is judged by itself and taken or kept whole: an infinite minimum power also
        // leaves the usable maximum of 5 unused, and the default of 10 stays.
        bool frequencyKept, powerKept, ifKept;
    } cases[] = {
        {"all usable", {2e6, 6e9, -30, 5, 10, 1e6}, false, false, false},
        {"NaN frequencies", {nan, nan, -30, 5, 10, 1e6}, true, false, false},
        {"inverted frequencies", {6e9, 2e6, -30, 5, 10, 1e6}, true, false, false},
        {"negative minimum frequency", {-1e6, 6e9, -30, 5, 10, 1e6}, true, false, false},
        {"infinite power", {2e6, 6e9, -inf, 5, 10, 1e6}, false, true, false},
        {"inverted powers", {2e6, 6e9, 5, -30, 10, 1e6}, false, true, false},
        {"NaN IF bandwidth", {2e6, 6e9, -30, 5, nan, 1e6}, false, false, true},
        {"inverted IF bandwidth", {2e6, 6e9, -30, 5, 1e6, 10}, false, false, true},
        {"zero IF bandwidth", {2e6, 6e9, -30, 5, 0, 1e6}, false, false, true},
    };
    for (const Case& c : cases)
    {
        // Brings back the default values and drops the previous grid; otherwise limits accepted in
        // one case would pass for the defaults in the next.
        simtest::ResetInstrumentValues();
        // The log is compared whole below, so lines of the previous case have to go.
        std::filesystem::remove(m_folder + "/LogExc/USB.log");
        sim::Bytes table = RawTable(1, {{1e6, 2e6, 1e5}});
        for (int i = 0; i < 6; ++i)
            sim::PutF64(table.data() + 392 + 8 * i, c.limits[i]);
        // The limits were overwritten after RawTable computed its digest. Without a new one the
        // block would be refused for its checksum and the limits never looked at.
        MD5Context md5;
        MD5Init(&md5);
        MD5Update(&md5, table.data(), 440);
        MD5Final(table.data() + 440, &md5);
        m_sim.WriteFlash(4096, table);
        ASSERT_EQ(ConnectInstrumentLink(), 0);
        unsigned char changed = 9;
        EXPECT_EQ(ReadDeviceInfoBlock(Instrument(), &changed), 1) << c.name;
        CloseInstrumentLink();
        EXPECT_EQ(changed, 1) << c.name;
        // The grid comes from the segment alone (1 MHz to 2 MHz by 100 kHz, 11 points), whatever
        // the limits say.
        EXPECT_EQ(Instrument().gridPointTotal, 11) << c.name;
        EXPECT_EQ(Instrument().minFrequency, c.frequencyKept ? 1e6 : 2e6) << c.name;
        EXPECT_EQ(Instrument().maxFrequency, c.frequencyKept ? 8.5e9 : 6e9) << c.name;
        EXPECT_EQ(Instrument().minSourcePower, c.powerKept ? -60 : -30) << c.name;
        EXPECT_EQ(Instrument().maxSourcePower, c.powerKept ? 10 : 5) << c.name;
        EXPECT_EQ(Instrument().minIfBandwidth, c.ifKept ? 1.0 : 10.0) << c.name;
        EXPECT_EQ(Instrument().maxIfBandwidth, c.ifKept ? 1.5e7 : 1e6) << c.name;
        const bool refused = c.frequencyKept || c.powerKept || c.ifKept;
        EXPECT_EQ(UsbLogLines(), refused
                                     ? std::vector<std::string>{"Device info limits unusable, defaults kept"}
                                     : std::vector<std::string>{})
            << c.name;
    }
}

using NoInstrumentAtStartUp = simtest::ProgramFolderFixture;

TEST_F(NoInstrumentAtStartUp, GivesUpAfterSevenAttempts)
{
    Config().m_nDemoMode = 0;
    ConnectInstrument();
    EXPECT_EQ(Instrument().connected, 0);
    // Each attempt waits 1 s itself and 1 s after it.
    EXPECT_EQ(m_sleeps, std::vector<int>(14, 1000));
    EXPECT_EQ(UsbLogLines(), std::vector<std::string>(7, "USB device not found"));
    EXPECT_EQ(Instrument().identity.modelId, 0);
    EXPECT_EQ(Instrument().maxFrequency, 8.5e9);
    EXPECT_TRUE(Instrument().frequencyGrid.empty());
}

// A close signal during the attempts (the handler sets the stop flag) ends
// them after the pause it came in: no further attempt and no further wait.
TEST_F(NoInstrumentAtStartUp, AStopEndsTheAttemptsAtThePauseItCameIn)
{
    Config().m_nDemoMode = 0;
    // Stands in for the pause: it notes the length and sets the flag during the first one, as a
    // close signal would.
    SetDeviceSleepFunction(
        [this](int ms)
        {
            m_sleeps.push_back(ms);
            g_StopStartUpLinkWork.store(true);
        });
    ConnectInstrument();
    // The flag is global; left set, it would cut short the connection attempts of later tests.
    g_StopStartUpLinkWork.store(false);
    EXPECT_EQ(Instrument().connected, 0);
    EXPECT_EQ(m_sleeps, std::vector<int>{1000});
    EXPECT_EQ(UsbLogLines(), std::vector<std::string>{"USB device not found"});
}

// In real time: a long pause ends soon after the flag is set from another
// thread, and one asked for once the flag is set does not start.
TEST(StoppablePause, EndsOnceTheStopIsSet)
{
    // Takes out any replacement sleep function, since the checks below measure real time.
    SetDeviceSleepFunction(nullptr);
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> stop{false};
    std::atomic<bool> sleeping{false};
    const auto start = Clock::now();
    std::thread sleeper(
        [&]
        {
            sleeping = true;
            // Ten minutes, far beyond the limits checked below, so a pause that ignored the flag
            // could not pass.
            DeviceSleepUnlessStopped(600000, stop);
        });
    // Waits until the thread is running, so that the stop does not come before it has even begun.
    while (!sleeping)
        std::this_thread::yield();
    stop = true;
    sleeper.join();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(60));
    const auto again = Clock::now();
    // The flag is still set, so this call must return without starting its pause.
    DeviceSleepUnlessStopped(600000, stop);
    EXPECT_LT(Clock::now() - again, std::chrono::seconds(10));
}

// A simulator process that has been stopped (SIGSTOP) accepts nothing and
// answers nothing: start-up must give up within its bound, not hang.
TEST_F(NoInstrumentAtStartUp, AStalledSimulatorEndsTheConnectionPhaseWithinItsBound)
{
    const std::string socket = m_folder + "/stalled.sock";
    // Carries one byte from the child saying whether its server started; stopping it earlier would
    // leave no socket to connect to.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // SIGSTOP halts a whole process, so the simulator needs one of its own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        sim::CInstrumentSim instrument;
        sim::CSimServer server(instrument);
        const char ok = server.Start(socket) ? 1 : 0;
        (void)!::write(ready[1], &ok, 1);
        // The child must never return into the test code; it stays here until it is killed.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char ok = 0;
    // Blocks until the child reports. With the parent's write end closed, a child that died early
    // gives end of file instead of a hang.
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(ok, 1);
    ASSERT_EQ(::kill(child, SIGSTOP), 0);
    // kill() returns before the child has stopped; wait until it has, or the
    // server may still answer the first requests.
    int status = 0;
    // WUNTRACED makes waitpid return for a stopped child as well as for one that has ended.
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status));

    ::setenv("ORVIX_USB_SIM", socket.c_str(), 1);
    ::setenv("ORVIX_USB_TIMEOUT_MS", "200", 1);
    ::setenv("ORVIX_CONNECT_LIMIT_MS", "3000", 1);
    Config().m_nDemoMode = 0;
    const auto start = std::chrono::steady_clock::now();
    ConnectInstrument();
    const auto realMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    ::unsetenv("ORVIX_CONNECT_LIMIT_MS");
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    EXPECT_EQ(Instrument().connected, 0);
    // The fixture records pauses instead of sleeping them, so their sum is added to the measured
    // time to get what a real start would take.
    long long slept = 0;
    for (int ms : m_sleeps)
        slept += ms;
    // The phase may overrun its bound by the one transfer wait it was in.
    EXPECT_LE(slept + realMs, 3000 + 1000) << "slept " << slept << " ms, worked " << realMs << " ms";
    const auto lines = UsbLogLines();
    // rfind with position 0 matches only at the start of the line.
    const auto gaveUp = std::count_if(lines.begin(), lines.end(),
                                      [](const std::string& l)
                                      { return l.rfind("Instrument connection given up after", 0) == 0; });
    EXPECT_EQ(gaveUp, 1);
    // back() on an empty vector is undefined, so the test stops here if nothing was logged.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Instrument connection given up after 3 s");
}
