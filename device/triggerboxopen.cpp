/*
 * Replaces the open trigger box, if there is one, with the first matching device that opens twice,
 * once for reading and once for writing.
 */
#include "device/triggerboxopen.h"

#include <chrono>
#include <thread>

#include "platform/hidreports.h"

int OpenTriggerBox(CHidTrigger& box, int& count, CHidTrigger::TargetWindow target)
{
    if (count != 0)
    {
        box.WriteClear();
        // Writes complete on the box's own thread, so the pause gives the clear report time to go
        // out before Close stops that thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        box.Close();
    }
    count = 0;
    platform::HidReportLayer& hid = platform::HidReports();
    for (const platform::HidDeviceInfo& d : hid.List())
    {
        if (d.vendorId != CHidTrigger::kVendorId || d.productId != CHidTrigger::kProductId ||
            d.release != CHidTrigger::kVersion)
            continue;
        void* reader = hid.Open(d.path);
        void* writer = hid.Open(d.path);
        // Both handles are needed; with only one, it is given back and the search goes on.
        if (reader == nullptr || writer == nullptr)
        {
            hid.Close(reader);
            hid.Close(writer);
            continue;
        }
        box.MarkOpen(1);
        box.SetDevice(d.path, reader, writer);
        box.StartThreads();
        box.SignalReadEvent();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        box.WriteIdentify();
        box.WriteClear();
        box.SetTargetWindow(std::move(target));
        count = 1;
        break;
    }
    return count;
}
