#include "app/mainwindow/scpipageshost.h"

#include "menus/common/menuhost.h"
#include "menus/response/dlgformat.h"
#include "menus/response/dlgmeasurement.h"
#include "menus/response/dlgscale.h"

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

