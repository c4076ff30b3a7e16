// instrument-sim: serves a simulated analyzer on a Unix socket for the USB
// link's simulator seam (ORVIX_USB_SIM=PATH on the program's side).
//
//   instrument-sim --socket PATH [--log FILE] [--firmware TEXT]
//                  [--booting N] [--split-replies N] [--flip-info-byte OFFSET]
//
// Runs until SIGTERM or SIGINT.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim/instrumentsim.h"
#include "sim/simserver.h"

namespace
{

int Usage()
{
    std::fprintf(stderr, "usage: instrument-sim --socket PATH [--log FILE] [--firmware TEXT] [--booting N]\n"
                         "                      [--split-replies N] [--flip-info-byte OFFSET]\n");
    return 2;
}

bool ParseNumber(const char* text, unsigned long& out)
{
    char* end = nullptr;
    out = std::strtoul(text, &end, 0);
    return end && *end == '\0' && end != text;
}

} // namespace

int main(int argc, char** argv)
{
    std::string socketPath;
    std::string logPath;
    sim::CInstrumentSim instrument;
    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            return Usage();
        const char* arg = argv[++i];
        unsigned long n = 0;
        if (option == "--socket")
            socketPath = arg;
        else if (option == "--log")
            logPath = arg;
        else if (option == "--firmware")
            instrument.SetFirmwareVersion(arg);
        else if (option == "--booting" && ParseNumber(arg, n))
            instrument.SetBootingReplies(static_cast<int>(n));
        else if (option == "--split-replies" && ParseNumber(arg, n))
            instrument.SetReplySplit(static_cast<uint32_t>(n));
        else if (option == "--flip-info-byte" && ParseNumber(arg, n))
            instrument.FlipDeviceInfoByte(static_cast<uint32_t>(n));
        else
            return Usage();
    }
    if (socketPath.empty())
        return Usage();

    // Block the stop signals before the server thread starts, so that only
    // sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    sim::CSimServer server(instrument);
    if (!logPath.empty() && !server.SetLogFile(logPath))
    {
        std::fprintf(stderr, "instrument-sim: cannot open log file %s\n", logPath.c_str());
        return 1;
    }
    std::string error;
    if (!server.Start(socketPath, &error))
    {
        std::fprintf(stderr, "instrument-sim: %s\n", error.c_str());
        return 1;
    }
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.Stop();
    return 0;
}
