/*
 * Measures one calibration standard on a worker thread. The thread body has a parameter block
 * turned into a step, which holds the paths to measure, an optional choice of kit standard and a
 * way to set the mark. It then raises a request on the channel, wakes a sweep when the trigger is
 * not internal, and polls until the request is served or given up. The kit choice has to come
 * before the request and the mark after the wait. A mutex-guarded set of busy channels stands
 * apart from this: the thread body neither claims nor releases a channel, so whoever starts a step
 * does both.
 */
#include "calibration/calstandardthread.h"

#include <chrono>
#include <mutex>
#include <set>

#include "calibration/calkit.h"
#include "core/logs.h"
#include "core/utils.h"
#include "model/channel.h"
#include "platform/event.h"

// In milliseconds, so ten minutes. Each step reads it once as its wait begins; a change takes
// effect from the next step.
int g_CalStandardWaitLimitMs = 600000;

namespace
{
// Longest single sleep on the event, and so roughly how late a stopped measurement thread or a
// passed limit is noticed.
constexpr unsigned kSliceMs = 20;
constexpr const char* kCalReadOkEvent = "NorvaneCalReadOKCompletedEvent";

std::pair<int, int> PathPair(int path)
{
    return GetPortPair(path); // (receive, source) of the port-pair list
}

// Two ranges of kinds, 1..3 and 6..9. The comparisons rely on the enumerators of each range
// staying consecutive.
bool IsReflection(int kind)
{
    return (kind >= kCalKindOpen && kind <= kCalKindLoad) ||
           (kind >= kCalKindEcalOpen1 && kind <= kCalKindEcalLoad2);
}

// The kit type a wizard kind looks for (-1: none).
int WantedType(int kind)
{
    // ECal, TRL, thru and isolation kinds give -1, and the caller then leaves the standard-index
    // table as it is.
    switch (kind)
    {
    case kCalKindOpen:
        return CCalKit::kTypeOpen;
    case kCalKindShort:
        return CCalKit::kTypeShort;
    case kCalKindLoad:
        return CCalKit::kTypeLoad;
    default:
        return -1;
    }
}

// The kit's first delay/thru, or its first thru of either kind.
int FirstThru(const CCalKit& kit, bool knownThruOnly)
{
    const int known = kit.FindStandardOfType(CCalKit::kTypeThru);
    const int unknown = knownThruOnly ? -1 : kit.FindStandardOfType(CCalKit::kTypeUnknownThru);
    // The lower kit position wins: a known thru at 5 and an unknown one at 3 give 3. With no known
    // thru the result is the unknown one, which is negative when that is missing too.
    return known < 0 || (unknown >= 0 && unknown < known) ? unknown : known;
}

// The standard `offset` places on from `first` among the kit's standards
// that `matches` takes, in kit order: the one the Sub-class page's key names.
// A kit with fewer of them counts on from the first by position.
template <class Match> int NthStandard(const CCalKit& kit, int first, int offset, Match matches)
{
    int seen = 0;
    // The counter advances on matching standards alone, since && skips it for the others. With
    // matches at 2, 5 and 7 and first = 2, offset 1 gives 5; offset 3 finds no fourth match and
    // falls back to 2 + 3 = 5.
    for (int i = first; i < kit.GetStandardCount(); ++i)
        if (matches(kit.GetStandardType(i)) && seen++ == offset)
            return i;
    return first + offset;
}

// The filter has to accept the same types as FirstThru. Otherwise the standard found there would
// not count as number 0 and every offset would shift.
int NthThru(const CCalKit& kit, int first, int offset, bool knownThruOnly)
{
    return NthStandard(kit, first, offset,
                       [knownThruOnly](int type)
                       {
                           return type == CCalKit::kTypeThru ||
                                  (!knownThruOnly && type == CCalKit::kTypeUnknownThru);
                       });
}

int NthOfType(const CCalKit& kit, int first, int offset, int wanted)
{
    return NthStandard(kit, first, offset, [wanted](int type) { return type == wanted; });
}

// Records the kit standard of the step in the channel's standard-index table.
void ChooseKitStandard(CChannel& channel, const CCalKit* kit, int kind, int port, int offset,
                       bool oneDirection, bool knownThruOnly)
{
    if (!kit)
        return;
    if (oneDirection && (kind == kCalKindThru || kind == kCalKindIsolation))
    {
        // For thru and isolation the port is a path index, 0..11, not a port number. Path 11
        // writes entry 23, the last of the table.
        if (port < 0 || port >= 12)
            return;
        if (kind == kCalKindThru)
        {
            const int found = FirstThru(*kit, knownThruOnly);
            if (found >= 0)
                channel.SetStandardIndexEntry(12 + port, NthThru(*kit, found, offset, knownThruOnly));
        }
        else
        {
            // The isolation's load is the source port's.
            const int found = kit->FindStandardOfType(CCalKit::kTypeLoad);
            // A path whose source is port 3 writes entry 3 * 2 + 2 = 8, the load of port 3. That
            // is the same entry the load step of that port writes.
            if (found >= 0)
                channel.SetStandardIndexEntry(3 * (PathPair(port).second - 1) + 2,
                                              NthOfType(*kit, found, offset, CCalKit::kTypeLoad));
        }
        return;
    }
    if (kind == kCalKindThru)
    {
        const int found = FirstThru(*kit, knownThruOnly);
        if (found >= 0 && port >= 0 && port < 12)
        {
            // Both directions of the pair name the same thru.
            const int v = port | 1;
            const int chosen = NthThru(*kit, found, offset, knownThruOnly);
            // Setting the lowest bit makes paths 4 and 5 both give v = 5, so entries 17 and 16 are
            // written whichever direction was named.
            channel.SetStandardIndexEntry(12 + v, chosen);
            channel.SetStandardIndexEntry(12 + v - 1, chosen);
        }
        return;
    }
    // Isolation in both directions also arrives here and stops at type -1, so it keeps the loads
    // already chosen for the ports.
    const int type = WantedType(kind);
    if (type < 0 || port < 1 || port > 4)
        return;
    const int found = kit->FindStandardOfType(type);
    // The kinds open, short and load follow each other, so their distance from open is the place
    // within the port's three entries: the short of port 2 is 3 * 1 + 1 = 4.
    if (found >= 0)
        channel.SetStandardIndexEntry(3 * (port - 1) + (kind - kCalKindOpen), NthOfType(*kit, found, offset, type));
}

// Reflection marks are kept by zero-based port, thru and isolation marks by path index. ECal and
// TRL kinds match no branch and set no mark here.
void MarkMeasured(CChannel& channel, int kind, int port, int on, bool oneDirection)
{
    if (kind >= kCalKindOpen && kind <= kCalKindLoad)
        channel.SetStandardMeasured(kind, port - 1, on);
    else if (oneDirection && (kind == kCalKindThru || kind == kCalKindIsolation))
        channel.SetStandardMeasured(kind, port, on);
    else if ((kind == kCalKindThru || kind == kCalKindIsolation) && port >= 0 && port < 12)
    {
        const int v = port | 1;
        channel.SetStandardMeasured(kind, v, on);
        channel.SetStandardMeasured(kind, v - 1, on);
    }
}

std::string KindText(int kind)
{
    // Indexed by the kind's value, so the order must follow the enumeration. The empty texts fill
    // the unused values 0 and 10, and the bound below must grow with the list.
    static const char* const names[] = {"",
                                        "Open",
                                        "Short",
                                        "Load",
                                        "Thru",
                                        "Isolation",
                                        "ECal Open",
                                        "ECal Short",
                                        "ECal Load",
                                        "ECal Load2",
                                        "",
                                        "TRL Thru",
                                        "TRL Reflect",
                                        "TRL Line/Match",
                                        "TRL Line Fwd",
                                        "TRL Line Rvs",
                                        "TRL Thru"};
    return kind >= 0 && kind <= 16 ? names[kind] : "";
}

StandardStep WizardStep(const CalStandardThreadParam& param, CChannel& channel)
{
    const int kind = param.kind;
    const int port = param.port;
    const bool oneDirection = param.oneDirection;
    ICalibrationHost& host = *param.mainWindow;
    StandardStep step;
    step.paths = StandardPathList(kind, port, param.portPair, oneDirection);
    // Host and channel are captured by reference and must outlive the step; the rest is copied
    // from the block. The channel's kit index is read when the step runs, not when it is built.
    step.chooseStandard = [&host, &channel, kind, port, offset = param.standardOffset, oneDirection,
                           knownThruOnly = param.knownThruOnly]
    {
        ChooseKitStandard(channel, host.GetCalKit(channel.GetCalKitIndex()), kind, port, offset, oneDirection,
                          knownThruOnly);
    };
    step.mark = [&channel, kind, port, oneDirection](int on)
    { MarkMeasured(channel, kind, port, on, oneDirection); };
    step.logName = "Cal standard " + KindText(kind);
    return step;
}
} // namespace

// An empty list results for an unlisted kind, a reflection port outside 1..4 or a path outside
// 0..11. For the pair {1, 2}, a TRL reflect gives (2, 1) when port is 1 and (1, 2) otherwise.
std::vector<std::pair<int, int>> StandardPathList(int kind, int port, std::pair<int, int> portPair,
                                                  bool oneDirection)
{
    const auto [p1, p2] = portPair;
    std::vector<std::pair<int, int>> list;
    if (IsReflection(kind))
    {
        if (port >= 1 && port <= 4)
            list.push_back({port, port});
    }
    else if (kind == kCalKindThru || kind == kCalKindIsolation)
    {
        if (port >= 0 && port < 12)
        {
            const auto [a, b] = PathPair(port);
            if (!oneDirection)
                list.push_back({b, a});
            list.push_back({a, b});
        }
    }
    else if (kind == kCalKindTrlThru || kind == kCalKindTrlLineMatch || kind == kCalKindTrlThru2)
    {
        list.push_back({p2, p1});
        list.push_back({p1, p2});
    }
    else if (kind == kCalKindTrlReflect)
        list.push_back(port == p1 ? std::pair{p2, p1} : std::pair{p1, p2});
    else if (kind == kCalKindTrlLineForward)
        list.push_back({p2, p1}); // driven from p1, as the forward readings are stored
    else if (kind == kCalKindTrlLineReverse)
        list.push_back({p1, p2});
    return list;
}

int WaitCalReadOk(ICalibrationHost& host, CChannel& channel, uint32_t id, int limitMs)
{
    const platform::EventHandle event = platform::CreateEvent(kCalReadOkEvent);
    // A steady clock keeps the limit right when the system time is changed during the wait.
    const auto start = std::chrono::steady_clock::now();
    for (;;)
    {
        // Looked at before the limit, so an answer that has already arrived is returned and not
        // lost to a time-out.
        int result = 0;
        // The event only wakes the wait early: it is one for the whole
        // program, so the channel's served number is what decides.
        if (channel.IsStandardRequestServed(id, &result))
            return result;
        const auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count();
        // Passing the limit ends the wait only if the request can still be withdrawn. Once the
        // engine has taken it, the loop goes on beyond the limit until the answer comes or the
        // measurement thread stops.
        if (!host.IsMeasurementRunning() || spent >= limitMs)
        {
            if (channel.WithdrawStandardRequest(id))
                return -2;
            // Taken by the engine just now: it answers within its own bounds.
            if (!host.IsMeasurementRunning())
                return -2;
        }
        event->Wait(kSliceMs);
        if (channel.IsStandardRequestServed(id, &result))
            return result;
        // Keeps the loop from spinning if the event wait returns at once for some other channel's
        // signal.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

int RunStandardThread(CalStandardThreadParam* param, StandardStepOf describe)
{
    if (!param || !param->mainWindow)
        return 0;
    ICalibrationHost& host = *param->mainWindow;
    ICalStandardPage* page = param->page;
    CChannel* channel = host.GetChannel(param->channel);
    if (!channel)
        return 0;
    const StandardStep step = describe(*param, *channel);

    // The function has no return between here and the closing calls, so a failed step also gives
    // back the pane and the keys.
    host.SetStatusPane(1, 1);
    if (page)
        page->SetMeasureKeysEnabled(0, false);
    int result = -3; // no step requested
    if (step.valid)
    {
        // Written before the request is raised, so the table entry is in place when the engine can
        // first take the step.
        if (step.chooseStandard)
            step.chooseStandard();
        channel->SetCalMeasureKind(param->kind);
        const uint32_t id = channel->RequestStandardMeasurement(step.paths, 0);
        // The request is raised before the wake: a measurement thread that
        // waits for a manual or bus trigger runs a pass for it at once (it
        // would otherwise see it only at its next look, within a slice of
        // its wait), and a wake raised first could be spent on a pass that
        // found nothing.
        if (host.TriggerSourceSetting() != TriggerSource::Internal)
            host.SignalTrigSingle();
        result = WaitCalReadOk(host, *channel, id, g_CalStandardWaitLimitMs);
        step.mark(result == 0 ? 1 : 0);
    }
    const bool measured = result == 0;
    if (!measured)
        WriteUsbLog(step.logName + " not measured, code=" + std::to_string(result));
    host.SetStatusPane(1, 0);
    if (page)
        page->SetMeasureKeysEnabled(1, measured);
    return measured ? 1 : 0;
}

int StandardMeasureThread(CalStandardThreadParam* param)
{
    return RunStandardThread(param, &WizardStep);
}

namespace
{
std::mutex g_busyLock;
std::set<int> g_busyChannels;
} // namespace

bool ClaimCalChannel(int channel)
{
    std::lock_guard lock(g_busyLock);
    // Test and claim happen under one lock: of two callers racing for a channel, one gets true and
    // the other false.
    return g_busyChannels.insert(channel).second;
}

void ReleaseCalChannel(int channel)
{
    std::lock_guard lock(g_busyLock);
    // Whose claim it was is not checked, so a caller whose claim was refused must not release.
    // Releasing an unclaimed channel changes nothing.
    g_busyChannels.erase(channel);
}

bool IsCalChannelBusy(int channel)
{
    std::lock_guard lock(g_busyLock);
    // The answer may be outdated as soon as the lock is released. It suits display, while starting
    // a step needs the claim itself.
    return g_busyChannels.count(channel) != 0;
}
