// The front-panel knob, polled on timer 100 through the front-panel ports:
// a press acts as Enter, a turn steps the entry bar's value, the active
// marker or the soft-key selection. Keys arrive as keyboard events and go
// through the application's input router. The marker entry the knob steps
// is installed here too.
#include <chrono>
#include <thread>

#include "app/mainwindow/mainwindow.h"
#include "core/appconfig.h"
#include "device/portio.h"
#include "model/channel.h"
#include "platform/inputlock.h"
#include "plot/graphview.h"
#include "plot/markerentrybar.h"
#include "remote/core/scpicommandrecord.h"
#include "ui/dlginput.h"
#include "ui/numspinctrl.h"

namespace
{
constexpr unsigned short kPortTurnValue = 0x300;
constexpr unsigned short kPortAcknowledge = 0x302;
constexpr unsigned short kPortEventStatus = 0x303;
constexpr int kVkReturn = 13;
constexpr int kVkUp = 38;
constexpr int kVkDown = 40;
// Marker steps for speed codes 0..7; faster turns step 10 x speed - 20.
constexpr int kMarkerSteps[8] = {1, 1, 5, 10, 15, 31, 40, 50};
constexpr int kMaxSteps = 255;
} // namespace

int KnobStepCount(int speed, KnobTarget target)
{
    if (speed < 0)
        speed = 0;
    if (target != KnobTarget::Marker)
        return speed <= 1 ? 1 : 2;
    if (speed < 8)
        return kMarkerSteps[speed];
    // A faster turn never gives fewer steps than a slower one.
    return std::min(10 * speed - 20, kMaxSteps);
}

void CMainWindow::InstallMarkerHooks()
{
    CChannel::SetMarkerEntryBar(&CMarkerEntryBar::Instance());
    SetTraceChangeNotifier(&m_traceNotifier);
}

void CMainWindow::ReleaseMarkerHooks()
{
    CChannel::SetMarkerEntryBar(nullptr);
    if (&GetTraceChangeNotifier() == &m_traceNotifier)
        SetTraceChangeNotifier(nullptr);
}

CGraphView* CMainWindow::GetActiveGraph() const
{
    CChannel* channel = GetActiveChannelContainer();
    const ChannelGraph* graph = channel ? channel->GetActiveTraceGraph() : nullptr;
    return graph ? graph->widget : nullptr;
}

MarkerEntryContext CMainWindow::ActiveMarkerEntry() const
{
    return MarkerEntryContextOf(GetActiveChannelContainer());
}

void CMainWindow::StartKnobPoll(int periodMs)
{
    if (!m_nKnobTimer)
        m_nKnobTimer = startTimer(periodMs);
}

bool CMainWindow::KnobPollRunning() const
{
    return m_nKnobTimer != 0;
}

void CMainWindow::OnTimer(int id)
{
    if (id == kKnobTimerId)
        KnobTick();
}

void CMainWindow::KnobTick()
{
    auto stop = [this] {
        if (m_nKnobTimer)
            killTimer(m_nKnobTimer);
        m_nKnobTimer = 0;
    };
    if (!m_pPortIo)
    {
        m_pPortIo = std::make_unique<CPortIo>();
        if (!m_pPortIo->PortIoInit())
        {
            m_pPortIo.reset();
            stop();
            return;
        }
    }
    // The GPIB poll thread would start on the first tick; the GPIB option is off.
    ++m_nKnobTicks;
    unsigned char status = 0;
    if (!m_pPortIo->PortIoRead(kPortEventStatus, status))
    {
        stop();
        return;
    }
    // While a remote client holds the front panel and while the keys are
    // locked the knob does nothing. A remote command that took nothing over
    // leaves it working: its press reaches the System page's Remote key.
    if (platform::IsInputLocked(platform::InputLockTarget::Keyboard) ||
        platform::IsInputLocked(platform::InputLockTarget::Remote))
        return;
    const bool gpib = Config().m_nGpibOption != 0;
    const int turn = gpib ? 5 : 1;
    const int press1 = gpib ? 6 : 2;
    const int press2 = gpib ? 7 : 3;
    auto dispatch = [this](int key) {
        if (m_dispatchKey)
            m_dispatchKey(key);
    };
    const bool entryBarShown = m_pInput && m_pInput->isVisible();

    if (status == press1 || status == press2)
    {
        if (!m_pPortIo->PortIoWrite(kPortAcknowledge, 0))
            return;
        if (entryBarShown)
        {
            if (auto* bar = qobject_cast<CDlgInput*>(m_pInput.data()))
                bar->OnOkKey();
        }
        else
            dispatch(kVkReturn);
        return;
    }
    if (status != turn)
        return;
    unsigned char value = 0;
    if (!m_pPortIo->PortIoRead(kPortTurnValue, value))
        return;
    m_nKnobDirection = (value & 0x80) ? 1 : 0;
    const int speed = value & 0x7F;
    if (speed == 127)
        return;
    if (!m_pPortIo->PortIoWrite(kPortAcknowledge, 0))
        return;
    if (m_pFileManage && m_pFileManage->isVisible())
    {
        m_pFileManage->setFocus();
        return;
    }
    if (entryBarShown)
    {
        auto* bar = qobject_cast<CDlgInput*>(m_pInput.data());
        const bool marker = bar && bar->GetTitle().find("Marker") != std::string::npos;
        m_nKnobSteps = KnobStepCount(speed, marker ? KnobTarget::Marker : KnobTarget::Value);
        if (!marker)
        {
            if (bar)
                bar->SmallSpin().StepValue(m_nKnobDirection, m_nKnobSteps);
        }
        else if (CGraphView* graph = GetActiveGraph())
            graph->StepMarkerEntry(m_nKnobDirection, m_nKnobSteps);
        return;
    }
    m_nKnobSteps = KnobStepCount(speed, KnobTarget::Selection);
    for (int i = 0; i < m_nKnobSteps; ++i)
    {
        dispatch(m_nKnobDirection ? kVkUp : kVkDown);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}
