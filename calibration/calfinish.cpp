#include "calibration/calfinish.h"

#include <algorithm>
#include <mutex>

#include "app/utils.h"
#include "calibration/calkit.h"
#include "calibration/calset.h"
#include "model/graphdlgcontainer.h"

namespace
{
using Slot = CGraphDlgContainer::CalSlot;
using ComplexF = std::complex<float>;

int Points(const CGraphDlgContainer& channel)
{
    return std::clamp(channel.GetPoints(), 1, CGraphDlgContainer::kPoints);
}

// A new set of `terms` terms with the channel's stimulus as its frequencies.
CCalSet* NewSet(CGraphDlgContainer& channel, int terms, int n)
{
    auto* set = new CCalSet;
    set->Init(terms, n, 0);
    set->SetFrequencies(n, channel.GetStimulusArray());
    return set;
}

template <typename Store> void CopyPoints(const ComplexF* measured, int n, Store store)
{
    for (int i = 0; i < n; ++i)
        store(i, measured ? measured[i] : ComplexF());
}

// The end of every Done: the set marked complete, the method recorded, the
// correction switched on and the calibration state brought up to date.
void Complete(CGraphDlgContainer& channel, CCalSet* set, int method)
{
    set->SetComplete(1);
    channel.SetCalMethod(method);
    channel.SetCorrectionOn(1);
    channel.UpdateCalTypeMatrix(method);
    channel.RefreshCorrectionState();
    channel.SaveCalStimulus();
}

int FinishResponseReflection(CGraphDlgContainer& channel, const CCalKit& kit, int kind)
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
    CopyPoints(measured, n,
               [&](int i, ComplexF v)
               {
                   if (kind == 1)
                       channel.SetInstalledOpenPoint(q - 1, i, v);
                   else
                       channel.SetInstalledShortPoint(q - 1, i, v);
               });
    channel.FreeMeasuredStandard(kind, q - 1);
    channel.InstallCalSet(Slot::Response, q - 1, set);
    channel.SetStandardMeasured(kind, q - 1, 0);
    channel.SetStandardMeasured(3, q - 1, 0);
    Complete(channel, set, kind);
    return 1;
}
} // namespace

int FinishResponseOpenCal(CGraphDlgContainer& channel, const CCalKit& kit)
{
    return FinishResponseReflection(channel, kit, 1);
}

int FinishResponseShortCal(CGraphDlgContainer& channel, const CCalKit& kit)
{
    return FinishResponseReflection(channel, kit, 2);
}

int FinishResponseThruCal(CGraphDlgContainer& channel, const CCalKit& kit)
{
    std::lock_guard lock(channel.GetCritSect());
    const int p = channel.GetResponseThruPair();
    const ComplexF* thru = channel.GetCollectedThruTransmission(p);
    if (p < 0 || p >= CGraphDlgContainer::kPaths || !channel.GetStandardMeasured(4, p) || !thru)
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
    // Records 0..5 from the source port with the path's own thru choice.
    StandardIndexTable table = channel.GetStandardIndexTable();
    const int t = p / 2;
    table[size_t(12 + 2 * t)] = table[size_t(13 + 2 * t)] = table[size_t(12 + p)];
    CCalSet* set = NewSet(channel, 2, n);
    set->LoadStandards(kit, table, s, r, t);
    const int isolated = channel.GetStandardMeasured(5, p) && channel.GetCollectedIsolation(p) ? 1 : 0;
    channel.SetPathIsolation(p, isolated);
    const ComplexF* isolation = isolated ? channel.GetCollectedIsolation(p) : nullptr;
    CopyPoints(thru, n, [&](int i, ComplexF v) { channel.SetInstalledThruTransmissionPoint(p, i, v); });
    CopyPoints(isolation, n, [&](int i, ComplexF v) { channel.SetInstalledIsolationPoint(p, i, v); });
    channel.FreeMeasuredStandard(4, p);
    channel.FreeMeasuredStandard(5, p);
    channel.InstallCalSet(Slot::Path, p, set);
    channel.SetStandardMeasured(4, p, 0);
    channel.SetStandardMeasured(5, p, 0);
    Complete(channel, set, 3);
    return 1;
}

int FinishOnePortCal(CGraphDlgContainer& channel, const CCalKit& kit)
{
    std::lock_guard lock(channel.GetCritSect());
    const int p = channel.GetOnePortCalPort();
    if (p < 1 || p > 4)
        return 0;
    const ComplexF* open = channel.GetCollectedOpen(p - 1);
    const ComplexF* shrt = channel.GetCollectedShort(p - 1);
    const ComplexF* load = channel.GetCollectedLoad(p - 1);
    for (int kind = 1; kind <= 3; ++kind)
        if (!channel.GetStandardMeasured(kind, p - 1))
            return 0;
    if (!open || !shrt || !load)
        return 0;
    channel.SetCorrectionOn(0);
    const int n = Points(channel);
    channel.ClearPortCal(p, p);
    channel.SanitizeStandardIndexTable(kit.GetStandardCount());
    CCalSet* set = NewSet(channel, 3, n);
    set->LoadStandards(kit, channel.GetStandardIndexTable(), p, p, 0);
    CopyPoints(open, n, [&](int i, ComplexF v) { channel.SetInstalledOpenPoint(p - 1, i, v); });
    CopyPoints(shrt, n, [&](int i, ComplexF v) { channel.SetInstalledShortPoint(p - 1, i, v); });
    CopyPoints(load, n, [&](int i, ComplexF v) { channel.SetInstalledLoadPoint(p - 1, i, v); });
    for (int kind = 1; kind <= 3; ++kind)
    {
        channel.FreeMeasuredStandard(kind, p - 1);
        channel.SetStandardMeasured(kind, p - 1, 0);
    }
    channel.InstallCalSet(Slot::OnePort, p - 1, set);
    Complete(channel, set, 4);
    return 1;
}

int FinishTwoPortCal(CGraphDlgContainer& channel, const CCalKit& kit)
{
    std::lock_guard lock(channel.GetCritSect());
    const int s = channel.GetTwoPortCalPair();
    if (s < 0 || s >= CGraphDlgContainer::kPairs)
        return 0;
    const auto [a, b] = GetPortPair(2 * s + 1); // lower, higher
    const int forward = 2 * s, reverse = 2 * s + 1;
    for (int port : {a, b})
        for (int kind = 1; kind <= 3; ++kind)
            if (!channel.GetStandardMeasured(kind, port - 1))
                return 0;
    if (!channel.GetStandardMeasured(4, forward) || !channel.GetStandardMeasured(4, reverse))
        return 0;
    for (int port : {a, b})
        if (!channel.GetCollectedOpen(port - 1) || !channel.GetCollectedShort(port - 1) ||
            !channel.GetCollectedLoad(port - 1))
            return 0;
    for (int path : {forward, reverse})
        if (!channel.GetCollectedThruTransmission(path) || !channel.GetCollectedThruReflection(path))
            return 0;

    channel.SetCorrectionOn(0);
    const int n = Points(channel);
    channel.InstallCalSet(Slot::FullTwoPort, s, nullptr);
    channel.ClearPortCal(a, b);
    channel.SanitizeStandardIndexTable(kit.GetStandardCount());
    CCalSet* set = NewSet(channel, 12, n);
    set->LoadStandards(kit, channel.GetStandardIndexTable(), a, b, s);
    std::vector<std::pair<int, int>>& pairs = channel.GetCalPorts();
    if (std::find(pairs.begin(), pairs.end(), std::pair{a, b}) == pairs.end())
        pairs.push_back({a, b});

    for (int port : {a, b})
    {
        CopyPoints(channel.GetCollectedOpen(port - 1), n,
                   [&](int i, ComplexF v) { channel.SetInstalledOpenPoint(port - 1, i, v); });
        CopyPoints(channel.GetCollectedShort(port - 1), n,
                   [&](int i, ComplexF v) { channel.SetInstalledShortPoint(port - 1, i, v); });
        CopyPoints(channel.GetCollectedLoad(port - 1), n,
                   [&](int i, ComplexF v) { channel.SetInstalledLoadPoint(port - 1, i, v); });
    }
    for (int path : {forward, reverse})
    {
        const int isolated =
            channel.GetStandardMeasured(5, path) && channel.GetCollectedIsolation(path) ? 1 : 0;
        channel.SetPathIsolation(path, isolated);
        CopyPoints(isolated ? channel.GetCollectedIsolation(path) : nullptr, n,
                   [&](int i, ComplexF v) { channel.SetInstalledIsolationPoint(path, i, v); });
        CopyPoints(channel.GetCollectedThruReflection(path), n,
                   [&](int i, ComplexF v) { channel.SetInstalledThruReflectionPoint(path, i, v); });
        CopyPoints(channel.GetCollectedThruTransmission(path), n,
                   [&](int i, ComplexF v) { channel.SetInstalledThruTransmissionPoint(path, i, v); });
    }
    for (int port : {a, b})
        for (int kind = 1; kind <= 3; ++kind)
        {
            channel.FreeMeasuredStandard(kind, port - 1);
            channel.SetStandardMeasured(kind, port - 1, 0);
        }
    for (int path : {forward, reverse})
        for (int kind : {4, 5})
        {
            channel.FreeMeasuredStandard(kind, path);
            channel.SetStandardMeasured(kind, path, 0);
        }
    channel.InstallCalSet(Slot::FullTwoPort, s, set);
    // A full two-port calibration supersedes the one-port calibrations of its ports.
    for (int port : {a, b})
        if (CCalSet* one = channel.GetCalSet(Slot::OnePort, port - 1); one && one->IsComplete())
            one->SetComplete(0);
    channel.SetPairCalDone(s, 1);
    Complete(channel, set, 6);
    channel.BuildFullTwoPortTermTable(s);
    return 1;
}
