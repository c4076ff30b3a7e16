/*
 * Checks the USB and ECal logs through the files they leave in a temporary program folder. The
 * fixture fixes the clock, so whole files can be compared byte for byte, and switches logging on.
 * The tests cover the line format, the cases in which a line is dropped, the rotation into a
 * backup file and writing from several threads. The switch, clock, pause and program folder are
 * shared by the process, so these tests cannot run side by side within it.
 */
#include "core/logs.h"
#include "core/settings.h"
#include "platform/paths.h"
#include "waitlimit.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace
{

// Takes calendar values and converts them to what std::tm stores: years since 1900 and months from
// 0, so January 2026 becomes 126 and 0.
std::tm Stamp(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// A file that cannot be opened reads as an empty string, so a missing log shows up as a failed
// comparison.
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class LogsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // mkdtemp writes the final name into this buffer, so it has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/logs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_home = pattern;
        m_logs = m_home / "LogExc";
        // The log writers do not create this folder; without it they drop their lines.
        fs::create_directory(m_logs);
        platform::SetProgramFolder(m_home.string());
        m_savedLogFunc = g_LogFunc;
        g_LogFunc = 1;
        logs::SetClock([] { return Stamp(2026, 1, 5, 9, 5, 7); });
        logs::SetPause(std::chrono::milliseconds(0));
    }
    void TearDown() override
    {
        // These settings outlive the fixture object, so they are put back before other tests run.
        g_LogFunc = m_savedLogFunc;
        logs::SetClock(nullptr);
        logs::SetPause(std::chrono::milliseconds(10));
        fs::remove_all(m_home);
    }

    static void Fill(const fs::path& path, size_t size, char c)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << std::string(size, c);
    }

    fs::path m_home;
    fs::path m_logs;
    int m_savedLogFunc = 0;
};

TEST(LogTimeStamp, FormatsLikeTheServiceLogs)
{
    struct Case
    {
        std::tm time;
        const char* text;
    };
    // The hour runs from 0 to 23 without padding, as do month and day; minutes and seconds have
    // two digits.
    const Case cases[] = {
        {Stamp(2026, 1, 5, 9, 5, 7), "2026/1/5 9:05:07,"},
        {Stamp(2026, 1, 5, 14, 5, 7), "2026/1/5 14:05:07,"},
        {Stamp(2025, 12, 31, 0, 0, 0), "2025/12/31 0:00:00,"},
        {Stamp(2030, 10, 10, 23, 59, 59), "2030/10/10 23:59:59,"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(logs::FormatTimeStamp(c.time), c.text);
}

TEST_F(LogsTest, EachLogGetsStampTextAndLineEnd)
{
    WriteUsbLog("ReadFatInfo Fail!,IoStatus=3");
    WriteUsbLog("second");
    // The stamp is taken for each line, so a new clock shows in the next one.
    logs::SetClock([] { return Stamp(2026, 1, 5, 14, 5, 7); });
    WriteEcalLog("ECal step 1");
    EXPECT_EQ(ReadText(m_logs / "USB.log"),
              "2026/1/5 9:05:07,ReadFatInfo Fail!,IoStatus=3\r\n2026/1/5 9:05:07,second\r\n");
    EXPECT_EQ(ReadText(m_logs / "ECAL.log"), "2026/1/5 14:05:07,ECal step 1\r\n");
}

TEST_F(LogsTest, LoggingOffTouchesNoFile)
{
    // Filled to the rotation size, so a writer that rotated before looking at the switch would
    // leave a backup behind.
    Fill(m_logs / "USB.log", logs::kRotateSize, 'u');
    const auto before = fs::last_write_time(m_logs / "USB.log");
    g_LogFunc = 0;
    WriteUsbLog("dropped");
    WriteEcalLog("dropped");
    EXPECT_EQ(fs::file_size(m_logs / "USB.log"), logs::kRotateSize);
    EXPECT_EQ(fs::last_write_time(m_logs / "USB.log"), before);
    EXPECT_FALSE(fs::exists(m_logs / "ECAL.log"));
    EXPECT_FALSE(fs::exists(m_logs / "USBBAK.data"));
}

TEST_F(LogsTest, MissingFolderDropsTheLine)
{
    fs::remove_all(m_logs);
    WriteUsbLog("lost");
    EXPECT_FALSE(fs::exists(m_logs));
}

// A log that is no regular file loses the line at once: a FIFO that nobody
// reads would otherwise hold the writer, and every thread logging behind it,
// for ever.
TEST_F(LogsTest, ALogThatIsNoRegularFileDropsTheLineAtOnce)
{
    struct Case
    {
        const char* what;
        std::function<void(const fs::path&)> make;
        fs::file_type type;
    };
    const Case cases[] = {
        {"a FIFO without a reader", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); },
         fs::file_type::fifo},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, fs::file_type::directory},
    };
    for (const auto& c : cases)
    {
        const fs::path log = m_logs / "USB.log";
        // Clears what the previous case made; mkfifo fails if the name is already taken.
        fs::remove_all(log);
        c.make(log);
        std::atomic<bool> done{false};
        // Written from a second thread, so that a blocked write fails the check instead of hanging
        // the test.
        std::thread writer(
            [&done]
            {
                WriteUsbLog("lost");
                done = true;
            });
        const bool returned = PollUntil([&done] { return done.load(); });
        if (!returned)
        {
            // Let the stuck writer go: a reader lets its open return.
            const int reader = ::open(log.c_str(), O_RDONLY | O_NONBLOCK);
            // The thread must be joined on this path too: destroying a joinable std::thread ends
            // the program.
            writer.join();
            if (reader >= 0)
                ::close(reader);
        }
        else
            writer.join();
        EXPECT_TRUE(returned) << c.what;
        // The type must be unchanged: the log was neither replaced by a regular file nor moved
        // away.
        EXPECT_EQ(fs::symlink_status(log).type(), c.type) << c.what;
        EXPECT_FALSE(fs::exists(m_logs / "USBBAK.data")) << c.what;
    }
}

TEST_F(LogsTest, RotatesAtExactlyFiveMebibytes)
{
    struct Case
    {
        const char* log;
        const char* backup;
        void (*write)(const std::string&);
    };
    const Case logsToTest[] = {{"USB.log", "USBBAK.data", WriteUsbLog},
                               {"ECAL.log", "ECALBAK.data", WriteEcalLog}};
    const std::string line = "2026/1/5 9:05:07,new\r\n";
    for (const auto& c : logsToTest)
    {
        // One byte short: appended.
        Fill(m_logs / c.log, logs::kRotateSize - 1, 'a');
        c.write("new");
        // The size is compared before the line is added: this 22-byte line takes the file 21 bytes
        // past the threshold without a rotation.
        EXPECT_EQ(fs::file_size(m_logs / c.log), logs::kRotateSize - 1 + line.size()) << c.log;
        EXPECT_FALSE(fs::exists(m_logs / c.backup));

        // Exactly the threshold: backed up, restarted with the line alone.
        Fill(m_logs / c.log, logs::kRotateSize, 'b');
        c.write("new");
        EXPECT_EQ(ReadText(m_logs / c.log), line) << c.log;
        EXPECT_EQ(ReadText(m_logs / c.backup), std::string(logs::kRotateSize, 'b'));

        // The next rotation replaces the older backup.
        Fill(m_logs / c.log, logs::kRotateSize + 10, 'c');
        // Ten bytes over the threshold and a new fill character tell a replaced backup from a kept
        // or an extended one.
        c.write("new");
        EXPECT_EQ(ReadText(m_logs / c.log), line);
        EXPECT_EQ(ReadText(m_logs / c.backup), std::string(logs::kRotateSize + 10, 'c'));
    }
}

TEST_F(LogsTest, LinesFromSeveralThreadsStayWhole)
{
    // 1600 lines of at most 326 bytes stay far below the rotation size, so no line can move to the
    // backup.
    constexpr int kThreads = 4;
    constexpr int kLines = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [t]
            {
                for (int i = 0; i < kLines; ++i)
                    WriteUsbLog("T" + std::to_string(t) + "-" + std::to_string(i) + "-" +
                                std::string(1 + (i * 37) % 300, 'x'));
            });
    for (auto& th : threads)
        th.join();

    const std::string text = ReadText(m_logs / "USB.log");
    const std::regex whole(R"(2026/1/5 9:05:07,T(\d)-(\d+)-(x+))");
    std::set<std::pair<int, int>> seen;
    size_t at = 0;
    while (at < text.size())
    {
        const size_t end = text.find("\r\n", at);
        // Has to stop the test: npos + 2 wraps round to 1 and the loop would never end.
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(at, end - at);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, whole)) << line.substr(0, 80);
        const int t = std::stoi(m[1]), i = std::stoi(m[2]);
        EXPECT_EQ(m[3].length(), size_t(1 + (i * 37) % 300));
        // insert reports false for a pair already present, which catches a line written twice; the
        // final count catches lost ones.
        EXPECT_TRUE(seen.insert({t, i}).second);
        at = end + 2;
    }
    EXPECT_EQ(seen.size(), size_t(kThreads * kLines));
}

} // namespace
