#pragma once

// Balanced (mixed-mode) parameters of a trace: the group of ports that the
// single-ended fixture stages act on for a balanced topology, the run of
// those stages and of the mode conversion for one point, and the value of
// one named parameter ("Sdd21", "Scc11", "Sdd21/Scc21", "Imbalance1", ...)
// from the mixed-mode or the single-ended matrix.
//
// Topologies: 1 SE-Bal (3 ports), 2 Bal-Bal (4), 3 SE-SE-Bal (4), 4 Bal (2).
// Ports are 1-based; S(i, j) has i receiving and j the source.

#include <complex>
#include <string>
#include <utility>
#include <vector>

#include "fixture/balancedstages.h"
#include "fixture/sparammatrix.h"

using BalancedComplex = std::complex<double>;

// The physical ports of the topology, ascending.
void GetBalancedPortList(int topology, const TopologyPort portMap[3], int ports[4], int& count);

// What the group depends on besides the topology.
struct BalancedGroupSettings
{
    // Per port 1..4: any single-ended stage acts on it (reference impedance
    // other than 50 ohm, a matching circuit or de-embedding that is on).
    bool portStage[4] = {false, false, false, false};
    std::vector<std::pair<int, int>> calibratedPairs; // the channel's calibrated port pairs
    bool correctionOn = false;
};

// The ports the single-ended stages act on, ascending.
void BuildBalancedPortGroup(const BalancedGroupSettings& settings, const int balancedPorts[], int topology,
                            int group[4], int& count);

// One point: requires every S(g[r], g[c]) of the group to be measured,
// runs the group's single-ended stages on the corrected matrix (writing the
// result into `store`, the channel's S-parameters of the point), then the
// topology's conversion into `mixed`. False, with nothing changed, when the
// group was not fully measured or has another size than 2 to 4.
// corrected and store: 16 values, S(i, j) at 4 (i - 1) + (j - 1).
bool ApplyBalancedFixture(IBalancedFixtureStages& stages, int point, double frequency,
                          const int balancedPorts[], int topology, const int group[], int count,
                          const int measured[4][4], const BalancedComplex* corrected, BalancedComplex* store,
                          SParamMatrix4& mixed);

// The value of a balanced parameter name. singleEnded: 16 values as above,
// or null (imbalance values are then 0).
BalancedComplex ComputeBalancedParameter(const std::string& name, int topology, const TopologyPort portMap[3],
                                         const BalancedComplex* singleEnded, const SParamMatrix4& mixed);

// Whether `name` is one of the balanced parameters of `topology` (the names
// its measurement page offers, exactly as written there).
bool IsBalancedParameterName(int topology, const std::string& name);
BalancedComplex LookupBalParameter(const std::string& name, const SParamMatrix4& mixed);
BalancedComplex LookupSeBalParameter(const std::string& name, const SParamMatrix4& mixed);
BalancedComplex LookupBalBalParameter(const std::string& name, const SParamMatrix4& mixed);
BalancedComplex LookupSeSeBalParameter(const std::string& name, const SParamMatrix4& mixed);
