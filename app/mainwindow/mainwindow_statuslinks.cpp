// The stimulus labels on the channels' status lines: a click opens the entry
// of the value the label shows, on the page that edits it. The channel
// window has already made its channel the active one.
#include "app/mainwindow/mainwindow.h"
#include "ui/myhyperlink.h"

namespace
{
struct StimulusLink
{
    LinkAction action;
    PanelClass page;
    int key; // control id of the page's key that opens the entry
};

constexpr StimulusLink kStimulusLinks[] = {
    {LinkAction::StimulusStart, PanelClass::CDlgStimulus, 1101},
    {LinkAction::PowerStart, PanelClass::CDlgSweepSetup_Power_Range, 1101},
    {LinkAction::StimulusStop, PanelClass::CDlgStimulus, 1103},
    {LinkAction::PowerStop, PanelClass::CDlgSweepSetup_Power_Range, 1103},
    {LinkAction::Center, PanelClass::CDlgStimulus, 1102},
    {LinkAction::Span, PanelClass::CDlgStimulus, 1082},
    {LinkAction::IfBandwidth, PanelClass::CDlgAverage, 1026},
    {LinkAction::Power, PanelClass::CDlgSweepSetup_Power, 1124},
    {LinkAction::CwFreq, PanelClass::CDlgSweepSetup_Power, 1158},
    {LinkAction::Points, PanelClass::CDlgSweepSetup, 1122},
};
} // namespace

bool CMainWindow::OpenStimulusEntry(LinkAction action)
{
    for (const StimulusLink& link : kStimulusLinks)
    {
        if (link.action != action)
            continue;
        QWidget* page = Panel(link.page);
        if (!page)
            return false;
        ShowSoftkeyPanel(page);
        return PressPageKey(page, link.key);
    }
    return false;
}
