/*
 * Edits the bandwidth search settings of the active trace through a key table. The action keys
 * flip two-way settings, and the value key opens a numeric entry whose result comes back through
 * SetBandwidthValueFromInput. The handlers only store settings on the trace and run no search
 * themselves. Key texts are read from the trace when the keys refresh, so a change shows after the
 * refresh that follows it.
 */
#include "menus/response/dlgbandwidthsearch.h"

#include <algorithm>

#include "core/strings.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/response/dlgmarkersearch.h"
#include "menus/response/markerpages.h"
#include "model/channel.h"

namespace
{
// Counted from zero at the row after the back row: on/off 0, type 1, reference 2, value 3. It must
// follow any change in the row order.
constexpr int kValueRow = 3;
} // namespace

CDlgMarkers_Math_BandwidthSearch::CDlgMarkers_Math_BandwidthSearch(QWidget* parent) : CKeyTablePage(parent)
{
    SetKeyTable({
        BackRow(StringId::BandwidthSearch, ControlId::BandwidthSearch,
                {Back::Parent, Back::To<CDlgMarkerSearch>}),
        KeyRow::Action(ControlId::BandwidthSearch, StringId::BandwidthSearch, KeyStyle::Value,
                       [this] { OnState(); })
            .Value(TraceValue([](const CTrace& t) { return OnOffText(t.GetBandwidthSearchState()); })),
        KeyRow::Action(ControlId::Type, StringId::Type, KeyStyle::Value, [this] { OnType(); })
            .Value(TraceValue(
                [](const CTrace& t) {
                    return LoadResString(t.GetBandwidthSearchType() == 1 ? StringId::Notch
                                                                         : StringId::Bandpass);
                })),
        KeyRow::Action(ControlId::SearchRefTo, StringId::SearchRefTo, KeyStyle::Value,
                       [this] { OnReference(); })
            .Value(TraceValue(
                [](const CTrace& t) {
                    return LoadResString(t.GetBandwidthSearchRef() == 1 ? StringId::MarkersGroup
                                                                        : StringId::MaxValue);
                }))
            .Enabled([] { return ActiveMarkerNumber() != 0; }),
        KeyRow::Entry(
            ControlId::BandwidthValue, StringId::BandwidthValue, ValueKind::BandwidthValue,
            [this]
            {
                if (const CTrace* t = MenuTrace(-1, -1))
                    OpenValueEntry(Key(kValueRow), LoadResString(StringId::BandwidthValue),
                                   ValueKind::BandwidthValue, -kValueLimit, kValueLimit, 0.01, 1,
                                   t->GetBandwidthValue());
            },
            SetBandwidthValueFromInput)
            .Value(TraceValue([](const CTrace& t) { return TraceValueText(t, t.GetBandwidthValue()); })),
    });
}

void CDlgMarkers_Math_BandwidthSearch::SetBandwidthValue(int channel, int trace, double value)
{
    if (CTrace* t = MenuTrace(channel, trace))
        t->SetBandwidthValue(value);
    // The keys show the active trace, so storing a value on another trace leaves the text as it
    // was.
    UpdateKeys();
}

void CDlgMarkers_Math_BandwidthSearch::SetBandwidthValueFromInput(double value)
{
    // Only this path clamps: an entry of 1200 is stored as 999, while SetBandwidthValue stores
    // what it is given.
    SetBandwidthValue(-1, -1, std::clamp(value, -kValueLimit, kValueLimit));
}

void CDlgMarkers_Math_BandwidthSearch::UpdateKeys()
{
    RefreshIfVisible(Pages::Find<CDlgMarkers_Math_BandwidthSearch>());
}

void CDlgMarkers_Math_BandwidthSearch::OnState()
{
    if (CTrace* t = MenuTrace(-1, -1))
        t->SetBandwidthSearchState(t->GetBandwidthSearchState() ? 0 : 1);
    RefreshKeys();
}

void CDlgMarkers_Math_BandwidthSearch::OnType()
{
    // Type 0 becomes 1, which the key shows as Notch; any other type goes back to 0, Bandpass.
    if (CTrace* t = MenuTrace(-1, -1))
        t->SetBandwidthSearchType(t->GetBandwidthSearchType() == 0 ? 1 : 0);
    RefreshKeys();
}

void CDlgMarkers_Math_BandwidthSearch::OnReference()
{
    // The test stands before both directions of the switch, so without an active marker the
    // reference cannot be set back to the maximum either. It matches the row's enabled condition
    // and also covers direct calls.
    CTrace* t = MenuTrace(-1, -1);
    // Markers as the reference needs a marker to take the level from.
    if (!t || t->Markers().GetActiveMarker() == 0 || t->GetMarkerCount() < 1)
        return;
    t->SetBandwidthSearchRef(t->GetBandwidthSearchRef() == 0 ? 1 : 0);
    RefreshKeys();
}
