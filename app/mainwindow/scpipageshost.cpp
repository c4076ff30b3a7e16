#include "app/mainwindow/scpipageshost.h"

#include "menus/common/menuhost.h"
#include "menus/response/dlgscale.h"

void CScpiPagesHost::InvalidateChannel(int channel)
{
    MenuHost().InvalidateChannel(channel);
}

void CScpiPagesHost::ShowScaleValue(int channel, int trace, ops::ScaleSetting setting)
{
    CDlgScale::ShowValue(setting, channel, trace);
}

