#pragma once

// Test fixture pieces shared by the engine and application tests: a
// simulated instrument served on a Unix socket in a temporary program
// folder, reached by the real usblink through ORVIX_USB_SIM, and the
// instrument values put back to their start-up state.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/logs.h"
#include "core/settings.h"
#include "device/devicelink.h"
#include "model/instrumentvalues.h"
#include "platform/paths.h"
#include "sim/instrumentsim.h"
#include "sim/simserver.h"

namespace simtest
{

inline void ResetInstrumentValues()
{
    Instrument().connected = 0;
    Instrument().identity = IdentityRecord{};
    Instrument().minFrequency = 1e6;
    Instrument().maxFrequency = 8.5e9;
    Instrument().minSourcePower = -60;
    Instrument().maxSourcePower = 10;
    Instrument().minIfBandwidth = 1.0;
    Instrument().maxIfBandwidth = 1.5e7;
    Instrument().modelMinFrequency = 15e6;
    Instrument().gridPointTotal = 39001;
    Instrument().frequencyGrid.clear();
    Instrument().gridFirstStart = 1e6;
    Instrument().gridLastStop = 8.5e9;
    Instrument().portCount = 4;
    Instrument().portPairCount = 6;
    for (int& f : Instrument().portEnabled)
        f = 0;
    std::fill(std::begin(Instrument().versionBlock), std::end(Instrument().versionBlock), 0);
    Instrument().firmwareVersion = 10000;
}

// A temporary program folder with its LogExc folder, logging on, and the
// pauses of the command layer recorded instead of slept.
class ProgramFolderFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/orvix-link-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_folder = pattern;
        std::filesystem::create_directories(m_folder + "/LogExc");
        platform::SetProgramFolder(m_folder + "/");
        logs::SetPause(std::chrono::milliseconds(0));
        g_LogFunc = 1;
        g_LinkMode = 1;
        ResetInstrumentValues();
        SetDeviceSleepFunction([this](int ms) { m_sleeps.push_back(ms); });
        ::setenv("ORVIX_USB_SIM", (m_folder + "/none.sock").c_str(), 1);
        ::setenv("ORVIX_USB_TIMEOUT_MS", "3000", 1);
        ::setenv("ORVIX_USB_RESET_MS", "0", 1);
    }

    void TearDown() override
    {
        CloseInstrumentLink();
        SetDeviceSleepFunction(nullptr);
        g_LogFunc = 0;
        g_LinkMode = 1;
        ::unsetenv("ORVIX_USB_SIM");
        ::unsetenv("ORVIX_USB_TIMEOUT_MS");
        ::unsetenv("ORVIX_USB_RESET_MS");
        std::filesystem::remove_all(m_folder);
    }

    // The lines of "USB.log" without their time stamps.
    std::vector<std::string> UsbLogLines() const
    {
        std::vector<std::string> lines;
        std::ifstream in(m_folder + "/LogExc/USB.log");
        std::string line;
        while (std::getline(in, line))
        {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const size_t comma = line.find(',');
            lines.push_back(comma == std::string::npos ? line : line.substr(comma + 1));
        }
        return lines;
    }

    std::string m_folder;
    std::vector<int> m_sleeps;
};

// ProgramFolderFixture plus an instrument simulator listening in the folder.
class SimulatorFixture : public ProgramFolderFixture
{
  protected:
    void SetUp() override
    {
        ProgramFolderFixture::SetUp();
        const std::string socket = m_folder + "/instrument.sock";
        ASSERT_TRUE(m_server.Start(socket));
        ::setenv("ORVIX_USB_SIM", socket.c_str(), 1);
    }

    void TearDown() override
    {
        CloseInstrumentLink();
        m_server.Stop();
        ProgramFolderFixture::TearDown();
    }

    // The requests the simulator received, as (command, value, length),
    // once at least `atLeast` of them have arrived.
    std::vector<std::array<int64_t, 3>> Headers(size_t atLeast = 0) const
    {
        m_sim.WaitForRequests(atLeast);
        std::vector<std::array<int64_t, 3>> out;
        for (const sim::SimRequest& r : m_sim.Requests())
            out.push_back({r.header.command, r.header.value, r.header.length});
        return out;
    }

    sim::CInstrumentSim m_sim;
    sim::CSimServer m_server{m_sim};
};

} // namespace simtest
