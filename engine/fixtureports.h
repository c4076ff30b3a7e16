#pragma once

// What a channel's fixture settings add to the ports a sweep must measure
// together: the ports a single-ended stage acts on and the ports of the
// de-embedding network.

#include <vector>

class CFixtureSimulator;

struct FixturePortStages
{
    // Per port 1..4 (index 0..3): a matching circuit, a reference impedance
    // other than exactly 50 ohm, or de-embedding acts on it.
    bool stage[4] = {false, false, false, false};
    // 2, 3 or 4 ports of the network topology while a network of it is on.
    std::vector<int> networkPorts;
};

// Nothing while the simulator (or the pointer) is off.
FixturePortStages GetFixturePortStages(const CFixtureSimulator* simulator);
