#pragma once

// A channel swept by the engine against the simulated instrument (served
// in this process), and calibration sets made from the simulator's own
// error boxes.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "calibration/calset.h"
#include "core/globals.h"
#include "core/settings.h"
#include "core/utils.h"
#include "device/devicecommands.h"
#include "device/deviceconnect.h"
#include "device/devicelink.h"
#include "device/versionblock.h"
#include "engine/channelsweep.h"
#include "engine/measureengine.h"
#include "engine/measurethread.h"
#include "known_device.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "sim/simulated_instrument.h"
#include "tests/enginestatereset.h"
#include "tests/fullinstrument.h"

class EngineFixture : public simtest::SimulatorFixture
{
  protected:
    void SetUp() override
    {
        SimulatorFixture::SetUp();
        ResetEngineStateToStart();
        m_saved = {g_MaxTraces, g_MaxPoints};
        m_sim.SetFirmwareVersion("2.04.70");
        m_sim.SetSweepTimeScale(0.0);
        ASSERT_EQ(ConnectAndBootCheck(), 0);
        DeriveFirmwareVersion();
        fullinstrument::SetUp();
        EngineState().linkConnected = 1;
        m_channel = std::make_unique<CChannel>(0);
        m_channel->SetStimulusAll(0.8e9, 1.2e9, 1.0e9, 0.4e9);
        m_channel->SetSweepPoints(201, true);
        m_channel->InitGraphsAndTraces();
        m_host.SetChannels({m_channel.get()});
    }

    void TearDown() override
    {
        StopEngine();
        ResetEngineStateToStart();
        g_MaxTraces = m_saved.traces;
        g_MaxPoints = m_saved.points;
        m_channel.reset();
        SimulatorFixture::TearDown();
    }

    // The measurement thread over the fixture's channel, until StopEngine
    // (or the end of the test).
    void StartEngine()
    {
        EngineState().workerRunFlag = 1;
        m_engine = std::thread([this] { MeasureThread(m_host); });
    }

    void StopEngine()
    {
        EngineState().workerRunFlag = 0;
        if (m_engine.joinable())
            m_engine.join();
    }

    // Point i of a trace as a complex number (a Smith or polar format),
    // read under the lock a running engine writes it under.
    std::complex<double> Value(int trace, int i)
    {
        std::lock_guard lock(TraceDataCritSect);
        CTrace* t = m_channel->GetTrace(trace);
        return {t->GetFormattedData()[i], t->GetFormattedData2()[i]};
    }

    // Traces of S(i, j) for every i, j of `ports`, in that order.
    std::vector<std::pair<int, int>> TraceEveryElement(const std::vector<int>& ports)
    {
        std::vector<std::string> names;
        std::vector<std::pair<int, int>> elements;
        for (int i : ports)
            for (int j : ports)
            {
                names.push_back(CUtils::FormatSParamName(i, j));
                elements.push_back({i, j});
            }
        SetTraces(names, "Smith(Re/Im)");
        return elements;
    }

    // Traces with these parameters, all in the given format.
    void SetTraces(const std::vector<std::string>& parameters, const std::string& format = "Log Mag")
    {
        m_channel->SetTraceCount(int(parameters.size()));
        for (size_t t = 0; t < parameters.size(); ++t)
        {
            CTrace* trace = m_channel->GetTrace(int(t));
            trace->SetParameterName(parameters[t]);
            trace->SetFormat(format);
        }
    }

    int Sweep() { return MeasureChannel(m_host, m_channel->GetSweepParameters()); }

    const double* Stimulus() const { return m_channel->GetStimulusArray(); }

    // A set holding per-point terms at the channel's stimulus.
    template <typename TermsAt> CCalSet* StoredSet(int terms, TermsAt termsAt)
    {
        auto* set = new CCalSet;
        const int n = m_channel->GetPoints();
        set->Init(terms, n, 1);
        for (int i = 0; i < n; ++i)
        {
            const double f = Stimulus()[i];
            set->GetFrequencies()[i] = f;
            std::vector<std::complex<double>> t = termsAt(f);
            for (int w = 0; w < terms; ++w)
                set->GetPointTerms(i)[w] = std::complex<float>(t[size_t(w)]);
        }
        return set;
    }

    void InstallPairSet(int a, int b)
    {
        const int k = GetPortPairHalfIndex(b, a);
        CCalSet* set = StoredSet(12, [&](double f) { return TwoPortTerms(a, b, f); });
        set->SetComplete(1);
        m_channel->InstallCalSet(CChannel::CalSlot::FullTwoPort, k, set);
        m_channel->BuildFullTwoPortTermTable(k);
    }

    // Full four-port correction from the simulator's own error boxes.
    void InstallFourPortCalibration()
    {
        m_channel->GetCalPorts() = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
        for (const auto& [a, b] : m_channel->GetCalPorts())
            InstallPairSet(a, b);
        m_channel->UpdateCalTypeMatrix(8);
        m_channel->SetCorrectionOn(1);
        m_channel->SaveCalStimulus();
        m_channel->RefreshCorrectionState();
    }

    // Full two-port correction of ports 1 and 2 from the simulator's boxes.
    void InstallTwoPortCalibration()
    {
        m_channel->InstallCalSet(CChannel::CalSlot::FullTwoPort, 0,
                                 StoredSet(12, [&](double f) { return TwoPortTerms(1, 2, f); }));
        m_channel->GetCalPorts() = {{1, 2}};
        m_channel->SetTwoPortPair(0);
        m_channel->UpdateCalTypeMatrix(6);
        m_channel->SetCorrectionOn(1);
        m_channel->SaveCalStimulus();
        m_channel->BuildFullTwoPortTermTable(0);
        m_channel->RefreshCorrectionState();
    }

    // Three-port correction of ports 1, 2 and 4 from the simulator's boxes.
    void InstallThreePortCalibration()
    {
        m_channel->GetCalPorts() = {{1, 2}, {1, 4}, {2, 4}};
        for (const auto& [a, b] : m_channel->GetCalPorts())
            InstallPairSet(a, b);
        m_channel->SetThreePortSet(1); // ports 1, 2, 4
        m_channel->UpdateCalTypeMatrix(7);
        m_channel->SetCorrectionOn(1);
        m_channel->SaveCalStimulus();
        m_channel->RefreshCorrectionState();
    }

    // A transmission response on path (2, 1), corrected: a set of two points
    // at 0.5 and 1.5 GHz with a thru, whose installed thru readings (the
    // tracking at those points) the channel keeps as magnitude and phase.
    void InstallThruResponse(std::complex<float> first, std::complex<float> second)
    {
        const int path = 0;
        auto* set = new CCalSet;
        set->Init(2, 2, 0);
        set->GetFrequencies()[0] = 0.5e9;
        set->GetFrequencies()[1] = 1.5e9;
        CalParaStd thru;
        thru.type = 3;
        thru.offsetZ0 = 50.0;
        thru.fmax = 1e12;
        set->SetStandard(5, thru);
        std::complex<float> stored[2] = {first, second};
        ConvertToMagnitudePhase(stored, 2);
        for (int i = 0; i < 2; ++i)
            m_channel->SetInstalledThruTransmissionPoint(path, i, stored[i]);
        m_channel->InstallCalSet(CChannel::CalSlot::Path, path, set);
        m_channel->SetResponseThruPair(path);
        m_channel->UpdateCalTypeMatrix(3);
        m_channel->SetCorrectionOn(1);
    }

    // A one-port correction on every port from the simulator's boxes.
    void InstallOnePortCalibrations()
    {
        for (int p = 1; p <= 4; ++p)
        {
            m_channel->InstallCalSet(CChannel::CalSlot::OnePort, p - 1,
                                     StoredSet(3, [&](double f) { return OnePortTerms(p, f); }));
            m_channel->SetOnePortCalPort(p);
            m_channel->UpdateCalTypeMatrix(4);
        }
        m_channel->SetCorrectionOn(1);
        m_channel->SaveCalStimulus();
        m_channel->RefreshCorrectionState();
    }

    std::vector<std::complex<double>> OnePortTerms(int port, double f)
    {
        const sim::ErrorBoxTerms e = m_sim.Model().ErrorBox(port).At(f);
        return {e.directivity, e.sourceMatch, e.ReflectionTracking()};
    }

    // The twelve terms of the pair (a, b), a < b, as the simulator's boxes give them.
    std::vector<std::complex<double>> TwoPortTerms(int a, int b, double f)
    {
        auto direction = [&](int s, int r)
        {
            const sim::ErrorBoxTerms es = m_sim.Model().ErrorBox(s).At(f);
            const sim::ErrorBoxTerms er = m_sim.Model().ErrorBox(r).At(f);
            return std::vector<std::complex<double>>{
                es.directivity,
                es.sourceMatch,
                es.ReflectionTracking(),
                m_sim.Model().Isolation(r, s),
                er.LoadMatch(),
                es.forwardTracking * er.reverseTracking / (1.0 - er.directivity * er.switchTerm)};
        };
        std::vector<std::complex<double>> t = direction(a, b);
        const auto reverse = direction(b, a);
        t.insert(t.end(), reverse.begin(), reverse.end());
        return t;
    }

    CBasicMeasureHost m_host;
    std::unique_ptr<CChannel> m_channel;
    std::thread m_engine;
    struct
    {
        int traces, points;
    } m_saved{};
};
