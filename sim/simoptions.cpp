/*
 * Turns the command line into SimOptions and then applies them to an instrument. ParseSimOptions
 * checks the values, fills a local copy and hands it over only when the whole line is accepted.
 * ApplySimOptions does the work that needs the instrument, including reading a device file. Both
 * report failure by returning false with a message in error. Sockets, log and module are only
 * recorded here; main creates them from the options. ApplySimOptions has to run before main
 * constructs the bench control, which takes the model's device as the one that "dut" restores.
 */
#include "sim/simoptions.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sim/amplifier.h"
#include "sim/simnumbers.h"
#include "sim/touchstone.h"

namespace sim
{

namespace
{

// strtoull accepts a minus sign and wraps the value, so a leading one is refused up front. Base 0
// lets the prefix choose the base: "0x10" is 16 and "010" is 8. A number too large for the type
// sets errno, and out is written only on success.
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
    return text && ParseFiniteNumber(text, out);
}

// "3,1,2": module port 1 on test port 3, 2 on 1, 3 on 2, 4 on none.
bool ToCabling(const char* text, std::array<int, 4>& out)
{
    const std::string t = text;
    // Four digits and three commas make seven characters at most; digits stand at even positions,
    // commas at odd ones. Entries the text does not name are left alone, so the caller passes
    // zeros.
    if (t.empty() || t.size() > 7)
        return false;
    size_t m = 0;
    for (size_t i = 0; i < t.size(); ++i)
    {
        if (i % 2 == 1)
        {
            if (t[i] != ',')
                return false;
            continue;
        }
        if (t[i] < '0' || t[i] > '4' || m >= 4)
            return false;
        out[m++] = t[i] - '0';
    }
    // No test port takes two module ports.
    for (size_t a = 0; a < 4; ++a)
        for (size_t b = a + 1; b < 4; ++b)
            if (out[a] && out[a] == out[b])
                return false;
    // An even length means that the text ended in a comma, as in "3,1,".
    return t.size() % 2 == 1;
}

} // namespace

const char* SimUsage()
{
    return "usage: instrument-sim --socket PATH [options]\n"
           "  --log FILE              one line per request received\n"
           "  --control PATH          bench socket: connect standards or the device (see below)\n"
           "  --firmware TEXT         firmware version text (field 3 of the version block), default\n"
           "                          2.04.70 (long point records: every calibration, TRL too)\n"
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
           "                          compression input level is DBM at 1 GHz (+5 dB per GHz)\n"
           "  --ecal 2|4              an electronic-calibration module of 2 or 4 ports, cabled to the\n"
           "                          test ports (bench: \"ecal\"), served on --ecal-socket\n"
           "  --ecal-socket PATH      the module's USB-SPI bridge (ORVIX_ECAL_SIM=PATH for the program)\n"
           "  --ecal-cabling A,B,...  the test port of module port 1, 2, ... (0: none; default 1,2,3,4)\n"
           "  --ecal-variant N        switch-code variant 1..3 of a four-port module (default 3)\n"
           "  --ecal-temperature C    the module's temperature (default 25)\n"
           "  --power-sensor PATH     a USB power sensor on port 1 (bench: \"sensor\"), served on PATH\n"
           "                          (ORVIX_POWER_SENSOR_SIM=PATH for the program)\n"
           "  --ecal-damage digest|points  characterisation images with a wrong digest, or a point\n"
           "                          count out of range under a right digest\n";
}

bool ParseSimOptions(int argc, char** argv, SimOptions& out, std::string& error)
{
    SimOptions o;
    EcalModuleOptions ecal; // the module options may come before or after --ecal
    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h")
        {
            // Parsing goes on after the help option, so a later bad option is still an error; the
            // flag lifts the need for --socket.
            o.help = true;
            continue;
        }
        if (option.rfind("--", 0) != 0)
        {
            error = "unexpected argument \"" + option + "\"";
            return false;
        }
        // Options other than help take one value, so this test comes before the name is looked at:
        // an unknown option at the end of the line is reported as lacking a value.
        if (i + 1 >= argc)
        {
            error = option + " needs a value";
            return false;
        }
        // The value is taken whatever it begins with, so "--amplifier -10" works.
        const char* arg = argv[++i];
        // The result is always false, so a failed check can set the message and leave in one
        // return statement.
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
            // NaN would slip past both comparisons, but ParseFiniteNumber has already refused it.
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
            // The limit keeps the id within int32_t, so the cast cannot change it.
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
        else if (option == "--ecal")
        {
            if (std::strcmp(arg, "2") != 0 && std::strcmp(arg, "4") != 0)
                return bad("2 or 4");
            ecal.ports = arg[0] - '0';
            // This copy marks that a module is wanted and carries its port count; the settings
            // gathered in ecal replace it after the loop.
            o.ecal = ecal;
        }
        else if (option == "--ecal-socket")
            o.ecalSocketPath = arg;
        else if (option == "--power-sensor")
            o.powerSensorPath = arg;
        else if (option == "--ecal-cabling")
        {
            // Starting from zeros cables the unnamed module ports to nothing: "2,1" becomes 2, 1,
            // 0, 0.
            std::array<int, 4> cabling{0, 0, 0, 0};
            if (!ToCabling(arg, cabling))
                return bad("up to four test ports 0..4 separated by commas");
            ecal.cabling = cabling;
        }
        else if (option == "--ecal-variant")
        {
            if (!ToUnsigned(arg, 3, n) || n < 1)
                return bad("a variant 1..3");
            ecal.variant = static_cast<int>(n);
        }
        else if (option == "--ecal-temperature")
        {
            if (!ToDouble(arg, x) || x < -55.0 || x > 125.0)
                return bad("a temperature from -55 to 125");
            ecal.temperature = x;
        }
        else if (option == "--ecal-damage")
        {
            if (std::strcmp(arg, "digest") == 0)
                ecal.damage = EcalModuleOptions::Damage::Digest;
            else if (std::strcmp(arg, "points") == 0)
                ecal.damage = EcalModuleOptions::Damage::Points;
            else
                return bad("digest or points");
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
    // With "--ecal 2 --ecal-variant 1" the copy made at --ecal still has the default variant, and
    // assigning ecal here brings in the 1. Module settings given without --ecal are checked in the
    // loop but then go unused.
    if (o.ecal)
    {
        const int ports = ecal.ports = o.ecal->ports;
        o.ecal = ecal;
        if (o.ecalSocketPath.empty())
        {
            error = "--ecal needs --ecal-socket PATH";
            return false;
        }
        // A two-port module has no ports 3 and 4, so the default cabling 1,2,3,4 becomes 1,2,0,0.
        for (int m = ports; m < 4; ++m)
            o.ecal->cabling[size_t(m)] = 0;
    }
    out = std::move(o);
    return true;
}

bool ApplySimOptions(const SimOptions& o, CInstrumentSim& instrument, std::string& error)
{
    TouchstoneData dut;
    // Tests whether a level was given, not its value, so "--amplifier 0" counts too.
    if (!o.dutPath.empty() && o.amplifierP1dB)
    {
        error = "--dut and --amplifier both name the device";
        return false;
    }
    // Both failures come before the first change, so refused options leave the instrument as it
    // was.
    if (!o.dutPath.empty() && !ReadTouchstone(o.dutPath, dut, error))
        return false;
    instrument.SetFirmwareVersion(o.firmware);
    // The firmware line of the About box says the same.
    instrument.SetVersionField(2, "SIM-FW-" + o.firmware);
    if (o.modelId || o.ports)
    {
        // The identity is read, edited and written back so that fields the options do not name
        // keep their values. Three ports give the mask (1 << 3) - 1 = 7, one bit for each port; a
        // model id alone leaves the mask as it was.
        SimIdentity id = instrument.Identity();
        if (o.modelId)
            id.modelId = *o.modelId;
        if (o.ports)
            id.portMask = (1 << *o.ports) - 1;
        instrument.SetIdentity(id);
    }
    // The model takes its port count apart from the identity's mask; setting both from one option
    // keeps them in agreement.
    if (o.ports)
        instrument.Model().SetPortCount(*o.ports);
    if (o.booting)
        instrument.SetBootingReplies(*o.booting);
    if (o.splitReplies)
        instrument.SetReplySplit(*o.splitReplies);
    if (o.flipInfoByte)
        instrument.FlipDeviceInfoByte(*o.flipInfoByte);
    // "default" needs no call: the instrument keeps the error boxes it already has.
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
    // Set without a condition, unlike the settings around it, so the options' own sigma and seed
    // apply even when neither was named. The seed also feeds the garbage answers below.
    instrument.Model().SetNoise(o.noise, o.seed);
    // The scale is tested for being given, so 0 still reaches the instrument and makes sweeps
    // finish at once. slowMs, stallAfter and garbageAfter below are plain numbers, where 0 skips
    // the call.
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
