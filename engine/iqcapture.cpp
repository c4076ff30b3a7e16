#include "engine/iqcapture.h"

#include <algorithm>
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

void IqCaptureFlow(CCaptureBlock& block)
{
    ++s_capturesBegun;
    const int n = std::clamp(static_cast<int>(block.GetPointCount()), 0, kIqSampleBufferSize);
    DeviceSleep(100);
    SendScanParameters(n, block.GetSetting(), block.GetFrequency());
    DeviceSleep(5);
    for (int k = 0; k < 3; ++k)
        ReadIqData(IqCaptureBuffer, n);
    std::fill(std::begin(s_powerBuffer), std::end(s_powerBuffer), 0.0);
    ConvertIqSamples(IqCaptureBuffer, n, s_powerBuffer);
    block.WriteData(0, n, s_powerBuffer);
    StartIqCapture();
    SignalCaptureEnd();
    DeviceSleep(10);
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
