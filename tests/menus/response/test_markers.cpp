// The marker pages against a synthetic band-pass trace whose peak, -3 dB
// points, bandwidth and Q are known in closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/siformat.h"
#include "menus/common/pages.h"
#include "menus/menutesthost.h"
#include "menus/response/dlgannotation.h"
#include "menus/response/dlgbandwidthsearch.h"
#include "menus/response/dlgmarkerfunctions.h"
#include "menus/response/dlgmarkers.h"
#include "menus/response/dlgmarkersearch.h"
#include "menus/response/dlgmarkerstatistics.h"
#include "menus/response/dlgsearchrange.h"
#include "menus/system/dlgstimulus.h"
#include "model/instrumentvalues.h"
#include "model/timeaxis.h"
#include "ops/markers.h"
#include "platform/beeper.h"
#include "platform/profile.h"
#include "plot/markerentrybar.h"
#include "testfolder.h"
#include "ui/numspinctrl.h"
#include "ui/softkeynav.h"
#include "ui/valuekinds.h"
#include "ui/vkeys.h"

namespace
{
// Centre of the default 1 to 2 GHz sweep. With 201 points the step is 5 MHz, so the peak falls
// exactly on point 100 and a search for the maximum can be compared with a sample, without
// interpolation.
constexpr double kF0 = 1.5e9; // resonance
constexpr double kQ = 30;

// A single-resonator band-pass, in dB: -3.0103 dB at f0 (1 +- 1/(2Q)) to
// first order; the tests compare with the sampled data, not with this.
double FilterDb(double f)
{
    // Detuning of the resonator: 0 at f0 and about +-1 at the half-power points. f must not be 0,
    // because it is a divisor here.
    const double d = kQ * (f / kF0 - kF0 / f);
    // The extra 1 dB is insertion loss, so the peak is -1 dB and the level 3 dB below it is -4 dB.
    // The ends of the default sweep differ: d is -25 at 1 GHz, giving about -29 dB, and 17.5 at 2
    // GHz, giving about -26 dB.
    return -10 * std::log10(1 + d * d) - 1.0;
}

// The sweep LoadFilter sets up. Tests pass it as a braced list in the order points, start, stop,
// so the order of the members matters.
struct Filter
{
    int points = 201;
    double start = 1e9, stop = 2e9;
};

// The sweep comes first because each sample is computed from the channel's stimulus array. The
// values go straight into the formatted data of the trace, with no measurement behind them, and
// the returned reference is to the host's default trace.
CTrace& LoadFilter(MenuTestHost& host, const Filter& f = {})
{
    CChannel& c = host.Channel();
    c.SetStartStimulus(f.start, false);
    c.SetStopStimulus(f.stop, false);
    EXPECT_EQ(c.SetSweepPoints(f.points, true), 1);
    CTrace& t = host.Trace();
    for (int i = 0; i < f.points; ++i)
        t.SetFormattedPoint(i, FilterDb(c.GetStimulusArray()[i]));
    return t;
}

// Stimulus of point i, counted from 0, on the host's default channel. Expected marker positions
// are built from this array rather than from start plus step, so they match the axis of the
// channel to the last bit.
double X(MenuTestHost& host, int i)
{
    return host.Channel().GetStimulusArray()[i];
}

// The crossings of level by the sampled data, linearly interpolated.
std::vector<double> Crossings(MenuTestHost& host, double level)
{
    const CTrace& t = host.Trace();
    const double* y = const_cast<CTrace&>(t).GetFormattedData();
    std::vector<double> xs;
    // A crossing is an interval whose ends lie strictly on either side of the level. For level -4,
    // samples of -3 and -5 give a negative product and a crossing halfway between them. A sample
    // exactly on the level gives product 0 and is not counted, so callers check the number of
    // crossings before they index the result.
    for (int i = 1; i < host.Channel().GetPoints(); ++i)
        if ((y[i - 1] - level) * (y[i] - level) < 0)
            xs.push_back(X(host, i - 1) +
                         (level - y[i - 1]) / (y[i] - y[i - 1]) * (X(host, i) - X(host, i - 1)));
    return xs;
}

int ArgMax(MenuTestHost& host)
{
    const double* y = host.Trace().GetFormattedData();
    // Starting from point 0 with a strict comparison means that the first of several equal maxima
    // wins.
    int best = 0;
    for (int i = 1; i < host.Channel().GetPoints(); ++i)
        if (y[i] > y[best])
            best = i;
    return best;
}

// From the main menu to the Markers page.
CDlgMarkers* OpenMarkers(MenuTestHost& host)
{
    // The helpers that return a page use EXPECT because the ASSERT macros of GoogleTest return
    // without a value and compile only in void functions. A failed step here is reported, but the
    // test goes on.
    EXPECT_TRUE(host.Press(1085));
    EXPECT_EQ(host.Active(), Pages::Find<CDlgMarkers>());
    return Pages::Find<CDlgMarkers>();
}

// A key that the page does not have counts as not enabled, so a false result means greyed or
// absent. Tests that need to tell the two apart call FindKey themselves.
bool Enabled(CKeyTablePage& page, int id)
{
    CSkinBtn* key = page.FindKey(id);
    return key && key->isEnabled();
}

TEST(MarkersPage, ShowingItPlacesMarkerOneInTheMiddle)
{
    MenuTestHost host;
    // A sweep of 1 to 3 GHz puts the middle at 2 GHz, away from the filter's peak at 1.5 GHz, so a
    // marker placed on the maximum would not pass for one placed in the middle.
    LoadFilter(host, {201, 1e9, 3e9});
    OpenMarkers(host);
    CTrace& t = host.Trace();
    ASSERT_EQ(t.GetMarkerCount(), 1);
    // Two ways of counting meet in these tests. The active marker is a number from 1, with 0 for
    // none and 16 for the reference marker, while the stimulus and search calls take an index from
    // 0. Marker 1 is therefore index 0.
    EXPECT_EQ(t.Markers().GetActiveMarker(), 1);
    EXPECT_DOUBLE_EQ(t.Markers().GetMarkerStimulus(0), 2e9);
    EXPECT_EQ(Pages::Find<CDlgMarkers>()->TitleKey().GetValueText(), "Marker 1");
    EXPECT_EQ(Pages::Find<CDlgMarkers>()->TitleKey().GetStyle(), int(KeyStyle::TitleValue));
}

TEST(MarkersPage, AddStopsAtFifteenAndGreysAddMarker)
{
    MenuTestHost host;
    LoadFilter(host);
    CDlgMarkers* page = OpenMarkers(host);
    CDlgMarkers::AddMarkers(-1, 12); // 13 in all
    EXPECT_EQ(host.Trace().GetMarkerCount(), 13);
    // Three more would make 16. The call is not refused as a whole: it adds markers 14 and 15 and
    // stops there.
    CDlgMarkers::AddMarkers(-1, 3);
    EXPECT_EQ(host.Trace().GetMarkerCount(), 15);
    page->RefreshKeys();
    EXPECT_FALSE(Enabled(*page, 1320));
    EXPECT_TRUE(Enabled(*page, 1321));
    // Press reports false for a greyed key, and the count and the active marker stay as they were.
    EXPECT_FALSE(host.Press(1320));
    EXPECT_EQ(host.Trace().GetMarkerCount(), 15);
    EXPECT_EQ(host.Trace().Markers().GetActiveMarker(), 15);
}

TEST(MarkersPage, RemoveRenumbersAndRemoveAllTurnsTheReferenceOff)
{
    MenuTestHost host;
    LoadFilter(host);
    CDlgMarkers* page = OpenMarkers(host);
    CDlgMarkers::AddMarkers(-1, 3);
    CTrace& t = host.Trace();
    for (int i = 0; i < 4; ++i)
        t.Markers().SetMarkerStimulus(i, 1.1e9 + 0.1e9 * i);
    // The four markers stand at 1.1, 1.2, 1.3 and 1.4 GHz. Removing number 2 takes out 1.2 GHz and
    // moves the two above it down by one number, which the three stimulus checks below show.
    t.Markers().SetActiveMarker(2);
    ASSERT_TRUE(host.Press(1321));
    ASSERT_EQ(t.GetMarkerCount(), 3);
    EXPECT_DOUBLE_EQ(t.Markers().GetMarkerStimulus(0), 1.1e9);
    EXPECT_DOUBLE_EQ(t.Markers().GetMarkerStimulus(1), 1.3e9);
    EXPECT_DOUBLE_EQ(t.Markers().GetMarkerStimulus(2), 1.4e9);
    // After a removal the active marker is 3, the last one left, and not the marker that moved
    // into place 2.
    EXPECT_EQ(t.Markers().GetActiveMarker(), 3);

    // Switching the reference marker on also makes it the active one, which is why the active
    // number becomes 16.
    ASSERT_TRUE(host.Press(1144));
    EXPECT_TRUE(t.IsReferenceMarkerOn());
    EXPECT_EQ(t.Markers().GetActiveMarker(), 16);
    EXPECT_EQ(page->FindKey(1144)->GetValueText(), "ON");
    ASSERT_TRUE(host.Press(1319));
    EXPECT_EQ(t.GetMarkerCount(), 0);
    EXPECT_FALSE(t.IsReferenceMarkerOn());
    EXPECT_EQ(t.Markers().GetActiveMarker(), 0);
    EXPECT_EQ(page->FindKey(1144)->GetValueText(), "OFF");
    EXPECT_EQ(page->TitleKey().GetValueText(), "");
    // Without an active marker the title has no value line.
    EXPECT_EQ(page->TitleKey().GetStyle(), int(KeyStyle::Title));
    // These keys need a marker to work on: remove, remove all, select, next and edit stimulus.
    // They are greyed once none is left.
    for (int id : {1321, 1319, 1042, 1043, 1145})
        EXPECT_FALSE(Enabled(*page, id)) << id;
    // Adding a marker and switching the reference on can start from nothing, and the search and
    // function pages can still be opened, so these four stay enabled.
    for (int id : {1320, 1144, 1086, 1286})
        EXPECT_TRUE(Enabled(*page, id)) << id;
}

TEST(MarkersPage, RemovingTheLastMarkerPutsTheCursorBackOnAddMarker)
{
    // Remove All with the reference on, then Remove Marker of the only marker:
    // either way Enter next presses Add Marker.
    for (const int removeKey : {1319, 1321})
    {
        // A new host for each key gives each pass its own single marker, placed when the page is
        // shown.
        MenuTestHost host;
        LoadFilter(host);
        CDlgMarkers* page = OpenMarkers(host);
        CTrace& t = host.Trace();
        // Remove All gets three markers and the reference to clear. Remove Marker needs the single
        // marker from opening the page, because only the removal of the last one is of interest
        // here.
        if (removeKey == 1319)
        {
            CDlgMarkers::AddMarkers(-1, 2);
            ASSERT_TRUE(host.Press(1144));
        }
        ASSERT_TRUE(host.Press(removeKey));
        ASSERT_EQ(t.GetMarkerCount(), 0) << removeKey;
        // Index 0 is the Add Marker key. The cursor has to leave the remove key just pressed,
        // which is now greyed. The Return that follows proves the position by its effect: a marker
        // appears and becomes active.
        EXPECT_EQ(page->GetCurSel(), 0) << removeKey;
        CSoftKeyNav::Instance().DispatchKey(vk::Return);
        EXPECT_EQ(t.GetMarkerCount(), 1) << removeKey;
        EXPECT_EQ(t.Markers().GetActiveMarker(), 1) << removeKey;
    }
}

TEST(MarkersPage, SelectNextRunsThroughTheReference)
{
    MenuTestHost host;
    LoadFilter(host);
    OpenMarkers(host);
    CDlgMarkers::AddMarkers(-1, 2);
    ASSERT_TRUE(host.Press(1144)); // reference on, active 16
    CTrace& t = host.Trace();
    // The reference marker is active at the start, so the first step wraps from 16 to 1. From 3
    // the next is 16, since the numbers 4 to 15 do not exist, and then it wraps to 1 again.
    const int expected[] = {1, 2, 3, 16, 1};
    for (int n : expected)
    {
        ASSERT_TRUE(host.Press(1043));
        EXPECT_EQ(t.Markers().GetActiveMarker(), n);
    }
}

// The keys of the Markers page that close the marker entry give its place
// back to the channels.
TEST(MarkersPage, KeysThatCloseTheEntryGiveItsPlaceBack)
{
    // The entry bar is set through a static function and so outlasts the host. It is taken out
    // again at the end, so that later tests run without it.
    CChannel::SetMarkerEntryBar(&CMarkerEntryBar::Instance());
    for (int key : {1194, 1319, 1321})
    {
        SCOPED_TRACE(key);
        MenuTestHost host;
        LoadFilter(host);
        OpenMarkers(host);
        // The page opens its entry from the event loop, not inside the key press. Running the loop
        // here keeps that pending opening from arriving after the key under test and showing the
        // bar again.
        QCoreApplication::processEvents(); // the entry the page opens
        ASSERT_TRUE(host.Press(1145));     // Edit Stimulus
        ASSERT_FALSE(host.bar->isHidden());
        // The open bar takes 52 pixels from the top of the channels. When it closes, the channels
        // start at 0 again, and the test checks both the bar and this offset because either could
        // be forgotten alone.
        EXPECT_EQ(host.channelTop, 52);
        // 1194 stands for the title key, which the host presses through PressTitle and not by its
        // number.
        if (key == 1194)
            host.PressTitle();
        else
            ASSERT_TRUE(host.Press(key));
        QCoreApplication::processEvents();
        EXPECT_TRUE(host.bar->isHidden());
        EXPECT_EQ(host.channelTop, 0);
    }
    CChannel::SetMarkerEntryBar(nullptr);
}

// An open marker entry belongs to the active marker: when a remote command
// makes another marker active (the reference marker switched on, markers
// added), the entry opens again for it, and it closes when no marker is left.
TEST(MarkersPage, OpenEntryFollowsTheActiveMarker)
{
    CChannel::SetMarkerEntryBar(&CMarkerEntryBar::Instance());
    {
        // The inner block destroys the host before the bar is taken out below, so the bar stays
        // installed for the whole life of the channels and pages.
        MenuTestHost host;
        LoadFilter(host); // 1 GHz to 2 GHz
        OpenMarkers(host);
        QCoreApplication::processEvents(); // the entry the page opens for marker 1
        ASSERT_FALSE(host.bar->isHidden());
        ASSERT_EQ(host.bar->GetTitle(), "Marker 1");
        CChannel& c = host.Channel();
        CTrace& t = host.Trace();
        // The ops functions change the markers without going through a key of the page. The test
        // therefore asks for the page refresh itself, and then runs the event loop before it looks
        // at the bar, since the entry is reopened from there.
        ASSERT_EQ(ops::ToggleReferenceMarker(c, 0), ops::ReferenceChange::Added);
        CDlgMarkers::RefreshMarkerPages();
        QCoreApplication::processEvents();
        ASSERT_EQ(t.Markers().GetActiveMarker(), 16);
        EXPECT_FALSE(host.bar->isHidden());
        EXPECT_EQ(host.bar->GetTitle(), "Reference Marker");
        // The entry limits of the reference marker are absolute and equal the sweep, 1 to 2 GHz.
        EXPECT_DOUBLE_EQ(host.bar->SmallSpin().GetMinimum(), 1e9);
        EXPECT_DOUBLE_EQ(host.bar->SmallSpin().GetMaximum(), 2e9);

        int added = 0;
        ASSERT_TRUE(ops::AddMarkers(c, 0, 2, added));
        CDlgMarkers::RefreshMarkerPages();
        QCoreApplication::processEvents();
        // Marker 1 was already there, so adding two makes number 3 the last one, and the active
        // marker moves from the reference to it.
        ASSERT_EQ(t.Markers().GetActiveMarker(), 3);
        EXPECT_EQ(host.bar->GetTitle(), "Marker 3");
        // Relative to the reference marker in the middle of the sweep.
        EXPECT_DOUBLE_EQ(host.bar->SmallSpin().GetMinimum(), -0.5e9);
        // The reference marker stands at 1.5 GHz, so the ends of the sweep become 1 - 1.5 = -0.5
        // GHz and 2 - 1.5 = 0.5 GHz.
        EXPECT_DOUBLE_EQ(host.bar->SmallSpin().GetMaximum(), 0.5e9);

        ASSERT_TRUE(host.Press(1145)); // Edit Stimulus
        ASSERT_FALSE(host.bar->isHidden());
        ASSERT_TRUE(ops::RemoveAllMarkers(c, 0));
        ASSERT_FALSE(t.IsReferenceMarkerOn()); // Remove All takes the reference marker too
        CDlgMarkers::RefreshMarkerPages();
        QCoreApplication::processEvents();
        ASSERT_EQ(t.Markers().GetActiveMarker(), 0);
        EXPECT_TRUE(host.bar->isHidden());
    }
    CChannel::SetMarkerEntryBar(nullptr);
}

TEST(MarkerSelectPage, KeysFollowTheMarkersThatExist)
{
    MenuTestHost host;
    LoadFilter(host);
    OpenMarkers(host);
    // One marker from opening the page and two more make three, so keys 0 to 2 are enabled. Key
    // 15, the reference marker, is greyed too because the reference is off.
    CDlgMarkers::AddMarkers(-1, 2);
    ASSERT_TRUE(host.Press(1042));
    CDlgMarkers_Select* select = Pages::Find<CDlgMarkers_Select>();
    ASSERT_EQ(host.Active(), select);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(select->Key(i).isEnabled(), i < 3) << i;
    EXPECT_EQ(select->Key(0).GetCaption(), "Marker 1");
    EXPECT_EQ(select->Key(15).GetCaption(), "Reference Marker");
    EXPECT_EQ(select->Key(2).GetCheck(), 1);
    // In the marker pickers 1434 is marker 1, 1435 marker 2 and 1436 marker 3. The Statistics page
    // uses 1434 and 1435 for its own start and stop keys, so what a number does depends on the
    // page that is active.
    ASSERT_TRUE(host.Press(1435));
    EXPECT_EQ(host.Trace().Markers().GetActiveMarker(), 2);
    // The check mark behaves like a radio button: the key of the new active marker gains it and
    // that of the former one loses it.
    EXPECT_EQ(select->Key(1).GetCheck(), 1);
    EXPECT_EQ(select->Key(2).GetCheck(), 0);
    EXPECT_EQ(select->TitleKey().GetValueText(), "Marker 2");
    host.PressTitle();
    EXPECT_EQ(host.Active(), Pages::Find<CDlgMarkers>());
}

// Markers page -> Marker Search, with marker 1 placed and active.
CDlgMarkerSearch* OpenSearch(MenuTestHost& host)
{
    OpenMarkers(host);
    EXPECT_TRUE(host.Press(1086));
    EXPECT_EQ(host.Active(), Pages::Find<CDlgMarkerSearch>());
    return Pages::Find<CDlgMarkerSearch>();
}

TEST(MarkerSearchPage, MaximumAndMinimumLandOnTheExtremesOfTheData)
{
    MenuTestHost host;
    LoadFilter(host);
    CDlgMarkerSearch* page = OpenSearch(host);
    CTrace& t = host.Trace();
    ASSERT_TRUE(host.Press(1336));
    EXPECT_DOUBLE_EQ(t.Markers().GetMarkerStimulus(0), X(host, ArgMax(host)));
    // The search must refresh the readout along with the position. value1 is compared with the
    // sample itself, so a marker that moved but kept its old reading fails here.
    EXPECT_NEAR(t.Markers().Markers()[0].value1, t.GetFormattedData()[ArgMax(host)], 1e-9);
    EXPECT_EQ(page->Key(0).GetCheck(), 1);
    ASSERT_TRUE(host.Press(1337));
    EXPECT_EQ(t.Markers().GetSearchFunction(0), SearchFunction::Minimum);
    EXPECT_EQ(page->Key(1).GetCheck(), 1);
    EXPECT_EQ(page->Key(0).GetCheck(), 0);
    // The filter's lowest point is at one end of the sweep.
    const double x = t.Markers().GetMarkerStimulus(0);
    EXPECT_TRUE(x == X(host, 0) || x == X(host, host.Channel().GetPoints() - 1)) << x;
}

TEST(MarkerSearchPage, TargetMinusThreeDbLandsOnTheInterpolatedCrossings)
{
    MenuTestHost host;
    LoadFilter(host);
    OpenSearch(host);
    CTrace& t = host.Trace();
    // From the peak both crossings are in reach, one on each side. The target searches below go on
    // from wherever the marker stands at that moment.
    ASSERT_TRUE(host.Press(1336)); // to the peak first
    ASSERT_TRUE(host.Press(1339));
    CDlgMarkerSearch_Target* target = Pages::Find<CDlgMarkerSearch_Target>();
    ASSERT_EQ(host.Active(), target);
    // The entry is typed as a user would do it, with the newline as Enter. The peak is at -1 dB,
    // so -4 dB is the level 3 dB below it.
    ASSERT_TRUE(host.Press(1396));
    host.Type("-4\n");
    EXPECT_DOUBLE_EQ(t.Markers().GetTargetValue(0), -4);
    EXPECT_EQ(target->Key(0).GetValueText(), "-4dB");
    const std::vector<double> xs = Crossings(host, -4);
    // The samples cross -4 dB twice, near 1.475 and 1.525 GHz. The check comes before the table of
    // steps, which reads both elements.
    ASSERT_EQ(xs.size(), 2u);
    struct Step
    {
        int key;
        double x;
    };
    // Left from the peak finds the lower crossing, right from there finds the upper one, and left
    // again leads back. The second step also shows that a search starting on one crossing does not
    // stay on it.
    const Step steps[] = {{1394, xs[0]}, {1395, xs[1]}, {1394, xs[0]}};
    for (const Step& s : steps)
    {
        ASSERT_TRUE(host.Press(s.key));
        const double got = t.Markers().GetMarkerStimulus(0);
        // The tolerance is 1 Hz while the points are 5 MHz apart, so a search that stopped on the
        // nearest sample would fail.
        EXPECT_NEAR(got, s.x, 1.0) << s.key;
        // Between the two points that bracket the level.
        const double* y = t.GetFormattedData();
        // The loop ends on the first point at or above the marker, so i - 1 and i enclose it.
        // Starting from 1 keeps i - 1 a valid index even when the marker is on the first point.
        int i = 1;
        while (X(host, i) < got)
            ++i;
        EXPECT_LE(std::min(y[i - 1], y[i]), -4);
        EXPECT_GE(std::max(y[i - 1], y[i]), -4);
    }
    EXPECT_EQ(target->Key(4).GetCheck(), 1); // Search Target Left
    EXPECT_EQ(t.Markers().GetSearchFunction(0), SearchFunction::TargetLeft);
}

// The Target Line key turns the active marker's target line on and off, as
// its own state shows; the Search Target key beside it has no say.
TEST(MarkerSearchPage, TargetLineKeyFollowsItsOwnState)
{
    MenuTestHost host;
    LoadFilter(host);
    OpenSearch(host);
    CTrace& t = host.Trace();
    ASSERT_TRUE(host.Press(1339));
    CDlgMarkerSearch_Target* target = Pages::Find<CDlgMarkerSearch_Target>();
    ASSERT_EQ(host.Active(), target);
    ASSERT_TRUE(host.Press(1393)); // Search Target: its key marked
    // The search key is marked while the line is still off, so the line key cannot be taking its
    // state from its neighbour.
    ASSERT_FALSE(t.IsTargetLineShown(0));
    ASSERT_TRUE(host.Press(1398));
    EXPECT_EQ(target->FindKey(1398)->GetState(), 1);
    EXPECT_TRUE(t.IsTargetLineShown(0));
    ASSERT_TRUE(host.Press(1398));
    EXPECT_EQ(target->FindKey(1398)->GetState(), 0);
    EXPECT_FALSE(t.IsTargetLineShown(0));
    ASSERT_TRUE(host.Press(1398));
    ASSERT_TRUE(host.Press(1399)); // Clear All Target Lines
    EXPECT_FALSE(t.IsTargetLineShown(0));
    EXPECT_EQ(target->FindKey(1398)->GetState(), 0);
}

TEST(MarkerSearchPage, TransitionAndPolarityPagesReturnWithTheirChoice)
{
    MenuTestHost host;
    LoadFilter(host);
    OpenSearch(host);
    ASSERT_TRUE(host.Press(1338));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgMarkerSearch_Peak>());
    ASSERT_TRUE(host.Press(1392));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgMarkerSearch_Peak_Polarity>());
    // Choosing a polarity closes the page by itself and returns to the Peak page, without the
    // title key being pressed. Negative is stored as 1.
    ASSERT_TRUE(host.Press(1401));
    EXPECT_EQ(host.Active(), Pages::Find<CDlgMarkerSearch_Peak>());
    EXPECT_EQ(host.Trace().Markers().GetPeakPolarity(0), 1);
    EXPECT_EQ(Pages::Find<CDlgMarkerSearch_Peak>()->FindKey(1392)->GetValueText(), "Negative");
    ASSERT_TRUE(host.Press(1391));
    // 2e9 is far above the largest excursion accepted. The entry is held at 1e6 and not refused.
    host.Type("2000000000\n");
    EXPECT_DOUBLE_EQ(host.Trace().Markers().GetPeakExcursion(0), 1e6);
}

// Installs a recording beeper for one test and puts the loud speaker back on.
struct RecordedBeeps
{
    // The member is constructed before this body runs, so the address handed over already belongs
    // to a live object.
    RecordedBeeps() { platform::SetBeeper(&beeper); }
    ~RecordedBeeps()
    {
        // The destructor body runs before the member is destroyed, so the pointer is withdrawn
        // while the beeper still exists. The speaker setting is global as well and would carry
        // over into the next case if it stayed off.
        platform::SetBeeper(nullptr);
        platform::SetLoudSpeakerOn(true);
    }
    platform::CRecordingBeeper beeper;
};

TEST(MarkerSearchPage, SearchKeysBeepOnlyWhileTheLoudSpeakerIsOnAndAMarkerIsActive)
{
    using platform::BeepKind;
    struct Case
    {
        const char* what;
        int page; // the Marker Search key that opens it
        int key;
        bool speaker;
        bool marker;
        size_t beeps;
    };
    const Case cases[] = {
        {"search peak", 1338, 1387, true, true, 1},          {"search peak right", 1338, 1390, true, true, 1},
        {"search target", 1339, 1393, true, true, 1},        {"speaker off", 1338, 1387, false, true, 0},
        {"target, speaker off", 1339, 1393, false, true, 0}, {"no active marker", 1338, 1387, true, false, 0},
    };
    for (const Case& c : cases)
    {
        // Declared before the host, so it is destroyed after it, and the beeper is still there
        // while the host is taken down. The recorder is also new for each case, so counts do not
        // add up across cases.
        RecordedBeeps recorded;
        MenuTestHost host;
        LoadFilter(host);
        OpenSearch(host);
        ASSERT_TRUE(host.Press(c.page)) << c.what;
        CKeyTablePage* page = static_cast<CKeyTablePage*>(host.Active());
        // The speaker and the active marker are set once the right page is open, so the page opens
        // in the same way in each case.
        platform::SetLoudSpeakerOn(c.speaker);
        // Marker 1 still exists here; there is just no active one.
        if (!c.marker)
            host.Trace().Markers().SetActiveMarker(0);
        page->PressKey(c.key);
        // The record holds what was sounded since the case began. Opening the pages must therefore
        // stay silent too, and the beep has to be of the Search kind. With a count of 0 the
        // expected list is empty.
        EXPECT_EQ(recorded.beeper.beeps, std::vector<BeepKind>(c.beeps, BeepKind::Search)) << c.what;
    }
}

TEST(MarkerSearchPage, PeakPagesGiveWayWithoutAMarker)
{
    MenuTestHost host;
    LoadFilter(host);
    OpenSearch(host);
    CDlgMarkers::RemoveAll(-1);
    // The page is shown directly, without a key. It has to notice by itself that no marker is
    // left, hide again and hand over to the Markers page.
    Pages::Find<CDlgMarkerSearch_Peak>()->show();
    EXPECT_TRUE(Pages::Find<CDlgMarkerSearch_Peak>()->isHidden());
    EXPECT_EQ(host.Active(), Pages::Find<CDlgMarkers>());
}

TEST(MarkerSearchPage, TrackingFollowsAMovedFilterAfterTheSweep)
{
    MenuTestHost host;
    LoadFilter(host);
    OpenSearch(host);
    // This search sets the maximum as the marker's search function, which tracking then repeats on
    // later updates.
    ASSERT_TRUE(host.Press(1336));
    ASSERT_TRUE(host.Press(1340));
    CTrace& t = host.Trace();
    EXPECT_EQ(t.Markers().GetTracking(0), 1);
    // The filter moves 30 points up; the next sweep's marker update follows it.
    const int n = host.Channel().GetPoints();
    // 0.15 GHz at 5 MHz a point is 30 points, so the peak moves from 1.5 to 1.65 GHz. The loop
    // changes the data only; the marker moves with the update after it.
    for (int i = 0; i < n; ++i)
        t.SetFormattedPoint(i, FilterDb(X(host, i) - 0.15e9));
    host.Channel().UpdateTraceMarkers(0);
    EXPECT_DOUBLE_EQ(t.Markers().GetMarkerStimulus(0), X(host, ArgMax(host)));
    // The marker must be above 1.6 GHz. This rules out the case where the data did not change and
    // both positions stayed at 1.5 GHz.
    EXPECT_GT(t.Markers().GetMarkerStimulus(0), kF0 + 0.1e9);
}

TEST(BandwidthSearchPage, ResultsAgreeWithTheTraceData)
{
    MenuTestHost host;
    LoadFilter(host);
    OpenSearch(host);
    ASSERT_TRUE(host.Press(1274));
    CDlgMarkers_Math_BandwidthSearch* page = Pages::Find<CDlgMarkers_Math_BandwidthSearch>();
    ASSERT_EQ(host.Active(), page);
    // The same number has two meanings: on the Marker Search page 1274 opens this page, and here
    // it switches the bandwidth search on.
    ASSERT_TRUE(host.Press(1274));
    CTrace& t = host.Trace();
    EXPECT_EQ(t.GetBandwidthSearchState(), 1);
    EXPECT_EQ(page->FindKey(1274)->GetValueText(), "ON");
    EXPECT_EQ(page->FindKey(1465)->GetValueText(), "-1dB");
    ASSERT_TRUE(host.Press(1465));
    host.Type("-3\n");
    EXPECT_DOUBLE_EQ(t.GetBandwidthValue(), -3);

    host.Channel().UpdateTraceMarkers(0);
    // The entered -3 is relative to the peak, not an absolute level. With the peak at -1 dB the
    // edges are sought at -4 dB.
    const double peak = t.GetFormattedData()[ArgMax(host)];
    const std::vector<double> xs = Crossings(host, peak - 3);
    ASSERT_EQ(xs.size(), 2u);
    // The results are, in order: bandwidth, centre, lower edge, upper edge, Q and the value at the
    // peak. This is a reference to the trace's own array.
    const auto& r = t.Markers().GetBandwidthResult();
    const double bw = xs[1] - xs[0], center = (xs[0] + xs[1]) / 2;
    EXPECT_NEAR(r[0], bw, 1.0);
    EXPECT_NEAR(r[1], center, 1.0);
    EXPECT_NEAR(r[2], xs[0], 1.0);
    EXPECT_NEAR(r[3], xs[1], 1.0);
    // Q is the centre divided by the bandwidth. The edges are about 50 MHz apart around 1.5 GHz,
    // which gives about 30.
    EXPECT_NEAR(r[4], center / bw, 1e-6);
    EXPECT_DOUBLE_EQ(r[5], peak);
    // Loaded Q of the resonator: about 30 at -3 dB from the peak.
    EXPECT_NEAR(r[4], kQ, 1.5);

    ASSERT_TRUE(host.Press(1465));
    // The entry is held at its upper limit of 999 and not refused.
    host.Type("1500\n");
    EXPECT_DOUBLE_EQ(t.GetBandwidthValue(), 999);
    ASSERT_TRUE(host.Press(1362));
    EXPECT_EQ(t.GetBandwidthSearchType(), 1);
    EXPECT_EQ(page->FindKey(1362)->GetValueText(), "Notch");
}

TEST(BandwidthSearchPage, SearchRefNeedsAMarker)
{
    MenuTestHost host;
    LoadFilter(host);
    OpenSearch(host);
    ASSERT_TRUE(host.Press(1274));
    ASSERT_TRUE(host.Press(1467));
    EXPECT_EQ(host.Trace().GetBandwidthSearchRef(), 1);
    EXPECT_EQ(Pages::Find<CDlgMarkers_Math_BandwidthSearch>()->FindKey(1467)->GetValueText(), "Markers");
    CDlgMarkers::RemoveAll(-1);
    Pages::Find<CDlgMarkers_Math_BandwidthSearch>()->RefreshKeys();
    EXPECT_FALSE(Enabled(*Pages::Find<CDlgMarkers_Math_BandwidthSearch>(), 1467));
    // Greying the key is not the only guard. Calling the handler directly, with no marker left,
    // must also leave the setting at 1.
    Pages::Find<CDlgMarkers_Math_BandwidthSearch>()->OnReference();
    EXPECT_EQ(host.Trace().GetBandwidthSearchRef(), 1);
}

TEST(MarkerFunctionsPage, MarkerToCenterKeepsTheStartUnlessTheStopPassesTheMaximum)
{
    struct Case
    {
        double start, stop, marker, newStart, newStop;
    };
    // With the start kept, the stop is its mirror image about the marker: 2 x 2.5 - 1 = 4 GHz in
    // the first case and 2 x 7.25 - 6 = 8.5 GHz in the last.
    const Case cases[] = {
        {1e9, 3e9, 2.5e9, 1e9, 4e9},
        {6e9, 8e9, 7.5e9, 6.5e9, 8e9},
        {6e9, 8e9, 7.25e9, 6e9, 8.5e9}, // a stop equal to the maximum is taken
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.marker);
        MenuTestHost host;
        LoadFilter(host, {201, c.start, c.stop});
        OpenMarkers(host);
        host.Trace().Markers().SetMarkerStimulus(0, c.marker);
        ASSERT_TRUE(host.Press(1286));
        ASSERT_EQ(host.Active(), Pages::Find<CDlgMarkerFunctions>());
        ASSERT_TRUE(host.Press(1348));
        EXPECT_DOUBLE_EQ(host.Channel().GetStartStimulus(), c.newStart);
        EXPECT_DOUBLE_EQ(host.Channel().GetStopStimulus(), c.newStop);
    }
}

// In a segment sweep the table gives the range: Marker to Start, Stop and
// Center change nothing.
TEST(MarkerFunctionsPage, MarkerToStimulusKeysLeaveASegmentSweepAlone)
{
    MenuTestHost host;
    LoadFilter(host, {201, 1e9, 3e9});
    CChannel& c = host.Channel();
    SegmentTable table = SegmentTable::Default();
    table.segments[0].dStart = 1e9;
    table.segments[0].dStop = 2e9;
    table.segments[0].dPoints = 11;
    c.GetSegmentTable() = table;
    // The table is stored before the sweep type changes. From then on it decides the axis: 1 to 2
    // GHz with 11 points, in place of the loaded 1 to 3 GHz with 201.
    ASSERT_EQ(c.SetSweepType(SweepType::Segment), 1);
    OpenMarkers(host);
    host.Trace().Markers().SetMarkerStimulus(0, 1.5e9);
    ASSERT_TRUE(host.Press(1286));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgMarkerFunctions>());
    for (const int key : {1346, 1347, 1348})
    {
        SCOPED_TRACE(key);
        // The result of the press is left unchecked on purpose: whether the key is greyed or does
        // nothing, the sweep must come out the same. With the marker at 1.5 GHz, a start or stop
        // taken from it would show.
        host.Press(key);
        EXPECT_DOUBLE_EQ(c.GetStartStimulus(), 1e9);
        EXPECT_DOUBLE_EQ(c.GetStopStimulus(), 2e9);
        EXPECT_EQ(c.GetPoints(), 11);
    }
}

// A marker on a time-domain axis holds seconds, no stimulus of the sweep:
// Marker to Start, Stop and Center leave the sweep as it is.
TEST(MarkerFunctionsPage, MarkerToStimulusKeysOfATimeDomainMarkerLeaveTheSweepAlone)
{
    // One positive and one negative time: taken for a frequency, the first would be almost 0 Hz
    // and the second below 0.
    for (const double seconds : {0.3e-9, -2e-9})
        for (const int key : {1346, 1347, 1348})
        {
            SCOPED_TRACE(testing::Message() << seconds << " s, key " << key);
            MenuTestHost host;
            LoadFilter(host, {201, 1e9, 3e9});
            CTrace& t = host.Trace();
            OpenMarkers(host);
            // The arguments are start, stop, centre and span, here -5 to 5 ns. The range is set
            // and the transform switched on before the markers are remapped, and the marker gets
            // its time last, when its axis already is the time axis.
            t.SetTimeDomainRange(-5e-9, 5e-9, 0, 10e-9);
            t.SetTimeDomainOn(true);
            host.Channel().RemapMarkersForTimeDomain();
            host.Channel().SetMarkerStimulus(0, 0, seconds);
            ASSERT_DOUBLE_EQ(t.Markers().GetMarkerStimulus(0), seconds);
            ASSERT_TRUE(host.Press(1286));
            ASSERT_EQ(host.Active(), Pages::Find<CDlgMarkerFunctions>());
            ASSERT_TRUE(host.Press(key));
            const CChannel& c = host.Channel();
            // The limits of the instrument are checked ahead of the exact values, so that a
            // failure shows whether the sweep became invalid or merely changed.
            EXPECT_GE(c.GetStartStimulus(), Instrument().minFrequency);
            EXPECT_LE(c.GetStopStimulus(), Instrument().maxFrequency);
            EXPECT_LE(c.GetStartStimulus(), c.GetStopStimulus());
            EXPECT_GE(c.GetSweepParameters()->GetStart(), Instrument().minFrequency);
            EXPECT_DOUBLE_EQ(c.GetStartStimulus(), 1e9);
            EXPECT_DOUBLE_EQ(c.GetStopStimulus(), 3e9);
            EXPECT_EQ(c.GetPoints(), 201);
        }
}

TEST(MarkerFunctionsPage, ValuesAndReferenceMarker)
{
    MenuTestHost host;
    LoadFilter(host);
    OpenMarkers(host);
    CTrace& t = host.Trace();
    host.Channel().SetMarkerStimulus(0, 0, kF0);
    ASSERT_TRUE(host.Press(1286));
    CDlgMarkerFunctions* page = Pages::Find<CDlgMarkerFunctions>();
    EXPECT_FALSE(Enabled(*page, 1351)); // the reference marker is off
    ASSERT_TRUE(host.Press(1466));      // Marker Table
    EXPECT_EQ(g_MarkerTableShown, 1);
    EXPECT_EQ(page->FindKey(1466)->GetValueText(), "ON");
    ASSERT_TRUE(host.Press(1466));
    EXPECT_EQ(g_MarkerTableShown, 0);
    // The reference value of the trace takes over the reading of the marker, not its stimulus.
    ASSERT_TRUE(host.Press(1349));
    EXPECT_NEAR(t.GetRefValue(), t.Markers().Markers()[0].value1, 1e-12);
    // Called directly while the reference marker is off, this stores the new position for it but
    // does not switch it on.
    CDlgMarkerFunctions::MarkerToRefMarker(-1, -1, 1);
    EXPECT_DOUBLE_EQ(t.Markers().ReferenceMarker().stimulus, kF0);
    EXPECT_FALSE(t.IsReferenceMarkerOn());

    // With the reference marker on, Marker -> Reference Marker moves it to
    // the marker, and its readout with it: the same value as the marker's.
    host.Channel().AddReferenceMarker();
    // The reference is moved away to 1.35 GHz first, because it already held the marker's position
    // and a key that did nothing would go unnoticed.
    host.Channel().SetMarkerStimulus(0, CTraceMarker::kReferenceIndex, kF0 * 0.9);
    host.Channel().SetMarkerStimulus(0, 0, kF0);
    // Marker 1 is made active again, as it is the marker whose position the key hands to the
    // reference.
    t.Markers().SetActiveMarker(1);
    page->RefreshKeys();
    ASSERT_TRUE(Enabled(*page, 1351));
    ASSERT_TRUE(host.Press(1351));
    EXPECT_DOUBLE_EQ(t.Markers().ReferenceMarker().stimulus, kF0);
    EXPECT_DOUBLE_EQ(t.Markers().ReferenceMarker().value1, t.Markers().Markers()[0].value1);
}

// Marker -> Electrical Delay on a pure delay in the Group Delay format: the
// delay becomes it and the held trace shows the rest (none), so that a
// second press keeps it.
TEST(MarkerFunctionsPage, MarkerToDelayTwiceOnAPureDelayKeepsIt)
{
    constexpr double kTau = 2.5e-9;
    MenuTestHost host;
    CTrace& t = LoadFilter(host, {201, 1e9, 2e9});
    CChannel& c = host.Channel();
    t.SetPointCount(c.GetPoints());
    // A constant amplitude with a phase of -2 pi f tau has the same group delay at all points.
    // Between neighbouring points the phase turns by 5 MHz x 2.5 ns = 0.0125 of a turn, or 4.5
    // degrees, far from the half turn at which unwrapping becomes ambiguous.
    for (int i = 0; i < c.GetPoints(); ++i)
        t.SetCorrectedPoint(i, std::polar(0.5, -2 * M_PI * X(host, i) * kTau));
    t.SetFormat("Group Delay");
    OpenMarkers(host);
    // The corrected points and the format alone do not change what the marker shows. This builds
    // the formatted data from them, after which the marker reads the delay.
    host.ReformatTrace(c, t);
    EXPECT_NEAR(t.Markers().Markers()[0].value1, kTau, kTau * 1e-6);
    ASSERT_TRUE(host.Press(1286));
    // After the first press the trace shows no delay, so the marker reads 0. On the second press
    // that 0 must leave the 2.5 ns alone; copying the reading into the delay would clear it.
    for (int press = 1; press <= 2; ++press)
    {
        ASSERT_TRUE(host.Press(1350));
        EXPECT_NEAR(t.GetElectricalDelay(), kTau, kTau * 1e-6) << press;
        EXPECT_NEAR(t.Markers().Markers()[0].value1, 0, kTau * 1e-6) << press;
    }
}

TEST(MarkerFunctionsPage, DiscreteMovesOntoThePointBelowAndCoupleCopies)
{
    MenuTestHost host;
    LoadFilter(host, {11, 1e9, 2e9});
    OpenMarkers(host);
    CTrace& t = host.Trace();
    // With 11 points the grid is 100 MHz wide, and 1.23456 GHz lies between points 2 and 3.
    // Switching discrete on moves the marker at once to 1.2 GHz.
    t.Markers().SetMarkerStimulus(0, 1.23456e9);
    ASSERT_TRUE(host.Press(1286));
    ASSERT_TRUE(host.Press(1878));
    EXPECT_EQ(t.Markers().IsMarkerDiscrete(0), 1);
    EXPECT_DOUBLE_EQ(t.Markers().GetMarkerStimulus(0), 1.2e9);
    EXPECT_EQ(Pages::Find<CDlgMarkerFunctions>()->FindKey(1878)->GetValueText(), "ON");

    // The key toggles, so one press giving 0 means that coupling was on before.
    ASSERT_TRUE(host.Press(1344));
    EXPECT_EQ(host.Channel().IsMarkerCouple(), 0);
    EXPECT_EQ(Pages::Find<CDlgMarkerFunctions>()->FindKey(1344)->GetValueText(), "OFF");
}
} // namespace

namespace
{
TEST(StatisticsPages, RangeBetweenTwoMarkersAndItsKeys)
{
    MenuTestHost host;
    LoadFilter(host, {11, 1e9, 2e9});
    OpenMarkers(host);
    // With marker 1 already there this makes three. On the 100 MHz grid, marker 1 at 1.2 GHz is
    // point 2 and marker 3 at 1.6 GHz is point 6, which are the bounds of the loop further down.
    CDlgMarkers::AddMarkers(-1, 2);
    CTrace& t = host.Trace();
    t.Markers().SetMarkerStimulus(0, 1.2e9);
    t.Markers().SetMarkerStimulus(2, 1.6e9);
    ASSERT_TRUE(host.Press(1286));
    ASSERT_TRUE(host.Press(1273));
    CDlgMarkers_Math_Statistics* page = Pages::Find<CDlgMarkers_Math_Statistics>();
    ASSERT_EQ(host.Active(), page);
    // 1273 opened this page from Marker Functions; on the page itself it switches the statistics
    // on.
    ASSERT_TRUE(host.Press(1273));
    EXPECT_EQ(t.IsStatisticsOn(), 1);
    // Stop marker 3 from its picker; markers 4 to 15 cannot be chosen.
    ASSERT_TRUE(host.Press(1435));
    CDlgMarkers_Math_Statistics_Stop* stop = Pages::Find<CDlgMarkers_Math_Statistics_Stop>();
    ASSERT_EQ(host.Active(), stop);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(stop->Key(i).isEnabled(), i < 3) << i;
    ASSERT_TRUE(host.Press(1436));
    EXPECT_EQ(host.Active(), page);
    EXPECT_EQ(page->FindKey(1435)->GetValueText(), "Marker 3");
    const double* y = t.GetFormattedData();
    double sum = 0, lo = y[2], hi = y[2];
    for (int i = 2; i <= 6; ++i)
    {
        sum += y[i];
        lo = std::min(lo, y[i]);
        hi = std::max(hi, y[i]);
    }
    // A reference, not a copy: the checks below read it again after each change and see the new
    // statistics.
    const MarkerDeltaStats& s = t.Markers().GetDeltaStats();
    ASSERT_TRUE(host.Press(1433));
    EXPECT_EQ(t.IsStatisticsRangeOn(), 1);
    // The held trace's statistics cover points 2 to 6 (1.2 to 1.6 GHz) at once.
    EXPECT_NEAR(s.dMean, sum / 5, 1e-9);
    EXPECT_NEAR(s.dPeakToPeak, hi - lo, 1e-9);

    // The readout update computes the same.
    host.Channel().UpdateMarkerValues(0);
    EXPECT_NEAR(s.dMean, sum / 5, 1e-9);
    EXPECT_NEAR(s.dPeakToPeak, hi - lo, 1e-9);
    // A new bound counts at once too: marker 2 at 1.4 GHz as the stop gives
    // points 2 to 4, marker 3 again points 2 to 6.
    t.Markers().SetMarkerStimulus(1, 1.4e9);
    // The first press opens the stop picker and the second, with the same number, chooses marker 2
    // in it.
    ASSERT_TRUE(host.Press(1435));
    ASSERT_TRUE(host.Press(1435));
    EXPECT_NEAR(s.dMean, (y[2] + y[3] + y[4]) / 3, 1e-9);
    ASSERT_TRUE(host.Press(1435));
    ASSERT_TRUE(host.Press(1436));
    EXPECT_NEAR(s.dMean, sum / 5, 1e-9);

    // Marker 3 removed: choosing a marker again turns the range off and greys its key.
    t.Markers().SetActiveMarker(3);
    // This removes the active marker, which the line before made number 3, the stop of the range.
    CDlgMarkers::RemoveMarker(-1);
    ASSERT_TRUE(host.Press(1434));
    ASSERT_TRUE(host.Press(1434)); // start: marker 1
    EXPECT_EQ(t.IsStatisticsRangeOn(), 0);
    EXPECT_FALSE(Enabled(*page, 1433));
    EXPECT_EQ(page->FindKey(1433)->GetValueText(), "OFF");
}
} // namespace

// ---- search ranges

// The largest point of the data whose stimulus lies in [lo, hi].
int ArgMaxIn(MenuTestHost& host, double lo, double hi)
{
    // The result is -1 when no point lies in the range, and the first point found replaces it.
    // Callers pass ranges that contain points, because the result goes on as an index.
    const double* y = host.Trace().GetFormattedData();
    int best = -1;
    for (int i = 0; i < host.Channel().GetPoints(); ++i)
        if (X(host, i) >= lo && X(host, i) <= hi && (best < 0 || y[i] > y[best]))
            best = i;
    return best;
}

CDlgMarkerSearch_Range* OpenRange(MenuTestHost& host)
{
    OpenSearch(host);
    EXPECT_TRUE(host.Press(1900));
    EXPECT_EQ(host.Active(), Pages::Find<CDlgMarkerSearch_Range>());
    return Pages::Find<CDlgMarkerSearch_Range>();
}

TEST(SearchRangePage, MaximumIsSoughtInsideTheRangeOnly)
{
    MenuTestHost host;
    LoadFilter(host); // peak at 1.5 GHz
    CDlgMarkerSearch_Range* page = OpenRange(host);
    CTrace& t = host.Trace();
    ASSERT_TRUE(host.Press(1341));
    EXPECT_EQ(page->TitleKey().GetValueText(), "ON");
    // The kinds used here are 38 and 40 for the start and stop of the single range, and 39 and 41
    // for those of the numbered range of the active marker. They apply a value as an entry would,
    // without typing it.
    ASSERT_TRUE(ApplyValueOfKind(38, 1.62e9));
    ASSERT_TRUE(ApplyValueOfKind(40, 1.9e9));
    EXPECT_EQ(page->FindKey(1342)->GetValueText(), FormatFreqValue(1.62e9));
    host.PressTitle();
    ASSERT_EQ(host.Active(), Pages::Find<CDlgMarkerSearch>());
    ASSERT_TRUE(host.Press(1336));
    const int inside = ArgMaxIn(host, 1.62e9, 1.9e9);
    // This rules out the -1 for an empty range before the index is used.
    ASSERT_GT(inside, 0);
    // The overall peak at 1.5 GHz lies outside the range, so a search that ignored the range would
    // land elsewhere and fail.
    EXPECT_NE(inside, ArgMax(host));
    EXPECT_DOUBLE_EQ(t.Markers().GetMarkerStimulus(0), X(host, inside));
    // Minimum inside the range: its upper end, where the skirt is lowest.
    ASSERT_TRUE(host.Press(1337));
    EXPECT_DOUBLE_EQ(t.Markers().GetMarkerStimulus(0), 1.9e9);
    // Off again: the whole axis.
    ASSERT_TRUE(host.Press(1900));
    ASSERT_TRUE(host.Press(1341));
    host.PressTitle();
    ASSERT_TRUE(host.Press(1336));
    EXPECT_DOUBLE_EQ(t.Markers().GetMarkerStimulus(0), X(host, ArgMax(host)));
}

TEST(SearchRangePage, EnteredLimitsAreClampedAndOrdered)
{
    MenuTestHost host;
    LoadFilter(host);
    OpenRange(host);
    const CTraceMarker& m = host.Trace().Markers();
    struct Step
    {
        int kind;
        double value, start, stop;
    };
    // Each step starts from the limits the one before it left. The last two are far outside the
    // sweep and end at its stop, 2 GHz, and its start, 1 GHz.
    const Step steps[] = {
        {38, 1.2e9, 1.2e9, 2e9},   // the stop starts at the sweep's stop
        {40, 1.7e9, 1.2e9, 1.7e9}, //
        {38, 1.8e9, 1.8e9, 1.8e9}, // a start above the stop pulls the stop along
        {40, 1.1e9, 1.1e9, 1.1e9}, // a stop below the start pulls the start along
        {40, 9e9, 1.1e9, 2e9},     // clamped to the sweep
        {38, 1e3, 1e9, 2e9},
    };
    // The full sweep is entered first so that the first step has known limits to start from.
    ApplyValueOfKind(38, 1e9);
    ApplyValueOfKind(40, 2e9);
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.value);
        ASSERT_TRUE(ApplyValueOfKind(s.kind, s.value));
        EXPECT_DOUBLE_EQ(m.GetSingleSearchStart(), s.start);
        EXPECT_DOUBLE_EQ(m.GetSingleSearchStop(), s.stop);
    }
    // Lines go with the range: turning it off takes them away.
    ASSERT_TRUE(host.Press(1341));
    ASSERT_TRUE(host.Press(1345));
    int on = 0, lines = 0;
    host.Trace().GetSearchRangeState(on, lines);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(lines, 1);
    // The lines are not switched off separately here. One press of the range key has to clear both
    // states.
    ASSERT_TRUE(host.Press(1341));
    host.Trace().GetSearchRangeState(on, lines);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(lines, 0);
}

TEST(SearchRangePage, CoupledTracesShareTheRange)
{
    MenuTestHost host;
    LoadFilter(host);
    host.Channel().SetTraceCount(3);
    CDlgMarkerSearch_Range* page = OpenRange(host);
    ASSERT_EQ(host.Channel().IsSearchRangeCouple(), 1);
    ASSERT_TRUE(host.Press(1341));
    ApplyValueOfKind(38, 1.3e9);
    ApplyValueOfKind(40, 1.4e9);
    // The entries were made on the first trace; the loop looks at the other two.
    for (int i = 1; i < 3; ++i)
    {
        int on = 0, lines = 0;
        host.Trace(0, i).GetSearchRangeState(on, lines);
        EXPECT_EQ(on, 1) << i;
        EXPECT_DOUBLE_EQ(host.Trace(0, i).Markers().GetSingleSearchStart(), 1.3e9);
        EXPECT_DOUBLE_EQ(host.Trace(0, i).Markers().GetSingleSearchStop(), 1.4e9);
    }
    // Uncoupled, trace 1 goes its own way; coupling again copies it at once.
    ASSERT_TRUE(host.Press(1344));
    EXPECT_EQ(page->FindKey(1344)->GetValueText(), "OFF");
    // The first trace now ends at 1.8 GHz while the third keeps 1.4 GHz, so the later copy has a
    // difference to remove.
    ApplyValueOfKind(40, 1.8e9);
    EXPECT_DOUBLE_EQ(host.Trace(0, 2).Markers().GetSingleSearchStop(), 1.4e9);
    // The third trace gets a marker of its own, because the range number is kept per marker and
    // the check below reads that of its first one. The first trace is then active again, as the
    // coupling key copies from it.
    host.Channel().SetActiveTrace(2);
    CDlgMarkers::AddMarkers(-1, 1);
    host.Channel().SetActiveTrace(0);
    host.Trace().Markers().SetMultipleRangesOn(1);
    host.Trace().Markers().SetMarkerState(0, 6);
    ASSERT_TRUE(host.Press(1344));
    const CTraceMarker& m2 = host.Trace(0, 2).Markers();
    EXPECT_DOUBLE_EQ(m2.GetSingleSearchStop(), 1.8e9);
    EXPECT_EQ(m2.GetMultipleRangesOn(), 1);
    ASSERT_GE(host.Trace(0, 2).GetMarkerCount(), 1);
    EXPECT_EQ(m2.GetMarkerState(0), 6);
}

TEST(SearchRangePage, EachMarkerSearchesItsStoredRange)
{
    MenuTestHost host;
    LoadFilter(host);
    OpenRange(host);
    CDlgMarkers::AddMarkers(-1, 1); // markers 1 and 2
    ASSERT_TRUE(host.Press(1341));
    ASSERT_TRUE(host.Press(1879));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgMarkerSearch_Range_Mult>());
    CDlgMarkerSearch_Range_Mult* mult = Pages::Find<CDlgMarkerSearch_Range_Mult>();
    mult->RefreshKeys();
    EXPECT_FALSE(Enabled(*mult, 1881)); // multiple ranges still off
    ASSERT_TRUE(host.Press(1880));
    EXPECT_TRUE(Enabled(*mult, 1881));
    // Marker 2 (the active one) on range 5, set to 1.1 to 1.3 GHz.
    ASSERT_EQ(host.Trace().Markers().GetActiveMarker(), 2);
    // The key opens the picker of the sixteen numbered ranges, and choosing one returns to this
    // page by itself. The ranges are shown from 1 and stored from 0: the key says 5, the marker
    // holds 4.
    ASSERT_TRUE(host.Press(1881));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgMarkerSearch_Range_Mult_Target>());
    ASSERT_TRUE(host.Press(1888));
    ASSERT_EQ(host.Active(), mult);
    EXPECT_EQ(mult->FindKey(1881)->GetValueText(), "5");
    // The stop goes in before the start, since a start above the stop is held there. This differs
    // from the single range, where a start above the stop pulls the stop along.
    ApplyValueOfKind(41, 1.3e9);
    ApplyValueOfKind(39, 1.1e9);
    ApplyValueOfKind(39, 1.5e9); // held at the stop
    EXPECT_DOUBLE_EQ(host.Channel().GetSearchRange(4).start, 1.3e9);
    // The start goes back to 1.1 GHz so that the range is wider than one point for the search
    // below.
    ApplyValueOfKind(39, 1.1e9);
    EXPECT_EQ(host.Trace().Markers().GetMarkerState(1), 4);
    EXPECT_EQ(host.Trace().Markers().GetMarkerState(0), 0);
    // Marker 1 still has range number 0, so this is the range it searches. It lies on the other
    // side of the peak from the range of marker 2.
    host.Channel().SetSearchRange(0, {1.6e9, 1.7e9});

    CChannel& c = host.Channel();
    c.MarkerSearchByMode(0, 1, SearchFunction::Maximum);
    c.MarkerSearchByMode(0, 0, SearchFunction::Maximum);
    const CTraceMarker& m = host.Trace().Markers();
    // On the rising skirt the largest point is at the upper end, 1.3 GHz; on the falling one it is
    // at the lower end, 1.6 GHz. Swapped ranges would therefore show.
    EXPECT_DOUBLE_EQ(m.GetMarkerStimulus(1), X(host, ArgMaxIn(host, 1.1e9, 1.3e9)));
    EXPECT_DOUBLE_EQ(m.GetMarkerStimulus(0), X(host, ArgMaxIn(host, 1.6e9, 1.7e9)));
    // A range index outside 0 to 15 counts as range 1.
    host.Trace().Markers().SetMarkerState(1, 99);
    c.MarkerSearchByMode(0, 1, SearchFunction::Maximum);
    EXPECT_DOUBLE_EQ(m.GetMarkerStimulus(1), X(host, ArgMaxIn(host, 1.6e9, 1.7e9)));
}

TEST(SearchRangePage, ANewSweepPullsTheRangesInside)
{
    MenuTestHost host;
    LoadFilter(host, {201, 1e9, 3e9});
    OpenRange(host);
    ApplyValueOfKind(38, 1e9);
    ApplyValueOfKind(40, 2.5e9);
    // The start of the range at 1 GHz falls outside the new sweep of 2 to 3 GHz and moves up to 2
    // GHz. The stop at 2.5 GHz is still inside and stays. The text of the key follows without a
    // key being pressed.
    CDlgStimulus::SetStart(0, 2e9);
    EXPECT_DOUBLE_EQ(host.Trace().Markers().GetSingleSearchStart(), 2e9);
    EXPECT_DOUBLE_EQ(host.Trace().Markers().GetSingleSearchStop(), 2.5e9);
    EXPECT_EQ(Pages::Find<CDlgMarkerSearch_Range>()->FindKey(1342)->GetValueText(), FormatFreqValue(2e9));
}

// A transformed trace's range lives on its time axis: shown, entered and
// clamped there, in seconds or in metres.
TEST(SearchRangePage, TimeDomainLimitsAreTimesOrDistances)
{
    MenuTestHost host;
    LoadFilter(host, {201, 1e9, 3e9});
    CTrace& t = host.Trace();
    const CTraceMarker& m = t.Markers();
    CDlgMarkerSearch_Range* page = OpenRange(host); // with marker 1
    // The transform on, as its page turns it on.
    t.SetTimeDomainRange(0, 20e-9, 10e-9, 20e-9);
    t.SetTimeDomainOn(true);
    host.Channel().RemapMarkersForTimeDomain();
    page->RefreshKeys();
    EXPECT_EQ(page->FindKey(1343)->GetValueText(), "20ns");
    EXPECT_FALSE(page->FindKey(1879)->isEnabled()) << "no multiple ranges in time domain";

    // Typed on the entry bar as a user does: 5 ns, then 30 ns (past the axis).
    auto type = [&](int key, const char* number, char unit)
    {
        ASSERT_TRUE(host.Press(key));
        ASSERT_TRUE(host.bar->isVisible());
        host.bar->SetEditText(number);
        // The letter ends the entry and scales it: 'n' turns 5 into 5e-9, while 0 takes the number
        // as it stands.
        host.bar->ApplyUnitLetter(unit);
    };
    type(1342, "5", 'n');
    EXPECT_DOUBLE_EQ(m.GetSingleSearchStart(), 5e-9);
    EXPECT_EQ(page->FindKey(1342)->GetValueText(), "5ns");
    // 30 ns is past the axis, which ends at 20 ns, so the stop is held at that end.
    type(1343, "30", 'n');
    EXPECT_DOUBLE_EQ(m.GetSingleSearchStop(), 20e-9);
    ApplyValueOfKind(40, 1e9); // a frequency is far outside the time axis
    EXPECT_DOUBLE_EQ(m.GetSingleSearchStop(), 20e-9);

    // A stimulus change leaves the time range alone.
    CDlgStimulus::SetStart(0, 2e9);
    EXPECT_DOUBLE_EQ(m.GetSingleSearchStart(), 5e-9);

    // In metres: 1.5 m is the time the trace converts it to.
    t.SetTimeDomainUnit(1);
    type(1342, "1.5", 0);
    // The range is still stored in seconds. Metres are a matter of display and entry, so 1.5 is
    // converted on the way in and back again for the key.
    EXPECT_NEAR(m.GetSingleSearchStart(), ShownUnitToTime(t, 1.5), 1e-18);
    EXPECT_NEAR(TimeToShownUnit(t, m.GetSingleSearchStart()), 1.5, 1e-9);
    EXPECT_EQ(page->FindKey(1342)->GetValueText(), TimeAxisText(t, m.GetSingleSearchStart()));
    EXPECT_EQ(page->FindKey(1342)->GetValueText().back(), 'm');

    // Back to frequency: frequency texts again.
    t.SetTimeDomainOn(false);
    t.SetTimeDomainUnit(0);
    // The markers are mapped back onto the frequency axis before a frequency is entered. The sweep
    // is 2 to 3 GHz by now, so 2.2 GHz lies inside and is not clamped.
    host.Channel().RemapMarkersForTimeDomain();
    ApplyValueOfKind(38, 2.2e9);
    EXPECT_DOUBLE_EQ(m.GetSingleSearchStart(), 2.2e9);
    EXPECT_EQ(page->FindKey(1342)->GetValueText(), FormatFreqValue(2.2e9));
}

// ---- annotation

struct AnnotationHost : MenuTestHost
{
    // The base and the folder are constructed before this body, so the path can be taken here.
    // Settings that the pages save then go into a file of the test's own folder.
    AnnotationHost() { sysConfigPath = folder.File("SysConfig.dat"); }
    TestFolder folder;
};

CDlgMarkerFunctions_Annotation* OpenAnnotation(MenuTestHost& host)
{
    OpenMarkers(host);
    EXPECT_TRUE(host.Press(1286));
    EXPECT_EQ(host.Active(), Pages::Find<CDlgMarkerFunctions>());
    EXPECT_TRUE(host.Press(1469));
    EXPECT_EQ(host.Active(), Pages::Find<CDlgMarkerFunctions_Annotation>());
    return Pages::Find<CDlgMarkerFunctions_Annotation>();
}

TEST(AnnotationPage, KeysSetTheChannelAndTraceSettings)
{
    AnnotationHost host;
    LoadFilter(host);
    CDlgMarkerFunctions_Annotation* page = OpenAnnotation(host);
    CChannel& c = host.Channel();
    const CTraceMarker& m = host.Trace().Markers();
    // A new trace's block sits in the upper left corner, where every row shows.
    EXPECT_EQ(page->FindKey(1333)->GetValueText(), "0 %");
    EXPECT_EQ(page->FindKey(1334)->GetValueText(), "0 %");
    EXPECT_EQ(page->FindKey(1331)->GetCheck(), 1);
    ASSERT_TRUE(host.Press(1331));
    EXPECT_EQ(c.IsAnnotActiveOnly(), 0);
    EXPECT_EQ(page->FindKey(1331)->GetCheck(), 0);
    // Entered positions are truncated and held within 0 to 100.
    const struct
    {
        int kind;
        double value;
        int x, y;
        const char* text;
    } entries[] = {{50, 37.9, 37, 100, "37 %"},
                   {51, 12.2, 37, 12, "12 %"},
                   {50, 250, 100, 12, "100 %"},
                   {51, -4, 100, 0, "0 %"}};
    // The vertical position starts at 100, the value the first entry expects to find untouched.
    // Each entry changes one of the two positions, and both are checked, so a mix-up of kinds 50
    // and 51 would show.
    ASSERT_TRUE(ApplyValueOfKind(51, 100));
    for (const auto& e : entries)
    {
        SCOPED_TRACE(e.value);
        ASSERT_TRUE(ApplyValueOfKind(e.kind, e.value));
        EXPECT_EQ(m.GetAnnotationXPos(), e.x);
        EXPECT_EQ(m.GetAnnotationYPos(), e.y);
        EXPECT_EQ(page->FindKey(e.kind == 50 ? 1333 : 1334)->GetValueText(), e.text);
    }
    ASSERT_TRUE(host.Press(1219));
    EXPECT_EQ(c.IsAnnotStimulusShown(), 0);
    EXPECT_EQ(page->FindKey(1219)->GetValueText(), "OFF");
    EXPECT_EQ(page->ShownKey(4), nullptr); // Memory Value lives on the Marker Functions page
    // After a recall the keys show the recalled positions, which stay: in
    // the lower right corner the block would hide its rows below the graph.
    ASSERT_TRUE(ApplyValueOfKind(50, 37));
    // The keys are filled from the stored settings, as after a recall. The positions must come
    // through this unchanged.
    page->ApplySettings();
    EXPECT_EQ(m.GetAnnotationXPos(), 37);
    EXPECT_EQ(m.GetAnnotationYPos(), 0);
    EXPECT_EQ(page->FindKey(1333)->GetValueText(), "37 %");
}

TEST(AnnotationPage, FontSizeRunsFourteenToEighteenAndIsSaved)
{
    AnnotationHost host;
    LoadFilter(host);
    CDlgMarkerFunctions_Annotation* page = OpenAnnotation(host);
    // The font size is a global variable that outlasts the host, so it is saved here and put back
    // at the end.
    const int saved = g_MarkerFontSize;
    const struct
    {
        int before, after;
    } steps[] = {{15, 16}, {17, 18}, {18, 14}, {3, 14}};
    // A press takes 15 to 16 and 17 to 18. From 18 it wraps to 14, and a value below the range,
    // such as 3, also becomes 14.
    for (const auto& s : steps)
    {
        g_MarkerFontSize = s.before;
        ASSERT_TRUE(host.Press(1216));
        EXPECT_EQ(g_MarkerFontSize, s.after);
        EXPECT_EQ(page->FindKey(1216)->GetValueText(), std::to_string(s.after));
        // The file is read back after each press, so the new size has to be written at once and
        // not when the page closes.
        EXPECT_EQ(platform::ReadProfileString("SysInfo", "MarkerFontSize", "", host.sysConfigPath),
                  std::to_string(s.after));
    }
    g_MarkerFontSize = saved;
}

TEST(AnnotationPage, AlignPageAndCouplingOff)
{
    MenuTestHost host;
    LoadFilter(host);
    CDlgMarkerFunctions_Annotation* page = OpenAnnotation(host);
    ASSERT_TRUE(host.Press(1332));
    CDlgMarkerFunctions_Annotation_Align* align = Pages::Find<CDlgMarkerFunctions_Annotation_Align>();
    ASSERT_EQ(host.Active(), align);
    ASSERT_TRUE(host.Press(1865));
    EXPECT_EQ(host.Channel().GetMarkerAnnotationAlign(), 1);
    EXPECT_EQ(align->TitleKey().GetValueText(), "Vertical");
    EXPECT_EQ(align->FindKey(1865)->GetCheck(), 1);
    EXPECT_EQ(align->FindKey(1925)->GetCheck(), 0);
    // Unlike the polarity page, this one stays open after a choice, and the title key leads back.
    host.PressTitle();
    ASSERT_EQ(host.Active(), page);
    EXPECT_EQ(page->FindKey(1332)->GetValueText(), "Vertical");
    // With coupling off, the key shows OFF in place of the alignment chosen before.
    CDlgMarkerFunctions::SetCouple(0, 0);
    page->RefreshKeys();
    EXPECT_EQ(page->FindKey(1332)->GetValueText(), "OFF");
    host.PressTitle();
    EXPECT_EQ(host.Active(), Pages::Find<CDlgMarkerFunctions>());
}
