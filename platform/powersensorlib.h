#pragma once

// The USB power sensor's driver library: the calls the program makes of it,
// with the sensor maker's status convention (0 success, negative error).
// There is no Linux form of that library here: the process uses one of the
// simulated sensors below unless another one is installed.

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform
{

class PowerSensorLibrary
{
  public:
    virtual ~PowerSensorLibrary() = default;

    virtual int Init(const std::string& resource, bool idQuery, bool reset, int* handle) = 0;
    virtual int CatchEvent(int handle, int statusClass, int mask, int transition) = 0;
    virtual int EnableEventNotification(int handle, int statusClass, int mask) = 0;
    virtual int RevisionQuery(int handle, char driverRevision[256], char firmwareRevision[256]) = 0;
    virtual int Initiate(int handle) = 0;
    virtual int CheckEvent(int handle, int statusClass, int mask, int transition, bool* ready) = 0;
    // The measured power in watts.
    virtual int FetchMeasurement(int handle, int channel, double* watts) = 0;
    virtual int Close(int handle) = 0;
    virtual int ErrorMessage(int handle, int status, char text[256]) = 0;
    virtual int ErrorQuery(int handle, int* code, char text[256]) = 0;
};

// A sensor whose reading comes from a function: nullopt while it has no
// result (the measurement never becomes ready). Without a function, or with
// `present` false, no sensor answers at init; `present` false also ends an
// open handle, as pulling the sensor's cable does.
class SimulatedPowerSensor : public PowerSensorLibrary
{
  public:
    using Reading = std::function<std::optional<double>()>; // watts

    explicit SimulatedPowerSensor(Reading reading = {}) : m_reading(std::move(reading)) {}
    void SetPresent(bool present)
    {
        m_present = present;
        if (!present)
            m_open = m_armed = false;
    }

    int Init(const std::string& resource, bool idQuery, bool reset, int* handle) override;
    int CatchEvent(int handle, int statusClass, int mask, int transition) override;
    int EnableEventNotification(int handle, int statusClass, int mask) override;
    int RevisionQuery(int handle, char driverRevision[256], char firmwareRevision[256]) override;
    int Initiate(int handle) override;
    int CheckEvent(int handle, int statusClass, int mask, int transition, bool* ready) override;
    int FetchMeasurement(int handle, int channel, double* watts) override;
    int Close(int handle) override;
    int ErrorMessage(int handle, int status, char text[256]) override;
    int ErrorQuery(int handle, int* code, char text[256]) override;

    // What the program did with it.
    int InitCalls() const { return m_inits; }
    int Initiations() const { return m_initiations; }
    const std::string& LastResource() const { return m_resource; }

  private:
    static constexpr int kHandle = 0x5E45;
    static constexpr int kNotFound = -1073807343; // "resource not found"
    static constexpr int kBadHandle = -1073807346;

    bool Valid(int handle) const { return m_open && handle == kHandle; }

    Reading m_reading;
    bool m_present = true;
    bool m_open = false;
    bool m_armed = false;
    std::optional<double> m_result;
    int m_inits = 0;
    int m_initiations = 0;
    std::string m_resource;
};

// A sensor served by the instrument simulator on a Unix stream socket
// (platform/powersensorwire.h): each measurement asks the simulator for its
// reading. A simulator that does not answer, or answers "ABSENT", is a
// sensor that is not there: init fails and an open handle ends.
std::shared_ptr<PowerSensorLibrary> CreateSocketPowerSensor(const std::string& socketPath);

// The library in use: the simulator's sensor on the socket that
// ORVIX_POWER_SENSOR_SIM names, else a simulated sensor with no reading,
// unless replaced.
PowerSensorLibrary& PowerSensorDriver();
void SetPowerSensorDriver(std::shared_ptr<PowerSensorLibrary> driver);

} // namespace platform
