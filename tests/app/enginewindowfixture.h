#pragma once

// The main window with the measurement engine running against the simulated
// instrument: connected, booted, the remote servers off and every message
// box answered "yes".
#include <functional>

#include "app/mainwindow/mainwindow.h"
#include "core/appconfig.h"
#include "core/globals.h"
#include "core/sysconfig.h"
#include "device/deviceconnect.h"
#include "device/versionblock.h"
#include "model/instrumentvalues.h"
#include "platform/messagebox.h"
#include "qtapp.h"
#include "sim/simulated_instrument.h"
#include "waitlimit.h"
#include "windowbands.h"

class EngineWindowTest : public simtest::SimulatorFixture
{
  protected:
    void SetUp() override
    {
        TestQtApp();
        SimulatorFixture::SetUp();
        CMainWindow::RemoteServersEnabled() = false;
        CMainWindow::EngineEnabled() = true;
        Config().m_nDemoMode = 0;
        g_DemoMode = 0;
        ApplyCapacity(1);
        ResetWindowBands();
        m_sim.SetSweepTimeScale(0.0);
        ASSERT_EQ(ConnectAndBootCheck(), 0);
        DeriveFirmwareVersion();
        Instrument().connected = 1;
        platform::SetMessageBoxHandler([](const std::string&, const std::string&, unsigned) { return 6; });
    }
    void TearDown() override
    {
        platform::SetMessageBoxHandler({});
        CMainWindow::EngineEnabled() = false;
        EngineState().workerRunFlag = 1;
        EngineState().sweepAbort = 0;
        Instrument().connected = 0;
        ResetWindowBands();
        SimulatorFixture::TearDown();
    }

    // Runs the interface thread's queue until done() or the time is up.
    static bool Until(const std::function<bool()>& done, int ms = kWaitLimitMs)
    {
        return ProcessEventsUntil(done, ms);
    }
};
