#include <sys/mman.h>
#include <unistd.h>

#include <complex>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "channelfixture.h"
#include "core/crcfile.h"
#include "core/pointarray.h"
#include "model/trace.h"
#include "testfolder.h"

namespace
{

size_t PageBytes()
{
    return size_t(::sysconf(_SC_PAGESIZE));
}

// Pages resident of those holding bytes [begin, begin + bytes).
size_t ResidentPagesIn(const void* begin, size_t bytes)
{
    const size_t page = PageBytes();
    const uintptr_t at = reinterpret_cast<uintptr_t>(begin);
    const uintptr_t first = at / page * page;
    const size_t span = size_t(at + bytes - first);
    std::vector<unsigned char> map((span + page - 1) / page);
    if (::mincore(reinterpret_cast<void*>(first), span, map.data()) != 0)
        return size_t(-1);
    size_t n = 0;
    for (unsigned char m : map)
        n += m & 1;
    return n;
}

// Pages of bytes [from, to) of the array that are resident.
template <typename T> size_t ResidentPages(const PointArray<T>& a, size_t from, size_t to)
{
    return ResidentPagesIn(reinterpret_cast<const char*>(a.data()) + from, to - from);
}

TEST(PointArrayTest, ReleaseZeroesTheRangeAndGivesItsPagesBack)
{
    using C = std::complex<double>;
    constexpr size_t kCount = 20001;
    // Ranges starting and ending inside a page and on page bounds, and one
    // beyond the end (clamped).
    const size_t perPage = PageBytes() / sizeof(C);
    struct Case
    {
        size_t first, last;
    };
    for (const Case c : {Case{1601, kCount}, Case{11, 5000}, Case{perPage, 3 * perPage}, Case{7, kCount + 99}})
    {
        PointArray<C> a(kCount);
        for (size_t i = 0; i < kCount; ++i)
            a[i] = C(double(i) + 1, -1);
        const size_t last = std::min(c.last, kCount);
        ASSERT_EQ(ResidentPages(a, 0, kCount * sizeof(C)), (kCount * sizeof(C) + PageBytes() - 1) / PageBytes());
        a.Release(c.first, c.last);
        // Whole pages inside the range are no longer resident (looked at
        // before any read, which maps them again).
        const size_t page = PageBytes();
        const size_t inFrom = (c.first * sizeof(C) + page - 1) / page * page;
        const size_t inTo = last * sizeof(C) / page * page;
        EXPECT_EQ(ResidentPages(a, inFrom, inTo), 0u) << c.first << ".." << c.last;
        EXPECT_EQ(ResidentPages(a, 0, inFrom), inFrom / page) << c.first << ".." << c.last;
        for (size_t i = 0; i < kCount; ++i)
        {
            const bool released = i >= c.first && i < last;
            ASSERT_EQ(a[i], released ? C(0, 0) : C(double(i) + 1, -1)) << i << " of " << c.first << ".." << c.last;
        }
        // Written again, the points hold what was written.
        a[last - 1] = C(5, 5);
        EXPECT_EQ(a[last - 1], C(5, 5));
    }
}

TEST(PointArrayTest, AssignCopiesEveryValueAndLeavesEmptyPagesUnused)
{
    constexpr size_t kCount = 20001;
    const size_t perPage = PageBytes() / sizeof(double);
    // Source: values in the first pages and in one page far on, -0.0 (not
    // zero bytes) in another, zero elsewhere.
    std::vector<double> source(kCount, 0.0);
    for (size_t i = 0; i < 3 * perPage + 5; ++i)
        source[i] = double(i) + 0.5;
    source[10 * perPage + 1] = 7;
    source[12 * perPage] = -0.0;
    for (size_t count : {kCount, size_t(1601), kCount + 10})
    {
        PointArray<double> a(kCount);
        for (size_t i = 0; i < kCount; ++i)
            a[i] = -1; // stale values everywhere
        a.Assign(source.data(), std::min(count, source.size()));
        const size_t copied = std::min(count, kCount);
        const size_t page = PageBytes();
        if (copied == kCount)
        {
            // Pages 4 .. 9, 11 and 13 on were zero in the source: not
            // resident; 10 and 12 (-0.0) were copied.
            EXPECT_EQ(ResidentPages(a, 0, 4 * page), 4u) << count;
            EXPECT_EQ(ResidentPages(a, 4 * page, 10 * page), 0u) << count;
            EXPECT_EQ(ResidentPages(a, 10 * page, 11 * page), 1u) << count;
            EXPECT_EQ(ResidentPages(a, 11 * page, 12 * page), 0u) << count;
            EXPECT_EQ(ResidentPages(a, 12 * page, 13 * page), 1u) << count;
            EXPECT_EQ(ResidentPages(a, 13 * page, copied * sizeof(double) / page * page), 0u) << count;
        }
        for (size_t i = 0; i < kCount; ++i)
        {
            const double want = i < copied ? source[i] : -1;
            ASSERT_EQ(std::memcmp(&a[i], &want, sizeof want), 0) << i << " of " << count;
        }
    }
    // An array on the heap copies as memcpy does.
    PointArray<double> small(10);
    small.Assign(source.data(), 10);
    EXPECT_EQ(small[9], 9.5);
}

TEST(PointArrayTest, ARecalledMemoryTraceCostsWhatItHolds)
{
    TestFolder folder;
    CTrace saved(0, 0);
    saved.GetMemoryData()[7] = {0.25, -0.5};
    {
        CCrcFile f(true, folder.File("t"));
        ASSERT_TRUE(f.Open());
        saved.Save(f);
        ASSERT_TRUE(f.Flush());
        f.Close();
    }
    CTrace recalled(0, 1);
    std::complex<double>* memory = recalled.GetMemoryData();
    for (int i = 0; i < CTrace::kPoints; ++i)
        memory[i] = {1, 1}; // an earlier memory trace everywhere
    {
        CCrcFile f(false, folder.File("t"));
        ASSERT_TRUE(f.Open());
        ASSERT_EQ(f.Load(), 0);
        ASSERT_TRUE(recalled.Load(f));
    }
    // Only the page holding point 7 is written; the rest went back.
    EXPECT_EQ(ResidentPagesIn(memory, CTrace::kPoints * sizeof(*memory)), 1u);
    EXPECT_EQ(ResidentPagesIn(recalled.GetFormattedMemory(), CTrace::kPoints * sizeof(double)), 0u);
    for (int i = 0; i < CTrace::kPoints; ++i)
        ASSERT_EQ(memory[i], i == 7 ? std::complex<double>(0.25, -0.5) : std::complex<double>()) << i;
}

TEST(PointArrayTest, ReleaseOfASmallArrayOrNoRangeOnlyZeroes)
{
    PointArray<int> small(100); // on the allocator's heap
    for (size_t i = 0; i < 100; ++i)
        small[i] = int(i) + 1;
    small.Release(40, 60);
    small.Release(70, 70);
    small.Release(90, 80);
    for (size_t i = 0; i < 100; ++i)
        EXPECT_EQ(small[i], i >= 40 && i < 60 ? 0 : int(i) + 1) << i;
}

TEST_F(ChannelTest, FewerPointsGiveTheSweepArraysBeyondBack)
{
    auto ch = MakeChannel();
    ch->SetTraceCount(2);
    ASSERT_EQ(ch->SetSweepPoints(1601, true), 1);
    CTrace* t = ch->GetTrace(1);
    ASSERT_NE(t, nullptr);
    for (int p = 0; p < 1601; ++p)
    {
        for (int k = 0; k < 16; ++k)
            ch->GetSParamArray(k)[p] = {1, 1};
        t->SetFormattedPoint(p, 3);
        t->GetMemoryData()[p] = {2, 2};
    }
    // The same points again leave every value.
    ASSERT_EQ(ch->SetSweepPoints(1601, true), 1);
    EXPECT_EQ(ch->GetSParamArray(15)[1600], std::complex<double>(1, 1));
    EXPECT_EQ(t->GetFormattedData()[1600], 3);

    ASSERT_EQ(ch->SetSweepPoints(11, true), 1);
    for (int p : {0, 10, 11, 800, 1600})
    {
        const bool kept = p < 11;
        for (int k : {0, 7, 15})
            EXPECT_EQ(ch->GetSParamArray(k)[p], kept ? std::complex<double>(1, 1) : std::complex<double>())
                << k << " " << p;
        EXPECT_EQ(t->GetFormattedData()[p], kept ? 3 : 0) << p;
        // The memory trace stays as it was stored.
        EXPECT_EQ(t->GetMemoryData()[p], std::complex<double>(2, 2)) << p;
    }
    EXPECT_EQ(ch->GetStimulusPointCount(), 11);
    EXPECT_EQ(ch->GetStimulusArray()[10], 8.5e9);
}

TEST_F(ChannelTest, PresetEmptiesTheCollectedAndInstalledStandardsInPlace)
{
    auto ch = MakeChannel();
    const std::complex<float> v(0.5f, -0.25f);
    for (int p : {0, 200, 20000})
    {
        ch->SetCollectedOpenPoint(1, p, v);
        ch->SetInstalledOpenPoint(1, p, v);
    }
    // TRL's readings, whose measured marks a preset keeps, stay.
    ch->SetTrlDataPoint(2, 300, 0.75);
    const std::complex<float>* collected = ch->GetCollectedOpen(1);
    const std::complex<float>* installed = ch->GetInstalledOpen(1);
    ASSERT_NE(collected, nullptr);
    ASSERT_EQ(collected[20000], v);
    ch->Preset();
    // The same arrays (a page may still hold a pointer), holding nothing.
    EXPECT_EQ(ch->GetCollectedOpen(1), collected);
    EXPECT_EQ(ch->GetInstalledOpen(1), installed);
    for (int p : {0, 200, 20000})
    {
        EXPECT_EQ(collected[p], std::complex<float>()) << p;
        EXPECT_EQ(installed[p], std::complex<float>()) << p;
    }
    EXPECT_EQ(ch->GetCollectedShort(1), nullptr);
    ASSERT_NE(ch->GetTrlData(2), nullptr);
    EXPECT_EQ(ch->GetTrlData(2)[300], 0.75);
}

} // namespace
