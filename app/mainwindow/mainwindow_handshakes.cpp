// What the other subsystems call on the main window: the active channel and
// trace, channel count and trigger source, the measurement state, the event
// wrappers, the request hand-shakes with the measurement thread, the preset
// and the port-pair list.
#include <chrono>
#include <cmath>
#include <thread>

#include "app/mainwindow/mainwindow.h"
#include "core/globals.h"
#include "core/settings.h"
#include "engine/measurethread.h"
#include "errcorr.h"
#include "fixture/fixturesimulator.h"
#include "menus/common/menuhost.h"
#include "menus/response/dlgdisplay_pages.h"
#include "menus/system/dlgsystem.h"
#include "menus/system/dlgtrigger.h"
#include "model/channel.h"
#include "ops/saverecallhost.h"
#include "platform/messagebox.h"
#include "plot/channelwnd.h"
#include "plot/plotsettings.h"
#include "plot/windowlayout.h"
#include "platform/process.h"
#include "remote/core/scpicommon.h"
#include "remote/core/scpihost.h"
#include "ui/dlgmainmenu.h"
#include "ui/dlgstatbar.h"
#include "ui/softkeynav.h"

namespace
{
unsigned WaitOn(NamedEvent e, unsigned timeoutMs)
{
    const platform::EventHandle h = GetNamedEvent(e);
    // A missing event fails at once, as a wait on a null handle does.
    return h ? h->Wait(timeoutMs) : 0xFFFFFFFFu;
}

void SetOn(NamedEvent e)
{
    if (const platform::EventHandle h = GetNamedEvent(e))
        h->Set();
}
} // namespace

// ---- port pairs

void BuildPortPairList()
{
    PortPairList.clear();
    for (int k = 1; k <= 3; ++k)
        for (int l = k + 1; l <= 4; ++l)
        {
            PortPairList.emplace_back(l, k);
            PortPairList.emplace_back(k, l);
        }
}

// ---- accessors

CChannel* CMainWindow::GetChannel(int index) const
{
    return index >= 0 && index < kChannelSlots ? m_pChannels[size_t(index)].get() : nullptr;
}

CChannel* CMainWindow::GetActiveChannelContainer() const
{
    return GetChannel(m_nActiveChannel);
}

std::string CMainWindow::GetActiveTraceParameter() const
{
    CChannel* ch = GetActiveChannelContainer();
    const CTrace* t = ch ? ch->GetTrace(m_nActiveTrace) : nullptr;
    return t ? t->GetParameterName() : std::string();
}

std::string CMainWindow::GetActiveTraceFormat() const
{
    CChannel* ch = GetActiveChannelContainer();
    const CTrace* t = ch ? ch->GetTrace(m_nActiveTrace) : nullptr;
    return t ? t->GetFormatName() : std::string();
}

void CMainWindow::SetActiveChannelTrace(int channel, int trace)
{
    CChannel* next = GetChannel(channel);
    if (!next)
        return;
    if (channel != m_nActiveChannel)
        if (CChannel* previous = GetChannel(m_nActiveChannel))
        {
            previous->SetActive(0);
            if (CChannelWnd* w = GetChannelWindow(m_nActiveChannel))
                w->SetActiveChannel(previous->GetActiveTrace(), 0);
        }
    next->SetActive(1);
    m_nActiveChannel = channel;
    m_nActiveTrace = trace;
    next->SetActiveTrace(trace);
    if (CChannelWnd* w = GetChannelWindow(channel))
        w->SetActiveChannel(trace, 1);
    next->NotifyMarkerMenu();
    if (CChannelWnd* w = GetChannelWindow(channel))
        w->InvalidateGraphs();
    ShowMeasurementPageFor(*next, trace);
    CSoftKeyNav::Instance().RefreshActivePanel();
}

PanelClass CMainWindow::MeasurementPageFor(const CChannel& channel, int trace)
{
    const CTrace* t = channel.GetTrace(trace);
    const CFixtureSimulator* fixture = channel.GetFixtureSimulator();
    if (!t || !t->IsBalanced() || !fixture || !fixture->IsEnabled())
        return PanelClass::CDlgMeasurement;
    switch (fixture->GetBalancedTopology())
    {
    case 4:
        return PanelClass::CDlgMeasurementBal;
    case 1:
        return PanelClass::CDlgMeasurementSeBal;
    case 2:
        return PanelClass::CDlgMeasurementBalBal;
    case 3:
        return PanelClass::CDlgMeasurementSeSeBal;
    default:
        return PanelClass::CDlgMainMenu;
    }
}

void CMainWindow::ShowMeasurementPageFor(const CChannel& channel, int trace)
{
    // Only while a Measurement page is what the user looks at.
    static constexpr PanelClass kPages[] = {
        PanelClass::CDlgMeasurement,        PanelClass::CDlgMeasurement_Absolute,
        PanelClass::CDlgMeasurementBal,     PanelClass::CDlgMeasurementSeBal,
        PanelClass::CDlgMeasurementSeSeBal, PanelClass::CDlgMeasurementBalBal};
    bool shown = false;
    for (PanelClass page : kPages)
        if (QWidget* w = Panel(page); w && w->isVisible())
            shown = true;
    if (!shown)
        return;
    PanelClass wanted = MeasurementPageFor(channel, trace);
    // A page the window lacks: back to the main menu.
    if (!Panel(wanted))
        wanted = PanelClass::CDlgMainMenu;
    QWidget* page = Panel(wanted);
    if (!page || page->isVisible())
        return;
    for (PanelClass other : kPages)
        if (QWidget* w = Panel(other))
            w->hide();
    ShowSoftkeyPanel(page);
}

void CMainWindow::SetChannelCount(int n)
{
    if (n < 1 || n > kChannelSlots)
        return;
    if (n < m_nChannelCount && m_nActiveChannel >= n)
        if (CChannel* ch = GetChannel(n - 1))
            SetActiveChannelTrace(n - 1, ch->GetActiveTrace());
    const bool changed = n != m_nChannelCount;
    m_nChannelCount = n;
    // "Meas" or "Hold" is said of the channels on screen.
    if (changed)
        CDlgTrigger::UpdateMeasPane();
    // The layout shows the channels on screen: a count set without its
    // layout takes the first one with that many channels.
    if (ChannelCountOfLayout(m_nChannelLayout) != n)
        for (int layout = 1; layout <= 16; ++layout)
            if (ChannelCountOfLayout(layout) == n)
            {
                m_nChannelLayout = layout;
                break;
            }
}

void CMainWindow::SetChannelLayout(int layout)
{
    if (layout < 1 || layout > 17)
        return;
    m_nChannelLayout = layout;
}

void CMainWindow::SetTriggerSource(TriggerSource source)
{
    if (source == m_triggerSource)
        return;
    if (m_triggerSource == TriggerSource::External || source == TriggerSource::External)
        m_requests.triggerSettings = 1;
    m_triggerSource = source;
}

MeasureState CMainWindow::GetMeasureState() const
{
    return EngineState().measureState;
}

void CMainWindow::SetRefSource(int source)
{
    m_nRefSource = source;
    m_requests.referenceSource = 1;
}

void CMainWindow::SetSystemZ0(double z0)
{
    m_dSystemZ0 = z0;
    if (g_pErrCorr)
        g_pErrCorr->TSetSystemZ0(z0);
}

int CMainWindow::IsTopMost() const
{
    return (windowFlags() & Qt::WindowStaysOnTopHint) ? 1 : 0;
}

const std::string& CMainWindow::GetStateName(int i) const
{
    static const std::string kEmpty;
    return i >= 0 && i < kStateNames ? m_strStateName[size_t(i)] : kEmpty;
}

void CMainWindow::SetStateName(int i, const std::string& name)
{
    if (i >= 0 && i < kStateNames)
        m_strStateName[size_t(i)] = name;
}

// ---- event wrappers

unsigned CMainWindow::WaitTrigSingle(unsigned timeoutMs)
{
    return WaitOn(NamedEvent::TrigSingle, timeoutMs);
}

void CMainWindow::SignalTrigSingle()
{
    SetOn(NamedEvent::TrigSingle);
}

void CMainWindow::SignalResetCompleted()
{
    SetOn(NamedEvent::ResetCompleted);
}

// The remote host keeps the flag and its event together, and signals each
// end once: set again after the host had signalled it, the event would
// complete the operation a client began meanwhile before it has run.
void CMainWindow::SignalOpcTaskEnd()
{
    ScpiHost().SetOpcFlag(1);
}

void CMainWindow::ResetOpcTaskEnd()
{
    ScpiHost().SetOpcFlag(0);
}

// ---- request hand-shakes

bool CMainWindow::RequestAndWaitReady(std::atomic<int>& flag, NamedEvent ready, int boundMs)
{
    flag = 1;
    // A thread waiting for a Manual or Bus trigger runs one more pass and
    // reaches the request check.
    if (m_triggerSource != TriggerSource::Internal)
        SignalTrigSingle();
    const platform::EventHandle event = GetNamedEvent(ready);
    if (!event)
    {
        flag = 0;
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    for (;;)
    {
        if (event->Wait(20) == platform::kWaitSignalled)
            return true;
        const bool late = std::chrono::steady_clock::now() >= deadline;
        if (!EngineState().workerRunFlag || late)
        {
            // Not taken yet: take it back and give up. Taken: the thread
            // signals its ready next, unless the program is ending.
            if (flag.exchange(0) != 0 || !EngineState().workerRunFlag)
                return false;
        }
    }
}

bool CMainWindow::IsPowerTestRunning() const
{
    return MenuHost().IsPowerTestMode() != 0 || GetMeasureState() == MeasureState::PowerTest;
}

bool CMainWindow::Preset()
{
    // The measurement thread stays in the power test until its Exit Mode:
    // a preset would wait for it to the end of its hand-shake's bound.
    if (IsPowerTestRunning())
        return false;
    ResetOpcTaskEnd();
    // The request is raised once, by the hand-shake below: raised here too,
    // a thread that took it early would find it raised again after serving
    // it and park for a preset nobody completes.
    if (m_triggerSource != TriggerSource::Internal)
    {
        m_triggerSource = TriggerSource::Internal;
        const std::array<uint8_t, 16> record = TriggerSettings();
        if (m_sendTriggerSettings)
            m_sendTriggerSettings(CodeOf(TriggerSource::Internal), record.data());
        SignalTrigSingle();
    }
    ShowKeyPad(false);
    HideInputBar();
    if (!RequestAndWaitReady(m_requests.preset, NamedEvent::ResetReady))
        return false;

    m_triggerSource = TriggerSource::Internal;
    m_nTriggerScope = 0;
    m_requests.portExtension = 0;
    RfOutputState = 1;
    auto* bar = qobject_cast<CDlgStatBar*>(m_pStatBar.data());
    if (bar)
        bar->SetPaneState(statpane::RfOff, 0);
    // The preset switches each fixture simulator off: its status pane goes
    // with it, or its "Sim" would stay drawn over the labels that the
    // switched-off layout moves under it.
    for (int i = 0; i < g_MaxChannels && i < kChannelSlots; ++i)
        if (CChannel* ch = GetChannel(i))
        {
            ch->Preset();
            ShowCorrectionPane(i);
        }
    SetChannelLayout(1);
    MenuHost().SplitScreen() = 0;
    CDlgDisplay_AllocChannels::ClearAllSplitChannels();
    SetChannelCount(1);
    SetActiveChannelTrace(0, 0);
    // The preset channels sweep continuously.
    CDlgTrigger::UpdateMeasPane();
    g_DisplayUpdateOn = 1;
    if (bar)
        bar->SetPaneState(statpane::UpdateOff, 0);
    g_GridOn = 1;
    ShowMarkerTable(false);
    g_MarkerTableShown = 0;
    ShowSegmentTable(false);
    m_bMaximize = 0;
    EngineState().allFailSign = 0;
    EngineState().triggerBoxPresent = 0;
    SetSaveType(1);
    if (m_pFileManage)
        m_pFileManage->close();
    CDlgSystem::ResetSystemPages();
    ArrangeChannels();
    ShowSoftkeyPanel(PanelClass::CDlgMainMenu);
    if (auto* menu = PanelAs<CDlgMainMenu>(PanelClass::CDlgMainMenu))
        menu->ResetSelection();
    // What the configuration before held went to the allocator.
    platform::ReturnFreedMemory();
    SignalResetCompleted();
    return true;
}

bool CMainWindow::PresetAtKeys()
{
    if (Preset())
        return true;
    platform::MessageBox(kMeasurementBusyText, "", platform::kMbOk);
    return false;
}
