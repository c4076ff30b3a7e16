#include "calibration/calfinish.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "calibration/calkit.h"
#include "calibration/calset.h"
#include "calibration/thrudelay.h"
#include "calibration/thrulevel.h"
#include "core/utils.h"
#include "model/channel.h"

namespace
{
using Slot = CChannel::CalSlot;
using ComplexF = std::complex<float>;

int Points(const CChannel& channel)
{
    return std::clamp(channel.GetPoints(), 1, CChannel::kPoints);
}

// A new set of `terms` terms with the channel's stimulus as its frequencies.
CCalSet* NewSet(CChannel& channel, int terms, int n)
{
    auto* set = new CCalSet;
    set->Init(terms, n, 0);
    set->SetFrequencies(n, channel.GetStimulusArray());
    return set;
}

using Installed = CChannel::InstalledStandard;

// The end of every Done: the set marked complete, the method recorded, the
// correction switched on and the calibration state brought up to date.
// A TRL set marks the calibration types of its own pair, `trlPair`.
void Complete(CChannel& channel, CCalSet* set, int method, int trlPair = -1)
{
    set->SetComplete(1);
    channel.SetCalMethod(method);
    channel.SetCorrectionOn(1);
    if (trlPair >= 0)
        channel.UpdateTrlCalTypeMatrix(trlPair);
    else
        channel.UpdateCalTypeMatrix(method);
    channel.RefreshCorrectionState();
    channel.SaveCalStimulus();
}

// The term tables of the installed pairs. A trace shows its pair's code only
// while the pair's table corrects it, so the codes and the correction pane are
// worked out again once the tables are in.
void BuildPairTermTables(CChannel& channel, const std::vector<int>& selections)
{
    for (int s : selections)
        channel.BuildFullTwoPortTermTable(s);
    channel.RefreshCorrectionState();
}

// The measured open, short and load of the port into its installed standards.
void StorePortReflections(CChannel& channel, int port, int n)
{
    channel.InstallStandard(Installed::Open, port - 1, channel.GetCollectedOpen(port - 1), n);
    channel.InstallStandard(Installed::Short, port - 1, channel.GetCollectedShort(port - 1), n);
    channel.InstallStandard(Installed::Load, port - 1, channel.GetCollectedLoad(port - 1), n);
}

// Whether the port's open, short and load were measured.
bool ReflectionsMeasured(const CChannel& channel, int port)
{
    for (int kind = 1; kind <= 3; ++kind)
        if (!channel.GetStandardMeasured(kind, port - 1))
            return false;
    return channel.GetCollectedOpen(port - 1) && channel.GetCollectedShort(port - 1) &&
           channel.GetCollectedLoad(port - 1);
}

// The port's 3-term set from the kit and its measured reflections,
// installed in the port's one-port slot; the measured standards consumed.
CCalSet* BuildOnePortSet(CChannel& channel, const CCalKit& kit, int port, int n)
{
    CCalSet* set = NewSet(channel, 3, n);
    set->LoadStandards(kit, channel.GetStandardIndexTable(), port, port, 0);
    StorePortReflections(channel, port, n);
    for (int kind = 1; kind <= 3; ++kind)
    {
        channel.FreeMeasuredStandard(kind, port - 1);
        channel.SetStandardMeasured(kind, port - 1, 0);
    }
    channel.InstallCalSet(Slot::OnePort, port - 1, set);
    return set;
}

// The readings of the pair (a, b) = selection s into the channel's installed
// standards: the reflections of both ports, and of both paths the thru
// match, the thru and the isolation (zero, and not used, where it was not
// measured).
void StorePairStandards(CChannel& channel, int a, int b, int s, int n)
{
    for (int port : {a, b})
        StorePortReflections(channel, port, n);
    for (int path : {2 * s, 2 * s + 1})
    {
        const int isolated =
            channel.GetStandardMeasured(5, path) && channel.GetCollectedIsolation(path) ? 1 : 0;
        channel.SetPathIsolation(path, isolated);
        channel.InstallStandard(Installed::Isolation, path, isolated ? channel.GetCollectedIsolation(path) : nullptr,
                                n);
        channel.InstallStandard(Installed::ThruReflection, path, channel.GetCollectedThruReflection(path), n);
        channel.InstallStandard(Installed::ThruTransmission, path, channel.GetCollectedThruTransmission(path), n);
        ComputeCorrectedLevel(channel, channel.GetCollectedThruTransmission(path), n, path);
    }
}

// Whether every standard a 12-term set of selection s needs was measured.
bool PairMeasured(const CChannel& channel, int s)
{
    const auto [a, b] = GetPortPair(2 * s + 1); // lower, higher
    for (int port : {a, b})
        if (!ReflectionsMeasured(channel, port))
            return false;
    for (int path : {2 * s, 2 * s + 1})
        if (!channel.GetStandardMeasured(4, path) || !channel.GetCollectedThruTransmission(path) ||
            !channel.GetCollectedThruReflection(path))
            return false;
    return true;
}

// Pair (a, b) in the calibrated-pair list; a calibration of the pair
// supersedes the one-port calibrations of its ports.
void ListPairCalibrated(CChannel& channel, int a, int b)
{
    std::vector<std::pair<int, int>>& pairs = channel.GetCalPorts();
    if (std::find(pairs.begin(), pairs.end(), std::pair{a, b}) == pairs.end())
        pairs.push_back({a, b});
    for (int port : {a, b})
        if (CCalSet* one = channel.GetCalSet(Slot::OnePort, port - 1); one && one->IsComplete())
            one->SetComplete(0);
}

// A 12-term set of selection s from the kit and the measured standards,
// installed in the pair's slot and listed as a calibrated pair.
CCalSet* BuildPairSet(CChannel& channel, const CCalKit& kit, int s, int n)
{
    const auto [a, b] = GetPortPair(2 * s + 1);
    CCalSet* set = NewSet(channel, 12, n);
    set->LoadStandards(kit, channel.GetStandardIndexTable(), a, b, s);
    channel.InstallCalSet(Slot::FullTwoPort, s, set);
    ListPairCalibrated(channel, a, b);
    StorePairStandards(channel, a, b, s, n);
    return set;
}

// Whether the unknown thru of every listed pair that has no adapter delay
// is resolved by the measured standards (ThruDelayResolved), estimated with
// the set Done is about to build from the kit; `twoPort`: the full
// two-port's estimate (coaxial model, readings through the factory
// correction), else the multi-port one. Nothing in the channel changes.
bool UnknownThrusResolved(CChannel& channel, const CCalKit& kit, const std::vector<int>& selections, int n,
                          bool twoPort)
{
    StandardIndexTable table = channel.GetStandardIndexTable();
    for (int& entry : table)
        entry = CChannel::SanitizedStandardIndex(entry, kit.GetStandardCount());
    for (int s : selections)
    {
        if (!twoPort && channel.GetThruTime(s) != 0)
            continue;
        const auto [a, b] = GetPortPair(2 * s + 1);
        CCalSet trial;
        trial.Init(12, n, 0);
        trial.SetFrequencies(n, channel.GetStimulusArray());
        trial.LoadStandards(kit, table, a, b, s);
        const int model = twoPort || !trial.GetStandards()[0].waveguide ? 1 : 0;
        const double delay = EstimateThruDelayWith(channel, trial, a, b, model, twoPort);
        if (!ThruDelayResolved(delay, channel.GetStimulusArray(), n))
            return false;
    }
    return true;
}

void FreeMeasuredPair(CChannel& channel, int s)
{
    const auto [a, b] = GetPortPair(2 * s + 1);
    for (int port : {a, b})
        for (int kind = 1; kind <= 3; ++kind)
            channel.FreeMeasuredStandard(kind, port - 1);
    for (int path : {2 * s, 2 * s + 1})
        for (int kind : {4, 5})
            channel.FreeMeasuredStandard(kind, path);
}

// The transmission set of path p (2 terms) from its thru and, when measured,
// its isolation, with the path's own thru choice; installed in the path's slot.
CCalSet* BuildPathSet(CChannel& channel, const CCalKit& kit, int p, int n)
{
    const auto [r, s] = GetPortPair(p);
    // Records 0..5 from the source port with the path's own thru choice.
    StandardIndexTable table = channel.GetStandardIndexTable();
    const int t = p / 2;
    table[size_t(12 + 2 * t)] = table[size_t(13 + 2 * t)] = table[size_t(12 + p)];
    CCalSet* set = NewSet(channel, 2, n);
    set->LoadStandards(kit, table, s, r, t);
    const int isolated = channel.GetStandardMeasured(5, p) && channel.GetCollectedIsolation(p) ? 1 : 0;
    channel.SetPathIsolation(p, isolated);
    const ComplexF* isolation = isolated ? channel.GetCollectedIsolation(p) : nullptr;
    channel.InstallStandard(Installed::ThruTransmission, p, channel.GetCollectedThruTransmission(p), n);
    channel.InstallStandard(Installed::Isolation, p, isolation, n);
    ComputeCorrectedLevel(channel, channel.GetCollectedThruTransmission(p), n, p);
    channel.FreeMeasuredStandard(4, p);
    channel.FreeMeasuredStandard(5, p);
    channel.InstallCalSet(Slot::Path, p, set);
    channel.SetStandardMeasured(4, p, 0);
    channel.SetStandardMeasured(5, p, 0);
    return set;
}

int FinishResponseReflection(CChannel& channel, const CCalKit& kit, int kind)
{
    std::lock_guard lock(channel.GetCritSect());
    const int q = kind == 1 ? channel.GetResponseOpenPort() : channel.GetResponseShortPort();
    const ComplexF* measured = kind == 1 ? channel.GetCollectedOpen(q - 1) : channel.GetCollectedShort(q - 1);
    if (q < 1 || q > 4 || !channel.GetStandardMeasured(kind, q - 1) || !measured)
        return 0;
    channel.SetCorrectionOn(0);
    const int n = Points(channel);
    channel.ClearPortCal(q, q);
    channel.SanitizeStandardIndexTable(kit.GetStandardCount());
    CCalSet* set = NewSet(channel, 1, n);
    set->LoadStandards(kit, channel.GetStandardIndexTable(), q, q, 0);
    if (kind == 2)
    {
        // The response correction models the standard of record 0: for a
        // response short that must be the short, not the port's open.
        CalParaStd shortRecord;
        set->GetStandard(1, shortRecord);
        set->SetStandard(0, shortRecord);
    }
    channel.InstallStandard(kind == 1 ? Installed::Open : Installed::Short, q - 1, measured, n);
    channel.FreeMeasuredStandard(kind, q - 1);
    channel.InstallCalSet(Slot::Response, q - 1, set);
    channel.SetStandardMeasured(kind, q - 1, 0);
    channel.SetStandardMeasured(3, q - 1, 0);
    Complete(channel, set, kind);
    return 1;
}
} // namespace

int FinishResponseOpenCal(CChannel& channel, const CCalKit& kit)
{
    return FinishResponseReflection(channel, kit, 1);
}

int FinishResponseShortCal(CChannel& channel, const CCalKit& kit)
{
    return FinishResponseReflection(channel, kit, 2);
}

int FinishResponseThruCal(CChannel& channel, const CCalKit& kit)
{
    std::lock_guard lock(channel.GetCritSect());
    const int p = channel.GetResponseThruPair();
    if (p < 0 || p >= CChannel::kPaths || !channel.GetStandardMeasured(4, p) ||
        !channel.GetCollectedThruTransmission(p))
        return 0;
    channel.SetCorrectionOn(0);
    const int n = Points(channel);
    const auto [r, s] = GetPortPair(p);
    // A full calibration holding this path no longer describes it.
    std::vector<std::pair<int, int>>& pairs = channel.GetCalPorts();
    const int type = channel.GetCalType(r, s);
    if (type == 6)
    {
        const std::pair forward{r, s}, reverse{s, r};
        std::erase_if(pairs, [&](const auto& x) { return x == forward || x == reverse; });
    }
    else if (type == 7 || type == 8)
        pairs.clear();
    channel.SanitizeStandardIndexTable(kit.GetStandardCount());
    Complete(channel, BuildPathSet(channel, kit, p, n), 3);
    return 1;
}

int FinishOnePortCal(CChannel& channel, const CCalKit& kit)
{
    std::lock_guard lock(channel.GetCritSect());
    const int p = channel.GetOnePortCalPort();
    if (p < 1 || p > 4)
        return 0;
    if (!ReflectionsMeasured(channel, p))
        return 0;
    channel.SetCorrectionOn(0);
    const int n = Points(channel);
    channel.ClearPortCal(p, p);
    channel.SanitizeStandardIndexTable(kit.GetStandardCount());
    Complete(channel, BuildOnePortSet(channel, kit, p, n), 4);
    return 1;
}

int FinishOnePathCal(CChannel& channel, const CCalKit& kit)
{
    std::lock_guard lock(channel.GetCritSect());
    int s = 1, p = 0;
    channel.GetOnePathPair(s, p);
    if (!ReflectionsMeasured(channel, s) || !channel.GetStandardMeasured(4, p) ||
        !channel.GetCollectedThruTransmission(p))
        return 0;
    channel.SetCorrectionOn(0);
    const int n = Points(channel);
    // A full calibration of the source port no longer describes it.
    std::vector<std::pair<int, int>>& pairs = channel.GetCalPorts();
    const int type = channel.GetCalType(s, s);
    if (type == 6)
        std::erase_if(pairs, [&](const auto& x) { return x.first == s || x.second == s; });
    else if (type == 7 || type == 8)
        pairs.clear();
    channel.SanitizeStandardIndexTable(kit.GetStandardCount());
    BuildOnePortSet(channel, kit, s, n)->SetComplete(1);
    Complete(channel, BuildPathSet(channel, kit, p, n), 5);
    return 1;
}

int FinishTwoPortCal(CChannel& channel, const CCalKit& kit)
{
    std::lock_guard lock(channel.GetCritSect());
    const int s = channel.GetTwoPortCalPair();
    if (s < 0 || s >= CChannel::kPairs || !PairMeasured(channel, s))
        return 0;
    const auto [a, b] = GetPortPair(2 * s + 1); // lower, higher
    const int n = Points(channel);
    // A thru of unknown delay: the delay comes from the measured standards.
    const int thru =
        CChannel::SanitizedStandardIndex(channel.GetStandardIndexTable()[size_t(12 + 2 * s)], kit.GetStandardCount());
    const bool unknownThru =
        kit.GetStandardType(thru) == CCalKit::kTypeUnknownThru && channel.SweepTypeSetting() != SweepType::PowerSweep;
    if (unknownThru && !UnknownThrusResolved(channel, kit, {s}, n, true))
        return kCalDoneThruTooLong;
    channel.SetCorrectionOn(0);
    channel.InstallCalSet(Slot::FullTwoPort, s, nullptr);
    channel.ClearPortCal(a, b);
    channel.SanitizeStandardIndexTable(kit.GetStandardCount());
    CCalSet* set = BuildPairSet(channel, kit, s, n);
    if (unknownThru)
    {
        set->SetThruDelay(EstimateThruDelay(channel, a, b, 1, true));
        StoreMeanThruLevel(channel, s);
    }
    FreeMeasuredPair(channel, s);
    for (int port : {a, b})
        for (int kind = 1; kind <= 3; ++kind)
            channel.SetStandardMeasured(kind, port - 1, 0);
    for (int path : {2 * s, 2 * s + 1})
        for (int kind : {4, 5})
            channel.SetStandardMeasured(kind, path, 0);
    channel.SetPairCalDone(s, 1);
    Complete(channel, set, 6);
    BuildPairTermTables(channel, {s});
    return 1;
}

namespace
{
// Done of a calibration of several pairs at once (method 7 or 8): every
// pair is checked before anything changes, then each gets its 12-term set.
int FinishPairSets(CChannel& channel, const CCalKit& kit, const std::vector<int>& selections,
                   int method)
{
    std::lock_guard lock(channel.GetCritSect());
    for (int s : selections)
        if (!PairMeasured(channel, s))
            return 0;
    const int n = Points(channel);
    if (g_UnknownThruSwitch && channel.SweepTypeSetting() != SweepType::PowerSweep &&
        !UnknownThrusResolved(channel, kit, selections, n, false))
        return kCalDoneThruTooLong;
    channel.SetCorrectionOn(0);
    channel.GetCalPorts().clear();
    for (int s = 0; s < CChannel::kPairs; ++s)
        channel.SetPairCalDone(s, 0);
    if (method == 7)
        channel.SetFourPortCalMarker(0);
    else
        for (int k = 0; k < 4; ++k)
            channel.SetThreePortCalMarker(k, 0);
    channel.SanitizeStandardIndexTable(kit.GetStandardCount());
    std::vector<CCalSet*> sets;
    for (int s : selections)
        sets.push_back(BuildPairSet(channel, kit, s, n));
    ApplyUnknownThruDelays(channel, selections);
    for (int s : selections)
        FreeMeasuredPair(channel, s);
    for (int port = 0; port < CChannel::kPorts; ++port)
        for (int kind = 1; kind <= 3; ++kind)
            channel.SetStandardMeasured(kind, port, 0);
    for (int path = 0; path < CChannel::kPaths; ++path)
        for (int kind : {4, 5})
            channel.SetStandardMeasured(kind, path, 0);
    for (CCalSet* set : sets)
        set->SetComplete(1);
    if (method == 7)
        channel.SetThreePortCalMarker(channel.GetThreePortCalSet(), 1);
    else
        channel.SetFourPortCalMarker(1);
    Complete(channel, sets.back(), method);
    BuildPairTermTables(channel, selections);
    return 1;
}
} // namespace

std::vector<int> ThreePortSelections(const CChannel& channel)
{
    int p1 = 1, p2 = 2, p3 = 3;
    channel.GetThreePortSet(p1, p2, p3);
    // The triple's pairs in ascending selection: (p1,p2), (p1,p3), (p2,p3).
    return {GetPortPairHalfIndex(p2, p1), GetPortPairHalfIndex(p3, p1), GetPortPairHalfIndex(p3, p2)};
}

int FinishThreePortCal(CChannel& channel, const CCalKit& kit)
{
    return FinishPairSets(channel, kit, ThreePortSelections(channel), 7);
}

int FinishFourPortCal(CChannel& channel, const CCalKit& kit)
{
    return FinishPairSets(channel, kit, {0, 1, 2, 3, 4, 5}, 8);
}

int FinishTrlCal(CChannel& channel, const CCalKit& kit)
{
    std::lock_guard lock(channel.GetCritSect());
    const int b = channel.GetTrlPairIndex();
    if (b < 0 || b >= CChannel::kPairs || !channel.GetTrlThruMeasured(b) ||
        !channel.GetTrlReflectMeasured(b, 0) || !channel.GetTrlReflectMeasured(b, 1) ||
        !channel.GetTrlLineMeasured(b, 0) || !channel.GetTrlLineMeasured(b, 1) || !channel.HasTrlReadings(b))
        return 0;
    const auto [p1, p2] = GetPortPair(2 * b + 1); // lower, higher
    channel.SetCorrectionOn(0);
    const int n = Points(channel);
    channel.InstallCalSet(Slot::Trl, b, nullptr);
    channel.ClearPortCal(p1, p2);
    channel.SanitizeStandardIndexTable(kit.GetStandardCount());
    CCalSet* set = NewSet(channel, 12, n);
    set->LoadStandards(kit, channel.GetStandardIndexTable(), p1, p2, 0);
    channel.InstallCalSet(Slot::Trl, b, set);
    ListPairCalibrated(channel, p1, p2);
    // The engine prefers a complete 12-term set of the pair: the new TRL
    // calibration would not be used.
    if (CCalSet* full = channel.GetCalSet(Slot::FullTwoPort, b); full && full->IsComplete())
        full->SetComplete(0);
    channel.ClearTrlMeasured(b);
    Complete(channel, set, 6, b);
    return 1;
}

namespace
{
// One measured standard of OverWrite: its kind, its port (0-based) or path,
// where its reading is and where it goes; a thru transmission also gives
// its path a new corrected level.
struct Replacement
{
    int kind;
    int index;
    const ComplexF* (CChannel::*measured)(int) const;
    Installed store;
    bool pathLevel = false;
};

bool InstalledComplete(const CChannel& channel, Slot slot, int index)
{
    const CCalSet* set = channel.GetCalSet(slot, index);
    return set && set->IsComplete();
}

// Whether the set's frequencies are the channel's present stimulus.
constexpr double kSameStimulusHz = 1.0;
bool OnStimulus(const CChannel& channel, Slot slot, int index)
{
    const CCalSet* set = channel.GetCalSet(slot, index);
    const int n = Points(channel);
    if (!set || set->GetPointCount() != n)
        return false;
    const double* stimulus = channel.GetStimulusArray();
    for (int i = 0; i < n; ++i)
        if (!(std::fabs(set->GetFrequency(i) - stimulus[i]) <= kSameStimulusHz))
            return false;
    return true;
}

// Rewrites the stored standards of every flagged one with its reading,
// frees the readings of all `kinds` of the ports and paths and clears
// their flags; 1 when something was replaced.
int Replace(CChannel& channel, const std::vector<Replacement>& standards)
{
    bool any = false;
    for (const Replacement& r : standards)
        any = any || (channel.GetStandardMeasured(r.kind, r.index) && (channel.*r.measured)(r.index));
    if (!any)
        return 0;
    channel.SetCorrectionOn(0);
    const int n = Points(channel);
    for (const Replacement& r : standards)
    {
        const ComplexF* reading = (channel.*r.measured)(r.index);
        if (channel.GetStandardMeasured(r.kind, r.index) && reading)
        {
            channel.InstallStandard(r.store, r.index, reading, n);
            if (r.pathLevel)
                ComputeCorrectedLevel(channel, reading, n, r.index);
            if (r.kind == 5)
                channel.SetPathIsolation(r.index, 1);
        }
    }
    for (const Replacement& r : standards)
    {
        channel.FreeMeasuredStandard(r.kind, r.index);
        channel.SetStandardMeasured(r.kind, r.index, 0);
    }
    channel.SetCorrectionOn(1);
    channel.RefreshCorrectionState();
    return 1;
}

std::vector<Replacement> PortReplacements(int port)
{
    using C = CChannel;
    return {{1, port - 1, &C::GetCollectedOpen, Installed::Open},
            {2, port - 1, &C::GetCollectedShort, Installed::Short},
            {3, port - 1, &C::GetCollectedLoad, Installed::Load}};
}
} // namespace

int OverWriteOnePortCal(CChannel& channel)
{
    std::lock_guard lock(channel.GetCritSect());
    if (!OnePortOverWriteFits(channel))
        return 0;
    return Replace(channel, PortReplacements(channel.GetOnePortCalPort()));
}

bool OnePortOverWriteFits(const CChannel& channel)
{
    std::lock_guard lock(channel.GetCritSect());
    const int p = channel.GetOnePortCalPort();
    return p >= 1 && p <= 4 && InstalledComplete(channel, Slot::OnePort, p - 1) &&
           OnStimulus(channel, Slot::OnePort, p - 1);
}

bool PairOverWriteFits(const CChannel& channel, const std::vector<int>& selections)
{
    std::lock_guard lock(channel.GetCritSect());
    for (int s : selections)
        if (s < 0 || s >= CChannel::kPairs || !InstalledComplete(channel, Slot::FullTwoPort, s) ||
            !OnStimulus(channel, Slot::FullTwoPort, s))
            return false;
    return !selections.empty();
}

namespace
{
// OverWrite of the 12-term sets of the pair selections, all complete.
int OverWritePairSets(CChannel& channel, const std::vector<int>& selections)
{
    using C = CChannel;
    std::vector<Replacement> standards;
    std::vector<int> ports;
    if (!PairOverWriteFits(channel, selections))
        return 0;
    for (int s : selections)
    {
        const auto [a, b] = GetPortPair(2 * s + 1);
        for (int port : {a, b})
            if (std::find(ports.begin(), ports.end(), port) == ports.end())
                ports.push_back(port);
    }
    for (int port : ports)
        for (const Replacement& r : PortReplacements(port))
            standards.push_back(r);
    for (int s : selections)
        for (int path : {2 * s, 2 * s + 1})
        {
            standards.push_back({4, path, &C::GetCollectedThruTransmission, Installed::ThruTransmission, true});
            standards.push_back({4, path, &C::GetCollectedThruReflection, Installed::ThruReflection});
            standards.push_back({5, path, &C::GetCollectedIsolation, Installed::Isolation});
        }
    if (!Replace(channel, standards))
        return 0;
    // The pairs' terms are kept per point: they follow the new standards.
    for (int s : selections)
        channel.BuildFullTwoPortTermTable(s);
    return 1;
}
} // namespace

int OverWriteTwoPortCal(CChannel& channel)
{
    std::lock_guard lock(channel.GetCritSect());
    return OverWritePairSets(channel, {channel.GetTwoPortCalPair()});
}

int OverWriteThreePortCal(CChannel& channel)
{
    std::lock_guard lock(channel.GetCritSect());
    const int code = channel.GetThreePortCalSet();
    if (channel.GetCalMethod() != 7 || !channel.GetThreePortCalMarker(code))
        return 0;
    return OverWritePairSets(channel, ThreePortSelections(channel));
}

int OverWriteFourPortCal(CChannel& channel)
{
    std::lock_guard lock(channel.GetCritSect());
    if (channel.GetCalMethod() != 8 || !channel.GetFourPortCalMarker())
        return 0;
    return OverWritePairSets(channel, {0, 1, 2, 3, 4, 5});
}

namespace
{
// A set of `terms` stored-term columns over the channel's stimulus.
CCalSet* NewTermSet(CChannel& channel, const std::complex<float>* const* columns, int terms)
{
    const int n = Points(channel);
    auto* set = new CCalSet;
    set->Init(terms, n, 1);
    set->SetFrequencies(n, channel.GetStimulusArray());
    for (int k = 0; k < terms; ++k)
        set->SetTermColumn(k, n, columns[k]);
    return set;
}
} // namespace

int InstallOnePortTerms(CChannel& channel, int port, const std::array<const ComplexF*, 3>& terms,
                        OtherPortCalibrations others)
{
    if (port < 1 || port > CChannel::kPorts ||
        std::any_of(terms.begin(), terms.end(), [](const ComplexF* c) { return !c; }))
        return 0;
    std::lock_guard lock(channel.GetCritSect());
    channel.SetCorrectionOn(0);
    if (others == OtherPortCalibrations::Clear)
        channel.ClearPortCal(port, port);
    channel.SetOnePortCalPort(port);
    CCalSet* set = NewTermSet(channel, terms.data(), 3);
    channel.InstallCalSet(Slot::OnePort, port - 1, set);
    Complete(channel, set, 4);
    return 1;
}

int InstallPairTerms(CChannel& channel, const std::vector<int>& selections,
                     const std::vector<PairTermColumns>& columns, int method)
{
    if (selections.empty() || selections.size() != columns.size() || method < 6 || method > 8 ||
        (method == 6 && selections.size() != 1))
        return 0;
    for (std::size_t i = 0; i < selections.size(); ++i)
        if (selections[i] < 0 || selections[i] >= CChannel::kPairs ||
            std::any_of(columns[i].begin(), columns[i].end(), [](const ComplexF* c) { return !c; }))
            return 0;
    std::lock_guard lock(channel.GetCritSect());
    channel.SetCorrectionOn(0);
    if (method == 6)
    {
        const int s = selections[0];
        const auto [a, b] = GetPortPair(2 * s + 1);
        channel.InstallCalSet(Slot::FullTwoPort, s, nullptr);
        channel.ClearPortCal(a, b);
        channel.SetTwoPortCalPair(s);
    }
    else
    {
        channel.GetCalPorts().clear();
        for (int s = 0; s < CChannel::kPairs; ++s)
            channel.SetPairCalDone(s, 0);
        channel.SetFourPortCalMarker(0);
        for (int k = 0; k < 4; ++k)
            channel.SetThreePortCalMarker(k, 0);
    }
    CCalSet* set = nullptr;
    for (std::size_t i = 0; i < selections.size(); ++i)
    {
        const int s = selections[i];
        const auto [a, b] = GetPortPair(2 * s + 1);
        set = NewTermSet(channel, columns[i].data(), 12);
        channel.InstallCalSet(Slot::FullTwoPort, s, set);
        // A full-path calibration holds its isolation terms: every sent EX counts.
        channel.SetPathIsolation(2 * s, 1);
        channel.SetPathIsolation(2 * s + 1, 1);
        ListPairCalibrated(channel, a, b);
        set->SetComplete(1);
        if (method == 6)
            channel.SetPairCalDone(s, 1);
    }
    if (method == 7)
        channel.SetThreePortCalMarker(channel.GetThreePortCalSet(), 1);
    else if (method == 8)
        channel.SetFourPortCalMarker(1);
    Complete(channel, set, method);
    BuildPairTermTables(channel, selections);
    return 1;
}
