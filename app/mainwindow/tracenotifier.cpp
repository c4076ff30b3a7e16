#include "app/mainwindow/tracenotifier.h"

#include "app/mainwindow/mainwindow.h"
#include "menus/common/menuhost.h"
#include "menus/response/dlgdisplay.h"
#include "menus/response/dlgformat.h"
#include "menus/response/dlgscale.h"
#include "model/channel.h"
#include "ui/basedlg.h"

namespace
{
bool Shown(const QWidget* w)
{
    return w && !w->isHidden();
}
} // namespace

void CMainTraceNotifier::ShowMarkerMenu()
{
    // Remote commands change the active trace on their own threads.
    OnWidgetThread(&m_dlg, [this] { FollowActiveTrace(); });
}

void CMainTraceNotifier::FollowActiveTrace()
{
    RefreshIfVisible(m_dlg.PanelAs<CBaseDlg>(PanelClass::CDlgDisplay_AllocTraces));
    RefreshIfVisible(m_dlg.PanelAs<CBaseDlg>(PanelClass::CDlgDisplay_NumOfTraces));
    CChannel* channel = m_dlg.GetActiveChannelContainer();
    const CTrace* t = channel ? channel->GetTrace(channel->GetActiveTrace()) : nullptr;
    if (!t)
        return;
    if (t->GetMarkerCount() > 0 || t->IsReferenceMarkerOn())
    {
        UpdateMarkersPage(m_dlg.GetActiveChannel(), channel->GetActiveTrace());
        return;
    }
    // No marker left: the pages that work on a marker give way to the Markers page.
    auto* markers = m_dlg.PanelAs<CBaseDlg>(PanelClass::CDlgMarkers);
    if (auto* select = m_dlg.PanelAs<CBaseDlg>(PanelClass::CDlgMarkers_Select); Shown(select))
    {
        if (CBaseDlg* parent = select->GetParentPanel())
            m_dlg.ShowMenuPanel(parent);
        return;
    }
    if (Shown(markers))
    {
        markers->SetCurSel(0);
        markers->SetFocusItem(0);
        return;
    }
    if (!markers)
        return;
    const PanelClass markerPages[] = {PanelClass::CDlgMarkerSearch,
                                      PanelClass::CDlgMarkerSearch_Peak,
                                      PanelClass::CDlgMarkerSearch_Peak_Polarity,
                                      PanelClass::CDlgMarkerSearch_Target,
                                      PanelClass::CDlgMarkerSearch_Target_Polarity,
                                      PanelClass::CDlgMarkers_Math_BandwidthSearch,
                                      PanelClass::CDlgMarkerSearch_Range,
                                      PanelClass::CDlgMarkerSearch_Range_Mult,
                                      PanelClass::CDlgMarkerSearch_Range_Mult_Target};
    for (PanelClass c : markerPages)
        if (auto* page = m_dlg.PanelAs<CBaseDlg>(c); Shown(page))
        {
            page->hide();
            m_dlg.ShowMenuPanel(markers);
            return;
        }
}

void CMainTraceNotifier::UpdateMarkersPage(int, int)
{
    // The page reads the active trace when it refreshes.
    RefreshIfVisible(m_dlg.PanelAs<CBaseDlg>(PanelClass::CDlgMarkers));
}

void CMainTraceNotifier::ShowMarkerSearchFor(int)
{
    // The marker is the active one by now; the page shows the active marker.
    RefreshIfVisible(m_dlg.PanelAs<CBaseDlg>(PanelClass::CDlgMarkerSearch));
}

void CMainTraceNotifier::RefreshTargetSearchPage()
{
    RefreshIfVisible(m_dlg.PanelAs<CBaseDlg>(PanelClass::CDlgMarkerSearch_Target));
}

void CMainTraceNotifier::RefPositionDragged(int position)
{
    // The graph has set its trace already, which the setter takes as no
    // change: the keys are brought in line from the trace.
    CDlgScale::SetRefPosition(position, -1, -1);
    if (auto* scale = m_dlg.PanelAs<CDlgScale>(PanelClass::CDlgScale))
        scale->UpdateKeys();
}

void CMainTraceNotifier::SearchRangeDragged(int)
{
    // The pages show the active trace's range as the drag left it.
    RefreshIfVisible(m_dlg.PanelAs<CBaseDlg>(PanelClass::CDlgMarkerSearch_Range));
    RefreshIfVisible(m_dlg.PanelAs<CBaseDlg>(PanelClass::CDlgMarkerSearch_Range_Mult));
}

void CMainTraceNotifier::GateDragged(int channel, int trace)
{
    // As the Gating page's entries do: a held trace shows the new gate at
    // once, as a sweeping one with its next sweep.
    AfterFormatChange(channel, trace);
    RefreshIfVisible(m_dlg.PanelAs<CBaseDlg>(PanelClass::CDlgAnalysis_Gating));
}

void CMainTraceNotifier::ActiveTraceRemoved(int channel, int trace)
{
    OnWidgetThread(&m_dlg, [this, channel, trace] { m_dlg.SetActiveChannelTrace(channel, trace); });
}

void CMainTraceNotifier::ToggleMaximizeOnDoubleClick(int index)
{
    CChannel* channel = m_dlg.GetChannel(index);
    if (!channel)
        return;
    // The press before the double click made the channel active; the
    // Maximize Trace handler works on the active channel.
    if (index != m_dlg.GetActiveChannel())
        m_dlg.SetActiveChannelTrace(index, channel->GetActiveTrace());
    CDlgDisplay::ToggleMaximizeOnDoubleClick(index);
}
