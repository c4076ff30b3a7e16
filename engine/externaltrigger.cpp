/*
 * Puts the active channel into a single sweep on a valid signal, otherwise shows a message box.
 */
#include "engine/externaltrigger.h"

#include "engine/measurehost.h"
#include "model/graphdlgcontainer.h"
#include "platform/messagebox.h"

int OnExternalTrigger(IMeasureHost& host, int, int lParam)
{
    if (lParam != 1)
    {
        platform::MessageBox("Invalid trigger signal", "");
        return 0;
    }
    const int active = host.GetActiveChannel();
    // A missing active channel still counts as handled: 1 is returned and nothing is swept.
    if (active < 0 || active >= host.GetChannelCount())
        return 1;
    if (CGraphDlgContainer* channel = host.GetChannel(active))
    {
        channel->SetTriggerModeFlags(RunMode::Single);
        channel->SetRunMode(RunMode::Single);
    }
    return 1;
}
