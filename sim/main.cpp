// instrument-sim: serves a simulated analyzer on a Unix socket for the USB
// link's simulator seam (ORVIX_USB_SIM=PATH on the program's side).
//
// Runs until SIGTERM or SIGINT. A bad option or file ends it at once with a
// message on standard error and exit status 2.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <memory>

#include "sim/ecalserver.h"
#include "sim/instrumentsim.h"
#include "sim/simcontrol.h"
#include "sim/simoptions.h"
#include "sim/simpowersensor.h"
#include "sim/simserver.h"

int main(int argc, char** argv)
{
    sim::CInstrumentSim instrument;
    sim::SimOptions options;
    std::string error;
    if (!sim::ParseSimOptions(argc, argv, options, error))
    {
        std::fprintf(stderr, "instrument-sim: %s\n%s", error.c_str(), sim::SimUsage());
        return 2;
    }
    if (options.help)
    {
        std::fputs(sim::SimUsage(), stdout);
        std::fputs(sim::CSimControl::Usage(), stdout);
        return 0;
    }
    if (!sim::ApplySimOptions(options, instrument, error))
    {
        std::fprintf(stderr, "instrument-sim: %s\n", error.c_str());
        return 2;
    }

    // Block the stop signals before the server thread starts, so that only
    // sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    sim::CSimServer server(instrument);
    if (!options.logPath.empty() && !server.SetLogFile(options.logPath))
    {
        std::fprintf(stderr, "instrument-sim: cannot open log file %s\n", options.logPath.c_str());
        return 1;
    }
    if (!server.Start(options.socketPath, &error))
    {
        std::fprintf(stderr, "instrument-sim: %s\n", error.c_str());
        return 1;
    }
    sim::CSimControl control(instrument, instrument.Model().Device());
    // The module is cabled after the bench has taken the device under test.
    std::unique_ptr<sim::CEcalModule> module;
    std::unique_ptr<sim::CEcalServer> ecalServer;
    if (options.ecal)
    {
        module = std::make_unique<sim::CEcalModule>(instrument.Model(), *options.ecal);
        ecalServer = std::make_unique<sim::CEcalServer>(*module);
        control.SetEcalModule(module.get());
        if (!ecalServer->Start(options.ecalSocketPath, &error))
        {
            std::fprintf(stderr, "instrument-sim: %s\n", error.c_str());
            return 1;
        }
    }
    std::unique_ptr<sim::CPowerSensorServer> sensor;
    if (!options.powerSensorPath.empty())
    {
        sensor = std::make_unique<sim::CPowerSensorServer>(instrument);
        control.SetPowerSensor(sensor.get());
        if (!sensor->Start(options.powerSensorPath, &error))
        {
            std::fprintf(stderr, "instrument-sim: %s\n", error.c_str());
            return 1;
        }
    }
    if (!options.controlPath.empty() && !control.Start(options.controlPath, &error))
    {
        std::fprintf(stderr, "instrument-sim: %s\n", error.c_str());
        return 1;
    }
    int signal = 0;
    sigwait(&stopSignals, &signal);
    control.Stop();
    if (sensor)
        sensor->Stop();
    if (ecalServer)
        ecalServer->Stop();
    server.Stop();
    return 0;
}
