/*
 * Holds one process-wide time-out, 0 until set, read and written atomically.
 */
#include "remote/core/vxi11link.h"

#include <atomic>

namespace
{
std::atomic<unsigned long> g_ioTimeout{0};
} // namespace

unsigned long Vxi11GetIoTimeout()
{
    return g_ioTimeout.load();
}

void Vxi11SetIoTimeout(unsigned long ms)
{
    g_ioTimeout.store(ms);
}
