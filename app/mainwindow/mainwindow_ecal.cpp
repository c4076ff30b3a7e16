// The main window's side of the electronic calibration: the host its
// monitor and processes work through, started with the pages and stopped
// at shut-down.

#include <algorithm>

#include "app/mainwindow/mainwindow.h"
#include "calibration/ecalprocess.h"
#include "engine/measurethread.h"
#include "menus/calibration/dlgcalecal.h"
#include "menus/common/menuhost.h"
#include "model/instrumentvalues.h"
#include "ui/dlgstatbar.h"

namespace
{
// Passes the calibration code's questions and requests on to whatever holds the answer: the window
// for channels and trigger, the menu host for kits and status panes, the engine state for the two
// calibration flags. StartEcal registers the adapter before the connect monitor starts, and
// StopEcal takes the two steps back in reverse order. The adapter holds only a reference, so the
// window must outlive its use.
class CEcalHostOfDlg final : public IEcalHost
{
  public:
    explicit CEcalHostOfDlg(CMainWindow& dlg) : m_dlg(dlg) {}

    CChannel* GetChannel(int index) override { return m_dlg.GetChannel(index); }
    CCalKit* GetCalKit(int index) override { return MenuHost().GetCalKit(index); }
    int GetTriggerSource() override { return m_dlg.GetTriggerSource(); }
    void SignalTrigSingle() override { m_dlg.SignalTrigSingle(); }
    void SetStatusPane(int pane, int shown) override { MenuHost().SetPaneState(pane, shown); }
    bool IsMeasurementRunning() override { return MenuHost().IsMeasurementRunning(); }
    int GetActiveChannel() override { return m_dlg.GetActiveChannel(); }
    // A recorded count of 0 comes back as 1 and 8 as 4, so callers can rely on 1 to 4.
    int GetAnalyzerPortCount() override { return std::clamp(Instrument().portCount, 1, 4); }
    void SetEcalStatusText(const std::string& text) override { MenuHost().SetPaneText(statpane::Ecal, text); }
    void SetEcalStatusState(int state) override { MenuHost().SetPaneState(statpane::Ecal, state); }
    // The keys' rules read whether a process runs.
    void EnableEcalButtons(int) override { ::RefreshEcalPages(); }
    // The leading :: picks the free function; without it the method would call itself without end.
    void RefreshEcalPages() override { ::RefreshEcalPages(); }
    void ResetOpcTaskEnd() override { m_dlg.ResetOpcTaskEnd(); }
    void SignalOpcTaskEnd() override { m_dlg.SignalOpcTaskEnd(); }
    void SetEcalRunning(int channel) override { EngineState().ecalRunning = channel; }
    void SetEcalRemotePending(int on) override { EngineState().remoteCalFlag = on; }

  private:
    CMainWindow& m_dlg;
};
} // namespace

void CMainWindow::StartEcal()
{
    // A repeated start reuses the adapter, so a pointer registered earlier stays valid.
    if (!m_ecalHost)
        m_ecalHost = std::make_shared<CEcalHostOfDlg>(*this);
    SetEcalHost(m_ecalHost.get());
    EcalStartConnectMonitor(*m_ecalHost);
}

void CMainWindow::StopEcal()
{
    EcalStopConnectMonitor();
    SetEcalHost(nullptr);
}
