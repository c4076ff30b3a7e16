#include "platform/powersensorlib.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/powersensorwire.h"
#include "platform/unixstream.h"

namespace platform
{

int SimulatedPowerSensor::Init(const std::string& resource, bool, bool, int* handle)
{
    // Counted before the presence test, so failed attempts show up in InitCalls too.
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
    // The reading is taken here, not at fetch time, so a later change in the source needs another
    // Initiate. With nullopt the measurement is armed but CheckEvent never reports it ready.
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
    // Clears readiness but keeps m_result, so a second fetch returns the same value while
    // CheckEvent says false.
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

// Holds one connection and exchanges one request line for one answer line at a time. Calls that
// touch the state or the socket hold m_lock for the whole exchange, so requests from different
// threads cannot mix; a slow simulator therefore blocks the other callers as well.
class SocketPowerSensor final : public PowerSensorLibrary
{
  public:
    explicit SocketPowerSensor(std::string path) : m_path(std::move(path)) {}
    ~SocketPowerSensor() override { Disconnect(); }

    int Init(const std::string&, bool, bool, int* handle) override
    {
        std::lock_guard lock(m_lock);
        // A repeated Init ends the earlier session first, so a failure leaves no usable handle or
        // old result behind.
        m_open = m_armed = false;
        m_result.reset();
        *handle = 0;
        if (Ask(powersensorwire::kInit) != powersensorwire::kOk)
        {
            Disconnect();
            return kNotFound;
        }
        m_open = true;
        *handle = kHandle;
        return 0;
    }
    int CatchEvent(int handle, int, int, int) override { return Status(handle); }
    int EnableEventNotification(int handle, int, int) override { return Status(handle); }
    int RevisionQuery(int handle, char driverRevision[256], char firmwareRevision[256]) override
    {
        // On a bad handle both text buffers are left unwritten.
        const int status = Status(handle);
        if (status == 0)
        {
            std::strcpy(driverRevision, "sim 1.0");
            std::strcpy(firmwareRevision, "sim 1.0");
        }
        return status;
    }
    int Initiate(int handle) override
    {
        std::lock_guard lock(m_lock);
        if (!Valid(handle))
            return kBadHandle;
        // Cleared before asking, so a failed measurement cannot leave the previous value to be
        // fetched.
        m_result.reset();
        const std::string answer = Ask(powersensorwire::kMeasure);
        const std::string prefix = powersensorwire::kWattsPrefix;
        // Three outcomes: a watts line gives a result, kNone means no result yet, and anything
        // else, including the empty string from a failed Ask, ends the session.
        if (answer.compare(0, prefix.size(), prefix) == 0)
        {
            const char* text = answer.c_str() + prefix.size();
            char* end = nullptr;
            const double watts = std::strtod(text, &end);
            // The rest of the line must be entirely a number: "0.5" after the prefix is accepted,
            // while "0.5x" or nothing at all counts as a lost sensor.
            if (end == text || *end != 0)
                return Lost();
            m_result = watts;
        }
        else if (answer != powersensorwire::kNone)
            return Lost();
        // Also reached after kNone, where m_result is empty and CheckEvent keeps answering not
        // ready.
        m_armed = true;
        return 0;
    }
    int CheckEvent(int handle, int, int, int, bool* ready) override
    {
        std::lock_guard lock(m_lock);
        if (!Valid(handle))
            return kBadHandle;
        *ready = m_armed && m_result.has_value();
        return 0;
    }
    int FetchMeasurement(int handle, int, double* watts) override
    {
        std::lock_guard lock(m_lock);
        if (!Valid(handle) || !m_result)
            return kBadHandle;
        *watts = *m_result;
        m_armed = false;
        return 0;
    }
    int Close(int handle) override
    {
        std::lock_guard lock(m_lock);
        if (!Valid(handle))
            return kBadHandle;
        m_open = m_armed = false;
        Disconnect();
        return 0;
    }
    int ErrorMessage(int, int, char text[256]) override
    {
        std::strcpy(text, "simulated sensor error");
        return 0;
    }
    int ErrorQuery(int, int* code, char text[256]) override
    {
        *code = 0;
        text[0] = 0;
        return 0;
    }

  private:
    // Differs from SimulatedPowerSensor's 0x5E45, so a handle kept across a change of driver is
    // rejected.
    static constexpr int kHandle = 0x5E46;
    static constexpr int kNotFound = -1073807343;
    static constexpr int kBadHandle = -1073807346;
    // A simulator that takes longer than this to answer is not there.
    static constexpr int kAnswerMs = 2000;

    bool Valid(int handle) const { return m_open && handle == kHandle; }
    int Status(int handle)
    {
        // Takes m_lock itself, so it must not be called from a method that already holds it.
        // Valid, Lost, Connect, Disconnect and Ask leave locking to their callers.
        std::lock_guard lock(m_lock);
        return Valid(handle) ? 0 : kBadHandle;
    }
    // The sensor went: its handle answers no more.
    int Lost()
    {
        m_open = m_armed = false;
        m_result.reset();
        Disconnect();
        return kBadHandle;
    }

    bool Connect()
    {
        // An open connection is reused; after a failure dropped it, the next request connects
        // anew.
        if (m_fd >= 0)
            return true;
        m_fd = ConnectUnixStream(m_path);
        return m_fd >= 0;
    }
    void Disconnect()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    // The answer line to one request, "" when none came in time.
    std::string Ask(const char* request)
    {
        if (!Connect())
            return {};
        const std::string line = std::string(request) + "\n";
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the process. A partial send counts as a failure too.
        if (::send(m_fd, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size()))
        {
            Disconnect();
            return {};
        }
        std::string answer;
        // Reads byte by byte so that nothing after the line feed is consumed. The <= leaves room
        // for the feed after a line of exactly kMaxLine characters; one character more ends the
        // loop as a failure.
        while (answer.size() <= powersensorwire::kMaxLine)
        {
            pollfd p{m_fd, POLLIN, 0};
            // The time limit applies to each byte, not to the whole line.
            const int ready = ::poll(&p, 1, kAnswerMs);
            // A signal interrupted the wait, which starts again with the full time.
            if (ready < 0 && errno == EINTR)
                continue;
            char c = 0;
            if (ready <= 0 || ::recv(m_fd, &c, 1, 0) != 1)
                break;
            if (c == '\n')
                return answer;
            answer.push_back(c);
        }
        // Closing discards an answer that arrives late, which would otherwise be taken as the
        // reply to the next request.
        Disconnect();
        return {};
    }

    const std::string m_path;
    std::mutex m_lock;
    int m_fd = -1;
    bool m_open = false;
    bool m_armed = false;
    std::optional<double> m_result;
};

std::mutex g_driverLock;
std::shared_ptr<PowerSensorLibrary> g_driver;
} // namespace

std::shared_ptr<PowerSensorLibrary> CreateSocketPowerSensor(const std::string& socketPath)
{
    return std::make_shared<SocketPowerSensor>(socketPath);
}

PowerSensorLibrary& PowerSensorDriver()
{
    std::lock_guard lock(g_driverLock);
    if (!g_driver)
    {
        // Read when no driver is installed, so changing the variable later has no effect on the
        // current one.
        const char* path = std::getenv("ORVIX_POWER_SENSOR_SIM");
        if (path && *path)
            g_driver = CreateSocketPowerSensor(path);
        else
            g_driver = std::make_shared<SimulatedPowerSensor>();
    }
    return *g_driver;
}

void SetPowerSensorDriver(std::shared_ptr<PowerSensorLibrary> driver)
{
    std::lock_guard lock(g_driverLock);
    // Drops this module's share of the old driver. References from PowerSensorDriver stay valid
    // only while someone else holds it; null makes the next call choose again.
    g_driver = std::move(driver);
}

} // namespace platform
