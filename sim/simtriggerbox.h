#pragma once

// A simulated trigger box on a HID layer of its own: it lists itself with
// the box's ids, sends the input reports a test queues and keeps the output
// reports the program writes. Install it with platform::SetHidReportLayer.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/hidreports.h"

namespace sim
{

class CSimTriggerBox : public platform::HidReportLayer
{
  public:
    static constexpr const char* kPath = "/dev/hidraw-sim-trigger";

    explicit CSimTriggerBox(uint16_t vendorId = 0x1314, uint16_t productId = 0x9722,
                            uint16_t release = 0x0200);

    // The box's trigger report for a channel letter: id 0, "trigger", the
    // letter, '0', zeros up to 23 bytes.
    static std::vector<uint8_t> TriggerReport(char channelLetter);
    // Queues any input report (as read, id in byte 0).
    void SendReport(std::vector<uint8_t> report);
    void SendTrigger(char channelLetter) { SendReport(TriggerReport(channelLetter)); }

    // The output reports written so far, and their texts (from byte 1).
    std::vector<std::vector<uint8_t>> Written() const;
    std::vector<std::string> WrittenTexts() const;
    // Waits until `count` reports were written.
    bool WaitForWrites(size_t count, std::chrono::milliseconds limit = std::chrono::minutes(2)) const;
    // Each write takes this long before it completes.
    void SetWriteDelay(std::chrono::milliseconds delay);
    // While held, a write does not come back: a box that takes no report.
    void HoldWrites(bool hold);
    // Waits until a write is being held.
    bool WaitForHeldWrite(std::chrono::milliseconds limit = std::chrono::minutes(2)) const;
    int OpenHandles() const;
    bool WaitForOpenHandles(int count, std::chrono::milliseconds limit = std::chrono::minutes(2)) const;
    // Handles closed while a write to them was under way.
    int ClosedDuringWrite() const;
    // Reports queued and not yet read.
    size_t PendingReports() const;

    std::vector<platform::HidDeviceInfo> List() override;
    void* Open(const std::string& path) override;
    void Close(void* device) override;
    int Write(void* device, const uint8_t* report, size_t length) override;
    int Read(void* device, uint8_t* report, size_t capacity, int timeoutMs) override;

  private:
    platform::HidDeviceInfo m_info;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::deque<std::vector<uint8_t>> m_input;
    std::vector<std::vector<uint8_t>> m_written;
    std::chrono::milliseconds m_writeDelay{0};
    bool m_holdWrites = false;
    // Every handle points at a tag of its own.
    std::deque<int> m_tags;
    std::set<void*> m_open;
    std::multiset<void*> m_writing;
    int m_closedDuringWrite = 0;
};

} // namespace sim
