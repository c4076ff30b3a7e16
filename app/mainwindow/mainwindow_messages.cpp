// What reaches the main window from other threads and from the window
// system: external trigger, remote command, external preset, trigger-box
// arrival and removal, activation, resizing; the window title and the
// connection status.
#include <QCoreApplication>
#include <QEvent>
#include <QResizeEvent>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <string_view>

#include "app/mainwindow/mainwindow.h"
#include "app/mainwindow/remotecontrol.h"
#include "core/appconfig.h"
#include "core/globals.h"
#include "core/stateinifile.h"
#include "core/uihandover.h"
#include "core/utils.h"
#include "menus/system/dlgsystem.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "platform/hidreports.h"
#include "platform/messagebox.h"
#include "remote/core/scpicommandrecord.h"
#include "ui/basedlg.h"
#include "ui/dlgstatbar.h"

bool IsTriggerBoxInterfaceName(const std::string& name)
{
    auto has = [&name](const char* part) { return name.find(part) != std::string::npos; };
    return (has("VID_1314") && has("PID_9722")) || (has("Vid_1314") && has("Pid_9722"));
}

void CMainWindow::RunOnUiThread(const std::function<void()>& fn, bool wait)
{
    if (QThread::currentThread() == thread())
    {
        fn();
        return;
    }
    if (!wait)
    {
        PostToThreadOf(this, fn);
        return;
    }
    // A blocking hand-over that gives up when the program ends, so that a
    // worker never waits on an interface thread that waits for it.
    RunOnThreadOfAndWait(this, fn, [] { return EngineState().workerRunFlag.load() == 0; });
}

int CMainWindow::OnExternalTrigger(int, int lParam)
{
    if (lParam != 1)
    {
        platform::MessageBox("Invalid trigger signal", Config().m_strModel, platform::kMbOk);
        return 0;
    }
    // The trigger acts on the active channel only; the box's channel number
    // is not used.
    for (int i = 0; i < m_nChannelCount; ++i)
        if (i == m_nActiveChannel)
            if (CChannel* ch = GetChannel(i))
            {
                ch->SetTriggerModeFlags(RunMode::Single);
                ch->SetRunMode(RunMode::Single);
            }
    return 1;
}

void CMainWindow::PostExternalTrigger(int wParam, int lParam)
{
    PostToThreadOf(this, [this, wParam, lParam] { OnExternalTrigger(wParam, lParam); });
}

int CMainWindow::OnRemoteCommand()
{
    // The command hand-shake brings no command of its own: remote mode on
    // the first one.
    ScpiCommandRecord record;
    ScpiOnRemoteCommand(RemoteControl().Registry(), record);
    return 0;
}

int CMainWindow::SendRemoteCommand()
{
    int result = 0;
    RunOnUiThread([this, &result] { result = OnRemoteCommand(); }, true);
    return result;
}

namespace
{
bool IsExternalPreset(int wParam, int lParam)
{
    return wParam == kExternalPresetWParam && lParam == kExternalPresetLParam;
}

// "PRESET <int>,<int>", nothing before, between or after.
bool ParsePresetRequest(std::string_view line, int& wParam, int& lParam)
{
    constexpr std::string_view kWord = "PRESET ";
    if (line.substr(0, kWord.size()) != kWord)
        return false;
    const char* p = line.data() + kWord.size();
    const char* end = line.data() + line.size();
    const auto first = std::from_chars(p, end, wParam);
    if (first.ec != std::errc() || first.ptr == end || *first.ptr != ',')
        return false;
    const auto second = std::from_chars(first.ptr + 1, end, lParam);
    return second.ec == std::errc() && second.ptr == end;
}
} // namespace

std::string CMainWindow::AnswerExternalRequest(const std::string& line)
{
    int wParam = 0, lParam = 0;
    if (!ParsePresetRequest(line, wParam, lParam))
        return "ERROR expected PRESET <wParam>,<lParam>";
    if (!IsExternalPreset(wParam, lParam))
        return "0";
    // Posted, as the message is: the question waits for the user.
    RunOnUiThread([this, wParam, lParam] { OnExternalPreset(wParam, lParam); }, false);
    return "1";
}

void CMainWindow::StartExternalRequests()
{
    if (m_externalRequests)
        return;
    m_externalRequests = platform::LocalRequestServer::Start(
        kExternalRequestName, [this](const std::string& line) { return AnswerExternalRequest(line); });
    if (!m_externalRequests)
        std::fprintf(stderr, "No external preset requests: cannot listen at %s\n",
                     platform::LocalRequestPath(kExternalRequestName).c_str());
}

void CMainWindow::StopExternalRequests()
{
    m_externalRequests.reset();
}

int CMainWindow::OnExternalPreset(int wParam, int lParam)
{
    if (!IsExternalPreset(wParam, lParam))
        return 0;
    // As the System page's Preset key: its confirmation page asks, and OK
    // there presets.
    if (auto* system = qobject_cast<CDlgSystem*>(Panel(PanelClass::CDlgSystem)))
        system->OnPreset();
    return 1;
}

void CMainWindow::OnDeviceChange(bool arrival, const std::string& interfaceName)
{
    if (!IsTriggerBoxInterfaceName(interfaceName))
        return;
    if (arrival)
    {
        EngineState().triggerBoxPresent = OpenTriggerBox() > 0 ? 1 : 0;
        return;
    }
    // Only the box in use is closed when it goes: another interface of the
    // same ids leaving (a box of another version, one beside it) leaves it
    // open.
    if (m_triggerBox.IsOpen() != 1 ||
        interfaceName != HidInterfaceName(CHidTrigger::kVendorId, CHidTrigger::kProductId,
                                          m_triggerBox.GetDevicePath()))
        return;
    // A box that is gone is closed: its reader would wait on a dead device
    // and its handles would stay open until the next arrival.
    m_triggerBox.Close();
    m_nTriggerBoxCount = 0;
    OnTriggerBoxRemoved();
    EngineState().triggerBoxPresent = 0;
}

std::string CMainWindow::HidInterfaceName(uint16_t vendorId, uint16_t productId, const std::string& path)
{
    char ids[32];
    std::snprintf(ids, sizeof(ids), "VID_%04X&PID_%04X", vendorId, productId);
    return std::string("HID#") + ids + "#" + path;
}

void CMainWindow::StartDeviceWatch(int periodMs)
{
    // The system's HID layer sends no notices: the interfaces are listed on
    // a slow timer and every change becomes an arrival or a removal. The
    // first listing is taken at once, so that a box plugged in before the
    // start arrives now.
    m_hidInterfaces.clear();
    PollDeviceChanges();
    if (!m_pDeviceWatch)
    {
        m_pDeviceWatch = new QTimer(this);
        connect(m_pDeviceWatch, &QTimer::timeout, this, &CMainWindow::PollDeviceChanges);
    }
    m_pDeviceWatch->start(periodMs);
}

void CMainWindow::PollDeviceChanges()
{
    std::vector<std::string> now;
    for (const platform::HidDeviceInfo& d : platform::HidReports().List())
        now.push_back(HidInterfaceName(d.vendorId, d.productId, d.path));
    std::sort(now.begin(), now.end());
    now.erase(std::unique(now.begin(), now.end()), now.end());
    std::vector<std::string> gone, arrived;
    std::set_difference(m_hidInterfaces.begin(), m_hidInterfaces.end(), now.begin(), now.end(),
                        std::back_inserter(gone));
    std::set_difference(now.begin(), now.end(), m_hidInterfaces.begin(), m_hidInterfaces.end(),
                        std::back_inserter(arrived));
    m_hidInterfaces = std::move(now);
    for (const std::string& name : gone)
        OnDeviceChange(false, name);
    for (const std::string& name : arrived)
        OnDeviceChange(true, name);
}

void CMainWindow::LayoutSoftKeyColumn()
{
    // While the column is hidden the pages wait just beyond the right edge,
    // still shown for the keys, and the channel windows have its place.
    const int left = m_pClient->width() - g_SoftkeyColumnWidth;
    const int h = m_pClient->height();
    for (CBaseDlg* p : Panels())
        p->setGeometry(left, 0, kSoftkeyColumn, h);
}

void CMainWindow::LayoutDockedWindows(int cx, int cy)
{
    const int w = cx - g_SoftkeyColumnWidth;
    if (Panel(PanelClass::CDlgMainMenu))
        LayoutSoftKeyColumn();
    if (m_pKeyBoard)
        m_pKeyBoard->setGeometry(0, 0, 0, cy);
    if (m_pStatBar)
        m_pStatBar->setGeometry(m_nHardKeyWidth, cy - kStatusBarHeight, w - m_nHardKeyWidth,
                                kStatusBarHeight);
    if (m_pMarkersTable && m_pMarkersTable->isVisible())
        m_pMarkersTable->setGeometry(0, cy - kStatusBarHeight - kTableHeight, w, kTableHeight);
    if (m_pInput && m_pInput->isVisible())
        m_pInput->setGeometry(0, 0, w, kInputBarHeight);
    if (m_pStringInput && m_pStringInput->isVisible())
        m_pStringInput->setGeometry(0, 0, w, kStringInputHeight);
    for (QWidget* t :
         {m_pTableSeg.data(), m_pTableLimit.data(), m_pTableRipple.data(), m_pTableCalKit.data()})
        if (t)
            t->setGeometry(0, cy - kStatusBarHeight - kTableHeight, w, kTableHeight);
    ArrangeChannels();
}

bool CMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pClient && event->type() == QEvent::Resize)
    {
        const QSize size = static_cast<QResizeEvent*>(event)->size();
        LayoutDockedWindows(size.width(), size.height());
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
}

void CMainWindow::changeEvent(QEvent* event)
{
    // Activation clears a pending re-activation.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_bReactivatePending = 0;
    QMainWindow::changeEvent(event);
}

void CMainWindow::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_nKnobTimer)
        OnTimer(kKnobTimerId);
    else
        QMainWindow::timerEvent(event);
}

void CMainWindow::UpdateWindowTitle()
{
    const std::string range = " " + CUtils::FormatSignedFrequency(Instrument().minFrequency) + " - " +
                              CUtils::FormatSignedFrequency(Instrument().maxFrequency) + " ";
    InstrumentTitleBase = Config().m_strModel + range;
    std::string title = InstrumentTitleBase + CStateIniFile::LoadResString(StringId::NetworkAnalyzer);
    if (g_DemoMode)
        title += " (Simulation Mode)";
    setWindowTitle(QString::fromStdString(title));
}

std::string CMainWindow::ConnectionStatusText() const
{
    return CStateIniFile::LoadResString(Instrument().connected ? StringId::Ready : StringId::Connecting);
}

void CMainWindow::ShowConnectionStatus()
{
    auto* bar = qobject_cast<CDlgStatBar*>(m_pStatBar.data());
    if (!bar)
        return;
    bar->SetPaneText(statpane::Ready, ConnectionStatusText());
    bar->SetPaneTextColor(statpane::Ready, Instrument().connected ? QColor(0, 0, 0) : QColor(180, 0, 0));
    bar->SetPaneBkColor(statpane::Ready,
                        Instrument().connected ? QColor(120, 120, 120) : QColor(225, 225, 225));
}

void CMainWindow::HardKeyStripWidthChanged(int width)
{
    m_nHardKeyWidth = width;
    LayoutDockedWindows(m_pClient->width(), m_pClient->height());
}
