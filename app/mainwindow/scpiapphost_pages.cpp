// What the remote commands have the pages and windows do after a change:
// the same follow-ups the pages' own operations run, on the menu host and
// the pages themselves (the commands reach neither).
#include "app/mainwindow/scpiapphost.h"
#include "menus/common/menuhost.h"
#include "menus/response/dlgformat.h"

void CScpiAppHost::InvalidateChannel(int channel)
{
    MenuHost().InvalidateChannel(channel);
}

void CScpiAppHost::FormatChanged(int channel, int trace)
{
    // The graphs and the Scale keys are windows.
    RunOnUiThread([channel, trace] { AfterFormatChange(channel, trace); });
}
