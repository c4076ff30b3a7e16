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
        EXPECT_EQ(g_messages[0], "提示|内存申请失败");
    }
    CTimeDomainTrans::SetAllocFailHandler(nullptr);
}
