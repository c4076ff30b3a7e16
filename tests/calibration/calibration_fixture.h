#pragma once

// Calibrations made end to end against the simulated instrument: the
// measurement thread runs, each standard is connected to the simulator's
// ports as the kit describes it and measured through a standard thread, and
// "Done" installs the set; afterwards the channel is swept against a known
// device and compared with it.

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

#include "calibration/calfinish.h"
#include "calibration/calkit.h"
#include "calibration/calkitfile.h"
#include "calibration/calstandardthread.h"
#include "core/utils.h"
#include "engine/engine_fixture.h"
#include "engine/standardsweeps.h"
#include "sim/kitstandards.h"
#include "testfolder.h"

class CalibrationSimTest : public EngineFixture, public ICalibrationHost
{
  protected:
    using CD = std::complex<double>;

    void SetUp() override
    {
        EngineFixture::SetUp();
        m_sim.Model().SetDefaultErrorBoxes();
        m_sim.Model().SetDevice(sim::CDeviceUnderTest{});
        // The kits as the program has them: written on first start, read back.
        CCalKitFile::EnsureDefaultFiles(m_kitFolder.Path() + "/CalKit", "");
        m_kits.resize(CCalKitFile::kKitCount);
        CCalKitFile::LoadCalKits(m_kits.data(), m_kitFolder.Path() + "/CalKit");
        m_channel->SetCalKitIndex(10);
        m_channel->SetStimulusAll(10e6, 3e9, 1.505e9, 2.99e9);
        m_channel->SetSweepPoints(201, true);
        Flows().sweepCalibrationPairs = SweepCalibrationPairsOfHost;
        EngineState().workerRunFlag = 0; // no measurement thread until a test starts one
    }

    void TearDown() override
    {
        g_CalStandardWaitLimitMs = 600000;
        StopEngine();
        ResetFlows();
        EngineFixture::TearDown();
    }

    // ICalibrationHost
    CChannel* GetChannel(int index) override { return index == 0 ? m_channel.get() : nullptr; }
    CCalKit* GetCalKit(int index) override
    {
        return index >= 0 && index < int(m_kits.size()) ? &m_kits[size_t(index)] : nullptr;
    }
    int GetTriggerSource() override { return m_host.GetTriggerSource(); }
    void SignalTrigSingle() override
    {
        ++m_singleTriggers;
        m_pendingAtTrigger = m_channel->IsMeasurePending() != 0;
        if (m_alongTrigger)
            m_alongTrigger();
        std::unique_lock lock(m_passLock);
        const int before = m_passesEnded;
        SetMeasureEvent(measure_events::kTrigSingle);
        if (m_triggerWaitsForItsPass &&
            !m_passEnded.wait_for(lock, kPassWaitLimit, [&] { return m_passesEnded > before; }))
            ADD_FAILURE() << "the trigger released no measurement pass";
    }

    // From here on, a trigger a step raises returns only once the
    // measurement pass it released has ended: the engine's look at the
    // requests then comes before whatever the step does after its trigger,
    // the order a fast engine takes on its own.
    void TriggerWaitsForItsPass()
    {
        Flows().measureChannel = [this, inner = Flows().measureChannel](IMeasureHost& host, int channel)
        {
            const int r = inner(host, channel);
            {
                std::lock_guard lock(m_passLock);
                ++m_passesEnded;
            }
            m_passEnded.notify_all();
            return r;
        };
        m_triggerWaitsForItsPass = true;
    }
    void SetStatusPane(int, int) override {}
    // The engine serves requests while it runs and has the instrument.
    bool IsMeasurementRunning() override
    {
        return m_pretendRunning ||
               (EngineState().workerRunFlag.load() != 0 && EngineState().linkConnected.load() != 0);
    }

    const CCalKit& Kit() { return m_kits[size_t(m_channel->GetCalKitIndex())]; }

    // Boxes with the default tracking and cable delays but no directivity,
    // match or leakage.
    void UseTrackingOnlyBoxes() { m_sim.Model().KeepTrackingOnly(); }

    sim::OffsetLine LineOf(const CCalKit& kit, int i)
    {
        return {kit.GetOffsetDelay(i), kit.GetOffsetZ0(i), kit.GetOffsetLoss(i)};
    }

    // Standard i of the kit as the simulator's one-port, in SI units.
    sim::OnePortFunction Standard(const CCalKit& kit, int i)
    {
        switch (kit.GetStandardType(i))
        {
        case CCalKit::kTypeOpen:
        {
            const double c[4] = {kit.GetC0(i) * 1e-15, kit.GetC1(i) * 1e-27, kit.GetC2(i) * 1e-36,
                                 kit.GetC3(i) * 1e-45};
            return sim::standards::KitOpen(c, LineOf(kit, i));
        }
        case CCalKit::kTypeShort:
        {
            const double l[4] = {kit.GetL0(i) * 1e-12, kit.GetL1(i) * 1e-24, kit.GetL2(i) * 1e-33,
                                 kit.GetL3(i) * 1e-42};
            return sim::standards::KitShort(l, LineOf(kit, i));
        }
        default:
            return sim::standards::KitLoad(LineOf(kit, i));
        }
    }

    // Connects the kit's first standard of the kind to the port.
    void ConnectReflect(int kind, int port)
    {
        const int type = kind == 1 ? 0 : kind == 2 ? 1 : 2;
        const int i = Kit().FindStandardOfType(type);
        ASSERT_GE(i, 0);
        m_sim.Model().SetOnePort(port, Standard(Kit(), i));
    }

    void ConnectThru(int a, int b)
    {
        const int i = Kit().FindStandardOfType(CCalKit::kTypeThru);
        ASSERT_GE(i, 0);
        m_sim.Model().SetTwoPort(a, b, sim::standards::KitThru(LineOf(Kit(), i)));
    }

    // One standard step as a page starts it; true when it was measured.
    bool Measure(int kind, int port, bool oneDirection = false)
    {
        CalStandardThreadParam param;
        param.mainWindow = this;
        param.kind = kind;
        param.channel = 0;
        param.port = port;
        param.oneDirection = oneDirection;
        std::thread worker(StandardMeasureThread, &param);
        worker.join();
        const int index = kind <= 3 ? port - 1 : port;
        return m_channel->GetStandardMeasured(kind, index) == 1;
    }

    void MeasureReflects(int port)
    {
        for (int kind = 1; kind <= 3; ++kind)
        {
            ConnectReflect(kind, port);
            ASSERT_TRUE(Measure(kind, port)) << kind << " " << port;
        }
    }

    static double Degrees(CD v) { return std::arg(v) * 180.0 / std::numbers::pi; }

    // Largest differences of the trace from `want` over the sweep: linear
    // magnitude, phase in degrees (where the value is not tiny) and complex.
    struct Error
    {
        double magnitude = 0, phase = 0, complex = 0;
    };
    template <typename Want> Error Compare(int trace, Want want)
    {
        Error e;
        for (int i = 0; i < m_channel->GetPoints(); ++i)
        {
            const CD got = Value(trace, i);
            const CD w = want(Stimulus()[i]);
            e.magnitude = std::max(e.magnitude, std::abs(std::abs(got) - std::abs(w)));
            e.complex = std::max(e.complex, std::abs(got - w));
            if (std::abs(w) > 0.05)
            {
                double d = std::fabs(Degrees(got) - Degrees(w));
                e.phase = std::max(e.phase, std::min(d, 360.0 - d));
            }
        }
        return e;
    }

    TestFolder m_kitFolder;
    std::vector<CCalKit> m_kits;
    int m_singleTriggers = 0;
    bool m_pendingAtTrigger = false;
    // The measurement passes ended since the engine started (see TriggerWaitsForItsPass).
    static constexpr std::chrono::seconds kPassWaitLimit{60};
    std::mutex m_passLock;
    std::condition_variable m_passEnded;
    int m_passesEnded = 0;
    bool m_triggerWaitsForItsPass = false;
    // Run on the step's thread with each trigger it raises (a client's own trigger, say).
    std::function<void()> m_alongTrigger;
    // A measurement thread that never serves; the workers read it on their threads.
    std::atomic<bool> m_pretendRunning{false};
};
