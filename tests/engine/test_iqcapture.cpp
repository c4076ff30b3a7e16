#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "device/devicecommands.h"
#include "device/deviceconnect.h"
#include "engine/iqcapture.h"
#include "model/captureblock.h"
#include "model/instrumentvalues.h"
#include "platform/event.h"
#include "platform/lebytes.h"
#include "sim/simulated_instrument.h"
#include "waitlimit.h"

namespace
{

std::vector<uint8_t> Samples(std::vector<std::pair<int32_t, int32_t>> iq)
{
    std::vector<uint8_t> b(iq.size() * 8);
    for (size_t i = 0; i < iq.size(); ++i)
    {
        le::PutU32(b.data() + 8 * i, static_cast<uint32_t>(iq[i].first));
        le::PutU32(b.data() + 8 * i + 4, static_cast<uint32_t>(iq[i].second));
    }
    return b;
}

TEST(IqCapture, SamplesToDecibels)
{
    const std::vector<uint8_t> b = Samples(
        {{2147483647, 0}, {1073741824, 1073741824}, {0, -2147483647}, {-2147483647 - 1, 0}, {0, 0}, {1, 0}});
    double p[6] = {};
    ConvertIqSamples(b.data(), 6, p);
    EXPECT_DOUBLE_EQ(p[0], 0.0);
    EXPECT_NEAR(p[1], -3.0103, 1e-4);
    EXPECT_DOUBLE_EQ(p[2], 0.0);
    EXPECT_NEAR(p[3], 0.0, 1e-8);
    EXPECT_EQ(p[4], kIqPowerFloorDb); // no logarithm of zero
    EXPECT_NEAR(p[5], -186.64, 0.01);
}

class IqCaptureFlowTest : public simtest::SimulatorFixture
{
protected:
    // A second capture of `block` at a new tone, with a fault the simulator
    // makes for it (`fault` (true) sets it, (false) clears it): whether it
    // measured, and the levels it leaves, the new tone's or those of before.
    void ExpectCaptureWithFault(CCaptureBlock& block, int points, const std::function<void(bool)>& fault,
                                bool measured, double before, double tone, uint64_t label)
    {
        m_sim.SetIqTone({0.25, 0.0});
        const IqCaptureStart start = TakeIqCaptureStart();
        fault(true);
        EXPECT_EQ(IqCaptureFlow(block), measured) << label;
        fault(false);
        EXPECT_TRUE(WaitIqCaptureStart(start)) << label;
        EXPECT_EQ(IqCaptureMeasured(start), measured) << label;
        std::vector<double> levels(points);
        block.ReadData(0, points, levels.data());
        for (int i = 0; i < points; ++i)
            EXPECT_NEAR(levels[i], measured ? tone : before, 1e-6) << label << " " << i;
    }
};

TEST_F(IqCaptureFlowTest, CapturesAtTheBlocksFrequencyAndSignalsCompletion)
{
    ASSERT_EQ(ConnectAndBootCheck(), 0);
    Instrument().firmwareVersion = 10445;
    m_sim.ClearRequests();
    m_sleeps.clear();
    CCaptureBlock block;
    block.SetPointCount(50);
    block.SetSetting(-10);
    block.SetFrequency(2.4e9);
    platform::EventHandle done = platform::CreateEvent("NorvaneCalReadOKCompletedEvent");
    done->Reset();
    IqCaptureFlow(block);
    EXPECT_EQ(done->Wait(0), platform::kWaitSignalled);
    EXPECT_EQ(Headers(8), (std::vector<std::array<int64_t, 3>>{{24, 6, 1040},
                                                               {60, 0, 1},
                                                               {25, 1, 400},
                                                               {60, 0, 1},
                                                               {25, 1, 400},
                                                               {60, 0, 1},
                                                               {25, 1, 400},
                                                               {60, 16, 1}}));
    EXPECT_EQ(m_sleeps, (std::vector<int>{100, 5, 10}));
    double levels[51] = {};
    block.ReadData(0, 51, levels);
    // The simulator's tone is I at half scale.
    for (int i = 0; i < 50; ++i)
        EXPECT_NEAR(levels[i], 20 * std::log10(0.5), 1e-6) << i;
}

TEST_F(IqCaptureFlowTest, OlderFirmwareStillReadsAndConverts)
{
    ASSERT_EQ(ConnectAndBootCheck(), 0);
    // Firmware before the long sweep record sends no scan parameters: the
    // instrument captures with the scan it was given before.
    Instrument().firmwareVersion = 10445;
    m_sim.ClearRequests();
    ASSERT_EQ(SendScanParameters(10, 0, 2.4e9), 0);
    ASSERT_EQ(Headers(1), (std::vector<std::array<int64_t, 3>>{{24, 6, 1040}}));
    Instrument().firmwareVersion = 10444;
    constexpr double kAmplitude = 0.125;
    m_sim.SetIqTone({kAmplitude, 0.05});
    m_sim.ClearRequests();
    CCaptureBlock block;
    block.SetPointCount(10);
    // The block's buffer is not cleared at construction: a level the capture
    // did not write must not pass for one it did.
    constexpr double kUnwritten = 99.0;
    std::vector<double> before(10, kUnwritten);
    block.WriteData(0, 10, before.data());
    EXPECT_TRUE(IqCaptureFlow(block));
    EXPECT_EQ(Headers(7),
              (std::vector<std::array<int64_t, 3>>{
                  {60, 0, 1}, {25, 1, 80}, {60, 0, 1}, {25, 1, 80}, {60, 0, 1}, {25, 1, 80}, {60, 16, 1}}));
    double levels[10] = {};
    block.ReadData(0, 10, levels);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(levels[i], 20 * std::log10(kAmplitude), 1e-6) << i;
}

} // namespace

namespace
{

TEST_F(IqCaptureFlowTest, ATurningToneHasOneLevel)
{
    ASSERT_EQ(ConnectAndBootCheck(), 0);
    Instrument().firmwareVersion = 10445;
    m_sim.SetIqTone({0.25, 0.013});
    CCaptureBlock block;
    block.SetPointCount(300);
    IqCaptureFlow(block);
    double levels[300] = {};
    block.ReadData(0, 300, levels);
    for (int i = 0; i < 300; ++i)
        EXPECT_NEAR(levels[i], 20 * std::log10(0.25), 1e-6) << i;
}

} // namespace

namespace
{

// The read hand-shake's event is the program's one: set by another read (a
// calibration standard) and left for nobody, it must not end a requester's
// wait before its capture has run and written the block.
TEST_F(IqCaptureFlowTest, TheWaitEndsWithTheCaptureNotWithAnotherReadsHandShake)
{
    ASSERT_EQ(ConnectAndBootCheck(), 0);
    Instrument().firmwareVersion = 10445;
    CCaptureBlock block;
    block.SetPointCount(20);
    const uint64_t ticket = IqCaptureTicket();
    platform::EventHandle readOk = platform::CreateEvent("NorvaneCalReadOKCompletedEvent");
    readOk->Set();
    bool waited = false;
    bool endedWhenWoken = false;
    std::thread requester(
        [&]
        {
            waited = WaitIqCaptureEnd(ticket);
            endedWhenWoken = IqCaptureEndedSince(ticket);
        });
    // The requester has taken the other read's signal (one taken here goes back).
    EXPECT_TRUE(PollUntil(
        [&]
        {
            if (readOk->Wait(0) != platform::kWaitSignalled)
                return true;
            readOk->Set();
            std::this_thread::yield();
            return false;
        }));
    EXPECT_FALSE(IqCaptureEndedSince(ticket));
    IqCaptureFlow(block);
    requester.join();
    EXPECT_TRUE(waited);
    EXPECT_TRUE(endedWhenWoken) << "woken before the capture ended";
    // A capture begun before the ticket does not end a later one's wait.
    EXPECT_FALSE(IqCaptureEndedSince(IqCaptureTicket()));
    EndIqCaptureWithoutBlock();
    EXPECT_TRUE(IqCaptureEndedSince(ticket + 1));
}

} // namespace

namespace
{

// Two starts before a capture: the later one is the operation, and the
// capture completes it; the earlier one no longer completes anything.
TEST_F(IqCaptureFlowTest, ALaterStartTakesOverTheOperation)
{
    ASSERT_EQ(ConnectAndBootCheck(), 0);
    Instrument().firmwareVersion = 10445;
    CCaptureBlock block;
    block.SetPointCount(9);
    const IqCaptureStart first = TakeIqCaptureStart();
    const IqCaptureStart second = TakeIqCaptureStart();
    IqCaptureFlow(block);
    EXPECT_FALSE(WaitIqCaptureStart(first));
    EXPECT_TRUE(WaitIqCaptureStart(second));
    // A start after that capture waits for a capture of its own.
    const IqCaptureStart third = TakeIqCaptureStart();
    EXPECT_FALSE(IqCaptureEndedSince(third.ticket));
    IqCaptureFlow(block);
    EXPECT_TRUE(WaitIqCaptureStart(third));
}

} // namespace

namespace
{

// The instrument stops answering at a request of the capture (counted from
// the scan parameters: a status poll and a sample read per read, then the
// arm). A capture whose last read failed has no data: it keeps the block's
// levels of before and says it failed; before, it wrote the floor level of
// the cleared buffer as if measured. Only the arm failing leaves the data.
// The link waits as long for a silent instrument as every simulator test
// does: a shorter wait made the answered requests of a loaded machine late.
TEST_F(IqCaptureFlowTest, ACaptureWhoseLastReadFailsKeepsTheLevelsBeforeAndFails)
{
    constexpr int kPoints = 12;
    constexpr size_t kCaptureRequests = 8;
    const double before = 20 * std::log10(0.5), tone = 20 * std::log10(0.25);
    const struct
    {
        uint64_t stallAt; // the first request not answered
        bool measured;
    } cases[] = {{1, false}, {2, false}, {5, false}, {6, false}, {7, false}, {8, true}};
    for (const auto& c : cases)
    {
        ASSERT_EQ(ConnectAndBootCheck(), 0);
        Instrument().firmwareVersion = 10445;
        m_sim.SetIqTone({0.5, 0.0});
        CCaptureBlock block;
        block.SetPointCount(kPoints);
        const size_t sent = m_sim.Requests().size();
        ASSERT_TRUE(IqCaptureFlow(block));
        // Every request of that capture has arrived: the count starts after them.
        Headers(sent + kCaptureRequests);
        ExpectCaptureWithFault(
            block, kPoints, [&](bool on) { m_sim.SetStallAfter(on ? c.stallAt : 0); }, c.measured, before, tone,
            c.stallAt);
        CloseInstrumentLink();
    }
}

// One answer of the capture comes a byte short and the rest of it never
// comes (counted from the scan parameters as above; a write has no answer,
// so a short answer set on one goes to the next read, here none). The read
// it belongs to fails and the link goes on: the capture has the data of its
// last read, and fails, keeping the levels of before, only when that read
// is the one answered short.
TEST_F(IqCaptureFlowTest, AShortAnswerFailsOnlyTheReadItBelongsTo)
{
    constexpr int kPoints = 12;
    constexpr size_t kCaptureRequests = 8;
    const double before = 20 * std::log10(0.5), tone = 20 * std::log10(0.25);
    const struct
    {
        uint64_t shortAt; // the request answered short
        bool measured;
    } cases[] = {{2, true}, {3, true}, {5, true}, {6, false}, {7, false}, {8, true}};
    ASSERT_EQ(ConnectAndBootCheck(), 0);
    Instrument().firmwareVersion = 10445;
    for (const auto& c : cases)
    {
        m_sim.SetIqTone({0.5, 0.0});
        CCaptureBlock block;
        block.SetPointCount(kPoints);
        // A read's answer follows every request before it (the arm of the
        // capture before included): the count starts after them.
        int done = 0;
        ASSERT_EQ(PollSweepDone(&done), 0);
        const size_t sent = m_sim.Requests().size();
        ASSERT_TRUE(IqCaptureFlow(block));
        Headers(sent + kCaptureRequests);
        ExpectCaptureWithFault(
            block, kPoints, [&](bool on) { m_sim.SetShortAnswerAt(on ? c.shortAt : 0); }, c.measured, before,
            tone, c.shortAt);
    }
    CloseInstrumentLink();
}

// A status byte the instrument does not send (neither 0, not ready, nor 1,
// ready) is a device reply out of range: the capture fails as a failed read
// does and keeps the levels of before. Before, it was taken as a capture of
// the cleared buffer, the floor level on every point.
TEST_F(IqCaptureFlowTest, AStatusByteOutOfRangeFailsTheCaptureAndKeepsTheLevelsBefore)
{
    constexpr int kPoints = 8;
    const double before = 20 * std::log10(0.5);
    for (const uint8_t status : {uint8_t{2}, uint8_t{0x80}, uint8_t{0xFF}})
    {
        ASSERT_EQ(ConnectAndBootCheck(), 0);
        Instrument().firmwareVersion = 10445;
        m_sim.SetIqTone({0.5, 0.0});
        m_sim.SetSweepStatus(1);
        CCaptureBlock block;
        block.SetPointCount(kPoints);
        ASSERT_TRUE(IqCaptureFlow(block));
        m_sim.SetIqTone({0.25, 0.0});
        m_sim.SetSweepStatus(status);
        const IqCaptureStart start = TakeIqCaptureStart();
        EXPECT_FALSE(IqCaptureFlow(block)) << int(status);
        EXPECT_TRUE(WaitIqCaptureStart(start)) << int(status);
        EXPECT_FALSE(IqCaptureMeasured(start)) << int(status);
        double levels[kPoints] = {};
        block.ReadData(0, kPoints, levels);
        for (int i = 0; i < kPoints; ++i)
            EXPECT_NEAR(levels[i], before, 1e-6) << int(status) << " " << i;
        m_sim.SetSweepStatus(1);
        CloseInstrumentLink();
    }
}

} // namespace
