#pragma once

// Which source ports a channel sweep drives and which receivers it reads:
// the list of parameter names to measure and the plan made from it, one
// list of (receive, source) pairs per driven source port.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

using PortPairVector = std::vector<std::pair<int, int>>;

// Parameter names to measure in the current sweep.
extern std::vector<std::string> SweepParameterList;

// What the parameter list is made from, as the channel and its fixture
// settings give it.
struct SweepParameterInputs
{
    struct Trace
    {
        std::string parameter;
        bool balanced = false;
    };
    std::vector<Trace> traces; // in trace-index order
    bool fixtureOn = false;
    std::vector<int> balancedPorts;   // unsorted, from the fixture topology
    std::vector<int> networkPorts;    // de-embedding network ports (2 or 3 count)
    int stagePorts[4] = {0, 0, 0, 0}; // a matching, de-embedding or impedance stage on port k
    bool correctionOn = false;
    int calMethodCode = 0;          // 6, 7 or 8
    std::vector<int> threePortList; // (a, b, c) for code 7
    PortPairVector calibratedPairs; // for code 6
};

std::vector<std::string> BuildSweepParameterNames(const SweepParameterInputs& in);
void MoveParameterEntries(const std::string& name, std::vector<std::string>& from,
                          std::vector<std::string>& to);
void RemovePortPairParameters(int a, int b, std::vector<std::string>& list);

class CSweepPortPlan
{
  public:
    CSweepPortPlan();
    ~CSweepPortPlan();

    // 0 for an empty list (the plan is emptied), else 1.
    int SetFromParameters(std::vector<std::string> names);
    // Copies the lists in order into out[0..], stopping at the first empty
    // one; later entries of out keep their contents.
    void GetPortLists(PortPairVector out[10]);
    int CountSources();

  private:
    void SetFlags(const std::vector<std::string>& names);
    static bool ParseSParameter(const std::string& name, int& i, int& j);
    void BuildLists();
    void ClearFlags();
    void ClearLists();
    int Recount();

    int m_sourceCount = 0;
    std::mutex m_mutex;
    PortPairVector m_lists[4];
    int m_flags[4][4] = {};
};
