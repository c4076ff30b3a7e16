/*
 * Runs the page that adds, removes and selects markers, and the page that picks one by number. The
 * adding, removing and reference operations share one path: find the channel, let ops change the
 * trace, open or close the value entry, then call UpdateForTrace. That refreshes the marker pages
 * that are shown and lets an open marker entry follow the marker that is now active. The active
 * marker is kept in the trace, not in the pages, so an operation must change it before a page or
 * the entry reads it.
 */
#include "menus/response/dlgmarkers.h"

#include <QMetaObject>
#include <QThread>

#include "core/uihandover.h"

#include "core/strings.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/response/dlgbandwidthsearch.h"
#include "menus/response/dlgmarkerfunctions.h"
#include "menus/response/dlgmarkersearch.h"
#include "menus/response/markerpages.h"
#include "model/channel.h"
#include "ops/markers.h"
#include "ui/dlginput.h"
#include "ui/softkeyhost.h"
#include "ui/valuekinds.h"

namespace
{
// Counts the numbered markers only; the reference marker is asked for by ReferenceOn. No trace
// counts as 0, which disables the keys that need a marker.
int MarkerCount()
{
    const CTrace* t = MenuTrace(-1, -1);
    return t ? t->GetMarkerCount() : 0;
}

// Add Marker, the first key of the page's key list.
constexpr int kAddMarkerKey = 0;

// Once no marker is left the key cursor goes back to Add Marker.
void CursorToAddMarkerWhenNoneLeft()
{
    CDlgMarkers* page = Pages::Find<CDlgMarkers>();
    // Remote commands remove markers too, so a hidden page keeps its cursor. On a shown one the
    // remove keys are now disabled, and the cursor should not stay on them.
    if (!page || !page->isVisible() || MarkerCount() > 0)
        return;
    page->SetCurSel(kAddMarkerKey);
    page->SetFocusItem(kAddMarkerKey, 0);
}

bool ReferenceOn()
{
    const CTrace* t = MenuTrace(-1, -1);
    return t && t->IsReferenceMarkerOn();
}

// Queued: a page that is being shown has the entry bar hidden by the page
// switch; the entry opens after it.
void OpenMarkerEntry(CChannel& c)
{
    CDlgInput* bar = SoftKeyHost().InputBar();
    if (!bar)
        return;
    // The call runs later from the event loop, so it carries the channel's index and looks the
    // channel up again instead of keeping a pointer that may be gone by then. With the bar as its
    // context, Qt drops the call if the bar is destroyed first.
    QMetaObject::invokeMethod(
        bar,
        [index = c.GetChannelIndex()]
        {
            if (CChannel* ch = MenuChannel(index))
                ch->EditActiveMarker();
        },
        Qt::QueuedConnection);
}

} // namespace

CDlgMarkers::CDlgMarkers(QWidget* parent) : CKeyTablePage(parent)
{
    auto anyMarker = [] { return MarkerCount() > 0; };
    // Add Marker has to stay the first row after the title, because kAddMarkerKey is its position
    // in the key list.
    SetKeyTable({
        KeyRow::Title(ControlId::Title, StringId::Marker, [this] { OnTitleKey(); })
            .Style(KeyStyle::TitleValue)
            .Value([] { return MarkerNumberText(ActiveMarkerNumber()); }),
        KeyRow::Action(ControlId::AddMarker, StringId::AddMarker, KeyStyle::Command,
                       [] { AddMarkers(-1, 1); })
            .Enabled([] { return MarkerCount() < ops::kMaxMarkers; }),
        KeyRow::Action(ControlId::RemoveMarker, StringId::RemoveMarker, KeyStyle::Command,
                       [] { RemoveMarker(-1); })
            .Enabled(anyMarker),
        KeyRow::Action(ControlId::RemoveAll, StringId::RemoveAll, KeyStyle::Command, [] { RemoveAll(-1); })
            .Enabled(anyMarker),
        KeyRow::Action(ControlId::ReferenceMarker, StringId::ReferenceMarker, KeyStyle::Value,
                       [] { ToggleReferenceMarker(-1); })
            .Value([] { return OnOffText(ReferenceOn()); }),
        KeyRow::SubPage(ControlId::Select, StringId::Select,
                        [] { return static_cast<CBaseDlg*>(Pages::Find<CDlgMarkers_Select>()); })
            .Enabled([anyMarker] { return anyMarker() && Pages::Find<CDlgMarkers_Select>(); }),
        KeyRow::Action(ControlId::SelectNext, StringId::SelectNext, KeyStyle::Command,
                       [this] { OnSelectNext(); })
            .Enabled(anyMarker),
        KeyRow::Action(ControlId::EditStimulus, StringId::EditStimulus, KeyStyle::Command,
                       []
                       {
                           if (CChannel* c = MenuChannel(-1))
                               c->EditActiveMarker();
                       })
            .Enabled(anyMarker),
        KeyRow::SubPage(ControlId::MarkerSearch, StringId::MarkerSearch,
                        [] { return static_cast<CBaseDlg*>(Pages::Find<CDlgMarkerSearch>()); })
            .EnabledWithPage(),
        KeyRow::SubPage(ControlId::MarkerFunctions, StringId::MarkerFunctions,
                        [] { return static_cast<CBaseDlg*>(Pages::Find<CDlgMarkerFunctions>()); })
            .EnabledWithPage(),
    });
}

void CDlgMarkers::showEvent(QShowEvent* event)
{
    // Opening the page on a trace without an active marker places marker 1.
    if (MenuTrace(-1, -1) && ActiveMarkerNumber() == 0)
        AddMarkers(-1, 1);
    CKeyTablePage::showEvent(event);
}

void CDlgMarkers::AddMarkers(int channel, int n, bool openEntry)
{
    CChannel* c = MenuChannel(channel);
    int added = 0;
    if (!c || !ops::AddMarkers(*c, c->GetActiveTrace(), n, added))
        return;
    // added is the number ops really placed; with none placed there is no new marker to edit.
    if (openEntry && added > 0)
        OpenMarkerEntry(*c);
    // The resolved index is passed, since UpdateForTrace refuses the -1 that callers may give.
    UpdateForTrace(c->GetChannelIndex(), c->GetActiveTrace());
}

void CDlgMarkers::RemoveMarker(int channel)
{
    CChannel* c = MenuChannel(channel);
    if (!c || !ops::RemoveMarker(*c, c->GetActiveTrace()))
        return;
    // Closed before the refresh: FollowActiveMarkerInEntry would otherwise reopen a marker entry
    // for the marker that became active.
    CloseEntryBar();
    UpdateForTrace(c->GetChannelIndex(), c->GetActiveTrace());
    CursorToAddMarkerWhenNoneLeft();
}

void CDlgMarkers::RemoveAll(int channel)
{
    CChannel* c = MenuChannel(channel);
    if (!c || !ops::RemoveAllMarkers(*c, c->GetActiveTrace()))
        return;
    CloseEntryBar();
    UpdateForTrace(c->GetChannelIndex(), c->GetActiveTrace());
    CursorToAddMarkerWhenNoneLeft();
}

void CDlgMarkers::ToggleReferenceMarker(int channel, bool openEntry)
{
    CChannel* c = MenuChannel(channel);
    if (!c)
        return;
    const ops::ReferenceChange change = ops::ToggleReferenceMarker(*c, c->GetActiveTrace());
    if (change == ops::ReferenceChange::None)
        return;
    // openEntry matters only when the reference marker is switched on; a removal closes the entry
    // either way.
    if (change == ops::ReferenceChange::Removed)
        CloseEntryBar();
    else if (openEntry)
        OpenMarkerEntry(*c);
    UpdateForTrace(c->GetChannelIndex(), c->GetActiveTrace());
}

// channel and trace only decide whether to refresh at all: on a channel with 4 traces, trace 3
// passes and trace 4 is refused. The pages then show the active trace, whichever was named.
void CDlgMarkers::UpdateForTrace(int channel, int trace)
{
    CMenuHost& host = MenuHost();
    if (channel < 0 || channel > 31 || channel >= host.GetChannelCount() || trace < 0 || trace > 15)
        return;
    const CChannel* c = host.GetChannel(channel);
    if (!c || trace >= c->GetTraceCount())
        return;
    RefreshMarkerPages();
}

void CDlgMarkers::RefreshMarkerPages()
{
    // The marker pages read the active trace as they refresh.
    RefreshIfVisible(Pages::Find<CDlgMarkers>());
    RefreshIfVisible(Pages::Find<CDlgMarkers_Select>());
    CDlgMarkerSearch::UpdateKeys();
    CDlgMarkers_Math_BandwidthSearch::UpdateKeys();
    CDlgMarkerFunctions::UpdateKeys();
    FollowActiveMarkerInEntry();
}

void CDlgMarkers::FollowActiveMarkerInEntry()
{
    CDlgInput* bar = SoftKeyHost().InputBar();
    if (!bar)
        return;
    // An open marker entry is the active marker's: once another marker is
    // active (a remote command switched the reference marker on, added or
    // selected markers) it opens again for that one, with its title, range
    // and value, and it closes when no marker is left active. Otherwise the
    // bar kept the old marker's title while what it applied moved the
    // active marker.
    auto follow = [bar]
    {
        // Only a marker entry follows; an entry of another kind, such as a peak excursion, is left
        // open. The test runs inside the lambda, so a posted call judges the bar as it is when the
        // call runs.
        if (bar->isHidden() || g_ValueKind != int(ValueKind::MarkerStimulus))
            return;
        CChannel* c = MenuChannel(-1);
        if (!c || ActiveMarkerNumber() == 0)
            bar->CloseBar();
        else
            c->EditActiveMarker();
    };
    // In order with the other changes a remote command posts to the bar.
    if (QThread::currentThread() == bar->thread())
        follow();
    else
        PostToThreadOf(bar, follow);
}

void CDlgMarkers::OnSelectNext()
{
    CChannel* c = MenuChannel(-1);
    CTrace* t = c ? c->GetTrace(c->GetActiveTrace()) : nullptr;
    if (!t)
        return;
    const int a = t->Markers().GetActiveMarker();
    const int n = t->GetMarkerCount();
    const bool r = t->IsReferenceMarkerOn() != 0;
    // With 3 markers and no reference marker, active 3 goes to 1. With the reference marker on, 3
    // goes to 16 and 16 to 1, as 17 is past the last number. The reference marker alone gives 16.
    int next = a;
    if (n > 0 && !r)
        next = a + 1 <= n ? a + 1 : 1;
    else if (n <= 0 && r)
        next = CTraceMarker::kReferenceNumber;
    else if (n > 0 && r)
        next = a + 1 <= n ? a + 1
                          : (a + 1 <= CTraceMarker::kReferenceNumber ? CTraceMarker::kReferenceNumber : 1);
    else
        return;
    ops::MakeMarkerActive(*c, c->GetActiveTrace(), next);
    if (next != 0)
        c->EditActiveMarker();
    RefreshKeys();
}

void CDlgMarkers::RefreshKeys()
{
    CKeyTablePage::RefreshKeys();
    TitleKey().SetStyle(int(ActiveMarkerNumber() != 0 ? KeyStyle::TitleValue : KeyStyle::Title));
}

void CDlgMarkers::OnTitleKey()
{
    // Goes back to the main menu with the cursor on the Markers key, or to the parent panel if
    // there is no main menu.
    CBaseDlg* menu = SoftKeyHost().Panel(PanelId::MainMenu);
    ShowPageAndFocus(menu ? menu : GetParentPanel(), int(ControlId::Markers));
    hide();
    CloseEntryBar();
}

void CDlgMarkers::ApplySettings()
{
    UpdateForTrace(MenuHost().GetActiveChannel(), MenuHost().GetActiveTrace());
}

CDlgMarkers_Select::CDlgMarkers_Select(QWidget* parent) : CKeyTablePage(parent)
{
    std::vector<KeyRow> rows{BackRow(StringId::Select, ControlId::Select,
                                     {Back::Parent, Back::To<CDlgMarkers>})
                                 .Style(KeyStyle::TitleValue)
                                 .Value([] { return MarkerNumberText(ActiveMarkerNumber()); })};
    for (int i = 0; i < CTraceMarker::kSlots; ++i)
    {
        // Each slot gets its key now, and Enabled decides later which can be used. Slot 0 is
        // marker 1 and slot 15 the reference marker, 16.
        const int n = i + 1;
        KeyRow row = KeyRow::Radio(ControlIdAt(ControlId::MarkerFirst, i), MarkerCaption(n),
                                   [this, n] { SelectMarker(n); });
        rows.push_back(std::move(row)
                           .Check([n] { return ActiveMarkerNumber() == n; })
                           .Enabled(
                               [n] {
                                   // Numbered markers run without gaps from 1, so with 3 of them
                                   // keys 1 to 3 are enabled and 4 to 15 are not.
                                   return n == CTraceMarker::kReferenceNumber ? ReferenceOn()
                                                                              : n <= MarkerCount();
                               }));
    }
    SetKeyTable(std::move(rows));
}

void CDlgMarkers_Select::SelectMarker(int n)
{
    CChannel* c = MenuChannel(-1);
    if (!c || n < 1 || n > CTraceMarker::kReferenceNumber)
        return;
    // The marker has to be active before the keys and the entry read it.
    ops::MakeMarkerActive(*c, c->GetActiveTrace(), n);
    RefreshKeys();
    c->EditActiveMarker();
}
