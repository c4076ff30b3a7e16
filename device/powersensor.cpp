/*
 * Runs single power measurements on a sensor session that is kept open between calls. Measure
 * starts a reading, polls for the ready event armed when the session was opened, then fetches
 * watts and converts them to dBm. A handle of 0 means no session, and the next measurement then
 * tries to open one. A time-out replaces the session, while an implausible reading keeps it.
 */
#include "device/powersensor.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "core/logs.h"
#include "platform/powersensorlib.h"

namespace
{
// A reading outside this range is not a power the sensor can measure.
constexpr double kMaxPlausibleWatts = 10.0;
} // namespace

PowerSensor::PowerSensor()
    : m_resource(kResource),
      m_sleep([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); })
{
}

void PowerSensor::SetSleep(std::function<void(int ms)> sleep)
{
    m_sleep = std::move(sleep);
}

double PowerSensor::WattsToDbm(double watts)
{
    // The tiny addend keeps the logarithm finite: 0 W gives -290 dBm, and 0.001 W gives 0 dBm.
    return 10.0 * std::log10(std::fabs(watts) + 1e-32) + 30.0;
}

void PowerSensor::CheckStatus(int status, int handle)
{
    // Only negative codes count as errors here; zero and positive ones pass.
    if (status >= 0)
        return;
    platform::PowerSensorLibrary& lib = platform::PowerSensorDriver();
    char message[256] = {};
    lib.ErrorMessage(handle, status, message);
    int code = 0;
    char queue[256] = {};
    lib.ErrorQuery(handle, &code, queue);
}

void PowerSensor::ArmEvent()
{
    platform::PowerSensorLibrary& lib = platform::PowerSensorDriver();
    CheckStatus(lib.CatchEvent(m_handle, kStatusClass, kReadyMask, kReadyMask), m_handle);
    CheckStatus(lib.EnableEventNotification(m_handle, kStatusClass, kReadyMask), m_handle);
}

int PowerSensor::Open()
{
    platform::PowerSensorLibrary& lib = platform::PowerSensorDriver();
    if (m_handle == 0)
    {
        const int status = lib.Init(m_resource, true, true, &m_handle);
        CheckStatus(status, m_handle);
        // Stricter than CheckStatus: a positive status also counts as a failed open, and the
        // handle goes back to 0 so that a later call tries again.
        if (status != 0)
        {
            m_handle = 0;
            return 0;
        }
    }
    // Reached for an already open sensor too, so calling Open again re-arms the event.
    ArmEvent();
    char driverRevision[256] = {};
    char firmwareRevision[256] = {};
    CheckStatus(lib.RevisionQuery(m_handle, driverRevision, firmwareRevision), m_handle);
    return 1;
}

int PowerSensor::Measure(float* dBm)
{
    platform::PowerSensorLibrary& lib = platform::PowerSensorDriver();
    // No sensor open (it went and the re-open after the last time-out found
    // none): try to open it once, and without one give no result at once
    // rather than wait the whole time-out for a handle that cannot answer.
    if (m_handle == 0 && Open() == 0)
    {
        *dBm = kNoResultDbm;
        return 0;
    }
    CheckStatus(lib.Initiate(m_handle), m_handle);
    bool ready = false;
    // At 10 ms a poll, 501 polls give the sensor about 5 seconds.
    for (int poll = 0; poll < kMaxPolls && !ready; ++poll)
    {
        m_sleep(10);
        CheckStatus(lib.CheckEvent(m_handle, kStatusClass, kReadyMask, kReadyMask, &ready), m_handle);
    }
    if (ready)
    {
        m_sleep(5);
        double watts = 0.0;
        const int status = lib.FetchMeasurement(m_handle, 1, &watts);
        CheckStatus(status, m_handle);
        // The finite test keeps out NaN and infinity; the limit of 10 W corresponds to 40 dBm.
        if (status >= 0 && std::isfinite(watts) && std::fabs(watts) <= kMaxPlausibleWatts)
        {
            *dBm = static_cast<float>(WattsToDbm(watts));
            return 1;
        }
        char line[96];
        std::snprintf(line, sizeof(line), "Power sensor: reading %g W (status %d) ignored", watts, status);
        WriteUsbLog(line);
        *dBm = kNoResultDbm;
        return 0;
    }
    *dBm = kNoResultDbm;
    // No event came: the session is closed and opened anew for the next call. This call still
    // reports no result, even when the re-open succeeds.
    CheckStatus(lib.Close(m_handle), m_handle);
    m_sleep(100);
    const int status = lib.Init(m_resource, true, true, &m_handle);
    CheckStatus(status, m_handle);
    if (status != 0)
        m_handle = 0;
    else
        ArmEvent();
    return 0;
}

PowerSensor& GetPowerSensor()
{
    static PowerSensor sensor;
    return sensor;
}
