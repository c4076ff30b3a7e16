// What the menu pages and their setters reach of the main window: its
// channels, the active channel, the trigger source and settings with the
// request flags the measurement thread serves, the status bar, the text
// entry and the channel arrangement. Everything else keeps the menu host's
// own defaults.
#include <QDesktopServices>
#include <QGuiApplication>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "app/mainwindow/mainwindow.h"
#include "core/appconfig.h"
#include "core/datapath.h"
#include "engine/measurethread.h"
#include "menus/common/menuhost.h"
#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpihost.h"
#include "ui/dlgstatbar.h"
#include "ui/dlgstringinput.h"
#include "ui/qtbeeper.h"
#include "ui/qtprintspooler.h"
#include "ui/screenimage.h"
#include "ui/simplefiledialog.h"

// Hands the pages' requests on to the main window. Work on widgets mostly goes through
// RunOnUiThread, with lambdas that capture their arguments by value, so it does not depend on the
// caller's variables still existing when it runs.
class CMainMenuHost : public CMenuHost
{
  public:
    explicit CMainMenuHost(CMainWindow& dlg) : m_dlg(dlg) {}

    int GetChannelCount() const override { return m_dlg.GetChannelCount(); }
    CChannel* GetChannel(int index) const override { return m_dlg.GetChannel(index); }
    int GetActiveChannel() const override { return m_dlg.GetActiveChannel(); }
    void SetActiveChannelTrace(int channel, int trace) override
    {
        m_dlg.RunOnUiThread([this, channel, trace] { m_dlg.SetActiveChannelTrace(channel, trace); }, true);
    }
    void RunOnUiThread(const std::function<void()>& fn) override { m_dlg.RunOnUiThread(fn, true); }

    int GetTriggerSource() const override { return m_dlg.GetTriggerSource(); }
    void SetTriggerSource(int source) override { m_dlg.SetTriggerSource(source); }
    // This and the other accessors that return references give out the live objects, not copies:
    // what a page stores there is what the window or the engine sees, with no setter in between.
    // The settings record comes with its own mutex and request flag.
    std::array<uint8_t, 16>& TriggerSettingsRecord() override { return m_dlg.TriggerSettingsRecord(); }
    std::mutex& TriggerSettingsLock() override { return m_dlg.TriggerSettingsLock(); }
    std::atomic<int>& TriggerSettingsPending() override { return m_dlg.Requests().triggerSettings; }
    // A Manual trigger the measurement thread takes with the next wake-up.
    std::atomic<int>& TriggerPending() override { return EngineState().triggerFired; }
    RelaxedAtomic<int>& ActiveChannelTrigger() override { return m_dlg.TriggerScopeRef(); }
    void SignalTrigSingle() override { m_dlg.SignalTrigSingle(); }
    RelaxedAtomic<int>& MaximizeChannel() override { return m_dlg.MaximizeChannelRef(); }
    std::atomic<int>& PowerTestRequest() override { return m_dlg.Requests().powerTest; }
    int GetChannelLayout() const override { return m_dlg.GetChannelLayout(); }
    void SetChannelLayout(int layout) override { m_dlg.SetChannelLayout(layout); }
    void SetChannelCount(int n) override
    {
        m_dlg.RunOnUiThread([this, n] { m_dlg.SetChannelCount(n); }, true);
    }
    // The screens attached now; the first is the main screen.
    int MonitorCount() const override { return m_dlg.Monitors().GetCount(); }
    void RescanMonitors() override
    {
        m_dlg.RunOnUiThread([this] { m_dlg.RescanMonitors(); }, true);
    }
    void ShowSplitScreenSetup() override
    {
        m_dlg.RunOnUiThread([this] { m_dlg.ShowSplitScreenSetup(); }, false);
    }
    int OpenTriggerBox() override { return m_dlg.OpenTriggerBox(); }

    // The base class is called first and in every case; the bar follows only if it exists. A call
    // made without a status bar therefore still reaches the base.
    void SetPaneText(int pane, const std::string& text) override
    {
        CMenuHost::SetPaneText(pane, text);
        if (auto* bar = qobject_cast<CDlgStatBar*>(m_dlg.StatusBar()))
            bar->SetPaneText(pane, text);
    }
    void SetPaneState(int pane, int state) override
    {
        CMenuHost::SetPaneState(pane, state);
        if (auto* bar = qobject_cast<CDlgStatBar*>(m_dlg.StatusBar()))
            bar->SetPaneState(pane, state);
    }

    // Asks for a text and passes it to confirm. Without a string input panel nothing opens and
    // confirm is not called.
    void ShowStringInput(const std::string& title, std::function<void(const std::string&)> confirm) override
    {
        m_dlg.RunOnUiThread(
            [this, title, confirm = std::move(confirm)]
            {
                auto* text = qobject_cast<CDlgStringInput*>(m_dlg.StringInput());
                if (!text)
                    return;
                // A panel open for another text (a state key's name, a
                // kit's label, another channel's title) gives way to this
                // one, its text unapplied: the panel shows what Enter sets.
                m_dlg.HideStringInput();
                // Mode 0 offers the text applied last (the panel keeps it).
                text->SetMode(0);
                // The target is set before the panel is shown, so Enter reaches this caller's
                // confirm and not that of the previous one. The first function, which supplies the
                // starting text, returns an empty string here.
                text->SetModeTarget(0, {[](int) { return std::string(); },
                                        [confirm](int, const std::string& entered)
                                        {
                                            // Calling an empty std::function throws, so a caller
                                            // may pass none and the text is then dropped.
                                            if (confirm)
                                                confirm(entered);
                                        }});
                m_dlg.ShowStringInput(title, 0);
            },
            false);
    }
    // Like ShowStringInput, but the caller chooses the mode and supplies the starting text. That
    // text comes from a function called when the panel asks for it, so it is current at that
    // moment and not at the time of this call.
    void ShowTextEntry(int mode, const std::string& title, std::function<std::string()> initial,
                       std::function<void(const std::string&)> confirm) override
    {
        m_dlg.RunOnUiThread(
            [this, mode, title, initial = std::move(initial), confirm = std::move(confirm)]
            {
                auto* text = qobject_cast<CDlgStringInput*>(m_dlg.StringInput());
                if (!text)
                    return;
                m_dlg.HideStringInput();
                text->SetMode(mode);
                // A missing initial function gives an empty starting text instead of an exception.
                text->SetModeTarget(mode, {[initial](int) { return initial ? initial() : std::string(); },
                                           [confirm](int, const std::string& entered)
                                           {
                                               if (confirm)
                                                   confirm(entered);
                                           }});
                m_dlg.ShowStringInput(title, mode);
            },
            false);
    }
    std::string CalKitFolder() const override { return Config().m_strCalKitFolder; }
    // Returns the folder without its closing slash, so "/opt/app/" becomes "/opt/app". Only one
    // slash is cut, and the setting itself is unchanged because the work is done on a copy.
    std::string ProgramFolder() const override
    {
        std::string folder = Config().m_strProgramFolder;
        if (!folder.empty() && folder.back() == '/')
            folder.pop_back();
        return folder;
    }
    void RequestRelaunch() override
    {
        // The flag is set before the close is queued, so it is already up when the window closes.
        // The queued call lets the key handler that asked for the relaunch return first.
        g_RelaunchRequested = 1;
        QMetaObject::invokeMethod(
            &m_dlg, [this] { m_dlg.close(); }, Qt::QueuedConnection);
    }
    void HideStringInput() override
    {
        m_dlg.RunOnUiThread([this] { m_dlg.HideStringInput(); }, false);
    }
    void ShowSegmentTable(bool show) override
    {
        m_dlg.RunOnUiThread([this, show] { m_dlg.ShowSegmentTable(show); }, false);
    }
    void LayoutChannels() override
    {
        m_dlg.RunOnUiThread([this] { m_dlg.ArrangeChannels(); }, false);
    }

    // ---- system pages
    void ShowOkPanel(const std::string& title, CBaseDlg* returnPage) override
    {
        m_dlg.ShowOkPanel(title, returnPage);
    }
    bool Preset() override { return m_dlg.PresetAtKeys(); }
    void OpenAboutBox() override { m_dlg.OpenAboutBox(); }
    void Minimize() override { m_dlg.showMinimized(); }
    void ShowProgramWindow(bool show) override
    {
        m_dlg.RunOnUiThread([this, show] { show ? m_dlg.showNormal() : m_dlg.hide(); }, true);
    }
    void ConfirmExit() override { m_dlg.ConfirmExit(); }
    int GetRefSource() const override { return m_dlg.GetRefSource(); }
    int GetRecoupFlag() const override { return m_dlg.GetRecoupFlag(); }
    void SetRecoupFlag(int flag) override
    {
        // The value is stored before the request is raised, so whoever serves the request finds
        // the new flag.
        m_dlg.SetRecoupFlag(flag);
        EngineState().calRecoupRequest = 1;
    }
    bool IsRemoteMode() const override { return RemoteModeFlag != 0; }
    void ClearRemoteMode() override
    {
        // Cleared before ShowRemoteState is called, so a display drawn from the flag shows the new
        // state.
        RemoteModeFlag = 0;
        m_dlg.ShowRemoteState();
    }
    void LeaveRemoteControl() override { ScpiHost().RemoteControlLocal(); }
    std::string SysConfigPath() const override { return Config().SysConfigPath(); }
    std::vector<std::string> MediaRoots() const override { return RemovableMediaRoots(); }
    void ShowFileManager() override
    {
        // The window may not exist, in which case showing or hiding it does nothing.
        if (QWidget* w = m_dlg.Child(ChildWindow::FileManager))
        {
            w->show();
            w->setFocus();
        }
    }
    void HideFileManager() override
    {
        if (QWidget* w = m_dlg.Child(ChildWindow::FileManager))
            w->hide();
    }
    void ShowMultiStationSetting() override
    {
        if (QWidget* w = m_dlg.Child(ChildWindow::MultiStation))
        {
            // showNormal also brings back a minimized window, and raise puts it above the others.
            w->showNormal();
            w->raise();
        }
    }
    int CapacityInForce() const override { return Config().m_nChannelTrace; }
    // The window is given as the timer's context, so Qt drops the call if the window is destroyed
    // before it runs.
    void ShutdownInstrument() override
    {
        // The shut-down destroys the pages: not under the key that asked for it.
        QTimer::singleShot(0, &m_dlg, [this] { m_dlg.ShutdownInstrument(); });
    }
    bool SaveScreenImage(const std::string& path) override { return m_dlg.SaveScreenImage(path); }
    std::string SaveScreenBitmap() override
    {
        // The file name is appended to the setting as stored, not to ProgramFolder(), which has
        // the closing slash cut off. An empty string reports that the image was not saved.
        return m_dlg.SaveScreenBitmap() ? Config().m_strProgramFolder + kScreenBitmapFile : std::string();
    }
    bool& InvertImage() override { return CMainWindow::InvertImage(); }
    // Returns the chosen path, or an empty string when the dialog is not accepted. The folder and
    // the suggested name are set before it opens.
    std::string AskSavePath(const std::string& folder, const std::string& name, const std::string& defaultExt,
                            const std::string& filters) override
    {
        CSimpleFileDialog dialog(false, defaultExt, name, filters, &m_dlg);
        dialog.setDirectory(QString::fromStdString(folder));
        dialog.selectFile(QString::fromStdString(name));
        return dialog.DoModal() == 1 ? dialog.GetPathName() : std::string();
    }
    // The first argument, true here and false in AskSavePath, makes this an open dialog. It has no
    // parent window and starts without a suggested name.
    std::string AskOpenPath(const std::string& filters) override
    {
        CSimpleFileDialog dialog(true, "", "", filters, nullptr);
        return dialog.DoModal() == 1 ? dialog.GetPathName() : std::string();
    }
    std::string JpgFolder() const override { return Config().m_strJpgFolder; }
    void OpenImageViewer(const std::string& path) override
    {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
    }
    std::atomic<int>& PortExtensionRequest() override { return m_dlg.Requests().portExtension; }
    std::atomic<uint32_t>& PortExtensionServed() override { return m_dlg.Requests().portExtensionServed; }
    std::atomic<uint32_t>& PortExtensionFailed() override { return m_dlg.Requests().portExtensionFailed; }
    // An index above 32 gives null without asking the window: 32 is still passed on, 33 is not.
    CCalKit* GetCalKit(int index) override { return index <= 32 ? m_dlg.GetCalKit(index) : nullptr; }
    // All three have to hold: the engine is started, its worker has its run flag set, and the link
    // is connected. A running worker without a link therefore counts as not measuring.
    bool IsMeasurementRunning() const override
    {
        return m_dlg.EngineRunning() && EngineState().workerRunFlag.load() != 0 &&
               EngineState().linkConnected.load() != 0;
    }
    void ShowCalProgress(bool show, const std::string& text) override
    {
        m_dlg.RunOnUiThread([this, show, text] { m_dlg.ShowCalProgress(show, text); }, false);
    }
    double GetSystemZ0() const override { return m_dlg.GetSystemZ0(); }
    void SetSystemZ0(double z0) override { m_dlg.SetSystemZ0(z0); }

  private:
    // A reference, so the window has to outlive this object. It does, as the window itself owns
    // the host through m_menuHost.
    CMainWindow& m_dlg;
};

// Can be called more than once: the host is created only the first time, and later calls register
// the same object again.
void CMainWindow::InstallMenuHost()
{
    if (!m_menuHost)
        m_menuHost = std::make_unique<CMainMenuHost>(*this);
    // Only a plain pointer is passed on; ownership stays with m_menuHost.
    SetMenuHost(m_menuHost.get());
    // The Print page prints through the desktop's print system.
    static CQtPrintSpooler spooler;
    // The platform layer receives just an address, so the spooler and the beeper are static: as
    // locals they would be gone when this method returns.
    platform::SetPrintSpooler(&spooler);
    static CQtBeeper beeper;
    platform::SetBeeper(&beeper);
}
