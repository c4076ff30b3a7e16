// What remote commands reach of the main window: its channels, the active
// channel and trace, the pages and status panes that show what a command
// changed, the preset with its hand-shake, the end of a remote abort, the RF
// output and the reference source, and the switch into remote mode and the
// front-panel takeover. The transports and the rest of the host are the
// remote control's.
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "app/mainwindow/mainwindow.h"
#include "app/mainwindow/remotecontrol.h"
#include "app/mainwindow/scpiapphost.h"
#include "core/globals.h"
#include "core/strings.h"
#include "menus/common/menuhost.h"
#include "menus/common/pagehooks.h"
#include "menus/common/pages.h"
#include "menus/response/dlgannotation.h"
#include "menus/response/dlgbandwidthsearch.h"
#include "menus/response/dlgdisplay.h"
#include "menus/response/dlgdisplay_pages.h"
#include "menus/response/dlgmarkerfunctions.h"
#include "menus/response/dlgmarkers.h"
#include "menus/response/dlgmarkersearch.h"
#include "menus/response/dlgmarkerstatistics.h"
#include "menus/response/dlgscale.h"
#include "menus/system/dlgsystem.h"
#include "menus/system/dlgtrigger.h"
#include "model/channelsweepparameter.h"
#include "model/channel.h"
#include "ops/saverecallhost.h"
#include "platform/inputlock.h"
#include "plot/channelwnd.h"
#include "remote/commands/scpimeasure.h"
#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpierrorqueue.h"
#include "ui/basedlg.h"
#include "ui/dlgmainmenu.h"
#include "ui/dlgstatbar.h"
#include "ui/help.h"
#include "ui/inputlockfilter.h"
#include "ui/softkeynav.h"

namespace
{
// The tool windows a takeover closes, found by their exact titles, so that
// no dialog of the front panel stays open under the client's commands; the
// Help and About boxes are found by the titles they were given.
constexpr const char* kClosedOnTakeover[] = {
    "File Manage", "Date and Time Properties", "Add Printer Wizard", "Open", "Save As", "Update", "Print",
    "Print Properties",
};
// More modal windows than are ever open at once, one above the other.
constexpr int kMaxModalWindows = 16;
// Hidden rather than closed: it keeps its settings for the next time.
constexpr const char* kHiddenOnTakeover = "Network Setup";

void CloseToolWindows()
{
    std::vector<std::string> closed(std::begin(kClosedOnTakeover), std::end(kClosedOnTakeover));
    closed.push_back(LoadResString(StringId::Help));
    if (!g_AboutBoxTitle.empty())
        closed.push_back(g_AboutBoxTitle);
    for (QWidget* w : QApplication::topLevelWidgets())
    {
        if (!w->isVisible())
            continue;
        const std::string title = w->windowTitle().toStdString();
        if (title == kHiddenOnTakeover)
            w->hide();
        else if (std::find(closed.begin(), closed.end(), title) != closed.end())
            w->close();
    }
    // An open drop-down of the menu bar (or any other pop-up) takes every
    // click and key for itself, and the lock lets none of them reach it: it
    // would stay above the Local key for good.
    for (int left = kMaxModalWindows; left > 0; --left)
    {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup)
            break;
        popup->close();
        if (QApplication::activePopupWidget() == popup)
            break;
    }
    // A modal window of any other title (the macro list, its editor, a
    // question) would keep the Local key out of reach under the takeover's
    // lock, which lets nothing reach that window: it ends as cancelled.
    for (int left = kMaxModalWindows; left > 0; --left)
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        if (QApplication::activeModalWidget() == modal)
            break;
    }
}

// The pages a remote command names when it asks for a refresh; an open page
// then shows the remote change. Several pages share one name.
struct RemotePage
{
    const char* name;
    PanelClass panel;
    bool onlyWhenShown;
};
// The docked table a page fills: while it shows, its rows follow a remote
// change also when its page is not on screen.
std::optional<TableView> TableOfPage(PanelClass page)
{
    switch (page)
    {
    case PanelClass::CDlgSweepSetup_SegTable:
        return TableView::Segment;
    case PanelClass::CDlgAnalysis_LimitTest_EditLimitLine:
        return TableView::Limit;
    case PanelClass::CDlgAnalysis_RippleLimit_EditRippleLimit:
        return TableView::Ripple;
    default:
        return std::nullopt;
    }
}

constexpr RemotePage kRemotePages[] = {
    {"Average", PanelClass::CDlgAverage, false},
    {"Stimulus", PanelClass::CDlgStimulus, false},
    {"SweepSetup", PanelClass::CDlgSweepSetup, false},
    {"SweepType", PanelClass::CDlgSweepSetup_SweepType, false},
    {"SegmentTable", PanelClass::CDlgSweepSetup_SegTable, true},
    {"SegmentTableFile", PanelClass::CDlgSweepSetup_SegTable, false},
    // The pages that fill the docked tables, also while they are hidden.
    {"SegmentTableRows", PanelClass::CDlgSweepSetup_SegTable, false},
    {"LimitTableRows", PanelClass::CDlgAnalysis_LimitTest_EditLimitLine, false},
    {"RippleTableRows", PanelClass::CDlgAnalysis_RippleLimit_EditRippleLimit, false},
    {"SaveChannel", PanelClass::CDlgSave_Channel, false},
    {"SaveType", PanelClass::CDlgSave_Type, false},
    {"SaveType", PanelClass::CDlgSave, false},
    {"Touchstone", PanelClass::CDlgSave_Snp, false},
    {"TouchstoneFormat", PanelClass::CDlgSave_Snp_Format, false},
    {"Power", PanelClass::CDlgSweepSetup_Power, false},
    {"PowerRange", PanelClass::CDlgSweepSetup_Power_Range, false},
    {"Trigger", PanelClass::CDlgTrigger, false},
    {"TriggerSource", PanelClass::CDlgTrigger_Source, false},
    {"Format", PanelClass::CDlgFormat, false},
    {"Format", PanelClass::CDlgFormat_Polar, false},
    {"Format", PanelClass::CDlgFormat_Smith, false},
    {"Display", PanelClass::CDlgDisplay, false},
    {"Display", PanelClass::CDlgDisplay_NumOfTraces, true},
    {"Display", PanelClass::CDlgDisplay_Display, true},
    {"Display", PanelClass::CDlgDisplay_DataMath, true},
    {"Scale", PanelClass::CDlgScale, false},
    {"ActiveTraceChannel", PanelClass::CDlgDisplay_ActiveTraceChannel, false},
    {"MainMenu", PanelClass::CDlgMainMenu, false},
    {"Analysis", PanelClass::CDlgAnalysis, false},
    {"LimitTest", PanelClass::CDlgAnalysis_LimitTest, false},
    {"LimitEdit", PanelClass::CDlgAnalysis_LimitTest_EditLimitLine, true},
    {"LimitOffset", PanelClass::CDlgAnalysis_LimitTest_LimitLineOffset, false},
    {"RippleLimit", PanelClass::CDlgAnalysis_RippleLimit, false},
    {"RippleEdit", PanelClass::CDlgAnalysis_RippleLimit_EditRippleLimit, true},
    {"Conversion", PanelClass::CDlgAnalysis_Conversion, true},
    {"Conversion", PanelClass::CDlgAnalysis_Conversion_Function, true},
    {"TimeDomain", PanelClass::CDlgAnalysis_TimeDomain, false},
    {"TimeDomain", PanelClass::CDlgAnalysis_TimeDomain_Type, false},
    {"TimeDomain", PanelClass::CDlgAnalysis_TimeDomain_Window, false},
    {"Gating", PanelClass::CDlgAnalysis_Gating, false},
    {"Gating", PanelClass::CDlgAnalysis_Gating_Shape, false},
    {"Calibration", PanelClass::CDlgCalibration, false},
    {"CalKit", PanelClass::CDlgCalibration_CalKit, false},
    {"EditCalKit", PanelClass::CDlgCalibration_EditCalKit, false},
    {"DefineSTDs", PanelClass::CDlgCalibration_EditCalKit_DefineSTDs, false},
    {"CalMultiPort", PanelClass::CDlgCalibration_Calibrate_Full3PortCal, false},
    {"CalMultiPort", PanelClass::CDlgCalibration_Calibrate_Full4PortCal, false},
    {"PortExtensions", PanelClass::CDlgCalibration_PortExtensions, false},
    {"PortExtensions", PanelClass::CDlgCalibration_PortExtensions_Loss, false},
    {"PortExtensions", PanelClass::CDlgCalibration_PortExtensions_Auto, false},
    {"AutoPortExtension", PanelClass::CDlgCalibration_PortExtensions_Auto, false},
    {"Fixture", PanelClass::CDlgAnalysis_Fixture, false},
    {"Fixture", PanelClass::CDlgAnalysis_Fixture_SelectPort, false},
    {"Fixture", PanelClass::CDlgAnalysis_Fixture_PortZconversion, false},
    {"Fixture", PanelClass::CDlgAnalysis_Fixture_DeEmbed, false},
    {"Fixture", PanelClass::CDlgAnalysis_Fixture_DeEmbed_SelectType, false},
    {"Fixture", PanelClass::CDlgAnalysis_Fixture_Topology, false},
    {"Fixture", PanelClass::CDlgAnalysis_Fixture_Topology_Device, false},
    {"Fixture", PanelClass::CDlgAnalysis_Fixture_Topology_Port, false},
    {"Fixture", PanelClass::CDlgAnalysis_Fixture_PortMatch, false},
    {"Fixture", PanelClass::CDlgAnalysis_Fixture_PortMatch_SelectCircuit, false},
    {"Fixture", PanelClass::CDlgAnalysis_Fixture_DiffMatch, false},
    {"Fixture", PanelClass::CDlgAnalysis_Fixture_DiffMatch_SelectCircuit, false},
    {"Fixture", PanelClass::CDlgAnalysis_Fixture_DiffZconversion, false},
    {"Fixture", PanelClass::CDlgAnalysis_Fixture_CmnZconversion, false},
    {"Fixture", PanelClass::CDlgAnalysis_Fixture_DeEmbedSnp, false},
    {"Fixture", PanelClass::CDlgAnalysis_Fixture_DeEmbedSnp_Topology, false},
    {"Fixture", PanelClass::CDlgAnalysis_Fixture_DeEmbedSnp_Topology_Select, false},
    {"Fixture", PanelClass::CDlgAnalysis_Fixture_DeEmbedSnp_Topology_TypeNwk, false},
    {"Fixture", PanelClass::CDlgAnalysis_Fixture_DeEmbedSnp_Topology_PortBc, false},
    {"Fixture", PanelClass::CDlgAnalysis_Fixture_DeEmbedSnp_Topology_PortA, false},
};

// The refreshes the pages ask of the pages above their own
// (menus/common/pagehooks.h), which a remote command asks by the hook's name.
struct RemoteHook
{
    const char* name;
    PageHook hook;
};
constexpr RemoteHook kRemoteHooks[] = {
    {"DisplayPage", PageHook::DisplayPage},
    {"SearchRangePages", PageHook::SearchRangePages},
};

// Refreshes by the pages' own functions: the marker pages, which follow the
// active marker of the active trace, the value lines of the Scale page, and
// single pages of a name the table above gives to several.
void ShowRunPane()
{
    if (CDlgTrigger* trigger = Pages::Find<CDlgTrigger>())
        OnWidgetThread(trigger, [] { CDlgTrigger::UpdateMeasPane(); });
}

struct RemoteRefresh
{
    const char* name;
    void (*refresh)();
};
constexpr RemoteRefresh kRemoteRefreshes[] = {
    {"Markers", [] { CDlgMarkers::RefreshMarkerPages(); }},
    {"MarkerSearch", [] { CDlgMarkerSearch::UpdateKeys(); }},
    {"MarkerFunctions", [] { CDlgMarkerFunctions::UpdateKeys(); }},
    {"BandwidthSearch", [] { CDlgMarkers_Math_BandwidthSearch::UpdateKeys(); }},
    {"Statistics", [] { RefreshIfVisible(Pages::Find<CDlgMarkers_Math_Statistics>()); }},
    {"ScaleValues", [] { CDlgScale::RefreshValueKeys(); }},
    {"DisplayKeys", [] { RefreshKeysOf(Pages::Find<CDlgDisplay>()); }},
    {"DisplayMode", [] { RefreshKeysOf(Pages::Find<CDlgDisplay_Display>()); }},
    {"Annotation",
     []
     {
         RefreshKeysOf(Pages::Find<CDlgMarkerFunctions_Annotation>());
         RefreshKeysOf(Pages::Find<CDlgMarkerFunctions_Annotation_Align>());
     }},
    // A run mode set remotely shows in the status bar as a key's does.
    {"Trigger", ShowRunPane},
    {"RunPane", ShowRunPane},
};
// The status bar's remote pane: the remote state and the key that gives the
// panel back to the user.
constexpr const char* kRemoteTakeoverText = "Remote Control: press Local to return to local";
constexpr const char* kRemoteModeText = "Remote: press System > Remote to return to local";
} // namespace

class CMainScpiHost : public CScpiAppHost
{
  public:
    explicit CMainScpiHost(CMainWindow& dlg) : m_dlg(dlg) {}

    double SystemZ0() const override { return m_dlg.GetSystemZ0(); }
    int GetChannelCount() const override { return m_dlg.GetChannelCount(); }
    int GetActiveChannel() const override { return m_dlg.GetActiveChannel(); }
    CChannel* GetChannelModel(int channel) override { return m_dlg.GetChannel(channel); }
    int GetActiveTrace(int channel) const override
    {
        if (channel == m_dlg.GetActiveChannel())
            return m_dlg.GetActiveTrace();
        const CChannel* ch = m_dlg.GetChannel(channel);
        return ch ? ch->GetActiveTrace() : 0;
    }
    void SetActiveChannelTrace(int channel, int trace) override
    {
        // The switch repaints the channel windows and the open page.
        RunOnUiThread([this, channel, trace] { m_dlg.SetActiveChannelTrace(channel, trace); });
    }
    // The one trigger source the Trigger Source page and the measurement
    // thread read, with or without a measurement thread.
    int GetTriggerSource() const override { return m_dlg.GetTriggerSource(); }
    void SetTriggerSource(int source) override { m_dlg.SetTriggerSource(source); }
    void RefreshPage(const char* page) override
    {
        for (const RemoteHook& h : kRemoteHooks)
            if (std::strcmp(h.name, page) == 0)
                RunPageHook(h.hook);
        for (const RemotePage& p : kRemotePages)
            if (std::strcmp(p.name, page) == 0)
                if (auto* dlg = qobject_cast<CBaseDlg*>(m_dlg.Panel(p.panel)))
                {
                    if (!p.onlyWhenShown)
                        RefreshKeysOf(dlg);
                    else if (const auto table = TableOfPage(p.panel))
                        OnWidgetThread(dlg,
                                       [dlg, window = &m_dlg, view = *table]
                                       {
                                           if (!dlg->isHidden() || window->IsTableViewVisible(view))
                                               dlg->RefreshKeys();
                                       });
                    else
                        RefreshIfVisible(dlg);
                }
        for (const RemoteRefresh& r : kRemoteRefreshes)
            if (std::strcmp(r.name, page) == 0)
                r.refresh();
    }
    std::vector<double> GetStimulus(int channel) const override
    {
        CChannel* ch = m_dlg.GetChannel(channel);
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
        bool done = true;
        RunOnUiThread([this, &done] { done = m_dlg.Preset(); });
        if (!done)
            ScpiPushError(-200, kMeasurementBusyText);
        SignalOpcTaskEnd();
    }
    void AbortSweeps() override
    {
        RunOnUiThread(
            [this]
            {
                CScpiAppHost::AbortSweeps();
                for (int i = 0; i < m_dlg.GetChannelCount(); ++i)
                    if (CChannelWnd* w = m_dlg.GetChannelWindow(i))
                        w->SetStatusBarBusy(0);
                if (CDlgStatBar* bar = StatusBar())
                    bar->SetPaneText(statpane::Meas, LoadResString(StringId::Meas));
            });
    }
    void ApplyRfOutput(bool on) override
    {
        if (CDlgStatBar* bar = StatusBar())
            bar->SetPaneState(statpane::RfOff, on ? 0 : 1);
        CScpiAppHost::ApplyRfOutput(on);
        // The measurement thread sends the sweep again.
        if (CChannel* first = m_dlg.GetChannel(0))
            first->GetSweepParameters()->SetChanged(1);
        RefreshPage("Power");
    }
    int GetRefSource() const override { return m_dlg.GetRefSource(); }
    void SetRefSource(int source) override
    {
        // The measurement thread sends it to the instrument between sweeps.
        m_dlg.SetRefSource(source);
        // The pane reads "EXT Ref": it shows while the external reference is
        // in use, as the Misc Setup page and preset leave it.
        if (CDlgStatBar* bar = StatusBar())
            bar->SetPaneState(statpane::ExtRef, source == 1 ? 1 : 0);
    }
    void RemoteControlEnter() override
    {
        CScpiAppHost::RemoteControlEnter();
        if (!IsRemoteControlPageActive())
            return;
        // Tool windows close and the Remote Control page takes the place of
        // the soft keys.
        RunOnUiThread(
            [this]
            {
                if (QWidget* files = m_dlg.FileManager())
                    files->close();
                CloseToolWindows();
                if (auto* page = qobject_cast<CBaseDlg*>(m_dlg.Panel(PanelClass::CDlgRemoteControl)))
                {
                    ShowPageAndFocus(page, int(ControlId::Local));
                    // Local input stays away until Local or REMOTE:HOOK OFF;
                    // a held press brings the page back once its title key
                    // has left it, so that Local can always be reached.
                    InstallInputLockFilter();
                    platform::SetInputLock(platform::InputLockTarget::Remote);
                    SetRemoteLockHeldHandler(
                        [guarded = QPointer<CBaseDlg>(page)]
                        {
                            // A press held while the page is shown (one not
                            // its own) leaves it where it is.
                            if (!guarded || CSoftKeyNav::Instance().GetActivePanel() == guarded)
                                return;
                            QMetaObject::invokeMethod(
                                guarded,
                                [guarded]
                                {
                                    if (guarded)
                                        ShowPageAndFocus(guarded, int(ControlId::Local));
                                },
                                Qt::QueuedConnection);
                        });
                }
                m_dlg.ShowRemoteState();
            });
    }
    void RemoteControlLocal() override
    {
        CScpiAppHost::RemoteControlLocal();
        RunOnUiThread(
            [this]
            {
                platform::ClearInputLock(platform::InputLockTarget::Remote);
                SetRemoteLockHeldHandler({});
                m_dlg.ShowSoftkeyPanel(PanelClass::CDlgMainMenu);
                m_dlg.ShowRemoteState();
            });
    }
    void EnterRemoteMode() override
    {
        RunOnUiThread(
            [this]
            {
                CSoftKeyNav::Instance().HideActivePanel();
                if (auto* system = qobject_cast<CDlgSystem*>(m_dlg.Panel(PanelClass::CDlgSystem)))
                    system->ShowRemoteKey();
                else
                    m_dlg.ShowSoftkeyPanel(PanelClass::CDlgMainMenu);
                m_dlg.ShowRemoteState();
            });
    }

  private:
    CDlgStatBar* StatusBar() const { return qobject_cast<CDlgStatBar*>(m_dlg.StatusBar()); }

    CMainWindow& m_dlg;
};

void CMainWindow::ShowRemoteState()
{
    auto* bar = qobject_cast<CDlgStatBar*>(StatusBar());
    if (!bar)
        return;
    // The takeover holds the panel until its Local key; remote mode alone
    // until the System page's Remote key.
    const bool takeover = m_remoteHost && m_remoteHost->IsRemoteControlPageActive();
    if (takeover || RemoteModeFlag)
        bar->SetPaneText(statpane::Remote, takeover ? kRemoteTakeoverText : kRemoteModeText);
    bar->SetPaneState(statpane::Remote, takeover || RemoteModeFlag ? 1 : 0);
}

void CMainWindow::InstallRemoteHost()
{
    if (!m_remoteHost)
        m_remoteHost = std::make_unique<CMainScpiHost>(*this);
    ScpiSetHost(m_remoteHost.get());
}

void CMainWindow::ReleaseRemoteHost()
{
    if (!m_remoteHost)
        return;
    m_remoteHost->BeginShutdown();
    ScpiJoinCalStandard();
    if (&ScpiHost() == m_remoteHost.get())
        ScpiSetHost(nullptr);
}
