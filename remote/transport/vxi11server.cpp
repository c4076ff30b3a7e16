#include "remote/transport/vxi11server.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <rpc/pmap_clnt.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/services/threadutils.h"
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
    bool waitFlag = true; // device_read waits for a reply first
    std::vector<char> chunk;
    unsigned long chunkSize = ~0ul;
    std::uint64_t lastUse = 0;
};

struct Links
{
    std::map<long, LinkState> open;
    long nextId = CVxi11Server::kLinkId;
    std::uint64_t calls = 0;
    std::uint16_t abortPort = CVxi11Server::kAbortPort;
    unsigned maxReadWaitMs = CVxi11Server::kDefaultReadWaitMs;
};
Links g_links;

void ForgetLink(long lid)
{
    g_links.open.erase(lid);
    VxiCloseReadBuffer(lid);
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

Create_LinkResp CreateLink(const Create_LinkParms& p)
{
    Create_LinkResp r{};
    if (!p.device || std::strcmp(p.device, "inst0") != 0)
    {
        r.error = kVxiDeviceNotAccessible;
        return r;
    }
    // A client that went away without destroy_link leaves its link behind:
    // beyond the limit the one unused longest makes room.
    if (g_links.open.size() >= CVxi11Server::kMaxLinks)
    {
        auto oldest = g_links.open.begin();
        for (auto it = g_links.open.begin(); it != g_links.open.end(); ++it)
            if (it->second.lastUse < oldest->second.lastUse)
                oldest = it;
        ForgetLink(oldest->first);
    }
    long lid = g_links.nextId;
    while (g_links.open.count(lid))
        lid = lid == std::numeric_limits<int32_t>::max() ? CVxi11Server::kLinkId : lid + 1;
    g_links.nextId = lid == std::numeric_limits<int32_t>::max() ? CVxi11Server::kLinkId : lid + 1;
    g_links.open[lid].lastUse = ++g_links.calls;
    VxiOpenReadBuffer(lid);
    r.error = kVxiNoError;
    r.lid = lid;
    r.abortPort = g_links.abortPort;
    r.maxRecvSize = CVxi11Server::kMaxRecvSize;
    return r;
}

Device_WriteResp DeviceWrite(const Device_WriteParms& p)
{
    Device_WriteResp r{};
    LinkState* link = FindLink(p.lid);
    if (!link)
    {
        r.error = kVxiInvalidLink;
        return r;
    }
    Vxi11SetIoTimeout(p.io_timeout);
    const std::size_t length = p.data_len;
    if (length >= CVxi11Server::kMaxWrite)
    {
        r.error = kVxiParameterError;
        return r;
    }
    if (length == 0)
    {
        r.error = kVxiIoError;
        return r;
    }
    link->waitFlag = true;
    if (link->pending.size() + length >= CVxi11Server::kMaxWrite)
    {
        r.error = kVxiParameterError;
        return r;
    }
    link->pending.append(p.data_val, length);
    // A message ends with a line feed, or where the client marks its end.
    if (link->pending.back() == '\n' || (p.flags & kVxiFlagEnd))
    {
        g_CmdQueue.Push(link->pending, p.lid);
        link->pending.clear();
    }
    r.error = kVxiNoError;
    r.size = length;
    return r;
}

Device_ReadResp DeviceRead(const Device_ReadParms& p)
{
    Device_ReadResp r{};
    LinkState* found = FindLink(p.lid);
    if (!found)
    {
        r.error = kVxiInvalidLink;
        return r;
    }
    LinkState& link = *found;
    const long lid = p.lid;
    const unsigned long request = p.requestSize;
    if (request != link.chunkSize)
    {
        // A client's request size bounds what one read hands out; keep the
        // buffer to the largest message the link takes.
        const unsigned long size =
            request > CVxi11Server::kMaxRecvSize * 16 ? CVxi11Server::kMaxRecvSize * 16 : request;
        link.chunk.assign(size, 0);
        link.chunkSize = request;
    }
    if (link.waitFlag)
    {
        const unsigned long asked = p.io_timeout == 0 ? 0 : p.io_timeout - 1;
        const unsigned timeout = static_cast<unsigned>(std::min<unsigned long>(asked, g_links.maxReadWaitMs));
        if (!VxiWaitForReply(lid, timeout))
        {
            VxiClearReadBuffer(lid);
            r.error = kVxiIoError;
            return r;
        }
    }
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

Device_ReadStbResp ReadStb(const Device_GenericParms&)
{
    Device_ReadStbResp r{};
    r.stb = static_cast<u_char>(Vxi11GetStatusByte());
    return r;
}

Device_DocmdResp Docmd(const Device_DocmdParms&)
{
    static char text[] = "ORVIX Test\n";
    Device_DocmdResp r{};
    r.data_out_val = text;
    r.data_out_len = sizeof text - 1;
    return r;
}

Device_Error DestroyLink(const long& lid)
{
    if (!g_links.open.count(lid))
        return Device_Error{kVxiInvalidLink};
    ForgetLink(lid);
    return Device_Error{kVxiNoError};
}

void ServeNull(SVCXPRT* transp)
{
    svc_sendreply(transp, reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(xdr_void)), nullptr);
}

void CoreDispatch(svc_req* request, SVCXPRT* transp)
{
    switch (request->rq_proc)
    {
    case NULLPROC:
        return ServeNull(transp);
    case kCreateLink:
        return Serve(transp, xdr_Create_LinkParms, xdr_Create_LinkResp, CreateLink);
    case kDeviceWrite:
        return Serve(transp, xdr_Device_WriteParms, xdr_Device_WriteResp, DeviceWrite);
    case kDeviceRead:
        return Serve(transp, xdr_Device_ReadParms, xdr_Device_ReadResp, DeviceRead);
    case kDeviceReadStb:
        return Serve(transp, xdr_Device_GenericParms, xdr_Device_ReadStbResp, ReadStb);
    case kDeviceTrigger:
    case kDeviceClear:
    case kDeviceRemote:
    case kDeviceLocal:
        return Serve(transp, xdr_Device_GenericParms, xdr_Device_Error,
                     Acknowledge<kVxiNoError, Device_GenericParms>);
    case kDeviceLock:
        return Serve(transp, xdr_Device_LockParms, xdr_Device_Error,
                     Acknowledge<kVxiNoError, Device_LockParms>);
    case kDeviceUnlock:
        return Serve(transp, xdr_Device_Link, xdr_Device_Error, Acknowledge<kVxiNoError, long>);
    // Service requests and interrupt channels are not supported; a client
    // gets that answer instead of waiting for its time-out.
    case kDeviceEnableSrq:
        return Serve(transp, xdr_Device_EnableSrqParms, xdr_Device_Error,
                     Acknowledge<kVxiNotSupported, Device_EnableSrqParms>);
    case kDeviceDocmd:
        return Serve(transp, xdr_Device_DocmdParms, xdr_Device_DocmdResp, Docmd);
    case kDestroyLink:
        return Serve(transp, xdr_Device_Link, xdr_Device_Error, DestroyLink);
    case kCreateIntrChan:
        return Serve(transp, xdr_Device_RemoteFunc, xdr_Device_Error,
                     Acknowledge<kVxiNotSupported, Device_RemoteFunc>);
    case kDestroyIntrChan:
        ServeNull(transp);
        return;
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
        return Serve(transp, xdr_Device_Link, xdr_Device_Error, Acknowledge<kVxiNoError, long>);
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

constexpr unsigned long kPrograms[] = {kDeviceAsyncProgram, kDeviceCoreProgram, kDeviceIntrProgram};
using Dispatch = void (*)(svc_req*, SVCXPRT*);
constexpr Dispatch kDispatch[] = {AsyncDispatch, CoreDispatch, IntrDispatch};
} // namespace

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
    VxiWakeReadersForStop(); // a device_read waiting for a reply gives up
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
    while (!m_stop)
    {
        fds.assign(svc_pollfd, svc_pollfd + svc_max_pollfd);
        const int ready = poll(fds.data(), static_cast<nfds_t>(fds.size()), 200);
        if (ready > 0)
            svc_getreq_poll(fds.data(), ready);
    }
}

void CVxi11Server::AbortListener()
{
    while (!m_stop)
    {
        pollfd p{m_abortSocket, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0)
            continue;
        const int client = accept4(m_abortSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0)
            close(client);
    }
}
