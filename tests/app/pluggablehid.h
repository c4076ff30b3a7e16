#pragma once

// A simulated trigger box that can be plugged in and pulled out, beside a
// device of another kind that is always there, and a box of the same ids but
// another version that can come and go too (it is never opened).
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "device/hidtrigger.h"
#include "platform/hidreports.h"
#include "sim/simtriggerbox.h"

class PluggableHid : public platform::HidReportLayer
{
  public:
    explicit PluggableHid(std::shared_ptr<sim::CSimTriggerBox> box) : m_box(std::move(box)) {}
    void Plug(bool in) { m_present = in; }
    void PlugOtherVersion(bool in) { m_otherPresent = in; }

    std::vector<platform::HidDeviceInfo> List() override
    {
        std::vector<platform::HidDeviceInfo> all = {{"/dev/hidraw-keyboard", 0x046d, 0xc31c, 0x0110}};
        if (m_otherPresent)
            all.push_back({"/dev/hidraw-old-trigger", CHidTrigger::kVendorId, CHidTrigger::kProductId, 0x0100});
        if (m_present)
            for (const platform::HidDeviceInfo& d : m_box->List())
                all.push_back(d);
        return all;
    }
    void* Open(const std::string& path) override { return m_present ? m_box->Open(path) : nullptr; }
    void Close(void* device) override { m_box->Close(device); }
    int Write(void* device, const uint8_t* report, size_t length) override
    {
        return m_box->Write(device, report, length);
    }
    int Read(void* device, uint8_t* report, size_t capacity, int timeoutMs) override
    {
        return m_box->Read(device, report, capacity, timeoutMs);
    }

  private:
    std::shared_ptr<sim::CSimTriggerBox> m_box;
    std::atomic<bool> m_present{false};
    std::atomic<bool> m_otherPresent{false};
};
