/*
 * Builds the marker search pages: maximum and minimum, peak, target and the two polarity pages. A
 * search key first stores its search function in the marker's slot and then has the channel run
 * the search; the key marks are read back from that stored function, so they show the state of the
 * trace and not the last press. The first page falls back to slot 0 when no marker is active,
 * while the peak and target pages leave for the Markers page. The polarity pages are made by one
 * shared function and return to their parent once a choice is made.
 */
#include "menus/response/dlgmarkersearch.h"

#include <mutex>

#include "core/strings.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/response/dlgbandwidthsearch.h"
#include "menus/response/dlgmarkers.h"
#include "menus/response/dlgsearchrange.h"
#include "menus/response/markerpages.h"
#include "model/channel.h"
#include "ops/markers.h"
#include "platform/beeper.h"
#include "ui/softkeyhost.h"

namespace
{

// The slot the Marker Search page works on: the active marker's, or the
// first marker's when none is active.
int CurrentSlot()
{
    // Slots count from 0, and a negative slot means no active marker. Slot 0 is usable as a
    // fallback because showing the page places marker 1 on a trace without one.
    const int slot = ActiveMarkerSlot();
    return slot < 0 ? 0 : slot;
}

SearchFunction ActiveSearchFunction()
{
    const CTrace* t = MenuTrace(-1, -1);
    return t ? t->Markers().GetSearchFunction(CurrentSlot()) : SearchFunction::Maximum;
}

// Turns a text made from trace and slot into the value of a key. Without an active marker the key
// has no value, so text is never called with a negative slot; there is no fallback to marker 1 as
// in CurrentSlot.
template <class F> auto SlotValue(F text)
{
    return [text]() -> KeyText
    {
        const CTrace* t = MenuTrace(-1, -1);
        const int slot = ActiveMarkerSlot();
        if (!t || slot < 0)
            return std::nullopt;
        return text(*t, slot);
    };
}

// Without an active marker the peak and target pages give way to the
// Markers page.
bool LeaveWithoutMarker(CBaseDlg& page)
{
    // True tells the caller that the page is hidden and its keys need no refresh.
    if (ActiveMarkerNumber() != 0)
        return false;
    page.hide();
    if (CDlgMarkers* markers = Pages::Find<CDlgMarkers>())
        ShowPageAndFocus(markers, int(ControlId::MarkerSearch));
    return true;
}

// A search key of the peak and target pages: marked while the active
// marker's stored function is this one.
KeyRow SearchRow(ControlId id, StringId caption, SearchFunction function, std::function<void()> press)
{
    return KeyRow::Radio(id, caption, std::move(press))
        .Check(
            [function]
            {
                const CTrace* t = MenuTrace(-1, -1);
                const int slot = ActiveMarkerSlot();
                return t && slot >= 0 && t->Markers().GetSearchFunction(slot) == function;
            });
}

// Beeps, stores function (a peak or target search) as the active marker's
// and runs it; false without an active marker.
bool RunSlotSearch(SearchFunction function)
{
    CChannel* c = MenuChannel(-1);
    const int slot = ActiveMarkerSlot();
    if (!c || slot < 0)
        return false;
    // Beeps only after the checks, so a press that cannot search stays silent.
    platform::Beep(platform::BeepKind::Search);
    CDlgMarkerSearch::SetMarkerSearchFunction(-1, slot, function);
    // Whatever is not a target search goes to the peak search, so callers must pass one of these
    // two kinds; maximum and minimum take the path in OnMaxMin.
    if (IsTargetSearch(function))
        c->MarkerSearchTarget(c->GetActiveTrace(), slot, function, 0);
    else
        c->MarkerSearchPeak(c->GetActiveTrace(), slot, function, 0);
    return true;
}

// One of the active marker's values (excursion, target value), then the page.
void StoreSlotValue(void (CTraceMarker::*set)(int, double), double value, CBaseDlg* page)
{
    CTrace* t = MenuTrace(-1, -1);
    const int slot = ActiveMarkerSlot();
    if (!t || slot < 0)
        return;
    (t->Markers().*set)(slot, value);
    RefreshKeysOf(page);
}

// A held channel, or one that waits for a trigger, is measured once so that
// the graph shows the result.
void MeasureOnceUnlessSweeping()
{
    const CChannel* c = MenuChannel(-1);
    CMenuHost& host = MenuHost();
    if (!c)
        return;
    // Internal trigger and no hold: the next sweep shows the result, so nothing is asked. Internal
    // trigger on hold: a refresh request is enough. Another trigger source: the request and a
    // single trigger signal, whether the channel is held or not.
    const bool internal = host.TriggerSourceSetting() == TriggerSource::Internal;
    if (c->IsTriggerHold() || !internal)
    {
        // Set before the signal, so that a measurement it starts finds the request.
        host.RefreshHeldChannelRequest() = 1;
        if (!internal)
            host.SignalTrigSingle();
    }
}
} // namespace

CDlgMarkerSearch::CDlgMarkerSearch(QWidget* parent) : CKeyTablePage(parent)
{
    SetKeyTable({
        BackRow(StringId::MarkerSearchTitle, ControlId::MarkerSearch, {Back::To<CDlgMarkers>, Back::Parent})
            .Style(KeyStyle::TitleValue)
            .Value([] { return MarkerNumberText(ActiveMarkerNumber()); }),
        KeyRow::Radio(ControlId::Maximum, StringId::Maximum, [this] { OnMaxMin(SearchFunction::Maximum); })
            .Check(
                []
                {
                    // Maximum is also the mark for a function that is none of the other kinds, so
                    // at least one of the four choices is marked whatever the slot holds.
                    const SearchFunction f = ActiveSearchFunction();
                    return f != SearchFunction::Minimum && !IsPeakSearch(f) && !IsTargetSearch(f);
                }),
        KeyRow::Radio(ControlId::Minimum, StringId::Minimum, [this] { OnMaxMin(SearchFunction::Minimum); })
            .Check([] { return ActiveSearchFunction() == SearchFunction::Minimum; }),
        KeyRow::SubPage(ControlId::Peak, StringId::Peak,
                        [] { return static_cast<CBaseDlg*>(Pages::Find<CDlgMarkerSearch_Peak>()); })
            .Style(KeyStyle::ChoicePageCaption)
            .Check([] { return IsPeakSearch(ActiveSearchFunction()); })
            .EnabledWithPage(),
        KeyRow::SubPage(ControlId::Target, StringId::Target,
                        [] { return static_cast<CBaseDlg*>(Pages::Find<CDlgMarkerSearch_Target>()); })
            .Style(KeyStyle::ChoicePageCaption)
            .Check([] { return IsTargetSearch(ActiveSearchFunction()); })
            .EnabledWithPage(),
        KeyRow::Action(ControlId::Tracking, StringId::Tracking, KeyStyle::Value, [this] { OnTracking(); })
            .Value(TraceValue([](const CTrace& t)
                              { return OnOffText(t.Markers().GetTracking(CurrentSlot())); })),
        KeyRow::SubPage(ControlId::BandwidthSearch, StringId::BandwidthSearch,
                        []
                        { return static_cast<CBaseDlg*>(Pages::Find<CDlgMarkers_Math_BandwidthSearch>()); })
            .Style(KeyStyle::SubPageValue)
            .Value(TraceValue([](const CTrace& t) { return OnOffText(t.GetBandwidthSearchState()); }))
            .EnabledWithPage(),
        KeyRow::SubPage(ControlId::MarkerSearchSearchRange, StringId::SearchRange,
                        [] { return static_cast<CBaseDlg*>(Pages::Find<CDlgMarkerSearch_Range>()); })
            .Style(KeyStyle::SubPageValue)
            .Value(TraceValue(
                [](const CTrace& t)
                {
                    int on = 0, lines = 0;
                    t.GetSearchRangeState(on, lines);
                    return OnOffText(on);
                }))
            .EnabledWithPage(),
    });
}

// Tests the count and not the active marker, so a trace that has only the reference marker gets
// marker 1 as well.
void CDlgMarkerSearch::showEvent(QShowEvent* event)
{
    // The searches work on numbered markers: showing the page on a trace
    // without one places marker 1.
    if (const CTrace* t = MenuTrace(-1, -1); t && t->GetMarkerCount() < 1)
        CDlgMarkers::AddMarkers(-1, 1);
    CKeyTablePage::showEvent(event);
}

// Only stores the function in the channel's active trace; running the search and refreshing the
// keys are left to the caller. slot counts from 0, so 15 is the reference marker.
void CDlgMarkerSearch::SetMarkerSearchFunction(int channel, int slot, SearchFunction function)
{
    CChannel* c = MenuChannel(channel);
    CTrace* t = c ? c->GetTrace(c->GetActiveTrace()) : nullptr;
    if (!t || t->GetMarkerCount() < 1 || slot < 0 || slot > 15)
        return;
    t->Markers().SetSearchFunction(slot, function);
}

// RefreshMarkerPages calls this after a marker change. A shown peak or target page without an
// active marker leaves for the Markers page during it.
void CDlgMarkerSearch::UpdateKeys()
{
    RefreshIfVisible(Pages::Find<CDlgMarkerSearch>());
    RefreshIfVisible(Pages::Find<CDlgMarkerSearch_Peak>());
    RefreshIfVisible(Pages::Find<CDlgMarkerSearch_Peak_Polarity>());
    RefreshIfVisible(Pages::Find<CDlgMarkerSearch_Target>());
    RefreshIfVisible(Pages::Find<CDlgMarkerSearch_Target_Polarity>());
}

void CDlgMarkerSearch::OnMaxMin(SearchFunction function)
{
    CChannel* c = MenuChannel(-1);
    const CTrace* t = c ? c->GetTrace(c->GetActiveTrace()) : nullptr;
    // The reference marker alone does not do: with at least one numbered marker, slot 0 is valid
    // even when CurrentSlot falls back to it.
    if (!t || t->GetMarkerCount() < 1 || t->GetMarkerCount() > 15)
        return;
    const int slot = CurrentSlot();
    // Stored before the search and the refresh, because the marks of the keys come from the stored
    // function.
    SetMarkerSearchFunction(-1, slot, function);
    c->MarkerSearchByMode(c->GetActiveTrace(), slot, function);
    RefreshKeys();
}

void CDlgMarkerSearch::OnTracking()
{
    CChannel* c = MenuChannel(-1);
    if (CTrace* t = MenuTrace(-1, -1); c && t)
    {
        // The measurement thread reads the flag under the channel's data lock.
        std::lock_guard data(c->GetDataCritSect());
        const int slot = CurrentSlot();
        // The old value is read and the new one written under one lock, so the toggle cannot be
        // split by the measurement thread.
        t->Markers().SetTracking(slot, t->Markers().GetTracking(slot) ? 0 : 1);
    }
    // The lock ended with the block above, so the measurement thread does not wait while the keys
    // refresh.
    RefreshKeys();
}

CDlgMarkerSearch_Peak::CDlgMarkerSearch_Peak(QWidget* parent) : CMarkerSlotPage(parent)
{
    auto search = [this](ControlId id, StringId caption, SearchFunction function)
    { return SearchRow(id, caption, function, [this, function] { RunSearch(function); }); };
    SetKeyTable({
        BackRow(StringId::SearchPeak, ControlId::Peak, {Back::Parent, Back::To<CDlgMarkerSearch>})
            .Style(KeyStyle::TitleValue)
            .Value([] { return MarkerNumberText(ActiveMarkerNumber()); }),
        search(ControlId::SearchPeak, StringId::SearchPeak, SearchFunction::Peak),
        search(ControlId::SearchPeakLeft, StringId::SearchPeakLeft, SearchFunction::PeakLeft),
        search(ControlId::SearchPeakRight, StringId::SearchPeakRight, SearchFunction::PeakRight),
        KeyRow::Entry(
            ControlId::PeakExcursion, StringId::PeakExcursion, ValueKind::PeakExcursion,
            [this]
            {
                // Key(3) below is this row itself: the title is not counted and the three search
                // keys are 0 to 2. A row added or moved above it changes that number.
                const CTrace* t = MenuTrace(-1, -1);
                const int slot = ActiveMarkerSlot();
                if (t && slot >= 0)
                    OpenValueEntry(Key(3), LoadResString(StringId::PeakExcursion), ValueKind::PeakExcursion,
                                   -1e6, 1e6, 1, 5, t->Markers().GetPeakExcursion(slot));
            },
            SetPeakExcursion)
            .Value(SlotValue([](const CTrace& t, int slot)
                             { return TraceValueText(t, t.Markers().GetPeakExcursion(slot)); })),
        KeyRow::SubPage(ControlId::PeakPolarity, StringId::PeakPolarity,
                        [] { return static_cast<CBaseDlg*>(Pages::Find<CDlgMarkerSearch_Peak_Polarity>()); })
            .Style(KeyStyle::SubPageValue)
            .Value(SlotValue(
                [](const CTrace& t, int slot)
                { return ops::PolarityText(t.Markers().GetPeakPolarity(slot), StringId::PeakPositive); }))
            .EnabledWithPage(),
    });
}

// Serves the peak and target pages. Only a visible page can leave, so refreshing a hidden one does
// not open the Markers page.
void CMarkerSlotPage::RefreshKeys()
{
    if (isVisible() && LeaveWithoutMarker(*this))
        return;
    CKeyTablePage::RefreshKeys();
}

void CDlgMarkerSearch_Peak::RunSearch(SearchFunction function)
{
    if (RunSlotSearch(function))
        RefreshKeys();
}

void CDlgMarkerSearch_Peak::SetPeakExcursion(double value)
{
    // The setter is static, so that the entry key can hold it as a plain function; the page to
    // refresh is therefore looked up through Pages.
    StoreSlotValue(&CTraceMarker::SetPeakExcursion, value, Pages::Find<CDlgMarkerSearch_Peak>());
}

namespace
{
// The three keys of a polarity page; first is the string of "Positive".
std::vector<KeyRow> PolarityRows(StringId titleId, StringId first, std::function<void()> title,
                                 std::function<void(int)> select, int (CTraceMarker::*get)(int) const)
{
    auto current = [get]() -> int
    {
        const CTrace* t = MenuTrace(-1, -1);
        const int slot = ActiveMarkerSlot();
        // -1 stands for no active marker and equals none of the values 0 to 2, so no key is marked
        // then.
        return t && slot >= 0 ? (t->Markers().*get)(slot) : -1;
    };
    std::vector<KeyRow> rows{KeyRow::Title(ControlId::Title, titleId, std::move(title))
                                 .Style(KeyStyle::TitleValue)
                                 .Value([current, first] { return ops::PolarityText(current(), first); })};
    // p is at once the stored value, the offset of the control id and the offset of the caption
    // from first. The three ids and the three strings therefore have to stand in the order of the
    // stored values.
    for (int p = 0; p < 3; ++p)
        rows.push_back(KeyRow::Radio(ControlIdAt(ControlId::PolarityFirst, p), StringIdAt(first, p),
                                     [select, p] { select(p); })
                           .Check([current, p] { return current() == p; }));
    return rows;
}
} // namespace

CDlgMarkerSearch_Peak_Polarity::CDlgMarkerSearch_Peak_Polarity(QWidget* parent) : CKeyTablePage(parent)
{
    SetKeyTable(PolarityRows(
        StringId::PeakPolarity, StringId::PeakPositive, [this] { OnTitleKey(); },
        [this](int p) { Select(p); }, &CTraceMarker::GetPeakPolarity));
}

void CDlgMarkerSearch_Peak_Polarity::Select(int polarity)
{
    CTrace* t = MenuTrace(-1, -1);
    const int slot = ActiveMarkerSlot();
    if (t && slot >= 0)
        t->Markers().SetPeakPolarity(slot, polarity);
    // Leaves by way of the title key, so a choice returns to the Peak page even if there was no
    // marker to store it in.
    OnTitleKey();
}

void CDlgMarkerSearch_Peak_Polarity::OnTitleKey()
{
    // The parent panel comes first; the Peak page stands in when no parent is set. The cursor
    // lands on the key that opens this page.
    ShowPageAndFocus(GetParentPanel() ? GetParentPanel() : Pages::Find<CDlgMarkerSearch_Peak>(),
                     int(ControlId::PeakPolarity));
    hide();
}

CDlgMarkerSearch_Target::CDlgMarkerSearch_Target(QWidget* parent) : CMarkerSlotPage(parent)
{
    auto search = [this](ControlId id, StringId caption, SearchFunction function)
    { return SearchRow(id, caption, function, [this, function] { RunSearch(function); }); };
    SetKeyTable({
        BackRow(StringId::SearchTarget, ControlId::Target, {Back::Parent, Back::To<CDlgMarkerSearch>})
            .Style(KeyStyle::TitleValue)
            .Value([] { return MarkerNumberText(ActiveMarkerNumber()); }),
        KeyRow::Entry(
            ControlId::TargetValue, StringId::TargetValue, ValueKind::TargetValue,
            [this]
            {
                // Key(0) is this row, the first after the title, so it has to stay there.
                const CTrace* t = MenuTrace(-1, -1);
                const int slot = ActiveMarkerSlot();
                if (t && slot >= 0)
                    OpenValueEntry(Key(0), LoadResString(StringId::TargetValue), ValueKind::TargetValue, -1e9,
                                   1e9, 1, 5, t->Markers().GetTargetValue(slot));
            },
            SetTargetValue)
            .Value(SlotValue([](const CTrace& t, int slot)
                             { return TraceValueText(t, t.Markers().GetTargetValue(slot)); })),
        KeyRow::SubPage(ControlId::TargetTransition, StringId::TargetTransition,
                        []
                        { return static_cast<CBaseDlg*>(Pages::Find<CDlgMarkerSearch_Target_Polarity>()); })
            .Style(KeyStyle::SubPageValue)
            .Value(SlotValue(
                [](const CTrace& t, int slot) {
                    return ops::PolarityText(t.Markers().GetTargetTransition(slot),
                                             StringId::TransitionPositive);
                }))
            .EnabledWithPage(),
        KeyRow::Toggle(ControlId::TargetLine, StringId::TargetLine, [this] { OnTargetLine(); })
            .State(
                []
                {
                    const CTrace* t = MenuTrace(-1, -1);
                    const int slot = ActiveMarkerSlot();
                    return t && slot >= 0 && t->IsTargetLineShown(slot) ? 1 : 0;
                }),
        search(ControlId::SearchTarget, StringId::SearchTarget, SearchFunction::Target),
        search(ControlId::SearchTargetLeft, StringId::SearchTargetLeft, SearchFunction::TargetLeft),
        search(ControlId::SearchTargetRight, StringId::SearchTargetRight, SearchFunction::TargetRight),
        KeyRow::Action(ControlId::ClearAllTargetLines, StringId::ClearAllTargetLines, KeyStyle::Command,
                       [this] { OnClearTargetLines(); }),
    });
}

void CDlgMarkerSearch_Target::RunSearch(SearchFunction function)
{
    if (!RunSlotSearch(function))
        return;
    MeasureOnceUnlessSweeping();
    RefreshKeys();
}

void CDlgMarkerSearch_Target::SetTargetValue(double value)
{
    // Only stores and refreshes; the search itself is started by the search keys.
    StoreSlotValue(&CTraceMarker::SetTargetValue, value, Pages::Find<CDlgMarkerSearch_Target>());
}

void CDlgMarkerSearch_Target::OnTargetLine()
{
    CChannel* c = MenuChannel(-1);
    CTrace* t = MenuTrace(-1, -1);
    const int slot = ActiveMarkerSlot();
    if (!c || !t || slot < 0)
    {
        // Nothing can be stored. The refresh puts the page right after the press: without an
        // active marker a visible page leaves for the Markers page.
        RefreshKeys();
        return;
    }
    const CSkinBtn* key = FindKey(int(ControlId::TargetLine));
    // The key's own state is taken as the new setting, since the toggle has changed by the time
    // this runs; a missing key counts as off.
    t->SetTargetLineShown(slot, key && key->GetState() != 0);
    c->InvalidateGraphs();
    MeasureOnceUnlessSweeping();
}

void CDlgMarkerSearch_Target::OnClearTargetLines()
{
    CChannel* c = MenuChannel(-1);
    if (!c)
        return;
    // Goes through the traces of the active channel and not only the active one, and through each
    // slot, the reference marker's among them.
    for (int i = 0; i < c->GetTraceCount(); ++i)
        if (CTrace* t = c->GetTrace(i))
            for (int slot = 0; slot < CTraceMarker::kSlots; ++slot)
                t->SetTargetLineShown(slot, false);
    c->InvalidateGraphs();
    RefreshKeys();
}

CDlgMarkerSearch_Target_Polarity::CDlgMarkerSearch_Target_Polarity(QWidget* parent) : CKeyTablePage(parent)
{
    // Same rows as the peak polarity page; the strings and the getter make the difference.
    SetKeyTable(PolarityRows(
        StringId::TargetTransition, StringId::TransitionPositive, [this] { OnTitleKey(); },
        [this](int p) { Select(p); }, &CTraceMarker::GetTargetTransition));
}

void CDlgMarkerSearch_Target_Polarity::Select(int transition)
{
    CTrace* t = MenuTrace(-1, -1);
    const int slot = ActiveMarkerSlot();
    if (t && slot >= 0)
        t->Markers().SetTargetTransition(slot, transition);
    OnTitleKey();
}

void CDlgMarkerSearch_Target_Polarity::OnTitleKey()
{
    // The Target page is used only when no parent panel is set; the cursor goes to the transition
    // key.
    ShowPageAndFocus(GetParentPanel() ? GetParentPanel() : Pages::Find<CDlgMarkerSearch_Target>(),
                     int(ControlId::TargetTransition));
    hide();
}
