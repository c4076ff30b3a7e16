#include "timedomaintrans.h"

#include <gtest/gtest.h>

#include <atomic>
#include <complex>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

// Allocations of the whole test program pass through here, so a test can make
// the n-th one from now fail.
namespace
{
std::atomic<long> g_failCountdown{0};
std::vector<std::string> g_messages;

void RecordMessage(const char* caption, const char* text)
{
    g_messages.push_back(std::string(caption) + "|" + text);
}
} // namespace

// The replacement pair allocates with malloc, so free is the matching release.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    long left = g_failCountdown.load();
    if (left > 0 && g_failCountdown.fetch_sub(1) == 1)
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

TEST(TdAllocFailure, ReportsStatusAndMessageAndKeepsData)
{
    struct Case
    {
        const char* what;
        bool gate;
        long failAt;
        int status;
    };
    const Case cases[] = {
        {"work array", false, 1, -5},
        {"transform buffers", false, 2, -1},
        {"gate buffers", true, 2, -2},
    };
    CTimeDomainTrans::SetAllocFailHandler(&RecordMessage);
    for (const Case& c : cases)
    {
        std::vector<std::complex<double>> data(201, {0.25, -0.5});
        const auto before = data;
        CTimeDomainTrans td;
        if (c.gate)
            td.TSetTimeGateParam(0, 2e-9, 1, 2, 0, 1e9, 1e9, -1e-8, 2e-8, 201, 6.0, 1, 1);
        else
            td.TSetDTFParam(1e9, 1e9, -1e-8, 2e-8, 201, 6.0, 1, 1);
        g_messages.clear();
        g_messages.reserve(4);
        // A fresh thread starts without the scratch buffers an earlier run
        // may have left behind, so the run has to allocate.
        int status = 1;
        std::thread run(
            [&]
            {
                g_failCountdown = c.failAt;
                status = td.TStartTransform(data.data(), 0);
                g_failCountdown = 0;
            });
        run.join();
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(data, before) << c.what;
        ASSERT_EQ(g_messages.size(), 1u) << c.what;
        EXPECT_EQ(g_messages[0], "Notice|Memory allocation failed");
    }
    CTimeDomainTrans::SetAllocFailHandler(nullptr);
}

// A gated band-pass run of 700 points transforms at lengths of 3·2^k and
// 5·2^k (the mixed-radix path). Every allocation of a run on a fresh thread
// is made to fail in turn: each either fails with its status, one message and
// the data unchanged, or the run succeeds with the result of a run without
// failures.
TEST(TdAllocFailure, EveryAllocationOfAMixedLengthRun)
{
    CTimeDomainTrans::SetAllocFailHandler(&RecordMessage);
    const int points = 700;
    std::vector<std::complex<double>> input(points);
    for (int i = 0; i < points; ++i)
        input[static_cast<std::size_t>(i)] = std::polar(1.0, -0.03 * i);
    auto runOnce = [&](long failAt, std::vector<std::complex<double>>& data) {
        CTimeDomainTrans td;
        td.TSetTimeGateParam(0, 2e-9, 1, 2, 0, 1e9, 1e9, -1e-8, 2e-8, points, 6.0, 1, 1);
        int status = 1;
        std::thread run(
            [&]
            {
                g_failCountdown = failAt;
                status = td.TStartTransform(data.data(), 0);
                g_failCountdown = 0;
            });
        run.join();
        return status;
    };
    auto expected = input;
    ASSERT_EQ(runOnce(0, expected), 0);
    int failures = 0;
    for (long failAt = 1; failAt < 200; ++failAt)
    {
        auto data = input;
        g_messages.clear();
        g_messages.reserve(4);
        const int status = runOnce(failAt, data);
        if (status == 0)
        {
            EXPECT_EQ(data, expected) << failAt;
            break;
        }
        ++failures;
        EXPECT_TRUE(status == -1 || status == -2 || status == -5) << failAt << " " << status;
        EXPECT_EQ(data, input) << failAt;
        EXPECT_EQ(g_messages.size(), 1u) << failAt;
    }
    EXPECT_GT(failures, 0);
    CTimeDomainTrans::SetAllocFailHandler(nullptr);
}
