// The measurement commands' side of the application host: the main window's
// channels, the trigger hand-shake and the data files of remote saves.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/datapath.h"
#include "app/globals.h"
#include "app/orvixapp.h"
#include "app/orvixdlg.h"
#include "app/utils.h"
#include "engine/instrumentvalues.h"
#include "engine/measureengine.h"
#include "engine/measurethread.h"
#include "model/graphdlgcontainer.h"
#include "remote/scpiapphost.h"

namespace fs = std::filesystem;

CGraphDlgContainer* CScpiAppHost::GetChannelModel(int channel)
{
    if (COrvixDlg* window = theApp.MainWindow())
        return window->GetChannel(channel);
    if (channel != 0)
        return nullptr;
    // Without a main window (start-up, shut-down) one channel as after its
    // preset answers.
    std::lock_guard lock(m_channelLock);
    if (!m_standInChannel)
    {
        m_standInChannel = std::make_unique<CGraphDlgContainer>(0);
        m_standInChannel->Preset();
    }
    return m_standInChannel.get();
}

int CScpiAppHost::GetActiveTrace(int channel) const
{
    CGraphDlgContainer* c = const_cast<CScpiAppHost*>(this)->GetChannelModel(channel);
    return c ? c->GetActiveTrace() : 0;
}

void CScpiAppHost::SetActiveChannelTrace(int channel, int trace)
{
    // The main window keeps channel 1 active until it switches channels.
    if (CGraphDlgContainer* c = GetChannelModel(channel); c && trace >= 0 && trace < c->GetTraceCount())
        c->SetActiveTrace(trace);
}

int CScpiAppHost::MinSourcePower() const
{
    return g_MinSourcePower;
}

int CScpiAppHost::MaxSourcePower() const
{
    return g_MaxSourcePower;
}

namespace
{
CBasicMeasureHost* Engine()
{
    COrvixDlg* window = theApp.MainWindow();
    return window ? window->MeasureHost() : nullptr;
}
} // namespace

int CScpiAppHost::GetTriggerSource() const
{
    if (CBasicMeasureHost* engine = Engine())
        return engine->GetTriggerSource();
    return CScpiHost::GetTriggerSource();
}

void CScpiAppHost::SetTriggerSource(int source)
{
    CScpiHost::SetTriggerSource(source);
    if (CBasicMeasureHost* engine = Engine())
        engine->SetTriggerSource(source);
}

void CScpiAppHost::SoftwareTrigger()
{
    ResetOpcTaskEnd();
    if (!Engine())
    {
        // No measurement thread serves the trigger: the operation it asks
        // for is complete at once.
        SignalOpcTaskEnd();
        return;
    }
    g_TriggerFired = 1;
    SetMeasureEvent(measure_events::kTrigSingle);
}

void CScpiAppHost::SignalTrigSingle()
{
    if (Engine())
        SetMeasureEvent(measure_events::kTrigSingle);
}

bool CScpiAppHost::WaitChannelSweep(int /*channel*/, unsigned timeoutMs)
{
    if (!Engine())
        return true; // nothing sweeps: the data at hand are the newest
    // The sweep in progress may have begun before the question; the one
    // after it is wholly fresh. Both within the one time-out.
    const platform::EventHandle end = platform::CreateEvent(measure_events::kChSweepEnd);
    end->Reset();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (int ends = 0; ends < 2; ++ends)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || end->Wait(unsigned(left.count())) != platform::kWaitSignalled)
            return false;
    }
    return true;
}

void CScpiAppHost::LockSettings()
{
    if (g_hMutex)
        g_hMutex->Wait();
}

void CScpiAppHost::UnlockSettings()
{
    if (g_hMutex)
        g_hMutex->Release();
}

bool CScpiAppHost::ConfineDataPath(const std::string& name, const std::string& folder, std::string& out)
{
    std::string text = name;
    for (char& c : text)
        if (c == '\\')
            c = '/';
    if (text.find(':') != std::string::npos)
        return false; // drive names do not exist here
    return ConfineToDataFolders(text, theApp.m_strProgramFolder + folder, out);
}

namespace
{
std::pair<double, double> Pair(int format, std::complex<double> s)
{
    const double angle = std::arg(s) * 180.0 / M_PI;
    switch (format)
    {
    case 1:
        return {std::abs(s), angle};
    case 2:
        return {std::abs(s) > 0 ? 20.0 * std::log10(std::abs(s)) : -200.0, angle};
    default:
        return {s.real(), s.imag()};
    }
}
} // namespace

bool CScpiAppHost::SaveTouchstone(const std::string& path, int kind, int channel, int format)
{
    if (format >= 0 && format <= 2)
        m_touchstoneFormat = format;
    const fs::path folder = fs::path(path).parent_path();
    if (!folder.empty() && !CUtils::PathIsFolder(folder.string()))
        CUtils::CreateFolderPath(folder.string());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    // The one-port files hold the active channel's data, the two-port file
    // the addressed channel's.
    CGraphDlgContainer* c = GetChannelModel(kind == 0 ? channel : GetActiveChannel());
    if (!c || kind < 0 || kind > 2)
        return true;
    std::vector<int> arrays;
    if (kind == 0)
        arrays = {0, 4, 1, 5}; // S11 S21 S12 S22
    else
        arrays = {kind == 1 ? 0 : 5};
    static const char* const kForms[] = {"RI", "MA", "DB"};
    char line[512];
    std::snprintf(line, sizeof line, "! %s\r\n! Channel %d\r\n# HZ S %s R 50\r\n", theApp.m_strModel.c_str(),
                  channel + 1, kForms[m_touchstoneFormat]);
    file << line;
    std::lock_guard data(c->GetDataCritSect());
    std::lock_guard lock(TraceDataCritSect);
    const int n = std::min(c->GetPoints(), c->GetStimulusPointCount());
    const double* x = c->GetStimulusArray();
    for (int i = 0; i < n; ++i)
    {
        std::string text;
        std::snprintf(line, sizeof line, "%.17g", x[i]);
        text = line;
        for (int a : arrays)
        {
            const auto [u, v] = Pair(m_touchstoneFormat, c->GetSParamArray(a)[i]);
            std::snprintf(line, sizeof line, " %.17g %.17g", u, v);
            text += line;
        }
        file << text << "\r\n";
    }
    return bool(file);
}
