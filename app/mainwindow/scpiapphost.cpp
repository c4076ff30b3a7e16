#include "app/mainwindow/scpiapphost.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

#include "core/appconfig.h"
#include "core/globals.h"
#include "core/settings.h"
#include "core/uihandover.h"
#include "device/devicecommands.h"
#include "menus/common/keylock.h"
#include "menus/common/menuhost.h"
#include "model/captureblock.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "model/systemcorrection.h"
#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpicommon.h"
#include "remote/core/scpimessage.h"
#include "remote/core/scpistatus.h"

CScpiAppHost::CScpiAppHost() : m_opcEvent(platform::CreateEvent("NorvaneOpcTaskEndEvent", false)) {}

CScpiAppHost::~CScpiAppHost() = default;

std::string CScpiAppHost::MakerName() const
{
    return Config().m_strCompany;
}

std::string CScpiAppHost::ModelName() const
{
    return Config().m_strModel;
}

std::string CScpiAppHost::SerialNumber() const
{
    return Config().m_strSerialNumber;
}

int CScpiAppHost::MaxChannelCount() const
{
    return g_MaxChannels;
}

int CScpiAppHost::MaxTraceCount() const
{
    return g_MaxTraces;
}

int CScpiAppHost::MaxPoints() const
{
    return g_MaxPoints;
}

int CScpiAppHost::TestPortCount() const
{
    return Instrument().portCount;
}

double CScpiAppHost::MinFrequency() const
{
    return Instrument().minFrequency;
}

double CScpiAppHost::MaxFrequency() const
{
    return Instrument().maxFrequency;
}

double CScpiAppHost::MinIfBandwidth() const
{
    return Instrument().minIfBandwidth;
}

double CScpiAppHost::MaxIfBandwidth() const
{
    return Instrument().maxIfBandwidth;
}

double CScpiAppHost::SystemZ0() const
{
    // The impedance the main window starts with.
    return 50.0;
}

int CScpiAppHost::GetChannelCount() const
{
    return 1;
}

int CScpiAppHost::GetActiveChannel() const
{
    return 0;
}

bool CScpiAppHost::InstrumentConnected() const
{
    return Instrument().connected != 0;
}

std::vector<double> CScpiAppHost::GetStimulus(int channel) const
{
    CChannel* c = const_cast<CScpiAppHost*>(this)->GetChannelModel(channel);
    if (!c)
        return {};
    std::lock_guard data(TraceDataCritSect);
    const double* stimulus = c->GetStimulusArray();
    return std::vector<double>(stimulus, stimulus + std::min(c->GetPoints(), c->GetStimulusPointCount()));
}

void CScpiAppHost::ResetOpcTaskEnd()
{
    std::lock_guard hold(m_opcLock);
    m_opcFlag = 0;
    m_opcEvent->Reset();
}

void CScpiAppHost::SignalOpcTaskEnd()
{
    // The event before the flag, and the pending *OPC completed before the
    // next operation can begin: a waiter that sees the flag goes on, and a
    // part of this signal left for later would complete that next operation
    // before it has run.
    std::lock_guard hold(m_opcLock);
    m_opcEvent->Set();
    m_opcFlag = 1;
    ScpiStatus().OperationCompleted();
}

unsigned CScpiAppHost::WaitOpcTaskEnd(unsigned timeoutMs)
{
    // The measurement thread signals the event alone; the flag follows it.
    // In slices: the end of the program, or of the waiting command's link,
    // ends the wait too.
    constexpr unsigned kSliceMs = 200;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const int source = ScpiWaitingSource();
    for (;;)
    {
        if (ScpiLinkClosing(source))
            return platform::kWaitTimeout;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                .count();
        if (m_opcEvent->Wait(unsigned(std::clamp<long long>(left, 0, kSliceMs))) == platform::kWaitSignalled)
        {
            m_opcFlag = 1;
            ScpiStatus().OperationCompleted();
            return platform::kWaitSignalled;
        }
        if (m_opcFlag)
            return platform::kWaitSignalled;
        if (left <= kSliceMs || m_stopping || ScpiLinkClosing(source))
            return platform::kWaitTimeout;
    }
}

void CScpiAppHost::Preset()
{
    ResetOpcTaskEnd();
    RfOutputState = 1;
    // No measurement thread has a reset to carry out yet: the preset is
    // complete at once.
    SignalOpcTaskEnd();
}

void CScpiAppHost::AbortSweeps()
{
    for (int i = 0; i < GetChannelCount(); ++i)
        if (CChannel* c = GetChannelModel(i))
        {
            c->SetTriggerModeFlags(1, 0, 0);
            c->SetRunMode(2);
        }
}

void CScpiAppHost::RemoteControlEnter()
{
    if (RemoteHookEnabled)
        m_remoteTakeover = true;
}

void CScpiAppHost::RemoteControlLocal()
{
    m_remoteTakeover = false;
}

int CScpiAppHost::GetTouchLock() const
{
    return ::GetTouchLock();
}

void CScpiAppHost::SetTouchLock(int on)
{
    RunOnUiThread([on] { ::SetTouchLock(on); });
}

int CScpiAppHost::GetKeyboardLock() const
{
    return ::GetKeyboardLock();
}

void CScpiAppHost::SetKeyboardLock(int on)
{
    RunOnUiThread([on] { ::SetKeyboardLock(on); });
}

int CScpiAppHost::FactoryCorrectionOn() const
{
    return IsSystemCorrectionOn() ? 1 : 0;
}

std::time_t CScpiAppHost::LocalClockNow() const
{
    return std::time(nullptr) + m_clockOffset.load();
}

void CScpiAppHost::SetLocalClock(std::time_t when)
{
    m_clockOffset = when - std::time(nullptr);
}

ops::TriggerSettings CScpiAppHost::TriggerView()
{
    return MenuHost().TriggerView();
}

void CScpiAppHost::SetStatusLabel(int channel, int label, const std::string& text)
{
    MenuHost().SetStatusLabel(channel, label, text);
}

void CScpiAppHost::SetStatusPane(int pane, const std::string& text, int shown)
{
    MenuHost().SetPaneText(pane, text);
    MenuHost().SetPaneState(pane, shown);
}

void CScpiAppHost::ApplyRfOutput(bool on)
{
    if (!Instrument().connected)
        return;
    if (on)
        SetRfOutputOn();
    else
        SetRfOutputOff();
}

void CScpiAppHost::RunOnInterfaceThread(const std::function<void()>& fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
    {
        fn();
        return;
    }
    if (m_stopping)
        return;
    // Withdrawn when the event loop ends before it ran: the caller has
    // stopped waiting, and what the function refers to may be gone.
    RunOnThreadOfAndWait(app, fn, [this] { return m_stopping.load(); });
}
