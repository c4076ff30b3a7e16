#include "engine/iqcapture.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>

#include "device/devicelink.h"
#include "engine/measurethread.h"
#include "model/captureblock.h"
#include "platform/lebytes.h"

uint8_t IqCaptureBuffer[kIqSampleBufferSize * 8];

namespace
{
constexpr double kFullScale = 2147483647.0;
// The capture's power trace before it goes into the capture block.
double s_powerBuffer[kIqSampleBufferSize];
// Captures begun and ended since the start; the measurement thread runs
// them one at a time.
std::atomic<uint64_t> s_capturesBegun{0};
std::atomic<uint64_t> s_capturesEnded{0};
// The remote starts so far.
std::atomic<uint64_t> s_starts{0};
// The numbers of the latest captures that got no data, each in the slot of
// its number: the requester looks its own capture up once it has ended.
constexpr size_t kFailedCaptureSlots = 8;
std::array<std::atomic<uint64_t>, kFailedCaptureSlots> s_failedCaptures{};
constexpr int kIqReads = 3;

void SignalCaptureEnd()
{
    ++s_capturesEnded;
    SetMeasureEvent(measure_events::kCalReadOkCompleted);
}
} // namespace

void ConvertIqSamples(const uint8_t* samples, int n, double* power)
{
    n = std::clamp(n, 0, kIqSampleBufferSize);
    for (int i = 0; i < n; ++i)
    {
        const double iv = le::GetI32(samples + 8 * i) / kFullScale;
        const double qv = le::GetI32(samples + 8 * i + 4) / kFullScale;
        const double p = iv * iv + qv * qv;
        power[i] = p > 0.0 ? std::max(10.0 * std::log10(p), kIqPowerFloorDb) : kIqPowerFloorDb;
    }
}

bool IqCaptureFlow(CCaptureBlock& block)
{
    const uint64_t number = ++s_capturesBegun;
    const int n = std::clamp(static_cast<int>(block.GetPointCount()), 0, kIqSampleBufferSize);
    DeviceSleep(100);
    SendScanParameters(n, block.GetSetting(), block.GetFrequency());
    DeviceSleep(5);
    int status = 0;
    for (int k = 0; k < kIqReads; ++k)
        status = ReadIqData(IqCaptureBuffer, n);
    // The data of the last read is used. When that read failed there is no
    // data: the block keeps the levels of the capture before, and the
    // capture counts as failed rather than as the floor level measured.
    const bool measured = status == 0;
    if (measured)
    {
        std::fill(std::begin(s_powerBuffer), std::end(s_powerBuffer), 0.0);
        ConvertIqSamples(IqCaptureBuffer, n, s_powerBuffer);
        block.WriteData(0, n, s_powerBuffer);
    }
    else
        s_failedCaptures[number % kFailedCaptureSlots] = number;
    StartIqCapture();
    SignalCaptureEnd();
    DeviceSleep(10);
    return measured;
}

void EndIqCaptureWithoutBlock()
{
    ++s_capturesBegun;
    SignalCaptureEnd();
}

uint64_t IqCaptureTicket()
{
    return s_capturesBegun.load();
}

bool IqCaptureEndedSince(uint64_t ticket)
{
    return s_capturesEnded.load() > ticket;
}

bool WaitIqCaptureEnd(uint64_t ticket)
{
    const auto pending = [ticket] { return !IqCaptureEndedSince(ticket); };
    while (pending())
    {
        // The event only wakes the wait early; the count decides.
        if (!WaitMeasureEvent(measure_events::kCalReadOkCompleted, pending) && pending())
            return false;
    }
    return true;
}

IqCaptureStart TakeIqCaptureStart()
{
    IqCaptureStart start;
    start.ticket = IqCaptureTicket();
    start.number = ++s_starts;
    return start;
}

bool WaitIqCaptureStart(const IqCaptureStart& start)
{
    return WaitIqCaptureEnd(start.ticket) && s_starts.load() == start.number;
}

bool IqCaptureMeasured(const IqCaptureStart& start)
{
    // The capture that ends a ticket's wait is the first one begun after it.
    const uint64_t number = start.ticket + 1;
    return s_failedCaptures[number % kFailedCaptureSlots].load() != number;
}
