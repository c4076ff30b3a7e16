/*
 * Turns the ORVIX_USB_* environment variables into a Settings value and picks the link from it.
 * The parsers write their output only on success, so a variable that is unset, empty or malformed
 * leaves the default from Settings in place.
 */
#include <cerrno>
#include <cstdlib>

#include "libusb_transport.h"
#include "socket_transport.h"
#include "transport.h"

namespace usbtransport
{
namespace
{

// A badly formed value keeps the default rather than reaching the hardware
// with a guess.
bool ParseHexId(const char* text, uint16_t& out)
{
    if (text == nullptr || *text == '\0')
        return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 16);
    // The whole text has to parse: "04b4" gives 0x04b4, while "04b4h" and "10000" (0x10000, more
    // than 16 bits) are refused.
    if (errno != 0 || *end != '\0' || v > 0xFFFF)
        return false;
    out = static_cast<uint16_t>(v);
    return true;
}

bool ParseMilliseconds(const char* text, int& out)
{
    if (text == nullptr || *text == '\0')
        return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // Zero is accepted and one hour, 3600000 ms, is the ceiling, which also keeps the narrowing to
    // int in range.
    if (errno != 0 || *end != '\0' || v < 0 || v > 3600000)
        return false;
    out = static_cast<int>(v);
    return true;
}

} // namespace

Settings ReadSettings()
{
    Settings s;
    if (const char* sim = std::getenv("ORVIX_USB_SIM"))
        s.simSocket = sim;
    ParseHexId(std::getenv("ORVIX_USB_VID"), s.vendorId);
    ParseHexId(std::getenv("ORVIX_USB_PID"), s.productId);
    ParseMilliseconds(std::getenv("ORVIX_USB_TIMEOUT_MS"), s.transferTimeoutMs);
    ParseMilliseconds(std::getenv("ORVIX_USB_RESET_MS"), s.resetWaitMs);
    return s;
}

std::unique_ptr<Transport> MakeTransport(const Settings& settings)
{
    if (!settings.simSocket.empty())
        return std::make_unique<SocketTransport>(settings.simSocket, settings.transferTimeoutMs);
    return std::make_unique<LibusbTransport>(settings.vendorId, settings.productId);
}

} // namespace usbtransport
