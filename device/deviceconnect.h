#pragma once

// Connecting to the instrument: open the USB link, check that the signal
// processor has booted, read the version block and clear the recoup flag;
// the start-up retries and the reconnect after a device error. It sits above
// the link (device/devicelink.h) and the device commands
// (device/devicecommands.h), which it both uses.
//
// The whole connection phase is bounded: boot waits, pauses and the link's
// own transfer waits of every attempt count against one limit, so an
// instrument that never finishes booting or a link that never answers holds
// start-up for that long at most. Giving up writes one "USB.log" line.

#include <chrono>

inline constexpr int kConnectAttempts = 7;
// How many boot checks one attempt makes while the signal processor is
// still booting (35 s apart), within the phase limit.
inline constexpr int kMaxBootChecks = 10;
inline constexpr int kBootCheckPauseMs = 35000;
// Long enough for two boot waits; ORVIX_CONNECT_LIMIT_MS overrides it.
inline constexpr int kConnectPhaseLimitMs = 90000;

// The time one connection phase has used: real time of the link requests
// plus the pauses it asked for (which the sleep seam may not really take).
class ConnectPhase
{
  public:
    ConnectPhase();
    explicit ConnectPhase(int limitMs);

    bool Exhausted() const { return SpentMs() >= m_limitMs; }
    long long SpentMs() const;
    // DeviceSleep, cut to the time the phase has left; a stop of start-up's
    // link work (device/startupstop.h) ends it early.
    void Pause(int milliseconds);
    // Writes the give-up line, once per phase.
    void ReportGivingUp();

  private:
    using Clock = std::chrono::steady_clock;
    int m_limitMs;
    Clock::time_point m_start;
    Clock::duration m_realPauses{};
    long long m_askedPausesMs = 0;
    bool m_reported = false;
};

// The limit of a phase: kConnectPhaseLimitMs, or ORVIX_CONNECT_LIMIT_MS.
int ConnectPhaseLimitMs();

// One connect with its boot check; 0 when the instrument is ready.
int ConnectAndBootCheck(ConnectPhase& phase);
int ConnectAndBootCheck();
int ConnectInstrumentLink();
// Start-up: up to kConnectAttempts connects, 1 s apart, within one phase;
// a stop of start-up's link work ends the attempts after the current one's
// pause. 0 when connected.
int ConnectInstrumentWithRetries();

void ResetUsbDevice();
// After a device error: close, reset the USB devices, connect once more.
// The result of the connect.
int ReconnectInstrumentLink();
