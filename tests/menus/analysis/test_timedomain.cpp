/*
 * Checks the time-domain and gating ranges of a trace at two levels. The range tests call the ops
 * setters directly on a bare preset channel and compare start, stop, center and span after each
 * edit. The page tests drive the menu through a test host, pressing keys by number and typing
 * values, then read the result back from both the trace and the key texts. They also count the
 * host's reformats, so a setting that is stored but not shown on a held trace fails. Each page is
 * opened first, because the key that opens it is also its on/off switch once it is active.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "errcorr.h"
#include "menus/analysis/dlganalysis.h"
#include "menus/analysis/dlggating.h"
#include "menus/analysis/dlgtimedomain.h"
#include "menus/common/pages.h"
#include "menus/menutesthost.h"
#include "ops/timedomain.h"
#include "ui/valuekinds.h"

namespace
{
using TD = CDlgAnalysis_TimeDomain;
using Gating = CDlgAnalysis_Gating;

// Times in seconds. The case tables fill it by position, so the field order must stay start, stop,
// center, span.
struct Range
{
    double start, stop, center, span;
};

Range TimeRange(const CTrace& t)
{
    Range r{};
    t.GetTimeDomainRange(r.start, r.stop, r.center, r.span);
    return r;
}

Range GateRange(const CTrace& t)
{
    Range r{};
    t.GetGateRange(r.start, r.stop, r.center, r.span);
    return r;
}

// The tolerance is absolute because some wanted values are exactly 0. At 1e-8 s neighbouring
// doubles lie about 1.7e-24 apart, so 1e-20 absorbs rounding in the center and span arithmetic but
// no real shift.
void ExpectRange(const Range& r, const Range& want)
{
    EXPECT_NEAR(r.start, want.start, 1e-20);
    EXPECT_NEAR(r.stop, want.stop, 1e-20);
    EXPECT_NEAR(r.center, want.center, 1e-20);
    EXPECT_NEAR(r.span, want.span, 1e-20);
}

// Leaves the page open with the switch untouched; a further press of 1107 then toggles it. A
// failed ASSERT here returns only from this helper, and the calling test runs on.
void OpenTimeDomain(MenuTestHost& host)
{
    ASSERT_TRUE(host.Press(1045));
    ASSERT_TRUE(host.Press(1107));
    ASSERT_EQ(host.Active(), Pages::Find<TD>());
}

TEST(TimeDomainRange, AppliesHoldTheRangeWithinTheLargestTime)
{
    // On a channel of its own: the setters never reach for the active one.
    // 201 points from 1 to 3 GHz: tmax = 200 / 2e9 = 1e-7 s.
    struct Case
    {
        const char* what;
        Range before;
        // Takes the channel, the trace index and the new value, and returns false when the edit is
        // refused.
        bool (*apply)(CChannel&, int, double);
        double v;
        Range after;
    };
    // An edited center keeps its value and the span gives way: at 9e-8 only 1e-8 is left up to
    // tmax, so the span shrinks from 4e-8 to 2e-8. The widest span is 2 * tmax, reaching from
    // -tmax to tmax. Crossing edges are not treated alike: a start above the stop takes the stop
    // along to 2e-8, while a stop below the start is held at the start, -1e-8.
    const Case cases[] = {
        {"center near the end",
         {-1e-8, 3e-8, 1e-8, 4e-8},
         ops::ApplyTimeCenter,
         9e-8,
         {8e-8, 1e-7, 9e-8, 2e-8}},
        {"span over tmax", {-1e-8, 1e-8, 0, 2e-8}, ops::ApplyTimeSpan, 5e-7, {-1e-7, 1e-7, 0, 2e-7}},
        {"start above the stop", {-1e-8, 1e-8, 0, 2e-8}, ops::ApplyTimeStart, 2e-8, {2e-8, 2e-8, 2e-8, 0}},
        {"stop below the start", {-1e-8, 1e-8, 0, 2e-8}, ops::ApplyTimeStop, -2e-8, {-1e-8, -1e-8, -1e-8, 0}},
        {"start", {-1e-8, 1e-8, 0, 2e-8}, ops::ApplyTimeStart, -3e-8, {-3e-8, 1e-8, -1e-8, 4e-8}},
        {"start clamped", {-1e-8, 1e-8, 0, 2e-8}, ops::ApplyTimeStart, -1, {-1e-7, 1e-8, -4.5e-8, 1.1e-7}},
        {"negative span", {-1e-8, 1e-8, 0, 2e-8}, ops::ApplyTimeSpan, -1e-8, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CChannel ch(1);
        ch.Preset();
        ch.SetStimulusAll(1e9, 3e9, 2e9, 2e9);
        ch.SetSweepPoints(201, true);
        EXPECT_DOUBLE_EQ(ops::MaxTime(ch), 1e-7);
        CTrace& t = *ch.GetTrace(0);
        t.SetTimeDomainRange(c.before.start, c.before.stop, c.before.center, c.before.span);
        ASSERT_TRUE(c.apply(ch, 0, c.v));
        ExpectRange(TimeRange(t), c.after);
        // The axis is read straight after the apply, with no sweep between, so the setter itself
        // has to bring it up to date. Index 200 is the last of the 201 points.
        EXPECT_DOUBLE_EQ(t.GetTimeDomainAxis()[0], c.after.start);
        EXPECT_DOUBLE_EQ(t.GetTimeDomainAxis()[200], c.after.stop);
    }
    CChannel ch(1);
    ch.Preset();
    EXPECT_FALSE(ops::ApplyTimeStart(ch, 7, 0));
    // NaN needs a refusal of its own, since each ordered comparison with it is false and a plain
    // clamp can let it through.
    EXPECT_FALSE(ops::ApplyTimeStart(ch, 0, std::nan("")));
}

TEST(TimeDomainPage, SwitchOnlyInALinearSweepAndDistanceUnit)
{
    MenuTestHost host;
    CChannel& ch = host.Channel();
    CTrace& t = host.Trace();
    OpenTimeDomain(host);
    TD& page = *Pages::Find<TD>();
    // Sweep type 2 must block the switch and type 1 allow it; both the trace flag and the key
    // state are checked, so the key can't show a state the trace lacks.
    ch.GetSweepParameters()->SetSweepType(2);
    ASSERT_TRUE(host.Press(1107));
    EXPECT_EQ(t.IsTimeDomainOn(), 0);
    EXPECT_EQ(page.Key(0).GetState(), 0);
    ch.GetSweepParameters()->SetSweepType(1);
    // Taken after the refused press, as the base for the counts below.
    const int reformats = host.reformats;
    ASSERT_TRUE(host.Press(1107));
    EXPECT_EQ(t.IsTimeDomainOn(), 1);
    EXPECT_EQ(host.reformats, reformats + 1) << "a held trace is transformed at once";

    // Metres on the value lines and in the bar; an entered distance is kept
    // as its time.
    host.invalidations.clear();
    ASSERT_TRUE(host.Press(1083));
    host.Type("0.66\n");
    EXPECT_DOUBLE_EQ(t.GetVelocityFactor(), 0.66);
    EXPECT_EQ(page.Key(11).GetValueText(), "0.66");
    ASSERT_TRUE(host.Press(1857));
    EXPECT_EQ(t.TimeDomainUnitSetting(), TimeAxisUnit::Metres);
    // Both repaint the channel, whose axis and readouts are in the unit.
    EXPECT_EQ(host.invalidations[0], 2);
    EXPECT_EQ(page.Key(1).GetStateText(1), "m");
    const std::string stop = page.Key(4).GetValueText();
    EXPECT_EQ(stop.back(), 'm');
    ASSERT_TRUE(host.Press(1103));
    EXPECT_EQ(g_ValueKind, 18);
    host.Type("1\n");
    // The conversion returns nanoseconds, hence the 1e-9. The typed 1 is in metres because the
    // unit was switched before the stop was entered.
    const double seconds = CErrCorr().TDTFDistance2Time(1, 0.66) * 1e-9;
    EXPECT_NEAR(t.GetTimeDomainStop(), seconds, 1e-18);
    // One reformat for the switch and one for the new stop: the velocity factor and the unit,
    // entered in between, add none.
    EXPECT_EQ(host.reformats, reformats + 2) << "and over the new range";
    EXPECT_EQ(page.Key(4).GetValueText().back(), 'm');

    // A new velocity factor gives the same times other distances: the
    // range lines show them at once, as the axis does.
    ASSERT_TRUE(host.Press(1083));
    host.Type("1\n");
    EXPECT_EQ(page.Key(11).GetValueText(), "1");
    // The stored time is fixed, so the distance scales with the velocity factor: 1 m at 0.66
    // becomes 1 / 0.66 = 1.515 m at 1.
    EXPECT_EQ(page.Key(4).GetValueText(), "1.515m");
    EXPECT_NEAR(t.GetTimeDomainStop(), seconds, 1e-18);
}

TEST(TimeDomainPage, TypeAndWindowPages)
{
    MenuTestHost host;
    CTrace& t = host.Trace();
    OpenTimeDomain(host);
    int reformats = host.reformats;
    ASSERT_TRUE(host.Press(1362));
    ASSERT_TRUE(host.Press(1382));
    EXPECT_EQ(t.GetTimeDomainType(), 2);
    EXPECT_EQ(host.reformats, ++reformats) << "a held trace shows the type at once";
    host.PressTitle();
    EXPECT_EQ(host.Active(), Pages::Find<TD>());
    EXPECT_EQ(Pages::Find<TD>()->Key(8).GetValueText(), "Lowpass Impulse");
    ASSERT_TRUE(host.Press(1051));
    // Each preset key with the window beta it must store.
    const std::pair<int, double> windows[] = {{1336, 13}, {1383, 6}, {1337, 0}};
    for (const auto& [key, beta] : windows)
    {
        ASSERT_TRUE(host.Press(key));
        EXPECT_EQ(t.GetWindowBeta(), beta) << key;
    }
    ASSERT_TRUE(host.Press(1385));
    EXPECT_EQ(g_ValueKind, 22);
    host.Type("5\n");
    EXPECT_EQ(t.GetWindowBeta(), 5);
    // Three presets and the typed beta make four.
    EXPECT_EQ(host.reformats, reformats + 4) << "and each window";
    CKeyTablePage& window = *static_cast<CKeyTablePage*>(host.Active());
    // The typed 5 equals none of the presets 13, 6 and 0, so no preset may stay checked and the
    // title falls back to the beta text.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(window.Key(i).GetCheck(), 0) << i;
    EXPECT_EQ(window.TitleKey().GetValueText(), "Kiser Beta");
    EXPECT_EQ(window.Key(3).GetValueText(), "5");
    host.PressTitle();
    EXPECT_EQ(Pages::Find<TD>()->Key(9).GetValueText(), "Kiser Beta");
}

TEST(GateRange, AppliesKeepTheGateInsideItsLimit)
{
    struct Case
    {
        const char* what;
        Range before;
        // Unlike the time-domain setters, these tell a change from a value that was already set
        // and from a refusal.
        ops::GateChange (*apply)(CChannel&, int, double);
        double v;
        Range after;
        ops::GateChange change;
    };
    const double L = ops::kGateLimit;
    using enum ops::GateChange;
    // A center of 6e-8 leaves L - 6e-8 on the upper side, and that becomes the half span on both
    // sides. A crossing edge takes the other one along in both directions, so a stop of -2e-8
    // moves the start down too, where the time-domain stop would be held. The "same start" case
    // begins with a center of 0.5e-8 that does not match its edges, whose middle is 0: an
    // unchanged edit must leave it alone and not recompute it.
    const Case cases[] = {
        {"center near the limit",
         {-1e-8, 1e-8, 0, 2e-8},
         ops::ApplyGateCenter,
         6e-8,
         {6e-8 - (L - 6e-8), L, 6e-8, 2 * (L - 6e-8)},
         Changed},
        {"widest span",
         {-1e-8, 1e-8, 0, 2e-8},
         ops::ApplyGateSpan,
         1.3335e-7,
         {-6.6675e-8, 6.6675e-8, 0, 1.3335e-7},
         Changed},
        {"stop below the start",
         {-1e-8, 1e-8, 0, 2e-8},
         ops::ApplyGateStop,
         -2e-8,
         {-2e-8, -2e-8, -2e-8, 0},
         Changed},
        {"start above the stop",
         {-1e-8, 1e-8, 0, 2e-8},
         ops::ApplyGateStart,
         2e-8,
         {2e-8, 2e-8, 2e-8, 0},
         Changed},
        {"same start",
         {-1e-8, 1e-8, 0.5e-8, 2e-8},
         ops::ApplyGateStart,
         -1e-8,
         {-1e-8, 1e-8, 0.5e-8, 2e-8},
         Unchanged},
        {"no number",
         {-1e-8, 1e-8, 0, 2e-8},
         ops::ApplyGateCenter,
         std::nan(""),
         {-1e-8, 1e-8, 0, 2e-8},
         Refused},
        {"stop", {-1e-8, 1e-8, 0, 2e-8}, ops::ApplyGateStop, 3e-8, {-1e-8, 3e-8, 1e-8, 4e-8}, Changed},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CChannel ch(1);
        ch.Preset();
        CTrace& t = *ch.GetTrace(0);
        t.SetGateRange(c.before.start, c.before.stop, c.before.center, c.before.span);
        EXPECT_EQ(c.apply(ch, 0, c.v), c.change);
        ExpectRange(GateRange(t), c.after);
    }
    CChannel ch(1);
    ch.Preset();
    // A bad trace index gives the same answer as a NaN value.
    EXPECT_EQ(ops::ApplyGateStart(ch, 7, 0), Refused);
}

TEST(GatingPage, SwitchTypeAndShape)
{
    MenuTestHost host;
    CChannel& ch = host.Channel();
    CTrace& t = host.Trace();
    ASSERT_TRUE(host.Press(1045));
    ASSERT_TRUE(host.Press(1047));
    ASSERT_EQ(host.Active(), Pages::Find<Gating>());
    Gating& page = *Pages::Find<Gating>();
    ch.GetSweepParameters()->SetSweepType(2);
    // The page is already open, so this press is an attempt to switch, which sweep type 2 must
    // block.
    ASSERT_TRUE(host.Press(1047));
    EXPECT_EQ(t.IsGatingOn(), 0);
    EXPECT_EQ(page.Key(0).GetState(), 0);
    ch.GetSweepParameters()->SetSweepType(1);
    // Each change of the gate formats the trace anew: a held one shows it
    // at once.
    int reformats = host.reformats;
    ASSERT_TRUE(host.Press(1047));
    EXPECT_EQ(t.IsGatingOn(), 1);
    EXPECT_EQ(host.reformats, ++reformats);
    // Bandpass by default: a press makes it a notch.
    EXPECT_EQ(page.Key(7).GetState(), 1);
    // Key numbers belong to the page: 1362 toggles the gate type here, but opens the type page
    // from the time-domain page.
    ASSERT_TRUE(host.Press(1362));
    EXPECT_EQ(t.GetGateType(), 0);
    EXPECT_EQ(page.Key(7).GetStateText(0), "Notch");
    EXPECT_EQ(host.reformats, ++reformats);
    ASSERT_TRUE(host.Press(1102));
    EXPECT_EQ(g_ValueKind, 14);
    // The unit letter ends the entry, so no newline follows; 5n is stored as 5e-9 s and shown as
    // 5ns.
    host.Type("5n"); // nanoseconds
    EXPECT_NEAR(GateRange(t).center, 5e-9, 1e-20);
    EXPECT_EQ(page.Key(4).GetValueText(), "5ns");
    EXPECT_EQ(host.reformats, ++reformats);
    ASSERT_TRUE(host.Press(1363));
    ASSERT_TRUE(host.Press(1386));
    EXPECT_EQ(t.GetGateShape(), 1);
    // Opening the shape page adds no reformat; only the choice of a shape does.
    EXPECT_EQ(host.reformats, ++reformats);
    host.PressTitle();
    EXPECT_EQ(page.Key(8).GetValueText(), "Wide");
    // The first title press went from the shape page back to the gating page, this one goes on to
    // the Analysis page, whose gating key must show the switch state.
    host.PressTitle();
    EXPECT_EQ(host.Active(), Pages::Find<CDlgAnalysis>());
    EXPECT_EQ(Pages::Find<CDlgAnalysis>()->FindKey(1047)->GetValueText(), "ON");
}
} // namespace
