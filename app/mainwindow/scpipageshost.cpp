#include "app/mainwindow/scpipageshost.h"

#include "menus/common/menuhost.h"

void CScpiPagesHost::InvalidateChannel(int channel)
{
    MenuHost().InvalidateChannel(channel);
}

