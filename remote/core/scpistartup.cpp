#include "remote/core/scpistartup.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpicommon.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpiregistry.h"
#include "remote/core/scpireply.h"

namespace
{
std::atomic<bool> g_starting{false};
std::atomic<unsigned> g_opcWaitMs{kScpiStartUpOpcWaitMs};
std::mutex g_lock;
std::condition_variable g_changed;

// Codes of the commands that work during start-up.
constexpr std::uint32_t kOpcQuery = kScpiOperationCompleteQuery;
constexpr std::uint32_t kClearStatus = kScpiClearStatusCode;
constexpr std::uint32_t kIdentify = kScpiIdentifyQuery;
constexpr std::uint32_t kReadyQuery = kScpiReadyQuery;
constexpr std::uint32_t kErrorQuery = 1068;

void Refuse(const ScpiNodeList& header)
{
    ScpiRefuseCommand(header, -200, "not ready");
}

void ReplyReady()
{
    ScpiSendReply("0");
}
} // namespace

void ScpiBeginStartUp(unsigned opcWaitMs)
{
    std::lock_guard lock(g_lock);
    g_opcWaitMs = opcWaitMs;
    g_starting = true;
}

void ScpiEndStartUp()
{
    {
        std::lock_guard lock(g_lock);
        g_starting = false;
    }
    g_changed.notify_all();
}

bool ScpiStarting()
{
    return g_starting.load();
}

bool ScpiWaitStartUp(unsigned ms, int source)
{
    std::unique_lock lock(g_lock);
    g_changed.wait_for(lock, std::chrono::milliseconds(ms),
                       [source] { return !g_starting.load() || ScpiLinkClosing(source); });
    return !g_starting.load();
}

void ScpiWakeStartUpWaits()
{
    // Taking the lock orders the wake-up after a waiter's look at its link.
    {
        std::lock_guard lock(g_lock);
    }
    g_changed.notify_all();
}

bool ScpiRunIfStarting(ScpiRegistry& registry, const ScpiNodeList& nodes)
{
    if (!ScpiStarting())
        return false;
    ScpiCommandRecord record;
    ScpiPrepareHeader(nodes, record);
    const ScpiCommandScope scope(record);
    const ScpiRootEntry* root = ScpiFindRoot(registry, record);
    // Only the roots of the commands below decode: the others' decoders
    // look at channels and traces that may not exist yet. Their roots
    // decode from the header alone.
    const bool decodes = !root || root->root->decodesWhileStarting;
    if (!decodes)
    {
        Refuse(record.header);
        return true;
    }
    if (!ScpiDecodeRoot(root, record))
    {
        record.Reset();
        return true; // the decoder has queued its error
    }
    switch (record.code)
    {
    case kIdentify:
    case kClearStatus:
    case kErrorQuery:
        ScpiExecute(registry, record);
        break;
    case kReadyQuery:
        ReplyReady();
        break;
    case kOpcQuery:
    {
        const int source = ScpiCommandSource;
        ScpiAnswerOpcQuery(
            g_opcWaitMs.load(), [] { return !ScpiStarting(); },
            [source](unsigned ms) { return ScpiWaitStartUp(ms, source); });
        break;
    }
    default:
        Refuse(record.header);
        break;
    }
    record.Reset();
    return true;
}
