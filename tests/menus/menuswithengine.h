#pragma once

// Menu pages on a test host against the simulated instrument (firmware
// 2.04.70, no sweep time, ideal error boxes) with the measurement engine over
// the host's channel.

#include <gtest/gtest.h>

#include <memory>

#include "device/deviceconnect.h"
#include "device/versionblock.h"
#include "engine/channelsweep.h"
#include "engine/measureengine.h"
#include "engine/measurethread.h"
#include "engine/sweepstate.h"
#include "sim/simulated_instrument.h"

template <class Host> class MenusWithEngineFixture : public simtest::SimulatorFixture
{
  protected:
    void SetUp() override
    {
        SimulatorFixture::SetUp();
        m_sim.SetFirmwareVersion("2.04.70");
        m_sim.SetSweepTimeScale(0.0);
        m_sim.Model().SetIdealErrorBoxes();
        SetUpDevices();
        ASSERT_EQ(ConnectAndBootCheck(), 0);
        DeriveFirmwareVersion();
        m_host = std::make_unique<Host>();
        EngineState().linkConnected = 1;
        m_engine.SetChannels({&m_host->Channel()});
    }
    void TearDown() override
    {
        EngineState().linkConnected = 0;
        m_host.reset();
        SimulatorFixture::TearDown();
    }

    // What stands at the instrument's ports before it is connected: nothing
    // unless a fixture says.
    virtual void SetUpDevices() {}

    // One turn of the measurement thread for the channel.
    int Sweep() { return MeasureChannel(m_engine, m_host->Channel().GetSweepParameters()); }

    std::unique_ptr<Host> m_host;
    CBasicMeasureHost m_engine;
};
