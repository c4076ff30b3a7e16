/*
 * Turns the measured S-matrix of one sweep point into balanced parameters, in three steps that
 * have to run in order. The topology's ports are listed in ascending order, then widened to the
 * group the single-ended stages need. The group's submatrix goes through those stages, back into
 * the caller's store, and on through the mode conversion into a mixed matrix. A parameter name is
 * then looked up in that mixed matrix, except for imbalance values, which are computed from the
 * single-ended one. The name tables tie the steps together: a name's cell in its table is its cell
 * in the mixed matrix.
 */
#include "engine/balancedparams.h"

#include <algorithm>
#include <initializer_list>

namespace
{

// Rows are the responding mode and columns the driving one, both in the order d1, d2, c1, c2, so
// Scd21 at row 3, column 0 is mode c2 answering a drive of d1. Reordering a table without the
// matching conversion stage would make names read the wrong cells.
const char* const kBalBalNames[4][4] = {
    {"Sdd11", "Sdd12", "Sdc11", "Sdc12"},
    {"Sdd21", "Sdd22", "Sdc21", "Sdc22"},
    {"Scd11", "Scd12", "Scc11", "Scc12"},
    {"Scd21", "Scd22", "Scc21", "Scc22"},
};
// Mode order here is s1, s2, d, c, with the balanced port numbered 3.
const char* const kSeSeBalNames[4][4] = {
    {"Sss11", "Sss12", "Ssd13", "Ssc13"},
    {"Sss21", "Sss22", "Ssd23", "Ssc23"},
    {"Sds31", "Sds32", "Sdd33", "Sdc33"},
    {"Scs31", "Scs32", "Scd33", "Scc33"},
};
// Mode order is s, d, c; the 3x3 table addresses the top left corner of the 4x4 mixed matrix.
const char* const kSeBalNames[3][3] = {
    {"Sss11", "Ssd12", "Ssc12"},
    {"Sds21", "Sdd22", "Sdc22"},
    {"Scs21", "Scd22", "Scc22"},
};

// On a miss row and col keep the caller's values, so only the return value tells a hit at (0, 0)
// from no match.
template <size_t N>
bool FindName(const char* const (&table)[N][N], const std::string& name, int& row, int& col)
{
    for (size_t r = 0; r < N; ++r)
        for (size_t c = 0; c < N; ++c)
            if (name == table[r][c])
            {
                row = int(r);
                col = int(c);
                return true;
            }
    return false;
}

// Row-major over 1-based ports: S(2, 3) reads element 1 * 4 + 2 = 6. The ports are not checked
// here, so callers must have them within 1 to 4.
BalancedComplex S(const BalancedComplex* m, int i, int j)
{
    return m[(i - 1) * 4 + (j - 1)];
}

bool InGroup(const int group[], int count, int port)
{
    return std::find(group, group + count, port) != group + count;
}

// A port already present or a full group is skipped silently, which lets the callers offer ports
// without checking for duplicates.
void Append(int group[4], int& count, int port)
{
    if (count < 4 && !InGroup(group, count, port))
        group[count++] = port;
}

} // namespace

void GetBalancedPortList(int topology, const TopologyPort portMap[3], int ports[4], int& count)
{
    count = 0;
    switch (topology)
    {
    case kTopologySeBal:
        ports[count++] = portMap[0].portA;
        ports[count++] = portMap[1].portA;
        ports[count++] = portMap[1].portB;
        break;
    case kTopologyBalBal:
        ports[count++] = portMap[0].portA;
        ports[count++] = portMap[0].portB;
        ports[count++] = portMap[1].portA;
        ports[count++] = portMap[1].portB;
        break;
    case kTopologySeSeBal:
        ports[count++] = portMap[0].portA;
        ports[count++] = portMap[1].portA;
        ports[count++] = portMap[2].portA;
        ports[count++] = portMap[2].portB;
        break;
    default:
        ports[count++] = portMap[0].portA;
        ports[count++] = portMap[0].portB;
        break;
    }
    // Sorting drops the roles: a single-ended port 3 with the pair 1 and 2 gives {1, 2, 3}. Code
    // that needs to know which port is which must go back to portMap.
    std::sort(ports, ports + count);
}

// Starts from the topology's own ports, adds the ports with an active stage, then the calibration
// partners of what is in the group so far. An unknown topology leaves count at 0, which
// ApplyBalancedFixture rejects.
void BuildBalancedPortGroup(const BalancedGroupSettings& settings, const int balancedPorts[], int topology,
                            int group[4], int& count)
{
    count = 0;
    int own = 0;
    switch (topology)
    {
    case kTopologyBal:
        own = 2;
        break;
    case kTopologySeBal:
        own = 3;
        break;
    case kTopologyBalBal:
    case kTopologySeSeBal:
        own = 4;
        break;
    default:
        return;
    }
    for (int k = 0; k < own; ++k)
        Append(group, count, balancedPorts[k]);
    if (own < 4)
        for (int q = 1; q <= 4; ++q)
            if (settings.portStage[q - 1])
                Append(group, count, q);
    if (count < 4 && settings.correctionOn)
    {
        // Marks are collected against the group as it stands and added only afterwards, so pairs
        // do not chain. With the group {1, 2} and the pairs (2, 3) and (3, 4), port 3 joins but
        // port 4 does not. Index 0 is unused, since ports are 1-based.
        bool marked[5] = {};
        for (const auto& [p, q] : settings.calibratedPairs)
            if (p >= 1 && p <= 4 && q >= 1 && q <= 4 &&
                (InGroup(group, count, p) || InGroup(group, count, q)))
                marked[p] = marked[q] = true;
        for (int q = 1; q <= 4; ++q)
            if (marked[q])
                Append(group, count, q);
    }
    std::sort(group, group + count);
}

bool ApplyBalancedFixture(IBalancedFixtureStages& stages, int point, double frequency,
                          const int balancedPorts[], int topology, const int group[], int count,
                          const int measured[4][4], const BalancedComplex* corrected, BalancedComplex* store,
                          SParamMatrix4& mixed)
{
    if (count < 2 || count > 4)
        return false;
    // The whole group is checked before a stage runs or anything is written, which is what keeps
    // store and mixed untouched on a false return.
    for (int r = 0; r < count; ++r)
    {
        if (group[r] < 1 || group[r] > 4)
            return false;
        for (int c = 0; c < count; ++c)
            if (measured[group[r] - 1][group[c] - 1] != 1)
                return false;
    }
    const int* g = group;
    // The group after its single-ended stages, row-major (receive, source).
    BalancedComplex m[4][4] = {};
    if (count == 2)
    {
        // SParam2x2 holds its values column by column (11, 21, 12, 22), unlike the row-major m,
        // hence the swapped middle elements on the way in and out. The stages take 0-based ports.
        SParam2x2 in, out;
        in.s = {S(corrected, g[0], g[0]), S(corrected, g[1], g[0]), S(corrected, g[0], g[1]),
                S(corrected, g[1], g[1])};
        stages.Apply2Port(point, frequency, g[0] - 1, g[1] - 1, in, out);
        m[0][0] = out.s[0];
        m[1][0] = out.s[1];
        m[0][1] = out.s[2];
        m[1][1] = out.s[3];
    }
    else if (count == 3)
    {
        SParamMatrix3 in, out;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                in.at(r, c) = S(corrected, g[r], g[c]);
        stages.Apply3Port(point, frequency, g[0] - 1, g[1] - 1, g[2] - 1, in, out);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m[r][c] = out.at(r, c);
    }
    else
    {
        SParamMatrix4 in, out;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                in.at(r, c) = S(corrected, g[r], g[c]);
        stages.Apply4Port(point, frequency, g[0] - 1, g[1] - 1, g[2] - 1, g[3] - 1, in, out);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m[r][c] = out.at(r, c);
    }
    // Only the cells between group ports are overwritten; the rest of store stays as it was. All
    // reads of corrected are finished by now.
    for (int r = 0; r < count; ++r)
        for (int c = 0; c < count; ++c)
            store[(g[r] - 1) * 4 + (g[c] - 1)] = m[r][c];

    // Gives a port's index within the group. A port outside the group would give count, so
    // balancedPorts must be the list the group was built from.
    auto position = [&](int port) { return int(std::find(g, g + count, port) - g); };
    switch (topology)
    {
    case kTopologyBal:
    {
        // i0 and i1 are the pair's rows within m. Both lists ascend, so three cases cover a group
        // of three: balanced ports {1, 4} in the group {1, 3, 4} give 0 and 2.
        int i0 = 0, i1 = 1;
        if (count == 3)
        {
            if (balancedPorts[0] == g[0] && balancedPorts[1] == g[1])
                i0 = 0, i1 = 1;
            else if (balancedPorts[0] == g[0] && balancedPorts[1] == g[2])
                i0 = 0, i1 = 2;
            else
                i0 = 1, i1 = 2;
        }
        else if (count == 4)
        {
            // A group of four is {1, 2, 3, 4}, so port p sits at index p - 1.
            i0 = balancedPorts[0] - 1;
            i1 = balancedPorts[1] - 1;
        }
        SParam2x2 pair, out;
        pair.s = {m[i0][i0], m[i1][i0], m[i0][i1], m[i1][i1]};
        stages.ApplyBal(point, frequency, pair, out);
        // The four results lie along row 0 as Sdd11, Scd11, Sdc11, Scc11, the layout
        // LookupBalParameter reads; the other rows are not touched.
        for (int k = 0; k < 4; ++k)
            mixed.at(0, k) = out.s[size_t(k)];
        break;
    }
    case kTopologySeBal:
    {
        // Too small a group still returns true: the single-ended result is already in store, but
        // mixed keeps its former content.
        if (count < 3)
            return true;
        // A group of three is exactly the balanced ports. In a group of four the extra port's row
        // and column are left out: ports {1, 3, 4} give the indices {0, 2, 3}.
        int idx[3] = {0, 1, 2};
        if (count == 4)
            for (int k = 0; k < 3; ++k)
                idx[k] = position(balancedPorts[k]);
        SParamMatrix3 in, out;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                in.at(r, c) = m[idx[r]][idx[c]];
        stages.ApplySeBal(point, frequency, in, out);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                mixed.at(r, c) = out.at(r, c);
        break;
    }
    case kTopologyBalBal:
    case kTopologySeSeBal:
    {
        if (count != 4)
            return true;
        SParamMatrix4 in, out;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                in.at(r, c) = m[r][c];
        if (topology == kTopologyBalBal)
            stages.ApplyBalBal(point, frequency, in, out);
        else
            stages.ApplySeSeBal(point, frequency, in, out);
        mixed = out;
        break;
    }
    default:
        break;
    }
    return true;
}

// Matching is exact and case-sensitive. The ratio and imbalance names are listed apart because
// they have no cell in the tables.
bool IsBalancedParameterName(int topology, const std::string& name)
{
    auto oneOf = [&name](std::initializer_list<const char*> names)
    { return std::any_of(names.begin(), names.end(), [&name](const char* n) { return name == n; }); };
    int r = 0, c = 0;
    switch (topology)
    {
    case kTopologySeBal:
        return FindName(kSeBalNames, name, r, c) || oneOf({"Imbalance", "Sds21/Scs21", "Ssd12/Ssc12"});
    case kTopologyBalBal:
        return FindName(kBalBalNames, name, r, c) || oneOf({"Imbalance1", "Imbalance2", "Sdd21/Scc21"});
    case kTopologySeSeBal:
        return FindName(kSeSeBalNames, name, r, c) ||
               oneOf({"Imbalance1", "Imbalance2", "Imbalance3", "Imbalance4", "Sds31/Scs31", "Sds32/Scs32"});
    case kTopologyBal:
        return oneOf({"Sdd11", "Scd11", "Sdc11", "Scc11"});
    default:
        return false;
    }
}

// Any name other than the three tested falls back to Sdd11, so an unknown name is not reported
// here, whereas the other lookups return 0 for it.
BalancedComplex LookupBalParameter(const std::string& name, const SParamMatrix4& mixed)
{
    if (name == "Scd11")
        return mixed.at(0, 1);
    if (name == "Sdc11")
        return mixed.at(0, 2);
    if (name == "Scc11")
        return mixed.at(0, 3);
    return mixed.at(0, 0);
}

BalancedComplex LookupSeBalParameter(const std::string& name, const SParamMatrix4& mixed)
{
    int r = 0, c = 0;
    if (FindName(kSeBalNames, name, r, c))
        return mixed.at(r, c);
    // Both cells share the single-ended drive in column 0, so this is the differential response
    // over the common one.
    if (name == "Sds21/Scs21")
        return mixed.at(1, 0) / mixed.at(2, 0);
    if (name == "Ssd12/Ssc12")
        return mixed.at(0, 1) / mixed.at(0, 2);
    return {};
}

BalancedComplex LookupBalBalParameter(const std::string& name, const SParamMatrix4& mixed)
{
    int r = 0, c = 0;
    if (FindName(kBalBalNames, name, r, c))
        return mixed.at(r, c);
    // Scc21 is at row 3, column 2, because the common modes follow both differential ones.
    if (name == "Sdd21/Scc21")
        return mixed.at(1, 0) / mixed.at(3, 2);
    return {};
}

BalancedComplex LookupSeSeBalParameter(const std::string& name, const SParamMatrix4& mixed)
{
    int r = 0, c = 0;
    if (FindName(kSeSeBalNames, name, r, c))
        return mixed.at(r, c);
    if (name == "Sds31/Scs31")
        return mixed.at(2, 0) / mixed.at(3, 0);
    if (name == "Sds32/Scs32")
        return mixed.at(2, 1) / mixed.at(3, 1);
    return {};
}

// Any name containing "Imbalance" bypasses the mixed matrix. Those values take their ports from
// portMap rather than the sorted list, because swapping a pair's two ports changes the result.
BalancedComplex ComputeBalancedParameter(const std::string& name, int topology, const TopologyPort portMap[3],
                                         const BalancedComplex* singleEnded, const SParamMatrix4& mixed)
{
    if (name.find("Imbalance") == std::string::npos)
    {
        switch (topology)
        {
        case kTopologySeBal:
            return LookupSeBalParameter(name, mixed);
        case kTopologySeSeBal:
            return LookupSeSeBalParameter(name, mixed);
        case kTopologyBalBal:
            return LookupBalBalParameter(name, mixed);
        default:
            return LookupBalParameter(name, mixed);
        }
    }
    if (singleEnded == nullptr)
        return {};
    // The ports come from a settings record: one outside 1..4 gives 0.
    auto valid = [](std::initializer_list<int> ports)
    { return std::all_of(ports.begin(), ports.end(), [](int p) { return p >= 1 && p <= 4; }); };
    auto s = [&](int i, int j) { return S(singleEnded, i, j); };
    if (topology == kTopologySeBal && name == "Imbalance")
    {
        const int se = portMap[0].portA, a = portMap[1].portA, b = portMap[1].portB;
        if (!valid({se, a, b}))
            return {};
        // The minus sign makes perfect balance equal 1: responses of 0.5 and -0.5 at the two ports
        // give -(0.5 / -0.5) = 1.
        return -s(a, se) / s(b, se);
    }
    if (topology == kTopologyBalBal)
    {
        const int a1 = portMap[0].portA, b1 = portMap[0].portB, a2 = portMap[1].portA, b2 = portMap[1].portB;
        if (!valid({a1, b1, a2, b2}))
            return {};
        // Each bracket is the response of one port to a differential drive of the other pair.
        // Imbalance1 compares the ports of the first pair, Imbalance2 those of the second.
        if (name == "Imbalance1")
            return -(s(a1, a2) - s(a1, b2)) / (s(b1, a2) - s(b1, b2));
        if (name == "Imbalance2")
            return -(s(a2, a1) - s(a2, b1)) / (s(b2, a1) - s(b2, b1));
    }
    if (topology == kTopologySeSeBal)
    {
        const int s1 = portMap[0].portA, s2 = portMap[1].portA, a = portMap[2].portA, b = portMap[2].portB;
        if (!valid({s1, s2, a, b}))
            return {};
        // The first compares the two single-ended ports under a differential drive of the pair.
        // The second compares the pair's ports under opposite drives of s1 and s2, and the last
        // two do so for each single-ended source alone.
        if (name == "Imbalance1")
            return -(s(s1, a) - s(s1, b)) / (s(s2, a) - s(s2, b));
        if (name == "Imbalance2")
            return -(s(a, s1) - s(a, s2)) / (s(b, s1) - s(b, s2));
        if (name == "Imbalance3")
            return -s(a, s1) / s(b, s1);
        if (name == "Imbalance4")
            return -s(a, s2) / s(b, s2);
    }
    // Reached when the name does not belong to the topology, such as "Imbalance1" under SE-Bal or
    // any imbalance name under Bal.
    return {};
}
