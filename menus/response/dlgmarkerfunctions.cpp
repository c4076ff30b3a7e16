/*
 * Builds the key page that carries the active marker's position into other settings, and holds the
 * operations behind its keys. A marker-to key calls its static operation with -1 for channel,
 * trace and marker. The start, stop and center operations resolve these into a Source, drop out
 * where the sweep takes no marker stimulus, and hand a limited value to the setters of the power
 * or stimulus page. The others let ops change the model. A visible page that finds neither a
 * marker nor the reference marker leaves for the Markers page.
 */
#include "menus/response/dlgmarkerfunctions.h"

#include <mutex>

#include "core/globals.h"
#include "core/strings.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/response/dlgannotation.h"
#include "menus/response/dlgformat.h"
#include "menus/response/dlgmarkers.h"
#include "menus/response/dlgmarkerstatistics.h"
#include "menus/response/markerpages.h"
#include "menus/system/dlgpower.h"
#include "menus/system/dlgstimulus.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "ops/markers.h"
#include "ui/softkeyhost.h"

namespace
{

// Marker n (-1 the active one) of trace t (-1 the active one) of channel c
// (-1 the active one): its channel, trace index and point; ok false when
// there is no such marker.
struct Source
{
    // Null when c resolves to no channel; ok is then false, so a test of ok also covers this
    // pointer.
    CChannel* channel = nullptr;
    int trace = -1;
    MarkerPoint point;
    bool ok = false;
};

Source SourceOf(int c, int t, int n)
{
    Source s;
    s.channel = MenuChannel(c);
    if (!s.channel)
        return s;
    // The active trace is asked of the channel just found, so c = 2 with t = -1 means channel 2's
    // own active trace, not that of the active channel. A t of 0 or more is passed on as it is.
    s.trace = t < 0 ? s.channel->GetActiveTrace() : t;
    s.ok = ops::MarkerPointOf(*s.channel, s.trace, n, s.point);
    return s;
}

// A segment sweep's range and points are its table's: the marker-to keys
// of the stimulus do nothing there, as the Stimulus page's keys do. Nor on
// a time axis, where the marker stands at a time, no stimulus of the sweep.
bool TakesMarkerStimulus(const Source& s)
{
    if (!s.ok || s.channel->SweepTypeSetting() == SweepType::Segment)
        return false;
    const CTrace* t = s.channel->GetTrace(s.trace);
    return t && !t->IsTimeDomainOn();
}

// The marker's stimulus into the power sweep (power sweep) or the frequency
// sweep (the others).
template <class PowerSetter, class FrequencySetter>
void StimulusToSweep(const Source& s, PowerSetter power, FrequencySetter frequency)
{
    if (!TakesMarkerStimulus(s))
        return;
    // The stimulus is limited before the sweep type picks the setter. The setter gets the
    // channel's own index, so a c of -1 is already replaced by a real number.
    const double x = ops::MarkerStimulusInLimits(*s.channel, s.point.stimulus);
    if (s.channel->SweepTypeSetting() == SweepType::PowerSweep)
        power(s.channel->GetChannelIndex(), x);
    else
        frequency(s.channel->GetChannelIndex(), x);
}

// GetMarkerCount covers the numbered markers only, so the reference marker needs its own test:
// with a count of 0 and the reference marker on, the page still has a marker to work with.
bool MarkerShown()
{
    const CTrace* t = MenuTrace(-1, -1);
    return t && (t->GetMarkerCount() > 0 || t->IsReferenceMarkerOn());
}

void Repaint(CChannel& c)
{
    MenuHost().InvalidateChannel(c.GetChannelIndex());
}
} // namespace

CDlgMarkerFunctions::CDlgMarkerFunctions(QWidget* parent) : CKeyTablePage(parent)
{
    // Makes one marker-to row. f is a plain static function, so the key action stores only its
    // address and no page pointer. MarkerShown enables the row; the reference marker row below
    // adds a narrower condition.
    auto to = [](ControlId id, StringId valueId, void (*f)(int, int, int))
    {
        return KeyRow::Action(id, StringId::MarkerTo, KeyStyle::Value, [f] { f(-1, -1, -1); })
            .Value([valueId] { return LoadResString(valueId); })
            .Enabled(MarkerShown);
    };
    SetKeyTable({
        BackRow(StringId::MarkerFunctions, ControlId::MarkerFunctions, {Back::To<CDlgMarkers>, Back::Parent})
            .Style(KeyStyle::TitleValue)
            .Value([] { return MarkerNumberText(ActiveMarkerNumber()); }),
        to(ControlId::MarkerToStart, StringId::Start, MarkerToStart),
        to(ControlId::MarkerToStop, StringId::Stop, MarkerToStop),
        to(ControlId::MarkerToCenter, StringId::Center, MarkerToCenter),
        to(ControlId::MarkerToRefValue, StringId::RefValue, MarkerToRefValue),
        to(ControlId::MarkerToDelay, StringId::ElectricalDelay, MarkerToDelay),
        to(ControlId::MarkerToRefMarker, StringId::ReferenceMarker, MarkerToRefMarker)
            .Enabled(
                []
                {
                    const CTrace* t = MenuTrace(-1, -1);
                    // The range 1 to 15 is the one MarkerToRefMarker accepts: 0 means no active
                    // marker, and 16 is the reference marker itself.
                    const int a = ActiveMarkerNumber();
                    return t && t->IsReferenceMarkerOn() && a >= 1 && a <= 15;
                }),
        KeyRow::Separator(ControlId::Separator2),
        KeyRow::Action(ControlId::Couple, StringId::Couple, KeyStyle::Value,
                       []
                       {
                           if (const CChannel* c = MenuChannel(-1))
                               SetCouple(-1, c->IsMarkerCouple() ? 0 : 1);
                       })
            .Value(ChannelValue([](const CChannel& c) { return OnOffText(c.IsMarkerCouple()); })),
        KeyRow::Separator(ControlId::Separator3),
        KeyRow::Action(ControlId::MarkerTable, StringId::MarkerTable, KeyStyle::Value,
                       [this]
                       {
                           // The flag changes first, because the key's On or Off text reads it
                           // during RefreshKeys.
                           g_MarkerTableShown = g_MarkerTableShown ? 0 : 1;
                           SoftKeyHost().ShowMarkerTable(g_MarkerTableShown != 0);
                           RefreshKeys();
                       })
            .Value([] { return OnOffText(g_MarkerTableShown); }),
        KeyRow::SubPage(ControlId::Statistics, StringId::Statistics,
                        [] { return static_cast<CBaseDlg*>(Pages::Find<CDlgMarkers_Math_Statistics>()); })
            .Style(KeyStyle::SubPageValue)
            .Value(TraceValue([](const CTrace& t) { return OnOffText(t.IsStatisticsOn()); }))
            .EnabledWithPage(),
        KeyRow::Hidden(ControlId::Unshown5),
        KeyRow::Hidden(ControlId::Unshown6),
        KeyRow::Separator(ControlId::Separator4),
        KeyRow::SubPage(ControlId::Annotation, StringId::Annotation,
                        [] { return static_cast<CBaseDlg*>(Pages::Find<CDlgMarkerFunctions_Annotation>()); })
            .Style(KeyStyle::SubPageValue)
            .Value([] { return LoadResString(StringId::Options); })
            .EnabledWithPage(),
        KeyRow::Hidden(ControlId::Unshown11),
        KeyRow::Action(ControlId::MemoryValue, StringId::MemoryValue, KeyStyle::Value,
                       [this]
                       {
                           if (CTrace* t = MenuTrace(-1, -1))
                               t->SetMarkerMemoryValueShown(t->GetMarkerMemoryValueShown() ? 0 : 1);
                           if (CChannel* c = MenuChannel(-1))
                               Repaint(*c);
                           RefreshKeys();
                       })
            .Value(TraceValue([](const CTrace& t) { return OnOffText(t.GetMarkerMemoryValueShown()); })),
        KeyRow::Action(ControlId::Discrete, StringId::Discrete, KeyStyle::Value,
                       []
                       {
                           const CTrace* t = MenuTrace(-1, -1);
                           // Slots count from 0 and marker numbers from 1: the state is read with
                           // the slot, while SetMarkerDiscrete takes slot + 1, so slot 0 is marker
                           // 1.
                           const int slot = ActiveMarkerSlot();
                           if (t && slot >= 0)
                               SetMarkerDiscrete(-1, -1, slot + 1,
                                                 t->Markers().IsMarkerDiscrete(slot) ? 0 : 1);
                       })
            .Value(TraceValue(
                [](const CTrace& t)
                {
                    const int slot = ActiveMarkerSlot();
                    return OnOffText(slot >= 0 && t.Markers().IsMarkerDiscrete(slot));
                }))
            .Enabled([] { return ActiveMarkerNumber() != 0; }),
    });
}

// The page must be visible for the switch, so that a background refresh of a hidden page does not
// bring up the Markers page.
void CDlgMarkerFunctions::RefreshKeys()
{
    // Without a marker the page gives way to the Markers page, which places one.
    if (isVisible() && !MarkerShown())
    {
        hide();
        if (CDlgMarkers* markers = Pages::Find<CDlgMarkers>())
            ShowPageAndFocus(markers, int(ControlId::MarkerFunctions));
        return;
    }
    CKeyTablePage::RefreshKeys();
}

void CDlgMarkerFunctions::UpdateKeys()
{
    RefreshIfVisible(Pages::Find<CDlgMarkerFunctions>());
}

void CDlgMarkerFunctions::MarkerToStart(int c, int t, int n)
{
    StimulusToSweep(SourceOf(c, t, n), CDlgSweepSetup_Power_Range::SetPowerStart, CDlgStimulus::SetStart);
}

void CDlgMarkerFunctions::MarkerToStop(int c, int t, int n)
{
    StimulusToSweep(SourceOf(c, t, n), CDlgSweepSetup_Power_Range::SetPowerStop, CDlgStimulus::SetStop);
}

void CDlgMarkerFunctions::MarkerToCenter(int c, int t, int n)
{
    const Source s = SourceOf(c, t, n);
    if (!TakesMarkerStimulus(s))
        return;
    const CChannel& channel = *s.channel;
    // x is limited here, and the end worked out from it is limited again before it is set, as 2 *
    // x less the other end can lie outside the range x was brought into.
    const double x = ops::MarkerStimulusInLimits(channel, s.point.stimulus);
    const int index = channel.GetChannelIndex();
    // The span keeps its start unless the stop would pass the instrument's
    // maximum; then the stop stays and the start moves.
    if (channel.SweepTypeSetting() == SweepType::PowerSweep)
    {
        // With the start kept, a center of x needs a stop as far above x as the start is below it.
        // Start -20 dBm and marker -5 dBm give 2 * -5 + 20 = 10 dBm, which is set if the maximum
        // is not lower.
        const double stop = 2 * x - channel.GetPowerSweepStart();
        const double maximum = double(Instrument().maxSourcePower);
        if (stop > maximum)
            CDlgSweepSetup_Power_Range::SetPowerStart(index,
                                                      ops::MarkerStimulusInLimits(channel, 2 * x - maximum));
        else
            CDlgSweepSetup_Power_Range::SetPowerStop(index, ops::MarkerStimulusInLimits(channel, stop));
        return;
    }
    // The same sum in frequency: start 1 GHz and marker 3 GHz give a stop of 5 GHz, and 3 GHz is
    // then midway.
    const double stop = 2 * x - channel.GetStartStimulus();
    if (stop > Instrument().maxFrequency)
        CDlgStimulus::SetStart(index,
                               ops::MarkerStimulusInLimits(channel, 2 * x - Instrument().maxFrequency));
    else
        CDlgStimulus::SetStop(index, ops::MarkerStimulusInLimits(channel, stop));
}

// Needs the marker's value and not its stimulus, so there is no check of sweep type or time axis
// here. The repaint depends on ops reporting success.
void CDlgMarkerFunctions::MarkerToRefValue(int c, int t, int n)
{
    CChannel* channel = MenuChannel(c);
    if (channel && ops::MarkerToRefValue(*channel, t < 0 ? channel->GetActiveTrace() : t, n))
        Repaint(*channel);
}

void CDlgMarkerFunctions::MarkerToDelay(int c, int t, int n)
{
    CChannel* channel = MenuChannel(c);
    if (channel && ops::MarkerToDelay(*channel, t < 0 ? channel->GetActiveTrace() : t, n))
    {
        // A held trace shows the delay at once (and the marker its value
        // with it), as a sweeping one with its next sweep.
        AfterFormatChange(channel->GetChannelIndex(), t);
        // Follows the reformat, so that the repaint shows data that already holds the delay.
        Repaint(*channel);
    }
}

void CDlgMarkerFunctions::MarkerToRefMarker(int c, int t, int n)
{
    Source s = SourceOf(c, t, n);
    // Done only once SourceOf has found the marker, since the trace is dereferenced here. An
    // active reference marker turns -1 into 16 and is refused by the next test.
    if (n < 0 && s.ok)
        n = s.channel->GetTrace(s.trace)->Markers().GetActiveMarker();
    if (!s.ok || n < 1 || n > 15)
        return;
    if (ops::MarkerToRefMarker(*s.channel, s.trace, n))
        Repaint(*s.channel);
}

void CDlgMarkerFunctions::SetMarkerDiscrete(int c, int t, int n, int on)
{
    CChannel* channel = MenuChannel(c);
    if (channel && ops::SetMarkerDiscrete(*channel, t < 0 ? channel->GetActiveTrace() : t, n, on))
        UpdateKeys();
}

// Coupling is a property of the channel, so no trace is asked for.
void CDlgMarkerFunctions::SetCouple(int c, int on)
{
    CChannel* channel = MenuChannel(c);
    if (!channel)
        return;
    ops::SetMarkerCouple(*channel, on);
    Repaint(*channel);
    UpdateKeys();
}
