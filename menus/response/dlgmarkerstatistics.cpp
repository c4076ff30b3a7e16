/*
 * Switches the statistics of the active trace on and off, limits them to the span between two
 * markers and lets the user pick those markers. The pages keep no copy of these settings: the keys
 * read them from the trace through MenuTrace(-1, -1), and the handlers write to that same trace.
 * After a change the statistics are recomputed before the active channel is invalidated, so the
 * redraw finds the new figures. Start and Stop share one picker page, whose flag tells which half
 * of the trace's delta pair it edits.
 */
#include "menus/response/dlgmarkerstatistics.h"

#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/response/dlgmarkerfunctions.h"
#include "menus/response/markerpages.h"
#include "model/channel.h"
#include "ops/markers.h"

// Values and enabled states are passed as functions rather than fixed texts, so the table is built
// once and still follows whichever trace is active.
CDlgMarkers_Math_Statistics::CDlgMarkers_Math_Statistics(QWidget* parent) : CKeyTablePage(parent)
{
    SetKeyTable({
        BackRow(StringId::Statistics, ControlId::Statistics, {Back::To<CDlgMarkerFunctions>, Back::Parent}),
        KeyRow::Action(ControlId::Statistics, StringId::Statistics, KeyStyle::Value,
                       [this]
                       {
                           if (CTrace* t = MenuTrace(-1, -1))
                           {
                               t->SetStatisticsOn(t->IsStatisticsOn() ? 0 : 1);
                               if (const CChannel* c = MenuChannel(-1))
                                   t->UpdateStatistics(*c); // a held trace shows them too
                           }
                           MenuHost().InvalidateChannel(MenuHost().GetActiveChannel());
                           RefreshKeys();
                       })
            .Value(TraceValue([](const CTrace& t) { return OnOffText(t.IsStatisticsOn()); })),
        KeyRow::Action(ControlId::StatisticsRange, StringId::StatisticsRange, KeyStyle::Value,
                       [this]
                       {
                           // The handler repeats the test that enables the key, so a press that
                           // arrives after a range marker has gone changes nothing on the trace.
                           if (CTrace* t = MenuTrace(-1, -1); t && ops::StatisticsRangeMarkersExist(*t))
                           {
                               t->SetStatisticsRangeOn(t->IsStatisticsRangeOn() ? 0 : 1);
                               if (const CChannel* c = MenuChannel(-1))
                                   t->UpdateStatistics(*c); // a held trace shows them too
                           }
                           MenuHost().InvalidateChannel(MenuHost().GetActiveChannel());
                           RefreshKeys();
                       })
            .Value(TraceValue([](const CTrace& t) { return OnOffText(t.IsStatisticsRangeOn()); }))
            .Enabled(
                []
                {
                    const CTrace* t = MenuTrace(-1, -1);
                    return t && ops::StatisticsRangeMarkersExist(*t);
                }),
        KeyRow::SubPage(ControlId::StatisticsStart, StringId::StatisticsStart,
                        []
                        { return static_cast<CBaseDlg*>(Pages::Find<CDlgMarkers_Math_Statistics_Start>()); })
            .Style(KeyStyle::SubPageValue)
            .Value(TraceValue([](const CTrace& t)
                              { return MarkerNumberText(t.Markers().GetDeltaStats().nFirst); }))
            .EnabledWithPage(),
        KeyRow::SubPage(ControlId::StatisticsStop, StringId::StatisticsStop,
                        []
                        { return static_cast<CBaseDlg*>(Pages::Find<CDlgMarkers_Math_Statistics_Stop>()); })
            .Style(KeyStyle::SubPageValue)
            .Value(TraceValue([](const CTrace& t)
                              { return MarkerNumberText(t.Markers().GetDeltaStats().nSecond); }))
            .EnabledWithPage(),
    });
}

void CDlgMarkers_Math_Statistics::UpdateRangeKeys()
{
    // The range is fitted before the refresh, so the keys show the state after a possible
    // switch-off.
    if (CTrace* t = MenuTrace(-1, -1))
        ops::FitStatisticsRange(*t);
    RefreshIfVisible(Pages::Find<CDlgMarkers_Math_Statistics>());
}

// The row lambdas read m_stop through this, because they run long after the constructor's
// parameter is gone.
CDlgMarkers_Math_Statistics_Pick::CDlgMarkers_Math_Statistics_Pick(bool stop, QWidget* parent)
    : CKeyTablePage(parent), m_stop(stop)
{
    std::vector<KeyRow> rows{BackRow(stop ? StringId::StatisticsStop : StringId::StatisticsStart,
                                     [this]
                                     { return int(m_stop ? ControlId::StatisticsStop : ControlId::StatisticsStart); },
                                     {Back::To<CDlgMarkers_Math_Statistics>})
                                 .Style(KeyStyle::TitleValue)
                                 .Value([this] { return MarkerNumberText(Chosen()); })};
    // The bound is inclusive, so the reference marker gets the last row. Control ids count from 0:
    // marker 1 takes MarkerFirst + 0 and marker 16 takes MarkerFirst + 15.
    for (int n = 1; n <= CTraceMarker::kReferenceNumber; ++n)
        rows.push_back(KeyRow::Radio(ControlIdAt(ControlId::MarkerFirst, n - 1), MarkerCaption(n),
                                     [this, n] { SelectMarker(n); })
                           .Check([this, n] { return Chosen() == n; })
                           .Enabled(
                               [n]
                               {
                                   const CTrace* t = MenuTrace(-1, -1);
                                   return t && ops::MarkerExists(*t, n);
                               }));
    SetKeyTable(std::move(rows));
}

// Without an active trace the result is 0, which matches no row, so no marker is checked.
int CDlgMarkers_Math_Statistics_Pick::Chosen() const
{
    const CTrace* t = MenuTrace(-1, -1);
    if (!t)
        return 0;
    const MarkerDeltaStats& pair = t->Markers().GetDeltaStats();
    return m_stop ? pair.nSecond : pair.nFirst;
}

// Numbers outside 1 to 16 are ignored. Whether marker n exists is not tested here; UpdateRangeKeys
// deals with a missing one by turning the range off.
void CDlgMarkers_Math_Statistics_Pick::SelectMarker(int n)
{
    CTrace* t = MenuTrace(-1, -1);
    if (!t || n < 1 || n > CTraceMarker::kReferenceNumber)
        return;
    const MarkerDeltaStats& pair = t->Markers().GetDeltaStats();
    // The other half of the pair is written back unchanged. With the pair 2 and 5, choosing 7
    // gives 2 and 7 on the Stop page, but 7 and 5 on the Start page.
    if (m_stop)
        t->Markers().SetDeltaPair(pair.nFirst, n);
    else
        t->Markers().SetDeltaPair(n, pair.nSecond);
    // Must follow SetDeltaPair and precede UpdateStatistics, so that the figures are computed with
    // the new pair and a range setting that fits it.
    CDlgMarkers_Math_Statistics::UpdateRangeKeys();
    // The new bound counts on a held trace too.
    if (const CChannel* c = MenuChannel(-1))
        t->UpdateStatistics(*c);
    MenuHost().InvalidateChannel(MenuHost().GetActiveChannel());
    // The focus returns to the key that stands for this picker on the Statistics page.
    ShowPageAndFocus(Pages::Find<CDlgMarkers_Math_Statistics>(),
                     int(m_stop ? ControlId::StatisticsStop : ControlId::StatisticsStart));
    hide();
}

CDlgMarkers_Math_Statistics_Start::CDlgMarkers_Math_Statistics_Start(QWidget* parent)
    : CDlgMarkers_Math_Statistics_Pick(false, parent)
{
}

CDlgMarkers_Math_Statistics_Stop::CDlgMarkers_Math_Statistics_Stop(QWidget* parent)
    : CDlgMarkers_Math_Statistics_Pick(true, parent)
{
}
