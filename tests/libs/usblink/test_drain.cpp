// The drain of a late reply, against a device that delivers a scripted
// stream of bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "usblink_steps.h"

namespace
{

class ScriptedDevice : public usbtransport::Device
{
  public:
    // Chunks the device delivers, one per read; an empty queue times out.
    std::deque<std::vector<uint8_t>> chunks;
    std::vector<int> waits;

    const usbtransport::EndpointLayout& Layout() const override { return m_layout; }
    usbtransport::TransferResult Write(const uint8_t*, uint32_t length, int) override
    {
        return {true, length};
    }
    usbtransport::TransferResult Read(uint8_t* data, uint32_t length, int timeoutMs) override
    {
        waits.push_back(timeoutMs);
        if (chunks.empty())
            return {};
        std::vector<uint8_t> c = std::move(chunks.front());
        chunks.pop_front();
        const uint32_t n = std::min<uint32_t>(length, uint32_t(c.size()));
        std::copy_n(c.begin(), n, data);
        return {true, n};
    }
    void Disconnect() override {}

  private:
    usbtransport::EndpointLayout m_layout;
};

} // namespace

TEST(UsbLinkDrain, DropsALateReplyUntilTheDeviceFallsSilent)
{
    ScriptedDevice device;
    device.chunks = {std::vector<uint8_t>(512, 1), std::vector<uint8_t>(100, 2)};
    EXPECT_EQ(usblink::DrainLateReply(device, 20), 612u);
    EXPECT_EQ(device.waits, (std::vector<int>{20, 20, 20}));

    // The next request's answer is the device's next chunk, not the old one.
    device.chunks = {{7, 7}};
    uint8_t answer[2] = {};
    uint32_t moved = 0;
    ASSERT_TRUE(usblink::ReadStep(device, {true, 1000}, answer, 2, moved, usblink::ShortRead::Fails));
    EXPECT_EQ(answer[0], 7);
}

TEST(UsbLinkDrain, StopsAtAnEmptyReadAndAtItsLimit)
{
    ScriptedDevice device;
    device.chunks = {{}, {1, 2, 3}};
    EXPECT_EQ(usblink::DrainLateReply(device, 5), 0u);
    EXPECT_EQ(device.chunks.size(), 1u);

    ScriptedDevice endless;
    for (int i = 0; i < 100; ++i)
        endless.chunks.push_back(std::vector<uint8_t>(16384, 9));
    EXPECT_EQ(usblink::DrainLateReply(endless, 5, 3 * 16384), 3u * 16384);
    EXPECT_EQ(endless.chunks.size(), 97u);
}
