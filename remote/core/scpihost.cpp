#include "remote/core/scpihost.h"

#include <atomic>

namespace
{
CScpiHost g_defaultHost;
std::atomic<CScpiHost*> g_host{&g_defaultHost};
} // namespace

CScpiHost& ScpiHost()
{
    return *g_host.load();
}

void ScpiSetHost(CScpiHost* host)
{
    g_host.store(host ? host : &g_defaultHost);
}
