/*
 * Passes byte-wide port accesses to the process's port access object, turning exceptions into a
 * false result, or into nothing on shutdown.
 */
#include "device/portio.h"

#include "platform/portio_linux.h"

namespace
{
constexpr int kByteWide = 1;
constexpr unsigned char kFailedRead = 0xFF;
} // namespace

bool CPortIo::PortIoInit()
{
    try
    {
        return platform::ProcessPortAccess().Initialize();
    }
    catch (...)
    {
        return false;
    }
}

void CPortIo::PortIoShutdown()
{
    try
    {
        platform::ProcessPortAccess().Shutdown();
    }
    catch (...)
    {
    }
}

bool CPortIo::PortIoWrite(unsigned short port, unsigned char value)
{
    try
    {
        return platform::ProcessPortAccess().SetPortVal(port, value, kByteWide);
    }
    catch (...)
    {
        return false;
    }
}

bool CPortIo::PortIoRead(unsigned short port, unsigned char& value)
{
    uint32_t word = value;
    bool ok = false;
    try
    {
        ok = platform::ProcessPortAccess().GetPortVal(port, &word, kByteWide);
    }
    catch (...)
    {
        ok = false;
    }
    // Only the low byte is kept, so 0x1234 would give 0x34. A port can also really read 255, so
    // only the returned bool tells a failure.
    value = ok ? static_cast<unsigned char>(word & 0xFF) : kFailedRead;
    return ok;
}
