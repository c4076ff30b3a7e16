// What remote commands reach of the main window: its channels, the active
// channel and trace, the preset with its hand-shake and the switch into
// remote mode. The transports and the rest of the host are the remote
// control's.
#include <mutex>

#include "app/globals.h"
#include "app/orvixdlg.h"
#include "model/graphdlgcontainer.h"
#include "remote/remotecontrol.h"
#include "remote/scpiapphost.h"
#include "ui/softkeynav.h"

class CMainScpiHost : public CScpiAppHost
{
  public:
    explicit CMainScpiHost(COrvixDlg& dlg) : m_dlg(dlg) {}

    int GetChannelCount() const override { return m_dlg.GetChannelCount(); }
    int GetActiveChannel() const override { return m_dlg.GetActiveChannel(); }
    int GetActiveTrace(int) const override { return m_dlg.GetActiveTrace(); }
    std::vector<double> GetStimulus(int channel) const override
    {
        CGraphDlgContainer* ch = m_dlg.GetChannel(channel);
        if (!ch)
            return {};
        std::lock_guard lock(TraceDataCritSect);
        const double* stimulus = ch->GetStimulusArray();
        return std::vector<double>(stimulus, stimulus + ch->GetStimulusPointCount());
    }
    void Preset() override
    {
        // The preset parks the measurement thread and touches windows: it
        // runs on the interface thread, and completes the operation after.
        RunOnUiThread([this] { m_dlg.Preset(); });
        SignalOpcTaskEnd();
    }
    void EnterRemoteMode() override
    {
        RunOnUiThread([this] {
            CSoftKeyNav::Instance().HideActivePanel();
            if (QWidget* system = m_dlg.Panel(PanelClass::CDlgSystem))
                m_dlg.ShowSoftkeyPanel(system);
            else
                m_dlg.ShowSoftkeyPanel(PanelClass::CDlgMainMenu);
        });
    }

  private:
    COrvixDlg& m_dlg;
};

void COrvixDlg::InstallRemoteHost()
{
    if (!m_remoteHost)
        m_remoteHost = std::make_unique<CMainScpiHost>(*this);
    ScpiSetHost(m_remoteHost.get());
}

void COrvixDlg::ReleaseRemoteHost()
{
    if (!m_remoteHost)
        return;
    m_remoteHost->BeginShutdown();
    if (&ScpiHost() == m_remoteHost.get())
        ScpiSetHost(nullptr);
}
