/*
 * Edits where a marker search looks: the active trace's own start and stop, or one of the
 * channel's stored ranges picked per marker. The first page switches the range, its lines,
 * coupling and multiple ranges, the second edits the stored range of the active marker, and the
 * third picks that range. Limits travel from the model to the entry bar and back through clamping
 * setters. A transformed trace's own limits are converted to its shown unit on the way out and
 * back to time on the way in. Setters end in RefreshRangePages, so visible pages agree.
 */
#include "menus/response/dlgsearchrange.h"

#include <string>

#include "core/siformat.h"
#include "core/strings.h"
#include "menus/common/menuhost.h"
#include "menus/common/pagehooks.h"
#include "menus/common/pages.h"
#include "menus/response/dlgmarkersearch.h"
#include "menus/response/markerpages.h"
#include "model/channel.h"
#include "model/timeaxis.h"

namespace
{
// Row indexes within the key tables below, counted after the title row. The target range key
// pushes both limits one row down on the multiple range page.
constexpr int kRangeStartRow = 1, kRangeStopRow = 2;
constexpr int kMultStartRow = 2, kMultStopRow = 3;

std::string LimitText(const CChannel& c, double x)
{
    return FormatValueByKind(x, c.GetSweepType());
}

// A limit of a trace's own range: a time (or distance) while the trace is
// transformed.
std::string SingleLimitText(const CChannel& c, const CTrace& t, double x)
{
    return t.IsTimeDomainOn() ? TimeAxisText(t, x) : LimitText(c, x);
}

// The active trace's own search start or stop as its key shows it.
KeyText ActiveLimitText(bool start)
{
    // Without a channel or trace there is no value to show, which is not the same as a limit of 0.
    const CChannel* c = MenuChannel(-1);
    const CTrace* t = MenuTrace(-1, -1);
    if (!c || !t)
        return std::nullopt;
    const CTraceMarker& m = t->Markers();
    return SingleLimitText(*c, *t, start ? m.GetSingleSearchStart() : m.GetSingleSearchStop());
}

// The stored range the active marker searches in (an index outside 0 to 15
// counts as 0).
int ActiveRangeIndex()
{
    const CTrace* t = MenuTrace(-1, -1);
    const int slot = ActiveMarkerSlot();
    if (!t || slot < 0)
        return 0;
    // The marker state holds a 0-based range index: state 3 selects the range whose key reads 4.
    // With no trace or no active marker the first range is used, so callers get a valid index in
    // any case.
    const int k = t->Markers().GetMarkerState(slot);
    return k >= 0 && k < CChannel::kSearchRanges ? k : 0;
}

bool MultipleOn()
{
    const CTrace* t = MenuTrace(-1, -1);
    // False without a trace, which disables the stored range keys and enables the single ones.
    return t && t->Markers().GetMultipleRangesOn();
}

// GetSearchRangeState delivers both flags at once; this helper and LinesOn each return one of
// them.
int RangeOn(const CTrace& t)
{
    int on = 0, lines = 0;
    t.GetSearchRangeState(on, lines);
    return on;
}

int LinesOn(const CTrace& t)
{
    int on = 0, lines = 0;
    t.GetSearchRangeState(on, lines);
    return lines;
}

// The entry bar on a limit key: the channel's x range, a thousandth of it
// as the step (1 dB for a power sweep). A transformed trace's own range
// (single) is entered on its time axis in steps of 2 ns, in the unit the
// trace shows.
void OpenEntry(CSkinBtn& key, StringId caption, ValueKind kind, double value, bool start,
               const CTrace* single)
{
    const CChannel* c = MenuChannel(-1);
    if (!c)
        return;
    double lo = 0, hi = 0;
    // A trace's own range is bounded by SearchXRange, which is given the trace; stored ranges have
    // no trace and use the channel's sweep.
    if (single)
        SearchXRange(*c, *single, lo, hi);
    else
        c->GetSweepRange(lo, hi);
    // A sweep from 1 GHz to 2 GHz gives a step of 1 MHz and, below, a large step of 5 MHz.
    double step = c->SweepTypeSetting() == SweepType::PowerSweep ? 1 : (hi - lo) / 1000;
    // A limit above the present range is not offered as it stands: a start falls back to the low
    // end, a stop to the high end. This must come before the conversion below, while value and hi
    // are in the same unit.
    if (value > hi)
        value = start ? lo : hi;
    if (single && single->IsTimeDomainOn())
    {
        lo = TimeToShownUnit(*single, lo);
        hi = TimeToShownUnit(*single, hi);
        value = TimeToShownUnit(*single, value);
        // Replaces the step computed above, which was a share of the range and not a fixed time.
        step = TimeToShownUnit(*single, 2e-9);
    }
    OpenValueEntry(key, LoadResString(caption), kind, lo, hi, step, 5 * step, value);
}

// An entered limit of the active trace's own range, as a time.
double EnteredLimit(double value)
{
    const CTrace* t = MenuTrace(-1, -1);
    // Undoes the conversion made in OpenEntry. Only the single range setters need it, because
    // stored ranges are never converted.
    return t && t->IsTimeDomainOn() ? ShownUnitToTime(*t, value) : value;
}

void RedrawActiveChannel()
{
    MenuHost().InvalidateChannel(MenuHost().GetActiveChannel());
}

// The common last step of the setters: a change on one page can alter values or enabled keys on
// the others. The marker search page is brought up to date as well.
void RefreshRangePages()
{
    RefreshIfVisible(Pages::Find<CDlgMarkerSearch_Range>());
    RefreshIfVisible(Pages::Find<CDlgMarkerSearch_Range_Mult>());
    RefreshIfVisible(Pages::Find<CDlgMarkerSearch_Range_Mult_Target>());
    CDlgMarkerSearch::UpdateKeys();
}
} // namespace

CDlgMarkerSearch_Range::CDlgMarkerSearch_Range(QWidget* parent) : CKeyTablePage(parent)
{
    // The entry rows below name only a value kind, so the setters are registered per kind here.
    // The multiple range page has kinds of its own; with shared kinds an entry could reach the
    // wrong setter.
    SetValueKindSetter(ValueKind::SearchStart, SetSearchStart);
    SetValueKindSetter(ValueKind::SearchStop, SetSearchStop);
    SetKeyTable({
        BackRow(StringId::SearchRange, ControlId::MarkerSearchSearchRange,
                {Back::Parent, Back::To<CDlgMarkerSearch>})
            .Style(KeyStyle::TitleValue)
            .Value(TraceValue([](const CTrace& t) { return OnOffText(RangeOn(t)); })),
        KeyRow::Action(ControlId::SearchRange, StringId::SearchRange, KeyStyle::Value, [this] { OnRange(); })
            .Value(TraceValue([](const CTrace& t) { return OnOffText(RangeOn(t)); })),
        KeyRow::Entry(ControlId::SearchStart, StringId::SearchStart, ValueKind::SearchStart,
                      [this] { OpenLimitEntry(true); })
            .Value([] { return ActiveLimitText(true); })
            .Enabled([] { return !MultipleOn(); }),
        KeyRow::Entry(ControlId::SearchStop, StringId::SearchStop, ValueKind::SearchStop,
                      [this] { OpenLimitEntry(false); })
            .Value([] { return ActiveLimitText(false); })
            .Enabled([] { return !MultipleOn(); }),
        KeyRow::Radio(ControlId::SearchRangeLines, StringId::SearchRangeLines, [this] { OnLines(); })
            .Check(
                []
                {
                    const CTrace* t = MenuTrace(-1, -1);
                    return t && LinesOn(*t);
                }),
        KeyRow::Action(ControlId::Couple, StringId::Couple, KeyStyle::Value,
                       []
                       {
                           // Coupling is read from the channel, but SetCouple takes a trace too;
                           // -1 stands for the active one.
                           const CChannel* c = MenuChannel(-1);
                           if (c)
                               SetCouple(-1, -1, c->IsSearchRangeCouple() ? 0 : 1);
                       })
            .Value(
                ChannelValue([](const CChannel& c) { return OnOffText(c.IsSearchRangeCouple()); })),
        KeyRow::SubPage(ControlId::MultipleRange, StringId::MultipleRange,
                        [] { return static_cast<CBaseDlg*>(Pages::Find<CDlgMarkerSearch_Range_Mult>()); })
            .Style(KeyStyle::SubPageValue)
            .Value([] { return KeyText(OnOffText(MultipleOn())); })
            .Enabled(
                []
                {
                    const CTrace* t = MenuTrace(-1, -1);
                    // Stored ranges are shown and entered in the channel's sweep units, which do
                    // not fit a trace on a time axis, so the key is disabled while the trace is
                    // transformed.
                    return Pages::Find<CDlgMarkerSearch_Range_Mult>() && t && !t->IsTimeDomainOn();
                }),
    });
}

namespace
{
// The variable exists so that the hook is installed during static initialisation. Code that knows
// only the hook can then refresh these pages.
const bool g_rangeHook = SetPageHook(PageHook::SearchRangePages, [] { CDlgMarkerSearch_Range::UpdateKeys(); });
} // namespace

void CDlgMarkerSearch_Range::RefreshKeys()
{
    // Nothing to show before the active trace has a numbered marker.
    const CTrace* t = MenuTrace(-1, -1);
    // With 0 or more than 15 markers the refresh is skipped, and the keys keep the texts and
    // states they had.
    if (!t || t->GetMarkerCount() < 1 || t->GetMarkerCount() > 15)
        return;
    CKeyTablePage::RefreshKeys();
}

void CDlgMarkerSearch_Range::OpenLimitEntry(bool start)
{
    const CTrace* t = MenuTrace(-1, -1);
    if (!t)
        return;
    const CTraceMarker& m = t->Markers();
    // Passing the trace as the last argument selects the single range handling: the trace's own
    // bounds and, when it is transformed, its time axis.
    OpenEntry(Key(start ? kRangeStartRow : kRangeStopRow),
              start ? StringId::SearchStart : StringId::SearchStop,
              start ? ValueKind::SearchStart : ValueKind::SearchStop,
              start ? m.GetSingleSearchStart() : m.GetSingleSearchStop(), start, t);
}

// The value arrives in the unit the entry bar showed. Storing clamps it, and the refresh
// afterwards reads it back, so the key may show another value than the one entered.
void CDlgMarkerSearch_Range::SetSearchStart(double value)
{
    if (CChannel* c = MenuChannel(-1))
        c->SetSearchLimitClamped(c->GetActiveTrace(), true, EnteredLimit(value));
    RedrawActiveChannel();
    RefreshRangePages();
}

void CDlgMarkerSearch_Range::SetSearchStop(double value)
{
    if (CChannel* c = MenuChannel(-1))
        c->SetSearchLimitClamped(c->GetActiveTrace(), false, EnteredLimit(value));
    RedrawActiveChannel();
    RefreshRangePages();
}

void CDlgMarkerSearch_Range::SetCouple(int channel, int trace, int on)
{
    CChannel* c = MenuChannel(channel);
    if (!c)
        return;
    c->SetSearchRangeCouple(trace < 0 ? c->GetActiveTrace() : trace, on);
    RefreshRangePages();
}

void CDlgMarkerSearch_Range::UpdateKeys()
{
    RefreshRangePages();
}

// Toggles the range and hands the limits on to coupled traces. With range and lines on, the first
// press stores 0 and 0; a second press stores 1 and 0, so the lines do not come back by
// themselves.
void CDlgMarkerSearch_Range::OnRange()
{
    CChannel* c = MenuChannel(-1);
    CTrace* t = MenuTrace(-1, -1);
    if (!c || !t)
        return;
    const int on = RangeOn(*t) ? 0 : 1;
    // Turning the range off takes its lines away too.
    c->SetSearchRangeFlags(c->GetActiveTrace(), on, on ? LinesOn(*t) : 0);
    const CTraceMarker& m = t->Markers();
    // The first argument names the limit: 1 goes with the start and 2 with the stop.
    c->ApplySearchLimitToCoupledTraces(1, m.GetSingleSearchStart());
    c->ApplySearchLimitToCoupledTraces(2, m.GetSingleSearchStop());
    RedrawActiveChannel();
    RefreshRangePages();
}

void CDlgMarkerSearch_Range::OnLines()
{
    CChannel* c = MenuChannel(-1);
    CTrace* t = MenuTrace(-1, -1);
    if (!c || !t)
        return;
    // The range flag is passed back unchanged, so the lines can be switched on while the range
    // itself is off.
    c->SetSearchRangeFlags(c->GetActiveTrace(), RangeOn(*t), LinesOn(*t) ? 0 : 1);
    RedrawActiveChannel();
    RefreshRangePages();
}

// ---- Multiple Range

CDlgMarkerSearch_Range_Mult::CDlgMarkerSearch_Range_Mult(QWidget* parent) : CKeyTablePage(parent)
{
    SetValueKindSetter(ValueKind::MultipleSearchStart, SetRangeStart);
    SetValueKindSetter(ValueKind::MultipleSearchStop, SetRangeStop);
    // Returns a function that looks up the active marker's range at each refresh. The ranges
    // belong to the channel, so two markers set to the same index show and change the same limits.
    auto rangeText = [](bool start)
    {
        return [start]() -> KeyText
        {
            const CChannel* c = MenuChannel(-1);
            if (!c)
                return std::nullopt;
            const SearchRange r = c->GetSearchRange(ActiveRangeIndex());
            return LimitText(*c, start ? r.start : r.stop);
        };
    };
    SetKeyTable({
        BackRow(StringId::MultipleRange, ControlId::MultipleRange,
                {Back::Parent, Back::To<CDlgMarkerSearch_Range>})
            .Style(KeyStyle::TitleValue)
            .Value([] { return KeyText(OnOffText(MultipleOn())); }),
        KeyRow::Action(ControlId::RangeMultMultipleRange, StringId::MultipleRange, KeyStyle::Value,
                       [] { SetMultipleRange(-1, -1, MultipleOn() ? 0 : 1); })
            .Value([] { return KeyText(OnOffText(MultipleOn())); }),
        KeyRow::SubPage(ControlId::TargetRange, StringId::TargetRange,
                        []
                        { return static_cast<CBaseDlg*>(Pages::Find<CDlgMarkerSearch_Range_Mult_Target>()); })
            .Style(KeyStyle::SubPageValue)
            .Value([] { return KeyText(std::to_string(ActiveRangeIndex() + 1)); })
            .Enabled(
                [] {
                    // The choice of a range is stored per marker, so the key also needs an active
                    // marker, not only multiple ranges switched on.
                    return Pages::Find<CDlgMarkerSearch_Range_Mult_Target>() && MultipleOn() &&
                           ActiveMarkerSlot() >= 0;
                }),
        KeyRow::Entry(ControlId::RangeMultSearchStart, StringId::SearchStart, ValueKind::MultipleSearchStart,
                      [this] { OpenLimitEntry(true); })
            .Value(rangeText(true))
            .Enabled(MultipleOn),
        KeyRow::Entry(ControlId::RangeMultSearchStop, StringId::SearchStop, ValueKind::MultipleSearchStop,
                      [this] { OpenLimitEntry(false); })
            .Value(rangeText(false))
            .Enabled(MultipleOn),
    });
}

// The refresh also swaps which limits can be edited: switching on enables the limits here and
// disables the single start and stop on the search range page, and switching off does the reverse.
void CDlgMarkerSearch_Range_Mult::SetMultipleRange(int channel, int trace, int on)
{
    CChannel* c = MenuChannel(channel);
    if (!c)
        return;
    c->SetMultipleRanges(trace < 0 ? c->GetActiveTrace() : trace, on);
    RedrawActiveChannel();
    RefreshRangePages();
}

void CDlgMarkerSearch_Range_Mult::OpenLimitEntry(bool start)
{
    const CChannel* c = MenuChannel(-1);
    if (!c)
        return;
    const SearchRange r = c->GetSearchRange(ActiveRangeIndex());
    // The null trace makes OpenEntry use the channel's sweep range and leave the values
    // unconverted.
    OpenEntry(Key(start ? kMultStartRow : kMultStopRow), start ? StringId::SearchStart : StringId::SearchStop,
              start ? ValueKind::MultipleSearchStart : ValueKind::MultipleSearchStop,
              start ? r.start : r.stop, start, nullptr);
}

// The range index is determined when the value is applied, not when the entry was opened, so the
// limit goes to the range of the marker active at that moment. Without an active marker that is
// the first range.
void CDlgMarkerSearch_Range_Mult::SetRangeStart(double value)
{
    if (CChannel* c = MenuChannel(-1))
        c->SetStoredRangeLimitClamped(ActiveRangeIndex(), true, value);
    RedrawActiveChannel();
    RefreshRangePages();
}

void CDlgMarkerSearch_Range_Mult::SetRangeStop(double value)
{
    if (CChannel* c = MenuChannel(-1))
        c->SetStoredRangeLimitClamped(ActiveRangeIndex(), false, value);
    RedrawActiveChannel();
    RefreshRangePages();
}

// ---- Target Range

namespace
{
// Needs one caption per range: with too few, the remaining pointers would be null, and too many do
// not compile.
const char* const kRangeCaptions[CChannel::kSearchRanges] = {
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"};
}

CDlgMarkerSearch_Range_Mult_Target::CDlgMarkerSearch_Range_Mult_Target(QWidget* parent) : CKeyTablePage(parent)
{
    std::vector<KeyRow> rows;
    rows.push_back(BackRow(StringId::TargetRange, ControlId::TargetRange,
                           {Back::Parent, Back::To<CDlgMarkerSearch_Range_Mult>})
                       .Style(KeyStyle::TitleValue)
                       .Value([] { return KeyText(std::to_string(ActiveRangeIndex() + 1)); }));
    // Indexes are 0-based and captions 1-based: r = 2 makes the key "3". The control ids are
    // derived from TargetRangeFirst by the same index.
    for (int r = 0; r < CChannel::kSearchRanges; ++r)
        rows.push_back(KeyRow::Radio(ControlIdAt(ControlId::TargetRangeFirst, r), kRangeCaptions[r],
                                     [this, r] { SelectTargetRange(r); })
                           .Check([r] { return ActiveRangeIndex() == r; }));
    SetKeyTable(std::move(rows));
}

// Without an active marker or with an index outside 0 to 15 nothing happens and the page stays
// open.
void CDlgMarkerSearch_Range_Mult_Target::SelectTargetRange(int r)
{
    const int slot = ActiveMarkerSlot();
    if (r < 0 || r >= CChannel::kSearchRanges || slot < 0)
        return;
    SetMarkerTargetRange(-1, -1, slot, r);
    // The range is stored before the page below is shown, so its target range key, which gets the
    // focus, can show the new number. The parent panel is preferred; the multiple range page
    // stands in when there is none.
    ShowPageAndFocus(GetParentPanel() ? GetParentPanel() : Pages::Find<CDlgMarkerSearch_Range_Mult>(),
                     int(ControlId::TargetRange));
    hide();
}

// Takes slot and range as given: the range check is in SelectTargetRange, so a direct caller
// passes a 0-based range index of its own.
void CDlgMarkerSearch_Range_Mult_Target::SetMarkerTargetRange(int channel, int trace, int slot, int range)
{
    CChannel* c = MenuChannel(channel);
    if (!c)
        return;
    c->SetMarkerTargetRange(trace < 0 ? c->GetActiveTrace() : trace, slot, range);
    RedrawActiveChannel();
    RefreshRangePages();
}
