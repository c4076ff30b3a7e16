/*
 * Passes each request on to the menu host or to a static function of the page concerned. No state
 * is kept here, so a getter answers what the menu host holds at that moment. The format follow-up
 * is handed to the user-interface thread; the other calls go on directly on the caller's thread.
 */
#include "app/mainwindow/scpipageshost.h"

#include "menus/common/menuhost.h"
#include "menus/response/dlgdisplay.h"
#include "menus/response/dlgdisplay_pages.h"
#include "menus/response/dlgformat.h"
#include "menus/response/dlgmeasurement.h"
#include "menus/response/dlgscale.h"
#include "platform/profile.h"
#include "ui/dlgstatbar.h"

void CScpiPagesHost::InvalidateChannel(int channel)
{
    MenuHost().InvalidateChannel(channel);
}

void CScpiPagesHost::ShowScaleValue(int channel, int trace, ops::ScaleSetting setting)
{
    CDlgScale::ShowValue(setting, channel, trace);
}

void CScpiPagesHost::FormatChanged(int channel, int trace)
{
    // The graphs and the Scale keys are windows.
    RunOnUiThread([channel, trace] { AfterFormatChange(channel, trace); });
}

void CScpiPagesHost::TraceParameterChanged(int channel, const std::string& name)
{
    CDlgMeasurement::AfterParameterChange(channel, name);
}

void CScpiPagesHost::SelectChannelLayout(int k)
{
    CDlgDisplay_AllocChannels::SelectLayout(k);
}

void CScpiPagesHost::SetTraceLayout(int channel, int code)
{
    CDlgDisplay_AllocTraces::SetTraceLayout(channel, code);
}

void CScpiPagesHost::ActivateTrace(int channel, int trace)
{
    CDlgDisplay::ActivateTrace(channel, trace);
}

void CScpiPagesHost::SetMaximizeChannel(int on)
{
    CDlgDisplay_ActiveTraceChannel::SetMaximizeChannel(on);
}

void CScpiPagesHost::SetMaximizeTrace(int channel, int on)
{
    // The page takes the switch first and the channel second; both are int, so a swap would
    // compile unnoticed.
    CDlgDisplay_ActiveTraceChannel::SetMaximizeTrace(on, channel);
}

bool CScpiPagesHost::IsMaximizeChannel() const
{
    return MenuHost().MaximizeChannel() != 0;
}

void CScpiPagesHost::LayoutChannels()
{
    MenuHost().LayoutChannels();
}

int CScpiPagesHost::GetChannelLayout() const
{
    return MenuHost().GetChannelLayout();
}

void CScpiPagesHost::SetChannelTitle(int channel, const std::string& title)
{
    MenuHost().SetChannelTitle(channel, title);
}

int CScpiPagesHost::GetDisplayUpdate() const
{
    return MenuHost().DisplayUpdate().load();
}

void CScpiPagesHost::SetDisplayUpdate(int on)
{
    // The pane shows the opposite of the flag: 0 sets UpdateOff to 1, while 5 is stored as 1 and
    // sets the pane to 0.
    MenuHost().DisplayUpdate() = on ? 1 : 0;
    MenuHost().SetPaneState(statpane::UpdateOff, on ? 0 : 1);
}

bool CScpiPagesHost::ShowProgramWindow(bool show)
{
    // The stored key is the inverse of the argument: show true writes FALSE. A failed write is
    // only reported in the result; the window still changes.
    const bool kept =
        platform::WriteProfileString("SysInfo", "START_HIDE", show ? "FALSE" : "TRUE", MenuHost().SysConfigPath());
    MenuHost().ShowProgramWindow(show);
    return kept;
}
