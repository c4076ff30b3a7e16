/*
 * Runs the common commands and holds the waiting rules that the links and other command groups
 * share. The tables at the end map headers to codes, and ScpiExecCommon turns a code into a host
 * call, a status change or a reply. Commands that must wait do so outside the command lock, so
 * shared state such as the command source has to be read before the wait and the reply built after
 * it. Per-link flags and counters, indexed by ScpiLinkIndex, let a closing link end its waits and
 * let later commands follow work posted to another thread.
 */
#include "remote/core/scpicommon.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

#include "engine/enginestate.h"
#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpimessage.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"
#include "remote/core/scpistartup.h"
#include "remote/core/scpistatus.h"
#include "remote/core/vxi11link.h"

// A reference to the engine's own atomic, not a copy: a write through either name is seen by both.
// It is bound during static initialization, so initializers in other source files must not rely on
// it.
std::atomic<int>& RfOutputState = EngineState().rfOutputSetting;

namespace
{
// Shared by the replies of all links. It is filled right before sending, after any wait has ended,
// because another link's command may use it while the command lock is released.
std::string g_reply;

void SendNumber(const char* format, int value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    g_reply = text;
    ScpiSendReply(g_reply);
}

// The three links, by ScpiCommandSource: GPIB, VXI-11, TCP.
std::atomic<bool> g_linkClosing[kScpiLinkCount];
// Has a meaning only together with g_linkClosing: closing alone drops the link's remaining
// commands, closing with this flag ends only their waits.
std::atomic<bool> g_linkRunsRest[kScpiLinkCount];

// The work each link has posted and not yet seen carried out.
std::mutex g_postedLock;
std::condition_variable g_postedChanged;
// Guarded by g_postedLock. ScpiBeginPostedWork raises a link's count, and the function it returns
// lowers it again.
int g_posted[kScpiLinkCount];

// The operation in progress has ended (none runs).
bool OperationEnded()
{
    return ScpiHost().GetOpcFlag() != 0;
}

bool WaitForOperationEnd(unsigned ms)
{
    // The host answers 0 when the operation ended within the time; that becomes true here, as
    // ScpiWaitForOperation expects of waitFor.
    return ScpiHost().WaitOpcTaskEnd(ms) == 0;
}

// *OPC?: waits for the operation in progress, as long as it needs.
void OperationCompleteQuery()
{
    ScpiAnswerOpcQuery(ScpiHost().PendingOperationMs(), OperationEnded, WaitForOperationEnd);
}

// *WAI: the same wait, without an answer; the commands after it run once
// the operation in progress has ended. One still running after the wait
// queues -200 "Operation not complete".
void WaitToContinue()
{
    const ScpiOperationWait result =
        ScpiWaitForOperation(ScpiHost().PendingOperationMs(), OperationEnded, WaitForOperationEnd);
    // A wait cut short by a closing link queues no error; only one that ran out does.
    if (result == ScpiOperationWait::NotComplete)
        ScpiPushError(-200, kScpiOperationNotComplete);
}

// *OPC: the operation-complete event once the operation in progress has
// ended; at once when none runs.
void OperationComplete()
{
    ScpiStatus().OperationCompleteCommand(OperationEnded);
}

void StatusByteQuery()
{
    const int stb = ScpiStatusByte(ScpiMessageAvailable(ScpiCommandSource));
    char text[32];
    // Hexadecimal with at least two digits, then decimal: a status byte of 68 is sent as
    // "0x44,(68)".
    std::snprintf(text, sizeof text, "0x%02X,(%d)", stb, stb);
    g_reply = text;
    ScpiSendReply(g_reply);
}

// *ESE and *SRE take a mask of 0 to 255.
bool StatusMaskInRange(int mask)
{
    return ScpiCheckRange(mask, 0, kScpiStatusMaskMax);
}

void RemoteHook(bool on)
{
    CScpiHost& host = ScpiHost();
    if (on)
    {
        RemoteHookEnabled = 1;
        return;
    }
    if (host.IsRemoteControlPageActive())
    {
        RemoteHookEnabled = 0;
        host.RemoteControlLocal();
    }
}
} // namespace

void ScpiSetLinkClosing(int source, bool closing, bool runRest)
{
    if (const int link = ScpiLinkIndex(source); link >= 0)
    {
        // Written before the closing flag. In the other order, ScpiLinkAbandoned could see a
        // closing link without its runRest mark and drop commands that should still run.
        g_linkRunsRest[link] = closing && runRest;
        g_linkClosing[link] = closing;
    }
    {
        // A command waiting for the link's posted work stops waiting.
        std::lock_guard hold(g_postedLock);
        // The closing flag is set before this lock is taken. A waiter that tested the old flag
        // under the lock is therefore already asleep and gets this notification, so no wake-up is
        // lost.
        g_postedChanged.notify_all();
    }
    // A command of the link that waits for the end of start-up looks again.
    ScpiWakeStartUpWaits();
}

void ScpiDevicePreset()
{
    ScpiStatus().ForgetOperationComplete();
    ScpiHost().Preset();
}

bool ScpiLinkClosing(int source)
{
    const int link = ScpiLinkIndex(source);
    return link >= 0 && g_linkClosing[link];
}

bool ScpiLinkAbandoned(int source)
{
    const int link = ScpiLinkIndex(source);
    // With runRest the link is closing but not abandoned: ScpiLinkClosing gives true and ends the
    // waits, while this gives false and the commands go on.
    return link >= 0 && g_linkClosing[link] && !g_linkRunsRest[link];
}

std::function<void()> ScpiBeginPostedWork(int source)
{
    const int link = ScpiLinkIndex(source);
    // An unknown source gets a function that does nothing, so the caller can call the result
    // without a test.
    if (link < 0)
        return [] {};
    {
        std::lock_guard hold(g_postedLock);
        ++g_posted[link];
    }
    // Copies of the returned function share this flag. The first call swaps it to false and lowers
    // the count; later calls, from whichever copy or thread, find false and return, so the count
    // drops once for each begin.
    auto pending = std::make_shared<std::atomic<bool>>(true);
    return [pending, link]
    {
        if (!pending->exchange(false))
            return;
        std::lock_guard hold(g_postedLock);
        --g_posted[link];
        g_postedChanged.notify_all();
    };
}

void ScpiAwaitPostedWork(int source)
{
    const int link = ScpiLinkIndex(source);
    if (link < 0)
        return;
    // Reads g_posted, so it must be called with g_postedLock held; the condition variable's wait
    // does so too.
    const auto carriedOut = [link, source] { return g_posted[link] == 0 || ScpiLinkClosing(source); };
    {
        // With nothing posted, the command lock is never released. The block also ends this hold
        // before the wait below, which locks the same non-recursive mutex again.
        std::lock_guard hold(g_postedLock);
        if (carriedOut())
            return;
    }
    // Other links' commands run meanwhile.
    ScpiWaitOutsideCommandLock(
        [&]
        {
            std::unique_lock hold(g_postedLock);
            g_postedChanged.wait(hold, carriedOut);
        });
}

ScpiOperationWait ScpiWaitForOperation(unsigned ms, const std::function<bool()>& complete,
                                       const std::function<bool(unsigned)>& waitFor)
{
    // Kept in a local because another link may change ScpiCommandSource while the wait has
    // released the command lock. The closing test at the end must ask about the link this command
    // came on.
    const int source = ScpiCommandSource;
    if (source == kScpiSourceVxi11)
        ms = ScpiOpcWaitMs(ms, Vxi11GetIoTimeout());
    bool inTime = true;
    if (!complete())
        // A TCP client's wait keeps no other link waiting.
        ScpiWaitOutsideCommandLock([&] { inTime = waitFor(ms); });
    // Asked again after the wait, so an operation that ended just as the time ran out still counts
    // as complete.
    if (complete() || inTime)
        return ScpiOperationWait::Complete;
    return ScpiLinkClosing(source) ? ScpiOperationWait::LinkClosing : ScpiOperationWait::NotComplete;
}

void ScpiAnswerOpcQuery(unsigned ms, const std::function<bool()>& complete,
                        const std::function<bool(unsigned)>& waitFor)
{
    switch (ScpiWaitForOperation(ms, complete, waitFor))
    {
    case ScpiOperationWait::Complete:
        // The plus sign is part of the format, so the answers are "+1" here and "+0" below.
        SendNumber("+%d", 1);
        return;
    case ScpiOperationWait::NotComplete:
        ScpiPushError(-200, kScpiOperationNotComplete);
        SendNumber("+%d", 0);
        return;
    case ScpiOperationWait::LinkClosing:
        return; // nobody is left to read the answer
    }
}

unsigned ScpiSweepWaitMs()
{
    CScpiHost& host = ScpiHost();
    // Over VXI-11 the pending operation's time plays no part. On other links the longer time wins:
    // a remote time-out of 10000 ms and an operation of 3000 ms give 10000 ms.
    return ScpiCommandSource == kScpiSourceVxi11
               ? ScpiOpcWaitMs(host.RemoteTimeoutMs(), Vxi11GetIoTimeout())
               : std::max(host.RemoteTimeoutMs(), host.PendingOperationMs());
}

namespace
{
using SweepWaitQuery = ScpiSweepWaitStep (*)(const ScpiCommandRecord&);
// Filled while the program's objects are set up, read only after.
constexpr std::size_t kSweepWaitQueries = 4;
// The slots are null before any constructor of a static object runs, so a query added from another
// file's initializer is not wiped later.
std::array<std::atomic<SweepWaitQuery>, kSweepWaitQueries> g_sweepWaitQueries{};
} // namespace

ScpiSweepWaitStep ScpiCommandSweepWait(const ScpiCommandRecord& record)
{
    // The first query that returns a non-empty step decides; the slots after it are not asked.
    // Slots still null are skipped.
    for (const auto& slot : g_sweepWaitQueries)
        if (const SweepWaitQuery query = slot.load())
            if (ScpiSweepWaitStep step = query(record))
                return step;
    return {};
}

void ScpiAddSweepWaitQuery(SweepWaitQuery query)
{
    for (auto& slot : g_sweepWaitQueries)
    {
        // Set to null again for each slot, because a failed exchange overwrites it with the query
        // found there.
        SweepWaitQuery none = nullptr;
        if (slot.compare_exchange_strong(none, query))
            return;
    }
}

unsigned ScpiOpcWaitMs(unsigned ms, unsigned long ioTimeout)
{
    // The wait ends in time for the answer to reach the client.
    if (ioTimeout == 0)
        return ms;
    // A tenth of the client's time-out, at most 500 ms, is kept for the reply. For an operation of
    // 30000 ms, a time-out of 2000 keeps 200 and waits 1800; one of 10000 keeps 500 and waits
    // 9500. The result is never above ms, so the cast loses nothing.
    const unsigned long kept = std::min(ioTimeout / 10, 500ul);
    return static_cast<unsigned>(std::min<unsigned long>(ms, ioTimeout - kept));
}

void ScpiClearStatus()
{
    if (g_ScpiErrorQueue.Count() > 0)
        g_ScpiErrorQueue.Clear();
    ScpiStatus().ClearEvents();
}

// Reached through kGroup from ScpiExecute, which resets the record after the return, so nothing
// here may keep a reference to it. A code without a case does nothing and sends no reply.
void ScpiExecCommon(const ScpiNodeList& header, ScpiCommandRecord& record)
{
    g_reply.clear();
    CScpiHost& host = ScpiHost();
    switch (record.code)
    {
    case kScpiAbort:
        host.AbortSweeps();
        return;
    case kScpiOutputSet:
        RfOutputState = record.intValue ? 1 : 0;
        host.ApplyRfOutput(RfOutputState != 0);
        return;
    case kScpiOutputQuery:
        SendNumber("%d", RfOutputState.load());
        return;
    case kScpiRoscSet:
        host.SetRefSource(record.intValue ? 1 : 0);
        return;
    case kScpiRoscQuery:
        SendNumber("%d", host.GetRefSource());
        return;
    case kScpiOperationComplete:
        OperationComplete();
        return;
    case kScpiOperationCompleteQuery:
        OperationCompleteQuery();
        return;
    case kScpiClearStatusCode:
        ScpiClearStatus();
        return;
    case kScpiWait:
        WaitToContinue();
        return;
    case kScpiStatusByteQuery:
        StatusByteQuery();
        return;
    case kScpiIdentifyQuery:
        g_reply =
            host.MakerName() + "," + host.ModelName() + "," + host.SerialNumber() + "," + kScpiIdnVersion;
        ScpiSendReply(g_reply);
        return;
    case kScpiReset:
        ScpiDevicePreset();
        return;
    case kScpiServiceRequestEnable:
        // One code for *SRE and *SRE?: the query has the '?'.
        if (!header.empty() && header.front().find('?') != std::string::npos)
            SendNumber("%d", ScpiStatus().ServiceRequestEnable());
        else if (StatusMaskInRange(record.intValue))
            ScpiStatus().SetServiceRequestEnable(record.intValue);
        return;
    case kScpiEventStatusEnable:
        if (StatusMaskInRange(record.intValue))
            ScpiStatus().SetEventEnable(record.intValue);
        return;
    case kScpiEventStatusEnableQuery:
        SendNumber("%d", ScpiStatus().EventEnable());
        return;
    case kScpiEventStatusRegisterQuery:
        SendNumber("%d", ScpiStatus().TakeEventRegister());
        return;
    case kScpiReadyQuery:
        SendNumber("%d", host.InstrumentConnected() ? 1 : 0);
        return;
    case kScpiRemoteHook:
        RemoteHook(record.intValue != 0);
        return;
    default:
        return;
    }
}

namespace
{
using W = ScpiWords;
using T = ScpiRootTest;
using R = ScpiRootRank;
// Fills the query-code place of a row whose header has no query form.
constexpr auto kSetOnly = kScpiSetFormOnly;

// The root's keyword already contains the '?', so both arguments are the query's code.
constexpr ScpiHeaderRow kIdentifyRows[] = {ScpiFixedRow(kScpiIdentifyQuery, kScpiIdentifyQuery)};
constexpr ScpiHeaderRow kOpcRows[] = {ScpiSetOnlyRow(kScpiOperationComplete)};
constexpr ScpiHeaderRow kOpcQueryRows[] = {
    ScpiFixedRow(kScpiOperationCompleteQuery, kScpiOperationCompleteQuery)};
constexpr ScpiHeaderRow kStatusByteRows[] = {ScpiFixedRow(kScpiStatusByteQuery, kScpiStatusByteQuery)};
constexpr ScpiHeaderRow kClearStatusRows[] = {ScpiSetOnlyRow(kScpiClearStatusCode)};
constexpr ScpiHeaderRow kWaitRows[] = {ScpiSetOnlyRow(kScpiWait)};
constexpr ScpiHeaderRow kResetRows[] = {ScpiSetOnlyRow(kScpiReset)};
constexpr ScpiHeaderRow kAbortRows[] = {ScpiSetOnlyRow(kScpiAbort)};
// *SRE <n> and *ESE <n> read their mask after the keyword ("SRE", "ESE");
// the query forms read nothing.
constexpr std::uint8_t kStatusMaskKeywordLength = 3;
// *ESE passes two codes, 113 to set and 114 to ask, and gets two cases in ScpiExecCommon. *SRE
// passes 112 for both, which is why its case has to look for the '?' in the header.
constexpr ScpiHeaderRow StatusMaskRow(std::uint32_t setCode, std::uint32_t queryCode)
{
    const ScpiHeaderRow row{1, true, {}, queryCode, setCode, ScpiParam::Int, kStatusMaskKeywordLength};
    return row.QueryFrom(0);
}
constexpr ScpiHeaderRow kSreRows[] = {StatusMaskRow(kScpiServiceRequestEnable, kScpiServiceRequestEnable)};
constexpr ScpiHeaderRow kEseRows[] = {StatusMaskRow(kScpiEventStatusEnable, kScpiEventStatusEnableQuery)};
constexpr ScpiHeaderRow kEsrRows[] = {
    ScpiFixedRow(kScpiEventStatusRegisterQuery, kScpiEventStatusRegisterQuery)};
constexpr ScpiHeaderRow kReadyRows[] = {ScpiFixedRow(kScpiReadyQuery, kScpiReadyQuery)};

// REMOTE:HOOK reads its switch from the HOOK node; any other second node
// is accepted without a code (-113 when executed).
constexpr ScpiHeaderRow kRemoteRows[] = {
    ScpiHeaderRow{2, true, W{"HOOK"}, kSetOnly, kScpiRemoteHook, ScpiParam::Bool}.ParamFrom(1),
    {2, true, W{}, kSetOnly, 0},
};

// OUTPut[:STATe]; deeper headers are accepted without a code.
constexpr ScpiHeaderRow kOutputRows[] = {
    {1, false, W{}, kScpiOutputQuery, kScpiOutputSet, ScpiParam::Bool},
    {2, false, W{"STAT"}, kScpiOutputQuery, kScpiOutputSet, ScpiParam::Bool},
    {1, true, W{}, kSetOnly, 0},
};

constexpr ScpiHeaderRow kRoscRows[] = {
    {1, false, W{}, kScpiRoscQuery, kScpiRoscSet, ScpiParam::Bool},
};

// Equals compares the whole node, so OPC and OPC? need an entry each. SRE and ESE use Contains
// because their node also carries the mask or the '?'.
constexpr ScpiRoot kRoots[] = {
    {R::Identify, T::Equals, "IDN?", kIdentifyRows, true},
    {R::OperationComplete, T::Equals, "OPC", kOpcRows, true},
    {R::OperationCompleteQuery, T::Equals, "OPC?", kOpcQueryRows, true},
    {R::StatusByte, T::Equals, "STB?", kStatusByteRows, true},
    {R::ClearStatus, T::Equals, "CLS", kClearStatusRows, true},
    {R::Wait, T::Equals, "WAI", kWaitRows, true},
    {R::Reset, T::Equals, "RST", kResetRows, true},
    {R::Abort, T::Equals, "ABOR", kAbortRows, true},
    {R::ServiceRequestEnable, T::Contains, "SRE", kSreRows, true},
    {R::EventStatusEnable, T::Contains, "ESE", kEseRows, true},
    {R::EventStatusRegister, T::Contains, "ESR", kEsrRows, true},
    {R::Ready, T::Equals, "READY?", kReadyRows, true},
    {R::RemoteHook, T::Equals, "REMOTE", kRemoteRows},
    {R::Output, T::Contains, "OUTP", kOutputRows},
    {R::ReferenceOscillator, T::ContainsSingleNode, "ROSC", kRoscRows},
};

// Both ends belong to a span: 100 to 116, and 1152 alone. A new common code outside them needs its
// own span here as well as a case in ScpiExecCommon.
constexpr ScpiCodeSpan kCodes[] = {{kScpiAbort, kScpiReadyQuery}, {kScpiRemoteHook, kScpiRemoteHook}};

constexpr ScpiCommandGroup kGroup{"common", kRoots, kCodes, ScpiExecCommon};
} // namespace

const ScpiCommandGroup& ScpiCommonGroup()
{
    return kGroup;
}
