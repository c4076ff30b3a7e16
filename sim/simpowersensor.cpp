#include "sim/simpowersensor.h"

#include <cmath>

#include "sim/instrumentsim.h"

namespace sim
{

std::function<std::optional<double>()> SourcePowerReading(const CInstrumentSim& instrument, int port,
                                                          double cableLossDb)
{
    return [&instrument, port, cableLossDb]() -> std::optional<double>
    {
        constexpr double kNoiseFloorWatts = 1e-10; // -70 dBm
        const SimSweepSetup sweep = instrument.SweepSetup();
        if (!instrument.RfOutputOn() || sweep.portValue != port - 1 || sweep.powers.empty())
            return kNoiseFloorWatts;
        const double dbm = sweep.powers.front() - cableLossDb;
        return std::pow(10.0, (dbm - 30.0) / 10.0);
    };
}

} // namespace sim
