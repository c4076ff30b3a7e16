#pragma once

// The factory calibration the simulated instrument carries in its factory
// area, as a real instrument's would be made: the factory standards measured
// through the instrument's own error boxes. Per port the raw readings of an
// open, a short and a load (A, B, C); per port pair the raw readings of a
// flush thru in both directions (low to high port, then high to low).

#include <cstdint>
#include <vector>

#include "sim/devicemodel.h"

namespace sim
{

struct FactoryStandards
{
    OnePortFunction open;
    OnePortFunction shortCircuit;
    OnePortFunction load;
};

// The program's built-in factory standards (its kit slot 10): the female
// open and short of the Type-N kit and its broadband load.
FactoryStandards DefaultFactoryStandards();

// Values in the factory area of a `ports`-port instrument on a grid of n
// points: 3 per port and point, then 2 per port pair and point.
uint64_t FactoryAreaValueCount(int ports, uint64_t n);

// Value v of the area (raw complex reading) for the model's error boxes and
// isolation at the grid frequencies.
Complex FactoryAreaValue(const CDeviceModel& model, const FactoryStandards& standards,
                         const std::vector<double>& grid, uint64_t v);

} // namespace sim
