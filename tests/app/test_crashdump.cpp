/*
 * Tests the crash handler by letting child processes really crash. The fixture gives each test a
 * temporary program folder; RunCrashingChild forks, installs the handler in the child and returns
 * the wait status, and the parent then looks for the report under Dbghelp. Each crash test checks
 * that the process still ends by the original signal, and, where the folder exists, what the
 * report says. Separate tests cover the file name and the conversion to local time used for
 * reports.
 */
#include "core/crashdump.h"
#include "core/logs.h"
#include "core/threadutils.h"
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

namespace fs = std::filesystem;

namespace
{

class CrashDumpTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // mkdtemp writes the unique name into this buffer, so it has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/crash-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_home = pattern;
    }
    void TearDown() override { fs::remove_all(m_home); }

    // Runs `crash` in a child that installed the handler; returns its wait
    // status.
    template <typename F> int RunCrashingChild(F crash)
    {
        // The handler and the program folder are set after the fork, so the test process keeps its
        // own signal handling and paths.
        const pid_t child = fork();
        if (child == 0)
        {
            platform::SetProgramFolder(m_home.string());
            InstallCrashHandler();
            crash();
            // Reached only if crash() returns. The status then shows a normal exit, which fails
            // the WIFSIGNALED checks, and _exit keeps the child from running the rest of the test
            // program.
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return status;
    }

    // A missing folder gives an empty list, because directory_iterator would throw on it.
    std::vector<fs::path> Reports() const
    {
        std::vector<fs::path> files;
        if (fs::exists(m_home / "Dbghelp"))
            for (const auto& e : fs::directory_iterator(m_home / "Dbghelp"))
                files.push_back(e.path());
        return files;
    }

    fs::path m_home;
};

std::string LocalName(std::time_t t)
{
    std::tm local{};
    localtime_r(&t, &local);
    return CrashDumpFileName(local);
}

TEST(CrashDumpName, IsTheTimeRunTogetherWithDmp)
{
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so these fields mean 5 January 2026. Month, day,
    // minute and second are single digits to show the zero padding; the second check does the same
    // for the hour, 9 becoming 09.
    t.tm_year = 2026 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 5;
    t.tm_sec = 7;
    EXPECT_EQ(CrashDumpFileName(t), "20260105140507.dmp");
    t.tm_hour = 9;
    EXPECT_EQ(CrashDumpFileName(t), "20260105090507.dmp");
}

TEST_F(CrashDumpTest, FatalSignalLeavesAReportAndEndsByThatSignal)
{
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT})
    {
        // Emptied for each signal, so that exactly one report is expected every time. The folder
        // has to be made here because the handler does not create it.
        fs::remove_all(m_home / "Dbghelp");
        fs::create_directory(m_home / "Dbghelp");
        const std::time_t before = std::time(nullptr);
        const int status = RunCrashingChild([signal] { raise(signal); });
        const std::time_t after = std::time(nullptr);
        ASSERT_TRUE(WIFSIGNALED(status)) << signal;
        EXPECT_EQ(WTERMSIG(status), signal);

        const auto reports = Reports();
        ASSERT_EQ(reports.size(), 1u) << signal;
        const std::string name = reports[0].filename().string();
        EXPECT_TRUE(std::regex_match(name, std::regex(R"(\d{14}\.dmp)"))) << name;
        // The report is named at some second between the two clock readings, so each second of
        // that span is tried. If before is 14:05:07 and after is 14:05:08, either name is
        // accepted.
        bool inRange = false;
        for (std::time_t t = before; t <= after; ++t)
            inRange = inRange || LocalName(t) == name;
        EXPECT_TRUE(inRange) << name << " is not local time " << LocalName(before);

        std::ifstream in(reports[0]);
        const std::string text(std::istreambuf_iterator<char>(in), {});
        EXPECT_NE(text.find("Signal: " + std::to_string(signal) + " ("), std::string::npos) << text;
        EXPECT_NE(text.find("Backtrace:\n"), std::string::npos);
    }
}

// Sanitizer builds would report the store themselves; the test needs the real fault.
// The pointer is read at run time, so no optimiser can see the store is
// through null and drop the call.
static int* volatile g_nowhere = nullptr;
// Kept out of line and free of sanitizer checks, so that the processor's own fault raises SIGSEGV
// and not a sanitizer's report.
static __attribute__((noinline, no_sanitize("undefined", "address"))) void StoreThroughNull()
{
    *g_nowhere = 1;
}

TEST_F(CrashDumpTest, RealFaultIsReported)
{
    fs::create_directory(m_home / "Dbghelp");
    const int status = RunCrashingChild(StoreThroughNull);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    ASSERT_EQ(Reports().size(), 1u);
    std::ifstream in(Reports()[0]);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(text.find("(SIGSEGV)"), std::string::npos);
    // The handler must report the faulting address, which for a store through a null pointer is
    // zero.
    EXPECT_NE(text.find("Address: 0x0\n"), std::string::npos) << text;
}

// Dbghelp is left out on purpose: the handler must neither create it nor let the failed write
// change how the process ends.
TEST_F(CrashDumpTest, MissingFolderMeansNoReportButTheSameEnd)
{
    const int status = RunCrashingChild([] { raise(SIGABRT); });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    EXPECT_FALSE(fs::exists(m_home / "Dbghelp"));
}

// Deep enough to overflow any thread stack; the frame cannot be folded away.
static volatile int g_depthLimit = 1 << 30;
// Each call uses at least 1 KiB, so a stack of 8 MiB is gone within 8192 calls, far below the
// limit of 1 << 30. The volatile limit keeps the compiler from assuming endless recursion, and
// adding frame[0] after the call prevents a tail call that would reuse the frame.
static __attribute__((noinline, no_sanitize("address"))) int Recurse(int depth)
{
    if (depth >= g_depthLimit)
        return 0;
    volatile char frame[1024];
    frame[0] = char(depth);
    return Recurse(depth + 1) + frame[0];
}

TEST_F(CrashDumpTest, StackOverflowInAProgramThreadIsReported)
{
    fs::create_directory(m_home / "Dbghelp");
    const int status = RunCrashingChild(
        []
        {
            // A handler cannot run on a stack that is used up; it needs an alternate signal stack,
            // which is set per thread. The report therefore shows that threads from StartThread
            // can still run the handler after an overflow.
            std::thread worker = ThreadUtils::StartThread([] { Recurse(0); });
            worker.join();
        });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    ASSERT_EQ(Reports().size(), 1u);
    std::ifstream in(Reports()[0]);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(text.find("(SIGSEGV)"), std::string::npos) << text;
}

// The offset from UTC is taken per moment, not once: a report written in
// summer after an installation in winter (or the other way) has summer time.
TEST(CrashDumpTime, FollowsDaylightSavingChangesAfterInstallation)
{
    // The time zone is changed in a child only, so the other tests keep theirs.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // A POSIX rule that needs no zone files: one hour ahead of UTC in winter, two in summer,
        // changing on the last Sunday of March at 02:00 and of October at 03:00. It is set before
        // the handler is installed, so the installation already sees this zone.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
        InstallCrashHandler();
        const std::time_t now = std::time(nullptr);
        int wrong = 0;
        // Every 5 hours over the next two years, and the seconds around
        // each change.
        for (std::time_t t = now; t < now + 2 * 366 * 86400; t += 5 * 3600 + 17)
        {
            std::tm want{};
            localtime_r(&t, &want);
            const std::tm got = CrashReportLocalTime(t);
            wrong += got.tm_hour != want.tm_hour || got.tm_mday != want.tm_mday || got.tm_min != want.tm_min;
        }
        for (int year = 1; year <= 2; ++year)
        {
            std::tm local{};
            const std::time_t t0 = now;
            localtime_r(&t0, &local);
            // Around 02:00 local on the last Sunday of March: probe a day's seconds.
            local.tm_year += year;
            local.tm_mon = 2;
            local.tm_mday = 31;
            local.tm_hour = 12;
            // -1 lets mktime work out whether summer time applies; a value carried over from today
            // could shift the result by an hour.
            local.tm_isdst = -1;
            const std::time_t march31 = mktime(&local);
            // The last Sunday of March falls between the 25th and the 31st, so the eight days
            // before noon on the 31st always contain the change. Steps of 599 seconds, just under
            // ten minutes, probe both sides of it closely.
            for (std::time_t t = march31 - 8 * 86400; t < march31; t += 599)
            {
                std::tm want{};
                localtime_r(&t, &want);
                const std::tm got = CrashReportLocalTime(t);
                wrong += got.tm_hour != want.tm_hour || got.tm_min != want.tm_min;
            }
        }
        // Reduced to 0 or 1 because an exit status keeps only its low eight bits: 256 mismatches
        // would otherwise read as 0. The child reports this way since a failed expectation in it
        // would not reach the parent.
        _exit(wrong == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
