/*
 * Collects, from the fixture simulator's settings, which ports have a stage acting on them and
 * which belong to the active de-embedding network. Both results stay empty while the simulator is
 * off.
 */
#include "engine/fixtureports.h"

#include "fixture/fixturesimulator.h"

FixturePortStages GetFixturePortStages(const CFixtureSimulator* sim)
{
    FixturePortStages out;
    if (!sim || !sim->IsEnabled())
        return out;
    for (int q = 0; q < 4; ++q)
    {
        std::complex<double> z(50, 0);
        sim->GetPortImpedance(q, z);
        // The general switch and the port's own type must both be on; de-embedding below follows
        // the same rule.
        const bool matching = sim->IsMatchingEnabled() && sim->GetMatchingType(q) != 0;
        // 0+j0 stands for 50 ohm.
        const bool impedance =
            sim->IsPortImpedanceEnabled() && z != std::complex<double>(50, 0) && z != std::complex<double>();
        const bool deembed = sim->IsPortDeembedEnabled() && sim->GetPortDeembedType(q) != 0;
        out.stage[q] = matching || impedance || deembed;
    }
    if (!sim->IsNetworkDeembedEnabled())
        return out;
    // One active network brings in all ports of its topology: topology 1 with only network 2 on
    // gives 3 ports.
    auto mode = [&](int n) { return sim->GetNetworkMode(n) != 0; };
    int count = 0;
    switch (sim->GetNetworkTopology())
    {
    case 0:
        count = mode(0) ? 2 : 0;
        break;
    case 1:
        count = mode(0) || mode(2) ? 3 : 0;
        break;
    case 2:
        count = mode(0) || mode(1) || mode(3) ? 4 : 0;
        break;
    default:
        break;
    }
    if (count > 0)
    {
        int ports[4] = {};
        sim->GetNetworkPortMap(ports, count);
        out.networkPorts.assign(ports, ports + count);
    }
    return out;
}
