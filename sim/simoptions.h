#pragma once

// The command line of instrument-sim: everything the simulated instrument
// holds can be set there. Parsing and applying are apart so that tests can
// check both without starting a process.

#include <cstdint>
#include <optional>
#include <string>

#include "sim/ecalmodule.h"
#include "sim/instrumentsim.h"

namespace sim
{

struct SimOptions
{
    bool help = false;
    std::string socketPath;
    std::string logPath;
    std::string controlPath; // the bench socket (sim/simcontrol.h)
    // A firmware with the long point records, so that every calibration the
    // program offers (TRL too) is offered.
    std::string firmware = "2.04.70";
    std::optional<int> booting;
    std::optional<uint32_t> splitReplies;
    std::optional<uint32_t> flipInfoByte;
    std::string dutPath;                // Touchstone .s1p .. .s4p
    std::string errorBoxes = "default"; // "ideal" or "default"
    double noise = 0.0;                 // sigma of the readings at 70 kHz IF bandwidth (model units)
    uint64_t seed = 1;
    std::optional<int32_t> modelId;
    std::optional<int> ports;
    std::optional<double> sweepTimeScale;
    uint32_t slowMs = 0;
    uint64_t stallAfter = 0;
    uint64_t garbageAfter = 0;
    // An amplifier in compression between ports 1 and 2: its 1 dB
    // compression input level at 1 GHz (dBm).
    std::optional<double> amplifierP1dB;
    // An electronic-calibration module served on its own socket.
    std::optional<EcalModuleOptions> ecal;
    std::string ecalSocketPath;
    // The USB power sensor on port 1, served on its own socket.
    std::string powerSensorPath;
};

const char* SimUsage();
bool ParseSimOptions(int argc, char** argv, SimOptions& out, std::string& error);
// Loads the device file and sets up the instrument; false with a message.
bool ApplySimOptions(const SimOptions& options, CInstrumentSim& instrument, std::string& error);

} // namespace sim
