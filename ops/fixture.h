#pragma once

// What the fixture simulator pages and the CALC:FSIM commands share: the
// remote name of the pages to refresh after a change, the operations that
// change one part of a setting (one element value of a circuit, the real or
// the imaginary part of an impedance) and keep the rest, and the change of
// the balanced topology with the traces' parameters.

#include <string>
#include <vector>

class CChannel;
class CFixtureSimulator;

namespace ops
{
inline constexpr const char* kFixturePage = "Fixture";

// Port 0..3; realPart false: the imaginary part.
void FixturePortImpedancePart(CFixtureSimulator& f, int port, bool realPart, double value);
// Balanced port 0..1; common false: the differential impedance.
void FixtureBalancedImpedancePart(CFixtureSimulator& f, bool common, int entry, bool realPart, double value);
// Element 0..7 of a port's circuit: C, G, L, R, C2, G2, L2, R2; another
// element changes nothing.
void FixtureMatchingValue(CFixtureSimulator& f, int port, int element, double value);
// Element 0..3 of a balanced port's circuit: C, G, L, R; another element
// changes nothing.
void FixtureDiffMatchingValue(CFixtureSimulator& f, int entry, int element, double value);
// The channel's balanced topology (1 SE-Bal, 2 Bal-Bal, 3 SE-SE-Bal, 4 Bal)
// changed to `topology`: every trace takes the new topology's first
// parameter ("Sss11" for SE-Bal and SE-SE-Bal, else "Sdd11") as its balanced
// parameter, and a balanced trace with the simulator on measures it, since
// the names of the topology before are none of this one's. False, nothing
// changed, for the current topology or another code.
bool ChangeBalancedTopology(CChannel& channel, int topology);
// Every trace of the channel whose balanced parameter is none of the
// channel's topology takes the topology's first parameter, as on a change of
// the topology: a state file keeps the topology and the balanced flags but
// not the names, and a name of another topology reads as zero.
void FitBalancedParametersToTopology(CChannel& channel);
// The parameter each trace of the channel shows, in trace order: a balanced
// name, the balanced flag, the topology or the simulator switch can change it.
std::vector<std::string> ShownParameters(CChannel& channel);
} // namespace ops
