#pragma once

// The USB power sensor on a port of the simulated instrument: it reads the
// source power of the sweep the instrument runs while that port is the
// source, less the loss of its cable; otherwise the sensor's noise floor.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/unixserver.h"

namespace sim
{

class CInstrumentSim;

// The reading in watts, as a simulated sensor library takes it.
std::function<std::optional<double>()> SourcePowerReading(const CInstrumentSim& instrument, int port,
                                                          double cableLossDb = 0.0);

// The sensor on port 1 served to the program's socket-linked sensor
// (platform/powersensorwire.h, ORVIX_POWER_SENSOR_SIM=PATH on the program's
// side). The bench plugs it in and out and can make it answer badly.
class CPowerSensorServer final : public CUnixServer
{
  public:
    static constexpr int kPort = 1;

    explicit CPowerSensorServer(const CInstrumentSim& instrument) : m_instrument(instrument) {}
    ~CPowerSensorServer() override { Stop(); }

    // The bench's "sensor" line without its first word; "ok" or "error: <why>".
    std::string Command(const std::vector<std::string>& words);
    // The answer line to one request line.
    std::string Answer(const std::string& request);

  private:
    enum class Mode
    {
        kModel,   // the source power less the cable's loss
        kFixed,   // always the same reading
        kSilent,  // a measurement that never becomes ready
    };

    void Serve(int client) override;

    const CInstrumentSim& m_instrument;
    std::mutex m_lock;
    bool m_plugged = true;
    Mode m_mode = Mode::kModel;
    double m_fixedWatts = 0.0;
    double m_lossDb = 0.0;
};

} // namespace sim
