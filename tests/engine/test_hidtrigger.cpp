#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/logs.h"
#include "core/settings.h"
#include "device/hidtrigger.h"
#include "device/triggerboxopen.h"
#include "platform/hidreports.h"
#include "platform/paths.h"
#include "sim/simtriggerbox.h"
#include "testfolder.h"
#include "waitlimit.h"

namespace
{

std::vector<uint8_t> TextReport(const char* text, size_t length = 23, uint8_t id = 0)
{
    std::vector<uint8_t> r(length, 0);
    r[0] = id;
    std::memcpy(r.data() + 1, text, std::min(std::strlen(text), length - 1));
    return r;
}

TEST(HidTriggerReport, ChannelFromTheReportText)
{
    struct Case
    {
        std::vector<uint8_t> report;
        int channel;
    } cases[] = {
        {sim::CSimTriggerBox::TriggerReport('A'), 1},
        {sim::CSimTriggerBox::TriggerReport('C'), 3},
        {sim::CSimTriggerBox::TriggerReport('P'), 16},
        {TextReport("triggerB"), 2},            // no '0': up to the end of the text
        {TextReport("trigger0"), 0},            // nothing left after trimming
        {TextReport("TriggerA0"), 0},           // the word is lower case
        {TextReport("triggerA0", 22), 0},       // short read
        {TextReport("triggerA0", 23, 1), 0},    // another report id
        {TextReport("xyztriggerA0"), 'x' - 64}, // trimmed as a character set
    };
    for (const Case& c : cases)
        EXPECT_EQ(CHidTrigger::ParseTriggerReport(c.report.data(), int(c.report.size())), c.channel)
            << reinterpret_cast<const char*>(c.report.data() + 1);
}

// Messages the box posts, with a wait for the next one.
struct PostedMessages
{
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<std::array<int, 3>> messages;

    CHidTrigger::TargetWindow Target()
    {
        return [this](unsigned m, int w, int l)
        {
            std::lock_guard g(lock);
            messages.push_back({int(m), w, l});
            arrived.notify_all();
        };
    }
    bool WaitFor(size_t n, std::chrono::milliseconds limit = kWaitLimit)
    {
        std::unique_lock g(lock);
        return arrived.wait_for(g, limit, [&] { return messages.size() >= n; });
    }
    size_t Count()
    {
        std::lock_guard g(lock);
        return messages.size();
    }
};

class TriggerBoxTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_savedFolder = platform::ProgramFolder();
        std::filesystem::create_directory(m_home.Path() + "/LogExc");
        platform::SetProgramFolder(m_home.Path());
        m_savedLogFunc = g_LogFunc;
        g_LogFunc = 1;
        logs::SetPause(std::chrono::milliseconds(0));
        platform::SetHidReportLayer(m_box);
    }
    void TearDown() override
    {
        m_trigger.Close();
        // A write still under way at the close keeps its handle and closes it
        // through the report layer when it comes back: the fake box stays the
        // layer until every handle is closed.
        m_box->HoldWrites(false);
        EXPECT_TRUE(m_box->WaitForOpenHandles(0)) << "a handed-over write's handle still open";
        platform::SetHidReportLayer(nullptr);
        g_LogFunc = m_savedLogFunc;
        platform::SetProgramFolder(m_savedFolder);
        logs::SetPause(std::chrono::milliseconds(10));
    }
    std::string UsbLog() const { return Slurp(m_home.Path() + "/LogExc/USB.log"); }

    TestFolder m_home;
    int m_savedLogFunc = 0;
    std::string m_savedFolder;
    std::shared_ptr<sim::CSimTriggerBox> m_box = std::make_shared<sim::CSimTriggerBox>();
    CHidTrigger m_trigger;
    PostedMessages m_posted;
    int m_count = 0;
};

TEST_F(TriggerBoxTest, OpensTheBoxAndPostsItsTriggers)
{
    m_box->SetWriteDelay(std::chrono::milliseconds(50));
    ASSERT_EQ(OpenTriggerBox(m_trigger, m_count, m_posted.Target()), 1);
    EXPECT_EQ(m_trigger.GetDevicePath(), sim::CSimTriggerBox::kPath);
    EXPECT_EQ(m_box->OpenHandles(), 2);
    // "Clear" follows "*IDN?" while that is still being written: dropped.
    ASSERT_TRUE(m_box->WaitForWrites(1));
    ASSERT_TRUE(PollUntil([&] { return m_trigger.IsWritePending() == 0; })) << "the write's end";
    EXPECT_EQ(m_box->WrittenTexts(), std::vector<std::string>{"*IDN?"});
    ASSERT_EQ(m_box->Written()[0].size(), 23u);
    EXPECT_EQ(m_box->Written()[0][0], 0);

    m_box->SendTrigger('C');
    ASSERT_TRUE(m_posted.WaitFor(1));
    EXPECT_EQ(m_posted.messages[0], (std::array<int, 3>{0x720, 3, 1}));
}

TEST_F(TriggerBoxTest, BadReportsAreLoggedAndIgnored)
{
    ASSERT_EQ(OpenTriggerBox(m_trigger, m_count, m_posted.Target()), 1);
    m_box->SendReport(TextReport("triggerA0", 22));
    m_box->SendReport(TextReport("triggerA0", 23, 1));
    m_box->SendReport(TextReport("triggerZ0")); // no such channel
    m_box->SendReport(TextReport("trigger0"));
    m_box->SendReport(TextReport("TriggerA0"));
    m_box->SendTrigger('B');
    ASSERT_TRUE(m_posted.WaitFor(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(m_posted.Count(), 1u);
    EXPECT_EQ(m_posted.messages[0], (std::array<int, 3>{0x720, 2, 1}));
    const std::string log = UsbLog();
    EXPECT_NE(log.find("Trigger box: report of 22 bytes with id 0 ignored"), std::string::npos) << log;
    EXPECT_NE(log.find("Trigger box: report of 23 bytes with id 1 ignored"), std::string::npos) << log;
    EXPECT_NE(log.find("Trigger box: trigger for channel code 26 ignored"), std::string::npos) << log;
}

TEST_F(TriggerBoxTest, PassFailWhileAWriteIsPendingIsDropped)
{
    ASSERT_EQ(OpenTriggerBox(m_trigger, m_count, m_posted.Target()), 1);
    ASSERT_TRUE(m_box->WaitForWrites(1));
    ASSERT_TRUE(PollUntil([&] { return m_trigger.IsWritePending() == 0; })) << "the opening's writes' end";
    const size_t before = m_box->Written().size();
    m_box->SetWriteDelay(std::chrono::milliseconds(100));
    m_trigger.WritePassFail(0, 1);
    EXPECT_EQ(m_trigger.IsWritePending(), 1);
    m_trigger.WritePassFail(0, 0);
    ASSERT_TRUE(m_box->WaitForWrites(before + 1));
    EXPECT_TRUE(PollUntil([&] { return m_trigger.IsWritePending() == 0; })) << "the write's end";
    std::vector<std::string> texts = m_box->WrittenTexts();
    ASSERT_EQ(texts.size(), before + 1);
    EXPECT_EQ(texts.back(), "Pass");
    m_trigger.WritePassFail(0, 0);
    ASSERT_TRUE(m_box->WaitForWrites(before + 2));
    EXPECT_EQ(m_box->WrittenTexts().back(), "Fail");
}

TEST_F(TriggerBoxTest, CloseStopsTheThreadsAndClosesTheBox)
{
    ASSERT_EQ(OpenTriggerBox(m_trigger, m_count, m_posted.Target()), 1);
    const auto start = std::chrono::steady_clock::now();
    m_trigger.Close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(m_box->OpenHandles(), 0);
    EXPECT_EQ(m_trigger.IsOpen(), 0);
    EXPECT_EQ(m_trigger.GetDevicePath(), "");
    // Nothing is read or written once closed.
    m_box->SendTrigger('A');
    m_trigger.WritePassFail(0, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(m_posted.Count(), 0u);
    EXPECT_EQ(m_box->PendingReports(), 1u);
    // Opening again after a close works; a second open closes the first.
    ASSERT_EQ(OpenTriggerBox(m_trigger, m_count, m_posted.Target()), 1);
    ASSERT_EQ(OpenTriggerBox(m_trigger, m_count, m_posted.Target()), 1);
    EXPECT_EQ(m_box->OpenHandles(), 2);
}

// The measurement thread writes pass/fail while the interface thread closes
// the box and opens it again: every report that goes out is a whole one, to
// an open handle, and nothing is left open. The handle and the writer used
// to be looked at outside the lock they change under (a data race the
// thread sanitizer build reports).
TEST_F(TriggerBoxTest, PassFailWhileTheBoxIsClosedAndOpenedAgain)
{
    auto open = [&]
    {
        void* reader = m_box->Open(sim::CSimTriggerBox::kPath);
        void* writer = m_box->Open(sim::CSimTriggerBox::kPath);
        m_trigger.MarkOpen(1);
        m_trigger.SetDevice(sim::CSimTriggerBox::kPath, reader, writer);
        m_trigger.StartThreads();
        m_trigger.SignalReadEvent();
    };
    open();
    std::atomic<bool> stop{false};
    std::thread measurement(
        [&]
        {
            while (!stop)
                m_trigger.WritePassFail(0, 1);
        });
    constexpr int kReopens = 30;
    for (int i = 0; i < kReopens; ++i)
    {
        m_trigger.Close();
        open();
    }
    stop = true;
    measurement.join();
    m_trigger.Close();
    EXPECT_EQ(m_box->OpenHandles(), 0);
    for (const std::vector<uint8_t>& r : m_box->Written())
        ASSERT_EQ(r, TextReport("Pass"));
}

// A box that takes no report holds a write up to the system's bound. The
// interface thread closes the box and opens it again meanwhile without
// waiting for that write; its handle is closed once the write has come back,
// never while it runs.
TEST_F(TriggerBoxTest, CloseAndOpenDoNotWaitForAWriteTheBoxHolds)
{
    ASSERT_EQ(OpenTriggerBox(m_trigger, m_count, m_posted.Target()), 1);
    ASSERT_TRUE(m_box->WaitForWrites(1));
    ASSERT_TRUE(PollUntil([&] { return m_trigger.IsWritePending() == 0; })) << "the opening's writes' end";
    m_box->HoldWrites(true);
    m_trigger.WritePassFail(0, 1);
    ASSERT_TRUE(m_box->WaitForHeldWrite());

    std::promise<void> closed;
    std::future<void> done = closed.get_future();
    std::thread ui(
        [&]
        {
            m_trigger.Close();
            closed.set_value();
        });
    const bool returned = done.wait_for(kWaitLimit) == std::future_status::ready;
    EXPECT_TRUE(returned) << "Close waited for the held write";
    if (returned)
    {
        EXPECT_EQ(m_trigger.IsOpen(), 0);
        EXPECT_EQ(m_box->OpenHandles(), 1) << "the held write keeps its handle";
        ASSERT_EQ(OpenTriggerBox(m_trigger, m_count, m_posted.Target()), 1);
        EXPECT_EQ(m_box->OpenHandles(), 3);
        m_box->SendTrigger('B');
        EXPECT_TRUE(m_posted.WaitFor(1)) << "the box opened again reads its triggers";
    }
    m_box->HoldWrites(false);
    ui.join();
    EXPECT_TRUE(m_box->WaitForOpenHandles(returned ? 2 : 0)) << "the held write's handle closed after it";
    EXPECT_EQ(m_box->ClosedDuringWrite(), 0);
    const std::vector<std::string> texts = m_box->WrittenTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Pass"), texts.end());
}

TEST_F(TriggerBoxTest, OtherDevicesAreNotOpened)
{
    platform::SetHidReportLayer(std::make_shared<sim::CSimTriggerBox>(0x1314, 0x9722, 0x0100));
    EXPECT_EQ(OpenTriggerBox(m_trigger, m_count, m_posted.Target()), 0);
    EXPECT_EQ(m_trigger.IsOpen(), 0);
}

} // namespace
