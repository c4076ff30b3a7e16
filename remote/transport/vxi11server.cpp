#include "remote/transport/vxi11server.h"

#include <atomic>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <rpc/pmap_clnt.h>
#include <set>
#include <string_view>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/threadutils.h"
#include "remote/core/scpistatus.h"
#include "remote/core/vxi11link.h"
#include "remote/transport/cmdqueue.h"
#include "remote/transport/portmapper.h"
#include "remote/transport/vxi11xdr.h"

namespace
{
// What a link keeps between calls: its own partial write and read state.
// Touched by the RPC thread only; the reply itself is in the link's read
// buffer.
struct LinkState
{
    std::string pending;  // device_write data until a line feed ends it
    // A piece of the message was refused: its other pieces are too, up to
    // the one that ends it.
    bool refusing = false;
    bool waitFlag = true; // device_read waits for a reply first
    std::vector<char> chunk;
    unsigned long chunkSize = ~0ul;
    std::uint64_t lastUse = 0;
    // The TCP channel it was created on (-1: UDP): its end ends the link.
    int channel = -1;
    // The client's address: of the channel, or of the datagram that made it.
    sockaddr_in6 peer{};
};

// Where a datagram came from and the call it carried, looked at before the
// RPC library reads it: a read that waits is answered to it later.
struct DatagramCall
{
    bool known = false;
    std::uint32_t xid = 0;
    sockaddr_in6 from{};
    socklen_t fromLength = 0;
};

// A device_read that waits for its reply: answered later, so that the other
// clients are served meanwhile. A TCP channel is not read until then; a
// datagram's answer goes to its sender.
struct PendingRead
{
    SVCXPRT* channel = nullptr;
    long lid = 0;
    std::chrono::steady_clock::time_point deadline;
    DatagramCall datagram; // known for a read that came over UDP
};

// Reads over UDP that wait at once, whatever their senders: one more is
// answered at once with what its link has.
constexpr std::size_t kMaxWaitingDatagramReads = 32;
// The largest datagram a reply is sent in.
constexpr std::size_t kMaxDatagram = 65507;

struct Links
{
    std::map<long, LinkState> open;
    long nextId = CVxi11Server::kLinkId;
    std::uint64_t calls = 0;
    std::uint16_t abortPort = CVxi11Server::kAbortPort;
    unsigned maxReadWaitMs = CVxi11Server::kDefaultReadWaitMs;
    SVCXPRT* udp = nullptr;
    SVCXPRT* calling = nullptr; // the transport of the call being served
    DatagramCall datagram;      // of the UDP call being served
    std::vector<PendingRead> reads;
};
Links g_links;
// How many reads wait, for a look from another thread.
std::atomic<std::size_t> g_waitingReads{0};

// Written by the abort channel's thread, read by the RPC thread.
std::mutex g_abortLock;
std::set<long> g_openIds;
std::set<long> g_aborted;
// Wakes the RPC thread: a reply was loaded or a read aborted. The bridge's
// command thread wakes it while the server stops, so the descriptor is
// written and closed under one lock: a wake-up never writes to a descriptor
// that is closed or already belongs to another file.
std::mutex g_wakeLock;
int g_wakeFd = -1;

void Wake()
{
    std::lock_guard lock(g_wakeLock);
    if (g_wakeFd >= 0)
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(g_wakeFd, &one, sizeof one);
    }
}

// device_abort of a link, on the abort channel or on the registered
// program: ends the link's waiting read with error 23. Error 4 for a link
// that is not open.
long AbortRead(long lid)
{
    {
        std::lock_guard lock(g_abortLock);
        if (!g_openIds.count(lid))
            return kVxiInvalidLink;
        g_aborted.insert(lid);
    }
    Wake();
    return kVxiNoError;
}

bool SamePeer(int fd, const sockaddr_in6& peer)
{
    sockaddr_in6 now{};
    socklen_t len = sizeof now;
    return getpeername(fd, reinterpret_cast<sockaddr*>(&now), &len) == 0 &&
           std::memcmp(&now, &peer, sizeof now) == 0;
}

void ForgetLink(long lid)
{
    g_links.open.erase(lid);
    VxiCloseReadBuffer(lid);
    std::lock_guard lock(g_abortLock);
    g_openIds.erase(lid);
}

// The link a call names, or null for one that is not open.
LinkState* FindLink(long lid)
{
    auto it = g_links.open.find(lid);
    if (it == g_links.open.end())
        return nullptr;
    it->second.lastUse = ++g_links.calls;
    return &it->second;
}

// The caller's address and TCP channel (-1 over UDP); false when neither is known.
bool CallerOf(int& channel, sockaddr_in6& peer)
{
    channel = -1;
    peer = {};
    if (!g_links.calling)
        return false;
    if (g_links.calling == g_links.udp)
    {
        if (!g_links.datagram.known)
            return false;
        peer = g_links.datagram.from;
        return true;
    }
    socklen_t len = sizeof peer;
    if (getpeername(g_links.calling->xp_fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0)
        return false;
    channel = g_links.calling->xp_fd;
    return true;
}

// The link a call names when it is the caller's own (made on the same
// channel, or from the same address over UDP): another client's link is
// not open to it.
LinkState* FindCallersLink(long lid)
{
    LinkState* link = FindLink(lid);
    int channel = -1;
    sockaddr_in6 peer{};
    if (!link || !CallerOf(channel, peer) || link->channel != channel ||
        std::memcmp(&link->peer, &peer, sizeof peer) != 0)
        return nullptr;
    return link;
}

void ForgetLinksOfClosedChannels();

// Room for one more link: links whose channel has closed go first, then the
// one unused longest of the caller's own. Another client's open link is
// never taken: false then.
bool MakeRoomForLink(int channel, const sockaddr_in6& peer, bool known)
{
    if (g_links.open.size() < CVxi11Server::kMaxLinks)
        return true;
    ForgetLinksOfClosedChannels();
    if (g_links.open.size() < CVxi11Server::kMaxLinks)
        return true;
    auto oldest = g_links.open.end();
    for (auto it = g_links.open.begin(); known && it != g_links.open.end(); ++it)
        if (it->second.channel == channel && std::memcmp(&it->second.peer, &peer, sizeof peer) == 0 &&
            (oldest == g_links.open.end() || it->second.lastUse < oldest->second.lastUse))
            oldest = it;
    if (oldest == g_links.open.end())
        return false;
    ForgetLink(oldest->first);
    return true;
}

Create_LinkResp CreateLink(const Create_LinkParms& p)
{
    Create_LinkResp r{};
    if (!p.device || std::strcmp(p.device, "inst0") != 0)
    {
        r.error = kVxiDeviceNotAccessible;
        return r;
    }
    int channel = -1;
    sockaddr_in6 peer{};
    const bool known = CallerOf(channel, peer);
    if (!MakeRoomForLink(channel, peer, known))
    {
        r.error = kVxiOutOfResources;
        return r;
    }
    long lid = g_links.nextId;
    while (g_links.open.count(lid))
        lid = lid == std::numeric_limits<int32_t>::max() ? CVxi11Server::kLinkId : lid + 1;
    g_links.nextId = lid == std::numeric_limits<int32_t>::max() ? CVxi11Server::kLinkId : lid + 1;
    LinkState& link = g_links.open[lid];
    link.lastUse = ++g_links.calls;
    link.channel = channel;
    link.peer = peer;
    VxiOpenReadBuffer(lid);
    {
        std::lock_guard lock(g_abortLock);
        g_openIds.insert(lid);
    }
    r.error = kVxiNoError;
    r.lid = lid;
    r.abortPort = g_links.abortPort;
    r.maxRecvSize = CVxi11Server::kMaxRecvSize;
    return r;
}

Device_WriteResp DeviceWrite(const Device_WriteParms& p)
{
    Device_WriteResp r{};
    LinkState* link = FindCallersLink(p.lid);
    if (!link)
    {
        r.error = kVxiInvalidLink;
        return r;
    }
    const std::size_t length = p.data_len;
    if (length == 0)
    {
        r.error = kVxiIoError;
        return r;
    }
    link->waitFlag = true;
    const std::string_view data(p.data_val, length);
    const bool ends = data.back() == '\n' || (p.flags & kVxiFlagEnd);
    // A message is taken whole or not at all: one too long, or holding a
    // NUL that no command text holds, is refused with every piece of it.
    if (link->refusing || length >= CVxi11Server::kMaxWrite ||
        link->pending.size() + length >= CVxi11Server::kMaxWrite || data.find('\0') != data.npos)
    {
        link->pending.clear();
        link->refusing = !ends;
        r.error = kVxiParameterError;
        return r;
    }
    link->pending.append(data);
    // A message ends with a line feed, or where the client marks its end.
    if (ends)
    {
        // Its commands wait at most as long as the server waits for them.
        g_CmdQueue.Push(link->pending, p.lid, std::min<unsigned long>(p.io_timeout, g_links.maxReadWaitMs));
        link->pending.clear();
    }
    r.error = kVxiNoError;
    r.size = length;
    return r;
}

// Hands out the next chunk of the link's reply.
Device_ReadResp ReadChunk(LinkState& link, long lid)
{
    Device_ReadResp r{};
    std::size_t n = 0;
    bool atEnd = true;
    VxiReadChunk(lid, link.chunk.size(), n, link.chunk.data(), &atEnd);
    const std::size_t want = link.chunk.size();
    r.error = kVxiNoError;
    r.data_val = link.chunk.data();
    r.data_len = static_cast<u_int>(n);
    if (n == want && n > 0 && atEnd)
    {
        // The reply's last chunk carries END even when it fills the request.
        r.reason = kVxiReasonReqCnt | kVxiReasonEnd;
        link.waitFlag = true;
        VxiClearReadBuffer(lid);
    }
    else if (n == want && n > 0)
    {
        r.reason = kVxiReasonReqCnt;
        link.waitFlag = false;
        if (n >= 2 && link.chunk[n - 2] == '\n' && link.chunk[n - 1] == '\0')
            VxiClearReadBuffer(lid);
    }
    else
    {
        r.reason = kVxiReasonEnd;
        link.waitFlag = true;
        VxiClearReadBuffer(lid);
    }
    return r;
}

Device_ReadResp ReadTimedOut(long lid)
{
    VxiClearReadBuffer(lid);
    Device_ReadResp r{};
    r.error = kVxiIoError;
    return r;
}

void SendRead(SVCXPRT* transp, Device_ReadResp& r)
{
    if (!svc_sendreply(transp, XdrProc(xdr_Device_ReadResp), reinterpret_cast<caddr_t>(&r)))
        svcerr_systemerr(transp);
}

// The answer to a read that came in a datagram, sent to its sender once the
// RPC library has long served other calls: the reply record is built here.
void SendDatagramRead(int fd, const DatagramCall& call, Device_ReadResp& r)
{
    std::vector<char> out(kMaxDatagram);
    XDR x;
    xdrmem_create(&x, out.data(), static_cast<u_int>(out.size()), XDR_ENCODE);
    std::uint32_t header[] = {call.xid, REPLY, MSG_ACCEPTED, AUTH_NONE, 0, SUCCESS};
    bool ok = true;
    for (std::uint32_t& word : header)
        ok = ok && xdr_u_int32_t(&x, &word);
    ok = ok && xdr_Device_ReadResp(&x, &r);
    if (!ok)
    {
        // Too long for one datagram: the caller learns of a failure.
        xdr_setpos(&x, 0);
        header[5] = SYSTEM_ERR;
        for (std::uint32_t& word : header)
            xdr_u_int32_t(&x, &word);
    }
    const u_int length = xdr_getpos(&x);
    xdr_destroy(&x);
    [[maybe_unused]] const ssize_t sent = sendto(fd, out.data(), length, MSG_DONTWAIT | MSG_NOSIGNAL,
                                                 reinterpret_cast<const sockaddr*>(&call.from), call.fromLength);
}

void AnswerRead(const PendingRead& w, Device_ReadResp& r)
{
    if (w.datagram.known)
        SendDatagramRead(w.channel->xp_fd, w.datagram, r);
    else
        SendRead(w.channel, r);
}

// Whether the link's reply is there to hand out; `given` is set when it is
// or when none will come (no message of the link left to run).
bool ReplyReady(const LinkState& link, long lid, bool& given)
{
    given = true;
    return !link.waitFlag || VxiTakeReply(lid, given);
}

// device_read: answered at once when the reply is there, when the link
// reads on without waiting or when no message of the link is left whose
// reply could come; otherwise it waits, answered later by the serving loop,
// and the other clients are served meanwhile.
void ServeRead(SVCXPRT* transp)
{
    Device_ReadParms p{};
    if (!svc_getargs(transp, XdrProc(xdr_Device_ReadParms), reinterpret_cast<caddr_t>(&p)))
    {
        svcerr_decode(transp);
        return;
    }
    Device_ReadResp r{};
    LinkState* found = FindCallersLink(p.lid);
    const long lid = p.lid;
    const unsigned long request = p.requestSize;
    const unsigned long asked = p.io_timeout == 0 ? 0 : p.io_timeout - 1;
    svc_freeargs(transp, XdrProc(xdr_Device_ReadParms), reinterpret_cast<caddr_t>(&p));
    if (!found)
    {
        r.error = kVxiInvalidLink;
        SendRead(transp, r);
        return;
    }
    LinkState& link = *found;
    // Room for nothing: the request is met at once, and the reply stays.
    if (request == 0)
    {
        r.error = kVxiNoError;
        r.reason = kVxiReasonReqCnt;
        SendRead(transp, r);
        return;
    }
    if (request != link.chunkSize)
    {
        // A client's request size bounds what one read hands out; keep the
        // buffer to the largest message the link takes.
        const unsigned long size =
            request > CVxi11Server::kMaxRecvSize * 16 ? CVxi11Server::kMaxRecvSize * 16 : request;
        link.chunk.assign(size, 0);
        link.chunkSize = request;
    }
    const unsigned timeout = static_cast<unsigned>(std::min<unsigned long>(asked, g_links.maxReadWaitMs));
    bool given = true;
    if (ReplyReady(link, lid, given))
        r = ReadChunk(link, lid);
    else if (!given && timeout > 0)
    {
        const bool datagram = transp == g_links.udp;
        if (datagram && g_links.datagram.known)
        {
            const DatagramCall& call = g_links.datagram;
            std::size_t waiting = 0;
            for (const PendingRead& w : g_links.reads)
            {
                // A sender that asks again for a read already waiting gets
                // the one answer.
                if (w.datagram.known && w.datagram.xid == call.xid &&
                    std::memcmp(&w.datagram.from, &call.from, sizeof call.from) == 0)
                    return;
                waiting += w.datagram.known;
            }
            if (waiting < kMaxWaitingDatagramReads)
            {
                g_links.reads.push_back(
                    {transp, lid, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout), call});
                g_waitingReads = g_links.reads.size();
                return;
            }
        }
        else if (!datagram)
        {
            g_links.reads.push_back(
                {transp, lid, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout), {}});
            g_waitingReads = g_links.reads.size();
            return;
        }
        r = ReadTimedOut(lid);
    }
    else
        r = ReadTimedOut(lid);
    SendRead(transp, r);
}

// Answers the waiting reads whose reply came, whose wait ran out, whose
// link has no message left to answer them or that the abort channel ended;
// forgets those whose channel closed.
void AnswerWaitingReads(const std::vector<pollfd>& channels)
{
    std::set<long> aborted;
    {
        std::lock_guard lock(g_abortLock);
        aborted.swap(g_aborted);
    }
    const auto now = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < g_links.reads.size();)
    {
        PendingRead& w = g_links.reads[i];
        LinkState* link = FindLink(w.lid);
        Device_ReadResp r{};
        bool answer = true;
        bool given = true;
        if (i < channels.size() && (channels[i].revents & (POLLRDHUP | POLLHUP | POLLERR)))
            answer = false; // nobody is left to take it; the channel is read again and ends
        else if (!link)
            r.error = kVxiInvalidLink;
        else if (aborted.count(w.lid))
        {
            VxiClearReadBuffer(w.lid);
            r.error = kVxiAbort;
        }
        else if (ReplyReady(*link, w.lid, given))
            r = ReadChunk(*link, w.lid);
        else if (given || now >= w.deadline)
            r = ReadTimedOut(w.lid);
        else
        {
            ++i;
            continue;
        }
        // No longer counted as waiting once its client has the answer.
        const PendingRead done = w;
        g_links.reads.erase(g_links.reads.begin() + std::ptrdiff_t(i));
        g_waitingReads = g_links.reads.size();
        if (answer)
            AnswerRead(done, r);
    }
}

// A link whose TCP channel has closed is gone with it.
void ForgetLinksOfClosedChannels()
{
    std::vector<long> closed;
    for (const auto& [lid, link] : g_links.open)
    {
        if (link.channel < 0)
            continue;
        bool served = false;
        for (int i = 0; i < svc_max_pollfd && !served; ++i)
            served = svc_pollfd[i].fd == link.channel;
        if (!served || !SamePeer(link.channel, link.peer))
            closed.push_back(lid);
    }
    for (long lid : closed)
        ForgetLink(lid);
}

template <typename Args, typename Result>
void Serve(SVCXPRT* transp, bool_t (*argsProc)(XDR*, Args*), bool_t (*resultProc)(XDR*, Result*),
           Result (*handler)(const Args&))
{
    Args args{};
    if (!svc_getargs(transp, XdrProc(argsProc), reinterpret_cast<caddr_t>(&args)))
    {
        svcerr_decode(transp);
        return;
    }
    Result result = handler(args);
    if (!svc_sendreply(transp, XdrProc(resultProc), reinterpret_cast<caddr_t>(&result)))
        svcerr_systemerr(transp);
    svc_freeargs(transp, XdrProc(argsProc), reinterpret_cast<caddr_t>(&args));
}

// Procedures that only acknowledge.
template <long Error, typename Args> Device_Error Acknowledge(const Args&)
{
    return Device_Error{Error};
}

long LinkOf(const long& lid)
{
    return lid;
}
template <typename Args> long LinkOf(const Args& args)
{
    return args.lid;
}

// Procedures that only acknowledge, on a link of the caller's own: another
// client's link, a destroyed one or one never made is refused.
template <long Error, typename Args> Device_Error AcknowledgeOnLink(const Args& args)
{
    return Device_Error{FindCallersLink(LinkOf(args)) ? Error : kVxiInvalidLink};
}

// The instrument's status byte, its message-available bit the caller's own
// link's: set while the link holds reply bytes its client has not read.
Device_ReadStbResp ReadStb(const Device_GenericParms& p)
{
    Device_ReadStbResp r{};
    if (!FindCallersLink(p.lid))
    {
        r.error = kVxiInvalidLink;
        return r;
    }
    r.stb = static_cast<u_char>(ScpiStatusByte(VxiReplyBytesLeft(p.lid)));
    return r;
}

Device_DocmdResp Docmd(const Device_DocmdParms& p)
{
    static char text[] = "ORVIX Test\n";
    Device_DocmdResp r{};
    if (!FindCallersLink(p.lid))
    {
        r.error = kVxiInvalidLink;
        return r;
    }
    r.data_out_val = text;
    r.data_out_len = sizeof text - 1;
    return r;
}

// device_clear: the link's input and output are emptied. A piece of a
// message written without its end is forgotten, its queued messages and the
// one that runs or waits end without a reply, and the reply its client has
// not read is gone; the next read waits for the next message's reply.
Device_Error DeviceClear(const Device_GenericParms& p)
{
    LinkState* link = FindCallersLink(p.lid);
    if (!link)
        return Device_Error{kVxiInvalidLink};
    link->pending.clear();
    link->refusing = false;
    link->waitFlag = true;
    VxiClearLink(p.lid);
    return Device_Error{kVxiNoError};
}

Device_Error DestroyLink(const long& lid)
{
    if (!FindCallersLink(lid))
        return Device_Error{kVxiInvalidLink};
    ForgetLink(lid);
    return Device_Error{kVxiNoError};
}

void ServeNull(SVCXPRT* transp)
{
    svc_sendreply(transp, reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(xdr_void)), nullptr);
}

// No interrupt channel is ever made (create_intr_chan is refused), so
// there is none to destroy.
void ServeDestroyIntrChan(SVCXPRT* transp)
{
    Device_Error e{kVxiChannelNotEstablished};
    if (!svc_sendreply(transp, XdrProc(xdr_Device_Error), reinterpret_cast<caddr_t>(&e)))
        svcerr_systemerr(transp);
}

Device_Error AbortOnProgram(const long& lid)
{
    return Device_Error{AbortRead(lid)};
}

void CoreDispatch(svc_req* request, SVCXPRT* transp)
{
    g_links.calling = transp;
    switch (request->rq_proc)
    {
    case NULLPROC:
        return ServeNull(transp);
    case kCreateLink:
        return Serve(transp, xdr_Create_LinkParms, xdr_Create_LinkResp, CreateLink);
    case kDeviceWrite:
        return Serve(transp, xdr_Device_WriteParms, xdr_Device_WriteResp, DeviceWrite);
    case kDeviceRead:
        return ServeRead(transp);
    case kDeviceReadStb:
        return Serve(transp, xdr_Device_GenericParms, xdr_Device_ReadStbResp, ReadStb);
    case kDeviceClear:
        return Serve(transp, xdr_Device_GenericParms, xdr_Device_Error, DeviceClear);
    case kDeviceTrigger:
    case kDeviceRemote:
    case kDeviceLocal:
        return Serve(transp, xdr_Device_GenericParms, xdr_Device_Error,
                     AcknowledgeOnLink<kVxiNoError, Device_GenericParms>);
    case kDeviceLock:
        return Serve(transp, xdr_Device_LockParms, xdr_Device_Error,
                     AcknowledgeOnLink<kVxiNoError, Device_LockParms>);
    case kDeviceUnlock:
        return Serve(transp, xdr_Device_Link, xdr_Device_Error, AcknowledgeOnLink<kVxiNoError, long>);
    // Service requests and interrupt channels are not supported; a client
    // gets that answer instead of waiting for its time-out.
    case kDeviceEnableSrq:
        return Serve(transp, xdr_Device_EnableSrqParms, xdr_Device_Error,
                     AcknowledgeOnLink<kVxiNotSupported, Device_EnableSrqParms>);
    case kDeviceDocmd:
        return Serve(transp, xdr_Device_DocmdParms, xdr_Device_DocmdResp, Docmd);
    case kDestroyLink:
        return Serve(transp, xdr_Device_Link, xdr_Device_Error, DestroyLink);
    case kCreateIntrChan:
        return Serve(transp, xdr_Device_RemoteFunc, xdr_Device_Error,
                     Acknowledge<kVxiNotSupported, Device_RemoteFunc>);
    case kDestroyIntrChan:
        return ServeDestroyIntrChan(transp);
    default:
        svcerr_noproc(transp);
        return;
    }
}

void AsyncDispatch(svc_req* request, SVCXPRT* transp)
{
    switch (request->rq_proc)
    {
    case NULLPROC:
        return ServeNull(transp);
    case kDeviceAbort:
        return Serve(transp, xdr_Device_Link, xdr_Device_Error, AbortOnProgram);
    default:
        svcerr_noproc(transp);
        return;
    }
}

void IntrDispatch(svc_req* request, SVCXPRT* transp)
{
    switch (request->rq_proc)
    {
    case NULLPROC:
        return ServeNull(transp);
    case kDeviceIntrSrq:
    {
        // A one-way call: decode and release the arguments, answer nothing.
        Device_SrqParms args{};
        if (svc_getargs(transp, XdrProc(xdr_Device_SrqParms), reinterpret_cast<caddr_t>(&args)))
            svc_freeargs(transp, XdrProc(xdr_Device_SrqParms), reinterpret_cast<caddr_t>(&args));
        return;
    }
    default:
        svcerr_noproc(transp);
        return;
    }
}

// The sender and call id of the datagram the RPC library reads next.
DatagramCall PeekDatagram(int fd)
{
    DatagramCall call;
    std::uint32_t xid = 0;
    call.fromLength = sizeof call.from;
    const ssize_t n = recvfrom(fd, &xid, sizeof xid, MSG_PEEK | MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&call.from), &call.fromLength);
    call.known = n == static_cast<ssize_t>(sizeof xid) && call.fromLength <= sizeof call.from;
    call.xid = ntohl(xid);
    return call;
}

constexpr unsigned long kPrograms[] = {kDeviceAsyncProgram, kDeviceCoreProgram, kDeviceIntrProgram};
using Dispatch = void (*)(svc_req*, SVCXPRT*);
constexpr Dispatch kDispatch[] = {AsyncDispatch, CoreDispatch, IntrDispatch};
} // namespace

std::size_t CVxi11Server::WaitingReads()
{
    return g_waitingReads.load();
}

unsigned CVxi11Server::ReadWaitSetting()
{
    const char* text = std::getenv("ORVIX_VXI11_READ_WAIT_MS");
    if (text == nullptr || *text == '\0')
        return kDefaultReadWaitMs;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < 1 || v > 3600000)
        return kDefaultReadWaitMs;
    return static_cast<unsigned>(v);
}

CVxi11Server::CVxi11Server() = default;

CVxi11Server::~CVxi11Server()
{
    Stop();
}

bool CVxi11Server::Start(const Options& options)
{
    if (!m_stop)
        return false;
    m_serverMarker = platform::CreateEvent("NORVANE_VXI_SERVER", false);

    // The dummy abort port accepts every connection and closes it at once.
    m_abortSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(options.abortPort);
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    const int one = 1;
    setsockopt(m_abortSocket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    socklen_t len = sizeof addr;
    if (m_abortSocket < 0 || bind(m_abortSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(m_abortSocket, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        listen(m_abortSocket, 5) != 0)
    {
        if (m_abortSocket >= 0)
            close(m_abortSocket);
        m_abortSocket = -1;
        m_abortPort = options.abortPort;
    }
    else
        m_abortPort = ntohs(addr.sin_port);
    for (const auto& [lid, link] : g_links.open)
        VxiCloseReadBuffer(lid);
    g_links = Links{};
    {
        std::lock_guard lock(g_abortLock);
        g_openIds.clear();
        g_aborted.clear();
    }
    g_links.abortPort = m_abortPort;
    g_links.maxReadWaitMs = options.maxReadWaitMs;

    m_registered = options.registerWithPortMapper && EnsurePortMapper();
    if (m_registered)
        for (unsigned long program : kPrograms)
            pmap_unset(program, kVxi11Version);

    SVCXPRT* udp = svcudp_create(RPC_ANYSOCK);
    SVCXPRT* tcp = svctcp_create(RPC_ANYSOCK, 0, 0);
    for (int i = 0; i < 3; ++i)
    {
        if (udp)
            svc_register(udp, kPrograms[i], kVxi11Version, kDispatch[i], m_registered ? IPPROTO_UDP : 0);
        if (tcp)
            svc_register(tcp, kPrograms[i], kVxi11Version, kDispatch[i], m_registered ? IPPROTO_TCP : 0);
    }
    m_udp = udp;
    m_tcp = tcp;
    g_links.udp = udp;
    {
        std::lock_guard lock(g_wakeLock);
        g_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }
    VxiSetReplyNotifier(Wake);
    m_udpPort = udp ? udp->xp_port : 0;
    m_tcpPort = tcp ? tcp->xp_port : 0;
    if (!udp && !tcp)
    {
        if (m_abortSocket >= 0)
            close(m_abortSocket);
        m_abortSocket = -1;
        return false;
    }
    m_stop = false;
    m_serveThread = ThreadUtils::StartThread([this] { Serve(); });
    if (m_abortSocket >= 0)
        m_abortThread = ThreadUtils::StartThread([this] { AbortListener(); });
    return true;
}

void CVxi11Server::Stop()
{
    if (m_stop.exchange(true))
        return;
    if (m_serveThread.joinable())
        m_serveThread.join();
    if (m_abortThread.joinable())
        m_abortThread.join();
    // Unregistering also removes the port-mapper entries, which belong to
    // this server only when it registered them.
    if (m_registered)
        for (unsigned long program : kPrograms)
            svc_unregister(program, kVxi11Version);
    if (m_udp)
        svc_destroy(static_cast<SVCXPRT*>(m_udp));
    if (m_tcp)
        svc_destroy(static_cast<SVCXPRT*>(m_tcp));
    m_udp = m_tcp = nullptr;
    VxiSetReplyNotifier(nullptr);
    {
        std::lock_guard lock(g_wakeLock);
        if (g_wakeFd >= 0)
            close(g_wakeFd);
        g_wakeFd = -1;
    }
    if (m_abortSocket >= 0)
        close(m_abortSocket);
    m_abortSocket = -1;
    m_serverMarker.reset();
    for (const auto& [lid, link] : g_links.open)
        VxiCloseReadBuffer(lid);
    g_links.open.clear();
}

void CVxi11Server::Serve()
{
    std::vector<pollfd> fds;
    std::vector<pollfd> channels; // of the waiting reads, watched for their end only
    while (!m_stop)
    {
        const int served = svc_max_pollfd;
        fds.assign(svc_pollfd, svc_pollfd + served);
        channels.clear();
        for (const PendingRead& w : g_links.reads)
        {
            // The datagram transport serves every UDP client: it is read on.
            if (w.datagram.known)
            {
                channels.push_back({-1, 0, 0});
                continue;
            }
            for (pollfd& f : fds)
                if (f.fd == w.channel->xp_fd)
                    f.fd = -1;
            channels.push_back({w.channel->xp_fd, POLLRDHUP, 0});
        }
        fds.insert(fds.end(), channels.begin(), channels.end());
        fds.push_back({g_wakeFd, POLLIN, 0});
        int timeout = 200;
        const auto now = std::chrono::steady_clock::now();
        for (const PendingRead& w : g_links.reads)
            timeout = static_cast<int>(std::clamp<long long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(w.deadline - now).count() + 1, 0,
                timeout));
        if (poll(fds.data(), static_cast<nfds_t>(fds.size()), timeout) < 0)
            continue;
        if (fds.back().revents & POLLIN)
        {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = read(g_wakeFd, &count, sizeof count);
        }
        std::copy(fds.begin() + served, fds.end() - 1, channels.begin());
        AnswerWaitingReads(channels);
        const int ready = static_cast<int>(
            std::count_if(fds.begin(), fds.begin() + served, [](const pollfd& f) { return f.revents != 0; }));
        g_links.datagram = {};
        if (g_links.udp)
            for (int i = 0; i < served; ++i)
                if (fds[size_t(i)].fd == g_links.udp->xp_fd && (fds[size_t(i)].revents & POLLIN))
                    g_links.datagram = PeekDatagram(g_links.udp->xp_fd);
        if (ready > 0)
            svc_getreq_poll(fds.data(), ready);
        ForgetLinksOfClosedChannels();
    }
    g_links.reads.clear();
    g_waitingReads = 0;
}

namespace
{
// The abort channel speaks ONC RPC over TCP itself: a call is a few words,
// and it must be answered while the core channel's thread is busy.
constexpr std::size_t kMaxAbortCall = 1024;
constexpr std::size_t kMaxAbortChannels = 16;

std::uint32_t Word(const unsigned char* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

void PutWord(std::string& out, std::uint32_t v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 4);
}

// The reply to one call (without its record mark), or empty for a call that
// is not one: the channel is closed then.
std::string AnswerAbortCall(const unsigned char* call, std::size_t size)
{
    std::size_t at = 0;
    auto word = [&](std::uint32_t& v)
    {
        if (size - at < 4)
            return false;
        v = Word(call + at);
        at += 4;
        return true;
    };
    auto skipAuth = [&]
    {
        std::uint32_t flavor = 0, length = 0;
        if (!word(flavor) || !word(length) || length > 400 || size - at < (length + 3) / 4 * 4)
            return false;
        at += (length + 3) / 4 * 4;
        return true;
    };
    std::uint32_t xid = 0, type = 0, rpcVersion = 0, program = 0, version = 0, procedure = 0;
    if (!word(xid) || !word(type) || type != 0 || !word(rpcVersion) || rpcVersion != 2 || !word(program) ||
        !word(version) || !word(procedure) || !skipAuth() || !skipAuth())
        return {};
    std::string reply;
    PutWord(reply, xid);
    PutWord(reply, 1); // REPLY
    PutWord(reply, 0); // MSG_ACCEPTED
    PutWord(reply, 0); // no verifier
    PutWord(reply, 0);
    if (program != kDeviceAsyncProgram)
    {
        PutWord(reply, 1); // PROG_UNAVAIL
        return reply;
    }
    if (version != kVxi11Version)
    {
        PutWord(reply, 2); // PROG_MISMATCH
        PutWord(reply, kVxi11Version);
        PutWord(reply, kVxi11Version);
        return reply;
    }
    if (procedure == NULLPROC)
    {
        PutWord(reply, 0);
        return reply;
    }
    std::uint32_t lid = 0;
    if (procedure != kDeviceAbort)
    {
        PutWord(reply, 3); // PROC_UNAVAIL
        return reply;
    }
    if (!word(lid))
    {
        PutWord(reply, 4); // GARBAGE_ARGS
        return reply;
    }
    const long error = AbortRead(static_cast<std::int32_t>(lid));
    PutWord(reply, 0); // SUCCESS
    PutWord(reply, static_cast<std::uint32_t>(error));
    return reply;
}

struct AbortChannel
{
    int fd = -1;
    std::string in;
};

// Takes the complete calls off the channel's input and answers them; false
// when the channel is to be closed.
bool ServeAbortChannel(AbortChannel& c)
{
    for (;;)
    {
        if (c.in.size() < 4)
            return true;
        const std::uint32_t mark = Word(reinterpret_cast<const unsigned char*>(c.in.data()));
        const std::size_t length = mark & 0x7FFFFFFFu;
        // One fragment per call: abort calls are a few words.
        if (!(mark & 0x80000000u) || length > kMaxAbortCall)
            return false;
        if (c.in.size() < 4 + length)
            return c.in.size() <= 4 + kMaxAbortCall;
        std::string reply = AnswerAbortCall(reinterpret_cast<const unsigned char*>(c.in.data()) + 4, length);
        c.in.erase(0, 4 + length);
        if (reply.empty())
            return false;
        std::string record;
        PutWord(record, 0x80000000u | static_cast<std::uint32_t>(reply.size()));
        record += reply;
        if (send(c.fd, record.data(), record.size(), MSG_NOSIGNAL | MSG_DONTWAIT) !=
            static_cast<ssize_t>(record.size()))
            return false;
    }
}
} // namespace

void CVxi11Server::AbortListener()
{
    std::vector<AbortChannel> channels;
    std::vector<pollfd> fds;
    while (!m_stop)
    {
        fds.assign(1, pollfd{m_abortSocket, POLLIN, 0});
        for (const AbortChannel& c : channels)
            fds.push_back({c.fd, POLLIN, 0});
        if (poll(fds.data(), static_cast<nfds_t>(fds.size()), 200) <= 0)
            continue;
        for (std::size_t i = channels.size(); i-- > 0;)
        {
            if (!fds[i + 1].revents)
                continue;
            char buffer[2048];
            const ssize_t n = recv(channels[i].fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            bool keep = n > 0;
            if (keep)
            {
                channels[i].in.append(buffer, static_cast<std::size_t>(n));
                keep = ServeAbortChannel(channels[i]);
            }
            if (!keep)
            {
                close(channels[i].fd);
                channels.erase(channels.begin() + std::ptrdiff_t(i));
            }
        }
        if (fds[0].revents & POLLIN)
        {
            const int client = accept4(m_abortSocket, nullptr, nullptr, SOCK_CLOEXEC);
            // Beyond the limit the channel open longest makes room.
            if (client >= 0 && channels.size() >= kMaxAbortChannels)
            {
                close(channels.front().fd);
                channels.erase(channels.begin());
            }
            if (client >= 0)
                channels.push_back({client, {}});
        }
    }
    for (const AbortChannel& c : channels)
        close(c.fd);
}
