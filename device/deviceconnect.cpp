/*
 * Brings the USB link up to a ready instrument and charges the time to a ConnectPhase. An attempt
 * opens the link, repeats the boot check while a device is still booting, then reads the version
 * block and clears the recoup flag. Failed attempts close the link, so the next one opens it
 * afresh. After a pause the callers look at the stop flag first and at the phase's limit second.
 */
#include "device/deviceconnect.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/logs.h"
#include "device/devicecommands.h"
#include "device/devicecommandtable.h"
#include "device/devicelink.h"
#include "device/startupstop.h"

int ConnectPhaseLimitMs()
{
    const char* text = std::getenv("ORVIX_CONNECT_LIMIT_MS");
    if (text == nullptr || *text == '\0')
        return kConnectPhaseLimitMs;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // Trailing text, a negative number or more than an hour falls back to the default. 0 is
    // accepted and makes the phase exhausted from the start.
    if (errno != 0 || *end != '\0' || v < 0 || v > 3600000)
        return kConnectPhaseLimitMs;
    return static_cast<int>(v);
}

ConnectPhase::ConnectPhase() : ConnectPhase(ConnectPhaseLimitMs()) {}

ConnectPhase::ConnectPhase(int limitMs) : m_limitMs(limitMs), m_start(Clock::now()) {}

long long ConnectPhase::SpentMs() const
{
    // Real pause time is taken out and the asked time put in, so a 35000 ms pause counts in full
    // even if the sleep returned early.
    const auto working = (Clock::now() - m_start) - m_realPauses;
    return std::chrono::duration_cast<std::chrono::milliseconds>(working).count() + m_askedPausesMs;
}

void ConnectPhase::Pause(int milliseconds)
{
    // A pause never runs past the limit: with 80000 of 90000 ms spent, a request for 35000 becomes
    // 10000 and the phase is then exhausted.
    const long long left = std::max(0LL, m_limitMs - SpentMs());
    const int ms = static_cast<int>(std::min<long long>(milliseconds, left));
    if (ms <= 0)
        return;
    const auto before = Clock::now();
    DeviceSleepUnlessStopped(ms, g_StopStartUpLinkWork);
    m_realPauses += Clock::now() - before;
    m_askedPausesMs += ms;
}

void ConnectPhase::ReportGivingUp()
{
    // The boot loop and the retry loop can both give up on the same phase; the flag keeps that to
    // one line.
    if (m_reported)
        return;
    m_reported = true;
    char line[96];
    std::snprintf(line, sizeof line, "Instrument connection given up after %lld s", SpentMs() / 1000);
    WriteUsbLog(line);
    std::fprintf(stderr, "%s\n", line);
}

namespace
{

bool StopAsked()
{
    return g_StopStartUpLinkWork.load(std::memory_order_relaxed);
}

// 0 all devices ready, 1 one still booting, -1 a check failed (logged).
int CheckBoot()
{
    bool booting = false;
    const unsigned devices = LinkDeviceCount();
    for (unsigned device = 0; device < devices; ++device)
    {
        uint8_t state = 0;
        const int status = UsbRead(device, devicecmd::kBootCheck, 0, 1, &state);
        if (status != 0)
        {
            WriteUsbLogStatus("Check App Fail!,IoStatus=%d", status);
            std::fputs("Check App Fail!\n", stderr);
            return -1;
        }
        // A booting device does not end the loop, because a failed check on a later device must
        // still give -1.
        booting = booting || state == 1;
    }
    return booting ? 1 : 0;
}

} // namespace

int ConnectAndBootCheck(ConnectPhase& phase)
{
    for (int check = 1;; ++check)
    {
        if (!OpenUsbLink())
        {
            WriteUsbLog("USB device not found");
            phase.Pause(1000);
            CloseInstrumentLink();
            return 1;
        }
        const int boot = CheckBoot();
        // Closed on every failure so that the next attempt starts from a clean link.
        if (boot < 0)
        {
            CloseInstrumentLink();
            return 1;
        }
        if (boot == 0)
            break;
        WriteUsbLog("Dsp bootting");
        CloseInstrumentLink();
        // Tested before the pause, so the last check does not wait 35 s for nothing.
        if (check >= kMaxBootChecks)
            return 1;
        phase.Pause(kBootCheckPauseMs);
        if (StopAsked())
            return 1;
        if (phase.Exhausted())
        {
            phase.ReportGivingUp();
            return 1;
        }
    }
    if (ReadVersionInfo() != 0)
    {
        CloseInstrumentLink();
        return 1;
    }
    DeviceSleep(50);
    if (WriteCalRecoupFlag(0) != 0)
    {
        CloseInstrumentLink();
        return 1;
    }
    return 0;
}

int ConnectAndBootCheck()
{
    ConnectPhase phase;
    return ConnectAndBootCheck(phase);
}

int ConnectInstrumentLink()
{
    return ConnectAndBootCheck();
}

int ConnectInstrumentWithRetries()
{
    // One phase spans the attempts, so boot waits in the first leave less time for the rest.
    ConnectPhase phase;
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt)
    {
        if (ConnectAndBootCheck(phase) == 0)
            return 0;
        phase.Pause(1000);
        if (StopAsked())
            return 1;
        if (phase.Exhausted())
        {
            phase.ReportGivingUp();
            return 1;
        }
    }
    return 1;
}

void ResetUsbDevice()
{
    DeviceSleep(500);
    ResetUsbLocked();
    DeviceSleep(1000);
    WriteUsbLog("Reset USB device process done");
}

int ReconnectInstrumentLink()
{
    CloseInstrumentLink();
    ResetUsbDevice();
    WriteUsbLog("USB Reconnectting");
    // Starts a phase of its own, so the reset's 1.5 s of sleeps do not count against its limit.
    return ConnectInstrumentLink();
}
