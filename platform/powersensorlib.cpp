#include "platform/powersensorlib.h"

#include <cstring>
#include <mutex>

namespace platform
{

int SimulatedPowerSensor::Init(const std::string& resource, bool, bool, int* handle)
{
    ++m_inits;
    m_resource = resource;
    if (!m_present || !m_reading)
    {
        *handle = 0;
        return kNotFound;
    }
    m_open = true;
    *handle = kHandle;
    return 0;
}

int SimulatedPowerSensor::CatchEvent(int handle, int, int, int)
{
    return Valid(handle) ? 0 : kBadHandle;
}

int SimulatedPowerSensor::EnableEventNotification(int handle, int, int)
{
    return Valid(handle) ? 0 : kBadHandle;
}

int SimulatedPowerSensor::RevisionQuery(int handle, char driverRevision[256], char firmwareRevision[256])
{
    if (!Valid(handle))
        return kBadHandle;
    std::strcpy(driverRevision, "sim 1.0");
    std::strcpy(firmwareRevision, "sim 1.0");
    return 0;
}

int SimulatedPowerSensor::Initiate(int handle)
{
    if (!Valid(handle))
        return kBadHandle;
    ++m_initiations;
    m_result = m_reading();
    m_armed = true;
    return 0;
}

int SimulatedPowerSensor::CheckEvent(int handle, int, int, int, bool* ready)
{
    if (!Valid(handle))
        return kBadHandle;
    *ready = m_armed && m_result.has_value();
    return 0;
}

int SimulatedPowerSensor::FetchMeasurement(int handle, int, double* watts)
{
    if (!Valid(handle) || !m_result)
        return kBadHandle;
    *watts = *m_result;
    m_armed = false;
    return 0;
}

int SimulatedPowerSensor::Close(int handle)
{
    if (!Valid(handle))
        return kBadHandle;
    m_open = false;
    m_armed = false;
    return 0;
}

int SimulatedPowerSensor::ErrorMessage(int, int, char text[256])
{
    std::strcpy(text, "simulated sensor error");
    return 0;
}

int SimulatedPowerSensor::ErrorQuery(int, int* code, char text[256])
{
    *code = 0;
    text[0] = 0;
    return 0;
}

namespace
{
std::mutex g_driverLock;
std::shared_ptr<PowerSensorLibrary> g_driver;
} // namespace

PowerSensorLibrary& PowerSensorDriver()
{
    std::lock_guard lock(g_driverLock);
    if (!g_driver)
        g_driver = std::make_shared<SimulatedPowerSensor>();
    return *g_driver;
}

void SetPowerSensorDriver(std::shared_ptr<PowerSensorLibrary> driver)
{
    std::lock_guard lock(g_driverLock);
    g_driver = std::move(driver);
}

} // namespace platform
