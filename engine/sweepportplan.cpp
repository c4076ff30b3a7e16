/*
 * Decides what a channel sweep has to measure. BuildSweepParameterNames marks the ports that
 * traces, fixture and correction need and turns them into parameter names; CSweepPortPlan turns
 * such names into lists of receive and source pairs, grouped by source port. Inside the plan,
 * names become flags in a 4 by 4 matrix, and the flags become lists packed without gaps, which
 * readers rely on to find the end.
 */
#include "engine/sweepportplan.h"

#include <algorithm>
#include <cstdlib>

#include "core/utils.h"

std::vector<std::string> SweepParameterList;

namespace
{

bool ValidPort(int p)
{
    return p >= 1 && p <= 4;
}

bool Contains(const std::vector<int>& v, int x)
{
    return std::find(v.begin(), v.end(), x) != v.end();
}

// Both ports are zeroed first, so a name for which the lookup sets nothing yields 0, which
// ValidPort rejects.
void FirstPorts(const std::string& name, int& first, int& second)
{
    first = 0;
    second = 0;
    CUtils::GetReceiverName(name, &first, &second);
}

// The S-parameter a receiver name belongs to; other names unchanged.
std::string SParameterOfReceiver(const std::string& name)
{
    // Accepts exactly a letter and a port digit in parentheses. "B(3)" gives receive 2 and source
    // 3, while "R(3)" gives 3 and 3, since R belongs to the source port itself.
    if (name.size() != 4 || name[1] != '(' || name[3] != ')' || name[2] < '1' || name[2] > '4')
        return name;
    const int source = name[2] - '0';
    int receive;
    switch (name[0])
    {
    case 'R':
        receive = source;
        break;
    case 'A':
    case 'B':
    case 'C':
    case 'D':
        receive = name[0] - 'A' + 1;
        break;
    default:
        return name;
    }
    return CUtils::FormatSParamName(receive, source);
}

} // namespace

// Marks used ports first and then emits every combination of them, so marking one more port adds a
// full row and column. A lone trace with first port 2 and second port 1, without fixture or
// correction, marks only port 1: the matrix gives (1, 1), and the last loop adds the trace's own
// name.
std::vector<std::string> BuildSweepParameterNames(const SweepParameterInputs& in)
{
    // Entry 0 is unused, so port numbers index the array directly.
    bool used[5] = {};
    if (in.fixtureOn)
        for (int k = 0; k < 4; ++k)
            if (in.stagePorts[k])
                used[k + 1] = true;
    const bool fixtureStaged = in.fixtureOn && (!in.networkPorts.empty() ||
                                                std::any_of(std::begin(in.stagePorts), std::end(in.stagePorts),
                                                            [](int on) { return on != 0; }));
    bool balancedMet = false;
    bool networkAdded = false;
    const size_t networkCount = in.networkPorts.size();
    for (const auto& t : in.traces)
    {
        // The balanced ports are the same for all traces, so the first balanced trace marks them
        // and later ones need not.
        if (in.fixtureOn && t.balanced && !balancedMet)
        {
            balancedMet = true;
            for (int p : in.balancedPorts)
                if (ValidPort(p))
                    used[p] = true;
        }
        int first = 0;
        int second = 0;
        FirstPorts(t.parameter, first, second);
        if (ValidPort(second))
            used[second] = true;
        // A fixture stage on a transmission works on the whole two-port.
        if (fixtureStaged && ValidPort(first))
            used[first] = true;
        // One trace touching any port of a two- or three-port network brings in all of the
        // network's ports, because de-embedding works on the network as a whole.
        if ((networkCount == 2 || networkCount == 3) && !networkAdded &&
            (Contains(in.networkPorts, second) || Contains(in.networkPorts, first)))
        {
            networkAdded = true;
            for (int p : in.networkPorts)
                if (ValidPort(p))
                    used[p] = true;
        }
    }
    if (in.correctionOn)
    {
        // True if at least one trace has both its ports in the given list.
        auto firstTraceWithin = [&](const std::vector<int>& ports)
        {
            for (const auto& t : in.traces)
            {
                int first = 0;
                int second = 0;
                FirstPorts(t.parameter, first, second);
                if (Contains(ports, first) && Contains(ports, second))
                    return true;
            }
            return false;
        };
        // Correction widens the port set by method. Code 8 marks all four ports, giving 16 names;
        // code 7 marks its three ports if a trace lies within them; code 6 does so pair by pair.
        // With pairs (1, 2) and (3, 4) and a single trace on ports 2 and 1, only ports 1 and 2 are
        // added.
        if (in.calMethodCode == 8)
            std::fill(std::begin(used) + 1, std::end(used), true);
        else if (in.calMethodCode == 7 && in.threePortList.size() == 3 && firstTraceWithin(in.threePortList))
        {
            for (int p : in.threePortList)
                if (ValidPort(p))
                    used[p] = true;
        }
        else if (in.calMethodCode == 6)
            for (const auto& [p, q] : in.calibratedPairs)
                if (ValidPort(p) && ValidPort(q) && firstTraceWithin({p, q}))
                    used[p] = used[q] = true;
    }
    std::vector<std::string> names;
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 4; ++c)
            if (used[r] && used[c])
                names.push_back(CUtils::FormatSParamName(r, c));
    // Adds names the matrix did not produce, each once and in trace order. Receiver names stay as
    // they are here; SetFromParameters translates them later.
    for (const auto& t : in.traces)
        if (!t.balanced && std::find(names.begin(), names.end(), t.parameter) == names.end())
            names.push_back(t.parameter);
    return names;
}

// Moves every entry equal to name, duplicates included, and keeps the order of the rest. The two
// lists must be different objects, because the insertion reads from one while growing the other.
void MoveParameterEntries(const std::string& name, std::vector<std::string>& from,
                          std::vector<std::string>& to)
{
    const auto keep =
        std::stable_partition(from.begin(), from.end(), [&](const std::string& s) { return s != name; });
    to.insert(to.end(), keep, from.end());
    from.erase(keep, from.end());
}

// Drops every occurrence of the four parameter names belonging to ports a and b.
void RemovePortPairParameters(int a, int b, std::vector<std::string>& list)
{
    std::string names[4];
    CUtils::GetSParamNames(a, b, names);
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const std::string& s)
                              { return std::find(names, names + 4, s) != names + 4; }),
               list.end());
}

CSweepPortPlan::CSweepPortPlan() = default;
CSweepPortPlan::~CSweepPortPlan() = default;

// Reads two spellings: "S21" gives 2 and 1, and "S10_2" gives 10 and 2. The result is not
// range-checked, so other letters can produce odd numbers; SetFlags filters them with ValidPort.
bool CSweepPortPlan::ParseSParameter(const std::string& name, int& i, int& j)
{
    if (name.empty())
        return false;
    const size_t underscore = name.find('_', 1);
    if (underscore != std::string::npos)
    {
        i = std::atoi(name.substr(1, underscore - 1).c_str());
        j = std::atoi(name.substr(underscore + 1).c_str());
    }
    else
    {
        if (name.size() < 3)
            return false;
        i = name[1] - '0';
        j = name[2] - '0';
    }
    return true;
}

void CSweepPortPlan::ClearFlags()
{
    for (auto& row : m_flags)
        std::fill(std::begin(row), std::end(row), 0);
}

void CSweepPortPlan::ClearLists()
{
    for (auto& list : m_lists)
        list.clear();
}

// Rows are receive ports and columns source ports, both from 0. A parameter named twice sets the
// same flag, so it is measured once.
void CSweepPortPlan::SetFlags(const std::vector<std::string>& names)
{
    ClearFlags();
    for (const std::string& n : names)
    {
        int i = 0;
        int j = 0;
        if (ParseSParameter(n, i, j) && ValidPort(i) && ValidPort(j))
            m_flags[i - 1][j - 1] = 1;
    }
}

// Goes source by source and advances k only when that source has a receiver. Pairs (2, 1) and (4,
// 3) thus fill lists 0 and 1, not 0 and 2. Flags are cleared as they are used, and pairs are
// appended, so the lists must be empty beforehand.
void CSweepPortPlan::BuildLists()
{
    int k = 0;
    for (int s = 1; s <= 4; ++s)
    {
        bool any = false;
        for (int r = 1; r <= 4; ++r)
            if (m_flags[r - 1][s - 1] == 1)
            {
                m_lists[k].emplace_back(r, s);
                m_flags[r - 1][s - 1] = 0;
                any = true;
            }
        if (any)
            ++k;
    }
}

int CSweepPortPlan::Recount()
{
    m_sourceCount = static_cast<int>(std::count_if(std::begin(m_lists), std::end(m_lists),
                                                   [](const PortPairVector& l) { return !l.empty(); }));
    return m_sourceCount;
}

// Takes the names by value because receiver names are rewritten in place. A non-empty list returns
// 1 even if none of its names gives a valid pair.
int CSweepPortPlan::SetFromParameters(std::vector<std::string> names)
{
    if (names.empty())
    {
        ClearLists();
        Recount();
        return 0;
    }
    for (std::string& n : names)
        n = SParameterOfReceiver(n);
    SetFlags(names);
    ClearLists();
    BuildLists();
    Recount();
    return 1;
}

void CSweepPortPlan::GetPortLists(PortPairVector out[10])
{
    std::lock_guard lock(m_mutex);
    // Stopping at the first empty list loses nothing, since BuildLists leaves no gaps. At most
    // four entries of out are written.
    for (int k = 0; k < 4 && !m_lists[k].empty(); ++k)
        out[k] = m_lists[k];
}

int CSweepPortPlan::CountSources()
{
    return Recount();
}
