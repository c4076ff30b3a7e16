#pragma once

// The USB power sensor on a port of the simulated instrument: it reads the
// source power of the sweep the instrument runs while that port is the
// source, less the loss of its cable; otherwise the sensor's noise floor.

#include <functional>
#include <optional>

namespace sim
{

class CInstrumentSim;

// The reading in watts, as a simulated sensor library takes it.
std::function<std::optional<double>()> SourcePowerReading(const CInstrumentSim& instrument, int port,
                                                          double cableLossDb = 0.0);

} // namespace sim
