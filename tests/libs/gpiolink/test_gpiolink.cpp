/*
 * Runs the gpiolink calls against adapters simulated in memory and checks the exact feature
 * reports they send and how they take the replies. The fixture swaps the library's table of HID
 * operations for fake ones, which find the running test's adapters through a global pointer. An
 * accepted set is recorded and shapes the reply to the next fetch. Tests open a device first, then
 * compare the recorded reports with expected bytes or make the adapter refuse, shorten or mislabel
 * its answers. Teardown closes the devices while the fake table is still in place, then puts the
 * system one back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "gpiolink.h"
#include "gpiolink_hid.h"

namespace
{

using Report = std::array<uint8_t, 8>;

// A fake adapter: remembers every feature report it was sent and answers
// fetches the way the adapter does, from its registers and ports.
struct FakeAdapter
{
    std::string path;
    bool open = false;
    bool unplugged = false;
    // Compared with the size of sets, so clearing that list also renews the allowance.
    int refuseAfter = -1; // refuse every set after this many
    int replyLength = 8;  // bytes a fetch answers; -1 refuses it
    uint8_t replyId = 0;  // the report id of the reply
    // Accepted reports only; a refused one leaves no trace here.
    std::vector<Report> sets;
    // Keyed by bytes 2 and 3 of the report, the bank and the address.
    std::map<std::pair<uint8_t, uint8_t>, uint8_t> registers;
    // One different bit per port, so that an answer taken from the wrong port is noticed.
    uint8_t ports[3] = {0x01, 0x08, 0x80};
    // Kept apart from sets because a fetch is answered from it even after a test has cleared the
    // list.
    Report lastSet{};
};

struct FakeHid
{
    std::vector<gpiolink::HidInterface> interfaces;
    // Device handles are addresses of these values. A std::map keeps them in place when further
    // adapters are added.
    std::map<std::string, FakeAdapter> adapters;
    std::vector<size_t> lengths; // of every set and get
};

// The fake operations capture nothing and reach the adapters through this pointer, so it must be
// set for as long as they are installed.
FakeHid* g_hid = nullptr;

FakeAdapter* AdapterOf(void* device)
{
    return static_cast<FakeAdapter*>(device);
}

gpiolink::HidOps FakeOps()
{
    gpiolink::HidOps ops;
    ops.list = [] { return g_hid->interfaces; };
    ops.open = [](const std::string& path) -> void*
    {
        // Looked up with find, as operator[] would create an adapter for an unknown path and the
        // open would succeed.
        auto it = g_hid->adapters.find(path);
        if (it == g_hid->adapters.end())
            return nullptr;
        it->second.open = true;
        return &it->second;
    };
    ops.close = [](void* d) { AdapterOf(d)->open = false; };
    ops.alive = [](void* d) { return !AdapterOf(d)->unplugged; };
    ops.reportLengths = [](void*, int32_t& f, int32_t& i, int32_t& o) { f = 8, i = 0, o = 0; };
    ops.setFeature = [](void* d, const uint8_t* report, size_t length)
    {
        FakeAdapter& a = *AdapterOf(d);
        // Noted before the refusal check, so the length of a refused report is recorded too.
        g_hid->lengths.push_back(length);
        if (a.refuseAfter >= 0 && static_cast<int>(a.sets.size()) >= a.refuseAfter)
            return false;
        Report r;
        std::copy(report, report + 8, r.begin());
        a.sets.push_back(r);
        a.lastSet = r;
        // Kind 2 writes a register: the value in byte 6 goes to the bank and address in bytes 2
        // and 3. Pin reports, kind 6, are recorded but change neither registers nor ports.
        if (r[1] == 2)
            a.registers[{r[2], r[3]}] = r[6];
        return true;
    };
    ops.getFeature = [](void* d, uint8_t* report, size_t length)
    {
        FakeAdapter& a = *AdapterOf(d);
        g_hid->lengths.push_back(length);
        Report r = a.lastSet;
        // A register that was not written reads as 0, because operator[] creates it with that
        // value.
        if (r[1] == 1)
            r[6] = a.registers[{r[2], r[3]}];
        else if (r[1] == 13)
            r[2] = a.ports[0], r[3] = a.ports[1], r[4] = a.ports[2];
        else if (r[1] == 12)
            for (int i = 3; i < 8; ++i)
                r[i] = static_cast<uint8_t>(~r[i]);
        r[0] = a.replyId;
        // Copies no more than the reply claims to hold. A length of -1 is clamped to 0 bytes for
        // the copy but returned as it is, which is the refusal.
        std::copy(r.begin(), r.begin() + std::clamp(a.replyLength, 0, 8), report);
        return a.replyLength;
    };
    return ops;
}

class GpioLink : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        g_hid = &hid;
        gpiolink::Hid() = FakeOps();
        AddInterface("/dev/hidraw0", "hid#vid_046d&pid_c077#0"); // someone's mouse
        AddInterface("/dev/hidraw1", "hid#vid_09fb&pid_fd01#1");
        AddInterface("/dev/hidraw2", "hid#VID_09FB&PID_FD01#2"); // the match is case-sensitive
        AddInterface("/dev/hidraw3", "hid#vid_09fb&pid_fd01#3");
    }
    void TearDown() override
    {
        // Must come before the table is restored, since the handles belong to the fake. Slots that
        // are not open just return -1, which is ignored here.
        for (int i = 0; i < kGpioMaxDevices; ++i)
            gpiolink_close(i);
        gpiolink::Hid() = gpiolink::SystemHidOps();
        g_hid = nullptr;
    }
    void AddInterface(const std::string& path, const std::string& identity)
    {
        hid.interfaces.push_back({path, identity});
        hid.adapters[path].path = path;
    }
    // The adapter behind device index 0. It is the second interface listed, as the first one does
    // not match.
    FakeAdapter& First() { return hid.adapters["/dev/hidraw1"]; }

    FakeHid hid;
};

} // namespace

TEST_F(GpioLink, ScanCountsMatchesAndOpenTakesThemInListingOrder)
{
    EXPECT_EQ(gpiolink_scan_device(), 2);
    for (const auto& [path, adapter] : hid.adapters)
        EXPECT_FALSE(adapter.open) << path; // scanning opens nothing

    // Index 1 is the second match, hidraw3, and can be opened while index 0 stays closed.
    ASSERT_EQ(gpiolink_open(1), 0);
    EXPECT_TRUE(hid.adapters["/dev/hidraw3"].open);
    EXPECT_FALSE(First().open);
    ASSERT_NE(gpiolink_device[1], nullptr);
    EXPECT_EQ(gpiolink_device[1]->matchCounter, 2);
    EXPECT_EQ(gpiolink_device[1]->readTimeoutMs, 500);
    EXPECT_EQ(gpiolink_device[1]->writeTimeoutMs, 200);
    EXPECT_EQ(gpiolink_device[1]->featureReportLength, 8);

    // With two matches, index 2 finds none and its slot must stay null.
    EXPECT_EQ(gpiolink_open(2), -1);
    EXPECT_EQ(gpiolink_device[2], nullptr);
    EXPECT_EQ(gpiolink_close(1), 0);
    EXPECT_FALSE(hid.adapters["/dev/hidraw3"].open);
    EXPECT_EQ(gpiolink_device[1], nullptr);
    EXPECT_EQ(gpiolink_close(1), -1);
}

TEST_F(GpioLink, SetOnlyOperationsSendTheirExactReports)
{
    ASSERT_EQ(gpiolink_open(0), 0);
    struct Case
    {
        const char* what;
        int result;
        Report report;
    };
    // The calls run while the array is being initialised, in order, so report i belongs to case i.
    // The port B register values fit value ^ 0x0C: 0x00 goes out as 0x0C and 0xFF as 0xF3. Pin
    // reports carry the plain level instead, as B2 set sends 1. A pin code holds the port in its
    // high digit and the bit in its low one: 0x25 is bit 5 of port C.
    const Case cases[] = {
        {"port A out 0x55", gpiolink_write_port(0, 0, 0x55), {0, 2, 0x10, 6, 0, 0, 0x55, 0}},
        {"port B out 0x00", gpiolink_write_port(0, 1, 0x00), {0, 2, 0x10, 7, 0, 0, 0x0C, 0}},
        {"port C out 0xAA", gpiolink_write_port(0, 2, 0xAA), {0, 2, 0x10, 10, 0, 0, 0xAA, 0}},
        {"port A push-pull", gpiolink_set_push_pull(0, 0, 0x81), {0, 2, 0x20, 32, 0, 0, 0x81, 0}},
        {"port B push-pull 0xFF", gpiolink_set_push_pull(0, 1, 0xFF), {0, 2, 0x20, 33, 0, 0, 0xF3, 0}},
        {"port C push-pull", gpiolink_set_push_pull(0, 2, 0x0F), {0, 2, 0x20, 36, 0, 0, 0x0F, 0}},
        {"port A pull-up", gpiolink_set_pull_up(0, 0, 0x01), {0, 2, 0x20, 37, 0, 0, 0x01, 0}},
        {"port B pull-up 0x00", gpiolink_set_pull_up(0, 1, 0x00), {0, 2, 0x20, 38, 0, 0, 0x0C, 0}},
        {"port C pull-up", gpiolink_set_pull_up(0, 2, 0x40), {0, 2, 0x20, 39, 0, 0, 0x40, 0}},
        {"fpr write", gpiolink_write_fpr(0, 9, 0x77), {0, 2, 0x10, 9, 0, 0, 0x77, 0}},
        {"rpr write", gpiolink_write_rpr(0, 40, 0x01), {0, 2, 0x20, 40, 0, 0, 0x01, 0}},
        {"set pin B2", gpiolink_set_pin(0, 0x12), {0, 6, 7, 2, 0, 0, 1, 0}},
        {"clear pin C5", gpiolink_clear_pin(0, 0x25), {0, 6, 10, 5, 0, 0, 0, 0}},
        {"set pin A1", gpiolink_set_pin(0, 0x01), {0, 6, 6, 1, 0, 0, 1, 0}},
    };
    // Asserted first, so that the loop cannot index past the recorded reports.
    ASSERT_EQ(First().sets.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(cases[i].result, 0) << cases[i].what;
        EXPECT_EQ(First().sets[i], cases[i].report) << cases[i].what;
    }
    for (size_t length : hid.lengths)
        EXPECT_EQ(length, 8u);
}

TEST_F(GpioLink, ReadsSendTheRequestAndTakeTheReply)
{
    ASSERT_EQ(gpiolink_open(0), 0);
    ASSERT_EQ(gpiolink_write_fpr(0, 6, 0x3C), 0);
    EXPECT_EQ(gpiolink_read_fpr(0, 6), 0x3C);
    EXPECT_EQ(First().sets.back(), (Report{0, 1, 0x10, 6, 0, 0, 0, 0}));
    ASSERT_EQ(gpiolink_write_rpr(0, 33, 0xE1), 0);
    EXPECT_EQ(gpiolink_read_rpr(0, 33), 0xE1);
    // Address 33 was written in the other bank only, so this one still gives 0.
    EXPECT_EQ(gpiolink_read_fpr(0, 33), 0); // the banks are apart

    EXPECT_EQ(gpiolink_read_port(0, 0), 0x01);
    EXPECT_EQ(gpiolink_read_port(0, 1), 0x08);
    EXPECT_EQ(gpiolink_read_port(0, 2), 0x80);
    // The request names no port. The reply carries all three, and the library picks the one asked
    // for.
    EXPECT_EQ(First().sets.back(), (Report{0, 13, 0, 0, 0, 0, 0, 0}));

    // Port B is 0x08: only bit 3 is set.
    EXPECT_EQ(gpiolink_check_pin(0, 0x13), 1);
    EXPECT_EQ(gpiolink_check_pin(0, 0x12), 0);
    EXPECT_EQ(gpiolink_check_pin(0, 0x00), 1);
    EXPECT_EQ(gpiolink_check_pin(0, 0x27), 1);
    EXPECT_EQ(gpiolink_check_pin(0, 0x26), 0);
}

TEST_F(GpioLink, SpiGoesInChunksOfFive)
{
    ASSERT_EQ(gpiolink_open(0), 0);
    std::array<uint8_t, 12> data;
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(0xA0 + i);
    ASSERT_EQ(gpiolink_spi_send(0, data.data(), 12), 0);
    // Byte 2 counts the bytes still to go, this chunk included: 12, 7, 2. The last chunk is padded
    // with zeros.
    const std::vector<Report> expected = {
        {0, 12, 12, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4},
        {0, 12, 7, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9},
        {0, 12, 2, 0xAA, 0xAB, 0, 0, 0},
    };
    EXPECT_EQ(First().sets, expected);
    EXPECT_EQ(data[0], 0xA0); // a send leaves the data alone

    First().sets.clear();
    // The two trailing 0x77 bytes lie beyond the length passed and show whether the padding of the
    // last reply is written back.
    std::array<uint8_t, 6 + 2> io = {1, 2, 3, 4, 5, 6, 0x77, 0x77};
    ASSERT_EQ(gpiolink_spi_transmit(0, io.data(), 6), 0);
    // The fake clocks in the complement of every byte clocked out.
    EXPECT_EQ(io, (std::array<uint8_t, 8>{0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF9, 0x77, 0x77}));
    EXPECT_EQ(First().sets.size(), 2u);

    First().sets.clear();
    // Nothing to send counts as success, and no report goes out.
    EXPECT_EQ(gpiolink_spi_send(0, data.data(), 0), 0);
    EXPECT_EQ(gpiolink_spi_send(0, data.data(), -3), 0);
    EXPECT_TRUE(First().sets.empty());
}

TEST_F(GpioLink, FailuresGiveMinusOne)
{
    // Not open.
    EXPECT_EQ(gpiolink_write_port(0, 0, 1), -1);
    EXPECT_EQ(gpiolink_read_port(0, 0), -1);
    EXPECT_EQ(gpiolink_close(0), -1);

    ASSERT_EQ(gpiolink_open(0), 0);
    // Arguments the adapter does not have.
    EXPECT_EQ(gpiolink_write_port(0, 3, 1), -1);
    EXPECT_EQ(gpiolink_read_port(0, -1), -1);
    // Code 0x30 names a fourth port, and 0x08 on the next line a ninth bit of port A.
    EXPECT_EQ(gpiolink_set_pin(0, 0x30), -1);
    EXPECT_EQ(gpiolink_check_pin(0, 0x08), -1);
    EXPECT_EQ(gpiolink_spi_send(0, nullptr, 3), -1);
    EXPECT_EQ(gpiolink_read_fpr(kGpioMaxDevices, 0), -1);
    EXPECT_EQ(gpiolink_open(-1), -1);
    // Bad arguments must be caught before a report is sent.
    EXPECT_TRUE(First().sets.empty());

    // A refused report; SPI stops at it with the chunks before it sent.
    First().refuseAfter = 1;
    std::array<uint8_t, 12> data{};
    // Twelve bytes need three chunks. The first is accepted, the second refused, and the third
    // must not be tried.
    EXPECT_EQ(gpiolink_spi_send(0, data.data(), 12), -1);
    EXPECT_EQ(First().sets.size(), 1u);
    EXPECT_EQ(gpiolink_write_fpr(0, 1, 1), -1);

    // Unplugged.
    First().refuseAfter = -1;
    // Refusal has been lifted, so the fake would accept a set; the -1 can come only from the check
    // that the device is still there.
    First().unplugged = true;
    EXPECT_EQ(gpiolink_set_pin(0, 0x01), -1);
    EXPECT_EQ(gpiolink_read_rpr(0, 32), -1);
    EXPECT_EQ(First().sets.size(), 1u);
}

TEST_F(GpioLink, RepliesThatCarryNoAnswerGiveMinusOne)
{
    struct Case
    {
        const char* what;
        int length;
        uint8_t id;
    };
    const Case cases[] = {
        {"one byte short", 7, 0},
        {"empty", 0, 0},
        {"refused", -1, 0},
        {"of another report", 8, 1},
    };
    ASSERT_EQ(gpiolink_open(0), 0);
    // Gives the register a real value, so that the last read can show the device still works after
    // the bad replies.
    ASSERT_EQ(gpiolink_write_fpr(0, 6, 0x3C), 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        First().replyLength = c.length;
        First().replyId = c.id;
        EXPECT_EQ(gpiolink_read_fpr(0, 6), -1);
        EXPECT_EQ(gpiolink_read_rpr(0, 33), -1);
        EXPECT_EQ(gpiolink_read_port(0, 2), -1);
        EXPECT_EQ(gpiolink_check_pin(0, 0x00), -1);
        // The bytes clocked out stay the caller's: none came back.
        std::array<uint8_t, 3> io = {1, 2, 3};
        // The report itself is accepted here and only the fetch fails, so the buffer must not be
        // touched before the reply has been checked.
        EXPECT_EQ(gpiolink_spi_transmit(0, io.data(), 3), -1);
        EXPECT_EQ(io, (std::array<uint8_t, 3>{1, 2, 3}));
    }
    First().replyLength = 8;
    First().replyId = 0;
    EXPECT_EQ(gpiolink_read_fpr(0, 6), 0x3C);
}
