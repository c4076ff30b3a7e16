/*
 * Changes single parts of the fixture simulator's settings by reading the whole setting, replacing
 * one part and writing it back. It also keeps the traces' balanced parameter names in step with
 * the channel's topology, either renaming them all on a change or repairing only those that do not
 * fit.
 */
#include "ops/fixture.h"

#include <complex>

#include "engine/balancedparams.h"
#include "fixture/fixturesimulator.h"
#include "model/channel.h"
#include "model/trace.h"

namespace ops
{
namespace
{
// A balanced port's circuit has one section: C, G, L, R.
constexpr int kDiffMatchingValues = 4;

std::complex<double> WithPart(std::complex<double> z, bool realPart, double value)
{
    // Setting the imaginary part of 50+j0 to 10 gives 50+j10.
    return realPart ? std::complex<double>(value, z.imag()) : std::complex<double>(z.real(), value);
}
} // namespace

void FixturePortImpedancePart(CFixtureSimulator& f, int port, bool realPart, double value)
{
    std::complex<double> z;
    f.GetPortImpedance(port, z);
    f.SetPortImpedance(port, WithPart(z, realPart, value));
}

void FixtureBalancedImpedancePart(CFixtureSimulator& f, bool common, int entry, bool realPart, double value)
{
    std::complex<double> z;
    if (common)
    {
        f.GetCommonPortImpedance(entry, z);
        f.SetCommonPortImpedance(entry, WithPart(z, realPart, value));
    }
    else
    {
        f.GetDiffPortImpedance(entry, z);
        f.SetDiffPortImpedance(entry, WithPart(z, realPart, value));
    }
}

void FixtureMatchingValue(CFixtureSimulator& f, int port, int element, double value)
{
    // The index is checked before the array is touched; an element of 8 would write past its end
    // if there are eight values.
    if (element < 0 || element >= FixtureCircuitSection::kValues)
        return;
    double v[FixtureCircuitSection::kValues] = {};
    f.GetMatchingValues(port, v);
    v[element] = value;
    f.SetMatchingValues(port, v);
}

void FixtureDiffMatchingValue(CFixtureSimulator& f, int entry, int element, double value)
{
    if (element < 0 || element >= kDiffMatchingValues)
        return;
    // The buffer has the size of a full section although only its first four values can be edited
    // here.
    double v[FixtureCircuitSection::kValues] = {};
    f.GetDiffMatchingValues(entry, v);
    v[element] = value;
    f.SetDiffMatchingValues(entry, v);
}

bool ChangeBalancedTopology(CChannel& channel, int topology)
{
    CFixtureSimulator* f = channel.GetFixtureSimulator();
    // Choosing the current topology again stops here, so the parameters picked for the traces are
    // not reset to the first one.
    if (!f || topology < kTopologySeBal || topology > kTopologyBal || topology == f->GetBalancedTopology())
        return false;
    f->SetBalancedTopology(topology);
    const std::string name = FirstBalancedParameter(topology);
    std::lock_guard lock(channel.GetDataCritSect());
    for (int t = 0; t < channel.GetTraceCount(); ++t)
        if (CTrace* trace = channel.GetTrace(t))
        {
            // A trace that is measuring a balanced parameter switches to the new name at once. For
            // the others the name is only stored as their balanced parameter, and what they
            // measure now stays.
            if (trace->IsBalanced() && f->IsEnabled())
                trace->SetParameterName(name);
            else
                trace->SetBalancedParameterName(name);
        }
    return true;
}

void FitBalancedParametersToTopology(CChannel& channel)
{
    CFixtureSimulator* f = channel.GetFixtureSimulator();
    if (!f)
        return;
    const int topology = f->GetBalancedTopology();
    std::lock_guard lock(channel.GetDataCritSect());
    // Unlike a topology change, this leaves a name that is valid for the topology untouched.
    for (int t = 0; t < channel.GetTraceCount(); ++t)
        if (CTrace* trace = channel.GetTrace(t);
            trace && !IsBalancedParameterName(topology, trace->GetBalancedParameterName()))
            trace->SetBalancedParameterName(FirstBalancedParameter(topology));
}

std::vector<std::string> ShownParameters(CChannel& channel)
{
    std::vector<std::string> names;
    // A missing trace adds no entry, so a position in the list equals the trace number only when
    // there are no gaps.
    for (int t = 0; t < channel.GetTraceCount(); ++t)
        if (const CTrace* trace = channel.GetTrace(t))
            names.push_back(trace->GetParameterName());
    return names;
}
} // namespace ops
