#include "sim/simoptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sim/amplifier.h"
#include "sim/touchstone.h"

namespace sim
{

namespace
{

bool ToUnsigned(const char* text, uint64_t max, uint64_t& out)
{
    if (!text || *text == '\0' || *text == '-')
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 0);
    if (errno != 0 || *end != '\0' || v > max)
        return false;
    out = v;
    return true;
}

bool ToDouble(const char* text, double& out)
{
    if (!text || *text == '\0')
        return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

} // namespace

const char* SimUsage()
{
    return "usage: instrument-sim --socket PATH [options]\n"
           "  --log FILE              one line per request received\n"
           "  --control PATH          bench socket: connect standards or the device (see below)\n"
           "  --firmware TEXT         firmware version text (field 3 of the version block)\n"
           "  --model ID              model id of the identity record (8002: 2 ports, 8004: 4 ports)\n"
           "  --ports N               port count 1..4 (overrides the model's)\n"
           "  --dut FILE.sNp          device under test from a Touchstone file (1 to 4 ports)\n"
           "  --error-boxes ideal|default\n"
           "  --noise SIGMA           receiver noise (1 = the reference wave at 0 dBm) at 70 kHz IF "
           "bandwidth\n"
           "  --seed N                seed of the noise\n"
           "  --sweep-time-scale X    sweep time multiplier (0: a sweep is done at once)\n"
           "  --booting N             answer N boot checks with \"still booting\"\n"
           "  --split-replies N       at most N bytes per bulk-in answer\n"
           "  --flip-info-byte OFFSET damage one byte of the device information block\n"
           "  --slow MS               every answer comes MS milliseconds late\n"
           "  --stall-after N         stop answering after N more requests\n"
           "  --garbage-after N       random bytes in every answer after N more requests\n"
           "  --amplifier DBM         an amplifier in compression from port 1 to port 2 whose 1 dB\n"
           "                          compression input level is DBM at 1 GHz (+5 dB per GHz)\n";
}

bool ParseSimOptions(int argc, char** argv, SimOptions& out, std::string& error)
{
    SimOptions o;
    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h")
        {
            o.help = true;
            continue;
        }
        if (option.rfind("--", 0) != 0)
        {
            error = "unexpected argument \"" + option + "\"";
            return false;
        }
        if (i + 1 >= argc)
        {
            error = option + " needs a value";
            return false;
        }
        const char* arg = argv[++i];
        auto bad = [&](const char* what)
        {
            error = option + ": \"" + arg + "\" is not " + what;
            return false;
        };
        uint64_t n = 0;
        double x = 0.0;
        if (option == "--socket")
            o.socketPath = arg;
        else if (option == "--log")
            o.logPath = arg;
        else if (option == "--control")
            o.controlPath = arg;
        else if (option == "--firmware")
            o.firmware = arg;
        else if (option == "--booting")
        {
            if (!ToUnsigned(arg, 1000000, n))
                return bad("a count");
            o.booting = static_cast<int>(n);
        }
        else if (option == "--split-replies")
        {
            if (!ToUnsigned(arg, 0xffffffffu, n))
                return bad("a byte count");
            o.splitReplies = static_cast<uint32_t>(n);
        }
        else if (option == "--flip-info-byte")
        {
            if (!ToUnsigned(arg, kDeviceInfoBlockSize - 1, n))
                return bad("an offset 0..8191");
            o.flipInfoByte = static_cast<uint32_t>(n);
        }
        else if (option == "--dut")
            o.dutPath = arg;
        else if (option == "--error-boxes")
        {
            if (std::strcmp(arg, "ideal") != 0 && std::strcmp(arg, "default") != 0)
                return bad("ideal or default");
            o.errorBoxes = arg;
        }
        else if (option == "--noise")
        {
            if (!ToDouble(arg, x) || x < 0.0 || x > 1.0)
                return bad("a sigma from 0 to 1");
            o.noise = x;
        }
        else if (option == "--seed")
        {
            if (!ToUnsigned(arg, UINT64_MAX, n))
                return bad("a seed");
            o.seed = n;
        }
        else if (option == "--model")
        {
            if (!ToUnsigned(arg, 0x7fffffff, n))
                return bad("a model id");
            o.modelId = static_cast<int32_t>(n);
        }
        else if (option == "--ports")
        {
            if (!ToUnsigned(arg, kMaxPorts, n) || n < 1)
                return bad("a port count 1..4");
            o.ports = static_cast<int>(n);
        }
        else if (option == "--sweep-time-scale")
        {
            if (!ToDouble(arg, x) || x < 0.0 || x > 1000.0)
                return bad("a factor from 0 to 1000");
            o.sweepTimeScale = x;
        }
        else if (option == "--slow")
        {
            if (!ToUnsigned(arg, 60000, n))
                return bad("milliseconds 0..60000");
            o.slowMs = static_cast<uint32_t>(n);
        }
        else if (option == "--stall-after")
        {
            if (!ToUnsigned(arg, UINT64_MAX, n))
                return bad("a request count");
            o.stallAfter = n;
        }
        else if (option == "--amplifier")
        {
            if (!ToDouble(arg, x) || x < -60.0 || x > 30.0)
                return bad("a level from -60 to 30 dBm");
            o.amplifierP1dB = x;
        }
        else if (option == "--garbage-after")
        {
            if (!ToUnsigned(arg, UINT64_MAX, n))
                return bad("a request count");
            o.garbageAfter = n;
        }
        else
        {
            error = "unknown option " + option;
            return false;
        }
    }
    if (!o.help && o.socketPath.empty())
    {
        error = "--socket PATH is required";
        return false;
    }
    out = std::move(o);
    return true;
}

bool ApplySimOptions(const SimOptions& o, CInstrumentSim& instrument, std::string& error)
{
    TouchstoneData dut;
    if (!o.dutPath.empty() && o.amplifierP1dB)
    {
        error = "--dut and --amplifier both name the device";
        return false;
    }
    if (!o.dutPath.empty() && !ReadTouchstone(o.dutPath, dut, error))
        return false;
    if (o.firmware)
        instrument.SetFirmwareVersion(*o.firmware);
    if (o.modelId || o.ports)
    {
        SimIdentity id = instrument.Identity();
        if (o.modelId)
            id.modelId = *o.modelId;
        if (o.ports)
            id.portMask = (1 << *o.ports) - 1;
        instrument.SetIdentity(id);
    }
    if (o.ports)
        instrument.Model().SetPortCount(*o.ports);
    if (o.booting)
        instrument.SetBootingReplies(*o.booting);
    if (o.splitReplies)
        instrument.SetReplySplit(*o.splitReplies);
    if (o.flipInfoByte)
        instrument.FlipDeviceInfoByte(*o.flipInfoByte);
    if (o.errorBoxes == "ideal")
        instrument.Model().SetIdealErrorBoxes();
    if (!o.dutPath.empty())
    {
        CDeviceUnderTest device;
        device.SetMatrix(TouchstoneDevice(std::move(dut)));
        instrument.Model().SetDevice(device);
    }
    if (o.amplifierP1dB)
    {
        AmplifierModel amplifier;
        amplifier.compression1dBAt1GHz = *o.amplifierP1dB;
        amplifier.ConnectTo(instrument.Model(), 1, 2);
    }
    instrument.Model().SetNoise(o.noise, o.seed);
    if (o.sweepTimeScale)
        instrument.SetSweepTimeScale(*o.sweepTimeScale);
    if (o.slowMs)
        instrument.SetReplyDelay(std::chrono::milliseconds(o.slowMs));
    if (o.stallAfter)
        instrument.SetStallAfter(o.stallAfter);
    if (o.garbageAfter)
        instrument.SetGarbageAfter(o.garbageAfter, o.seed);
    return true;
}

} // namespace sim
