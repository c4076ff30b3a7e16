/*
 * Turns the instrument's sweep state into a power reading in watts and serves it over a line-based
 * protocol. Serve gathers bytes up to a newline and passes the line to Answer, which works from
 * the state Command sets: plugged or not, mode, fixed reading and cable loss. Both take m_lock, so
 * a bench command shows in the next answer.
 */
#include "sim/simpowersensor.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/powersensorwire.h"
#include "sim/instrumentsim.h"
#include "sim/simnumbers.h"

namespace sim
{

std::function<std::optional<double>()> SourcePowerReading(const CInstrumentSim& instrument, int port,
                                                          double cableLossDb)
{
    // The instrument is captured by reference and must outlive the returned function; its sweep
    // state is fetched afresh at each call.
    return [&instrument, port, cableLossDb]() -> std::optional<double>
    {
        constexpr double kNoiseFloorWatts = 1e-10; // -70 dBm
        const SimSweepSetup sweep = instrument.SweepSetup();
        // portValue counts from 0 and port from 1, so port 1 matches portValue 0.
        if (!instrument.RfOutputOn() || sweep.portValue != port - 1 || sweep.powers.empty())
            return kNoiseFloorWatts;
        const double dbm = sweep.powers.front() - cableLossDb;
        // The 30 converts from dBm to dB over a watt: 0 dBm less 3 dB of loss gives 10^-3.3, about
        // 0.0005 W.
        return std::pow(10.0, (dbm - 30.0) / 10.0);
    };
}

std::string CPowerSensorServer::Command(const std::vector<std::string>& words)
{
    std::unique_lock lock(m_lock);
    double x = 0;
    if (words.size() == 1 && (words[0] == "plug" || words[0] == "unplug"))
    {
        m_plugged = words[0] == "plug";
        // Released first, so that DropClient does not run under the lock Answer needs.
        lock.unlock();
        // Pulled: the program's open link ends with the cable.
        if (words[0] == "unplug")
            DropClient();
        return "ok";
    }
    if (words.size() == 2 && words[0] == "loss" && ParseFiniteNumber(words[1], x) && x >= 0 && x <= 100)
    {
        m_lossDb = x;
        return "ok";
    }
    if (words.size() == 2 && words[0] == "reading")
    {
        // The non-finite readings are matched by name; the mode changes only once a reading was
        // accepted.
        if (words[1] == "nan" || words[1] == "inf")
            m_fixedWatts = words[1] == "nan" ? std::numeric_limits<double>::quiet_NaN()
                                             : std::numeric_limits<double>::infinity();
        else if (!ParseFiniteNumber(words[1], m_fixedWatts))
            return "error: sensor reading takes watts, nan or inf";
        m_mode = Mode::kFixed;
        return "ok";
    }
    if (words.size() == 1 && (words[0] == "silent" || words[0] == "model"))
    {
        m_mode = words[0] == "silent" ? Mode::kSilent : Mode::kModel;
        return "ok";
    }
    return "error: sensor takes plug, unplug, loss DB, reading W, silent or model";
}

std::string CPowerSensorServer::Answer(const std::string& request)
{
    std::lock_guard lock(m_lock);
    if (!m_plugged)
        return powersensorwire::kAbsent;
    if (request == powersensorwire::kInit)
        return powersensorwire::kOk;
    // Silence concerns measurements only: in kSilent the init request above still gets its kOk.
    if (request != powersensorwire::kMeasure || m_mode == Mode::kSilent)
        return powersensorwire::kNone;
    double watts = m_fixedWatts;
    if (m_mode == Mode::kModel)
        watts = SourcePowerReading(m_instrument, kPort, m_lossDb)().value_or(0.0);
    // Seventeen significant digits let the reader recover exactly the same double.
    char line[powersensorwire::kMaxLine];
    std::snprintf(line, sizeof line, "%s%.17g", powersensorwire::kWattsPrefix, watts);
    return line;
}

void CPowerSensorServer::Serve(int client)
{
    std::string request;
    for (char c = 0; ReadExact(client, &c, 1);)
    {
        if (c != '\n')
        {
            // A line longer than any request ends the connection.
            if (request.size() >= powersensorwire::kMaxLine)
                return;
            request.push_back(c);
            continue;
        }
        const std::string answer = Answer(request) + "\n";
        request.clear();
        if (!WriteAll(client, answer.data(), answer.size()))
            return;
    }
}

} // namespace sim
