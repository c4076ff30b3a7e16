// A sweep's block reads asked for one block ahead: the instrument sees the
// same requests in the same order, every block lands where it belongs, and
// a sweep that ends early (abort, a changed setting, a raised request, a
// changed trigger, a failed read) leaves no answer on the link that a later
// request could take for its own.

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <memory>
#include <utility>
#include <vector>

#include "device/devicecommandtable.h"
#include "engine/sweepstate.h"

#include "engine_fixture.h"

namespace
{

using CD = std::complex<double>;

// (command, length) of every sweep set-up and block read, in order.
using Traffic = std::vector<std::pair<int32_t, uint32_t>>;

constexpr uint32_t kBlock = 51 * devicecmd::kLongPointRecordSize; // 100 Hz IF bandwidth: 51 points a block
constexpr uint32_t kLastBlock = 48 * devicecmd::kLongPointRecordSize;

Traffic SweepTraffic(const sim::CInstrumentSim& sim)
{
    Traffic t;
    for (const sim::SimRequest& q : sim.Requests())
        if (q.header.command == devicecmd::kSweepParameters || q.header.command == devicecmd::kReadSweepData)
            t.emplace_back(q.header.command, q.header.command == devicecmd::kReadSweepData ? q.header.length : 0);
    return t;
}

// One source's share of a whole sweep: its set-up, then its four blocks.
Traffic OneSource()
{
    return {{devicecmd::kSweepParameters, 0},
            {devicecmd::kReadSweepData, kBlock},
            {devicecmd::kReadSweepData, kBlock},
            {devicecmd::kReadSweepData, kBlock},
            {devicecmd::kReadSweepData, kLastBlock}};
}

Traffic TwoSources()
{
    Traffic t = OneSource();
    const Traffic second = OneSource();
    t.insert(t.end(), second.begin(), second.end());
    return t;
}

class SweepReadAhead : public EngineFixture
{
  protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        m_sim.Model().SetIdealErrorBoxes();
        SetTraces({"S21", "S12"});
        m_channel->GetSweepParameters()->SetIfBandwidth(100.0);
    }
    void TearDown() override
    {
        m_sim.SetRequestSink(nullptr);
        EngineState().sweepAbort = 0;
        m_host.SetTriggerSource(0);
        EngineFixture::TearDown();
    }

    // Runs `change` when the simulator receives the sweep's read number
    // `read` (from 1), on the simulator's thread, while the sweep goes on.
    void AtRead(int read, std::function<void()> change)
    {
        auto seen = std::make_shared<std::atomic<int>>(0);
        m_sim.SetRequestSink(
            [seen, read, change = std::move(change)](const sim::SimRequest& q)
            {
                if (q.header.command == devicecmd::kReadSweepData && ++*seen == read)
                    change();
            });
    }

    // Every point of both traces is the filter's transmission: a block read
    // into the wrong place or a stale answer shows at once.
    void ExpectTheFilterEverywhere(const char* when)
    {
        const auto filter = sim::standards::Filter(1.0e9, 100.0e6);
        for (int t = 0; t < 2; ++t)
        {
            const std::complex<double>* s = m_channel->GetTrace(t)->GetComplexData();
            for (int i = 0; i < m_channel->GetPoints(); ++i)
                ASSERT_LT(std::abs(s[i] - filter(Stimulus()[i]).s21), 1e-5) << when << ": trace " << t << " point " << i;
        }
    }

    // A whole sweep after whatever the test did: the same traffic as any
    // whole sweep and the right values.
    void ExpectAWholeSweepAfter(const char* when)
    {
        m_sim.SetRequestSink(nullptr);
        EngineState().sweepAbort = 0;
        m_sim.ClearRequests();
        ASSERT_EQ(Sweep(), 0) << when;
        EXPECT_EQ(SweepTraffic(m_sim), TwoSources()) << when;
        EXPECT_FALSE(LinkReadAsked()) << when;
        ExpectTheFilterEverywhere(when);
    }
};

} // namespace

TEST_F(SweepReadAhead, AWholeSweepAsksEachBlockOnceInOrderAndLeavesNothingAsked)
{
    m_sim.ClearRequests();
    ASSERT_EQ(Sweep(), 0);
    EXPECT_EQ(SweepTraffic(m_sim), TwoSources());
    EXPECT_FALSE(LinkReadAsked());
    ExpectTheFilterEverywhere("first sweep");
    ExpectAWholeSweepAfter("second sweep");
}

// An abort seen after a block is read ends the sweep before the next block
// is asked for: the reads are those of a sweep that reads each block before
// it looks at the abort.
TEST_F(SweepReadAhead, AnAbortEndsTheSweepWithNothingLeftAsked)
{
    m_sim.ClearRequests();
    AtRead(2, [] { EngineState().sweepAbort = 1; });
    EXPECT_EQ(Sweep(), kSweepAborted);
    const Traffic one = OneSource();
    EXPECT_EQ(SweepTraffic(m_sim), Traffic(one.begin(), one.begin() + 3));
    EXPECT_FALSE(LinkReadAsked());
    ExpectAWholeSweepAfter("after the abort");
}

// A request raised or a setting changed while a block is read ends the
// sweep at the next block; the read already asked for that block is taken
// and dropped, and the next sweep starts on a link in step.
TEST_F(SweepReadAhead, ARequestOrSettingChangeMidSweepDropsTheAskedBlock)
{
    CChannelSweepParameter* params = m_channel->GetSweepParameters();
    const std::vector<std::pair<const char*, std::function<int()>>> cases = {
        {"save", [this] { m_host.Requests().save = 1; return kRequestSave; }},
        {"stop frequency", [params] { params->SetStop(1.1e9); return kSweepParamsChanged; }},
        {"trigger", [this] { m_host.SetTriggerSource(1); m_host.Requests().triggerSettings = 1; return kRequestTriggerSettings; }},
    };
    for (const auto& [what, change] : cases)
    {
        m_sim.ClearRequests();
        m_channel->SetStimulusAll(0.8e9, 1.2e9, 1.0e9, 0.4e9);
        auto expected = std::make_shared<std::atomic<int>>(0);
        AtRead(1, [expected, change = change] { *expected = change(); });
        const int r = Sweep();
        m_sim.SetRequestSink(nullptr);
        EXPECT_EQ(r, expected->load()) << what;
        const Traffic seen = SweepTraffic(m_sim);
        // The first block and, at most, the one asked for while it was corrected.
        EXPECT_GE(seen.size(), 2u) << what;
        EXPECT_LE(seen.size(), 3u) << what;
        EXPECT_FALSE(LinkReadAsked()) << what;
        m_host.SetTriggerSource(0);
        m_host.Requests().triggerSettings = 0;
        m_channel->SetStimulusAll(0.8e9, 1.2e9, 1.0e9, 0.4e9);
        ExpectAWholeSweepAfter(what);
    }
}

// The trigger turned external while a block's read is already asked for:
// that block is taken as asked; from the next block on each read waits for
// the instrument's status first.
TEST_F(SweepReadAhead, ATriggerTurnedExternalMidSweepPollsFromTheNextAskedBlockOn)
{
    m_sim.ClearRequests();
    AtRead(2, [this] { m_host.SetTriggerSource(1); }); // read 2 is asked for once read 1 is in
    ASSERT_EQ(Sweep(), 0);
    m_sim.SetRequestSink(nullptr);
    std::vector<int32_t> commands;
    for (const sim::SimRequest& q : m_sim.Requests())
        if (q.header.command == devicecmd::kReadSweepData || q.header.command == devicecmd::kSweepStatus)
            commands.push_back(q.header.command);
    // Reads 1 and 2 (asked for before the change), then a poll before each read.
    ASSERT_GE(commands.size(), 4u);
    EXPECT_EQ(commands[0], devicecmd::kReadSweepData);
    EXPECT_EQ(commands[1], devicecmd::kReadSweepData);
    int reads = 0;
    for (size_t i = 0; i < commands.size(); ++i)
        if (commands[i] == devicecmd::kReadSweepData)
        {
            ++reads;
            if (i >= 2)
            {
                EXPECT_EQ(commands[i - 1], devicecmd::kSweepStatus) << "read " << reads;
            }
        }
    EXPECT_EQ(reads, 8);
    EXPECT_FALSE(LinkReadAsked());
    ExpectTheFilterEverywhere("external trigger");
    m_host.SetTriggerSource(0);
    ExpectAWholeSweepAfter("internal again");
}

// Answers that come in pieces still fill each block whole.
TEST_F(SweepReadAhead, AnswersInPiecesFillEachBlock)
{
    m_sim.SetReplySplit(1000, true);
    m_sim.ClearRequests();
    ASSERT_EQ(Sweep(), 0);
    EXPECT_EQ(SweepTraffic(m_sim), TwoSources());
    ExpectTheFilterEverywhere("split answers");
    m_sim.SetReplySplit(0);
}

// An asked block whose answer never comes fails the sweep as a device
// error; once the instrument answers again the link is in step.
TEST_F(SweepReadAhead, AnAskedBlockThatIsNeverAnsweredIsADeviceError)
{
    ::setenv("ORVIX_USB_TIMEOUT_MS", "200", 1);
    CloseInstrumentLink();
    ASSERT_EQ(ConnectAndBootCheck(), 0);
    m_sim.ClearRequests();
    m_sim.SetStallAfter(3); // the set-up and the first block are answered, the second block not
    EXPECT_EQ(Sweep(), kSweepDeviceError);
    EXPECT_FALSE(LinkReadAsked());
    EXPECT_EQ(SweepTraffic(m_sim).size(), 3u);
    m_sim.SetStallAfter(0);
    ::unsetenv("ORVIX_USB_TIMEOUT_MS");
    CloseInstrumentLink();
    ASSERT_EQ(ConnectAndBootCheck(), 0);
    ExpectAWholeSweepAfter("after the failed read");
}

// The link's own rule: the next request of any thread between the ask and
// the take first takes the asked answer aside; the other request gets its
// own answer and the take then hands over the asked one. Only one read is
// asked at a time, and only its own thread takes it.
TEST_F(SweepReadAhead, ARequestBetweenAskAndTakeGetsItsOwnAnswer)
{
    uint8_t version[devicecmd::kVersionBlockSize] = {};
    ASSERT_EQ(LinkRead(devicecmd::kReadVersion, 0, sizeof version, version), 0);
    uint8_t limits[devicecmd::kLimitBlockSize] = {};
    ASSERT_EQ(LinkRead(devicecmd::kReadLimits, 0, sizeof limits, limits), 0);
    for (const bool otherThread : {false, true})
    {
        ASSERT_EQ(LinkReadAsk(devicecmd::kReadVersion, 0, sizeof version), 0) << otherThread;
        EXPECT_TRUE(LinkReadAsked()) << otherThread;
        EXPECT_NE(LinkReadAsk(devicecmd::kReadLimits, 0, sizeof limits), 0) << otherThread; // one at a time
        uint8_t other[devicecmd::kLimitBlockSize] = {};
        int otherStatus = -1;
        int otherTake = -1;
        bool otherAsked = true;
        const auto request = [&]
        {
            otherStatus = LinkRead(devicecmd::kReadLimits, 0, sizeof other, other);
            if (otherThread)
            {
                otherAsked = LinkReadAsked();
                otherTake = LinkReadTake(other);
            }
        };
        if (otherThread)
            std::thread(request).join();
        else
            request();
        ASSERT_EQ(otherStatus, 0) << otherThread;
        EXPECT_EQ(std::memcmp(other, limits, sizeof other), 0) << otherThread;
        if (otherThread)
        {
            EXPECT_FALSE(otherAsked); // the ask is its own thread's alone
            EXPECT_NE(otherTake, 0);
        }
        uint8_t asked[devicecmd::kVersionBlockSize] = {};
        ASSERT_EQ(LinkReadTake(asked), 0) << otherThread;
        EXPECT_EQ(std::memcmp(asked, version, sizeof asked), 0) << otherThread;
        EXPECT_FALSE(LinkReadAsked()) << otherThread;
        EXPECT_NE(LinkReadTake(asked), 0) << otherThread; // nothing asked
    }
}
