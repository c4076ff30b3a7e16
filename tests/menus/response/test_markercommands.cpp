// CALC:MARK commands against the marker pages' model: the same searches as
// the keys, the marker lookup, keyword tables and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "menus/menuscpi.h"
#include "menus/menutesthost.h"
#include "menus/response/dlgmarkers.h"
#include "model/instrumentvalues.h"
#include "plot/markerentrybar.h"
#include "ui/dlginput.h"
#include "ui/numspinctrl.h"
#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpimessage.h"
#include "remote/core/scpireply.h"
#include "remote/scpiprogramregistry.h"
#include "remote/scpirecordinghost.h"

namespace
{
// The remote side on the menu host's channels, as the program serves both
// from one set.
class SharedChannelsHost : public CTestHost
{
  public:
    int GetChannelCount() const override { return MenuHost().GetChannelCount(); }
    CChannel* GetChannelModel(int channel) override { return MenuHost().GetChannel(channel); }
    // The marker pages follow the commands, as in the program.
    void RefreshPage(const char* page) override
    {
        CTestHost::RefreshPage(page);
        if (std::string(page) == "Markers")
            CDlgMarkers::RefreshMarkerPages();
    }
};

// The error number at the head of the queue, 0 when it is empty.
int NextError()
{
    return std::atoi(Scpi("SYST:ERR?").c_str());
}

std::vector<double> Numbers(const std::string& reply)
{
    std::vector<double> v;
    const char* p = reply.c_str();
    char* end = nullptr;
    for (double x = std::strtod(p, &end); end != p; x = std::strtod(p, &end))
    {
        v.push_back(x);
        p = *end == ',' ? end + 1 : end;
    }
    return v;
}

double FilterDb(double f)
{
    const double d = 30 * (f / 1.5e9 - 1.5e9 / f);
    return -10 * std::log10(1 + d * d);
}

struct Fixture
{
    Fixture()
    {
        ScpiSetHost(&remote);
        CChannel& c = host.Channel();
        c.SetStartStimulus(1e9, false);
        c.SetStopStimulus(2e9, false);
        c.SetSweepPoints(201, true);
        c.SetMeasureStatus(1);
        for (int i = 0; i < 201; ++i)
            host.Trace().SetFormattedPoint(i, FilterDb(c.GetStimulusArray()[i]));
    }
    ~Fixture() { ScpiSetHost(nullptr); }
    MenuTestHost host;
    SharedChannelsHost remote;
};

TEST(MarkerCommands, StateCountAndReference)
{
    Fixture f;
    CTrace& t = f.host.Trace();
    struct Step
    {
        const char* command;
        const char* reply;
        int count, reference, error;
    };
    const Step steps[] = {
        {"CALC1:MARK5:X?", "+1.50000000000E+09\n", 5, 0, 0},
        {"CALC1:MARK16:X?", "", 5, 0, 52},
        {"CALC1:MARK3 OFF", "", 2, 0, 0},
        {"CALC1:MARK7 OFF", "", 2, 0, 0},
        {"CALC1:MARK:COUN 1;:CALC1:MARK:COUN?", "+2\n", 2, 0, 0},
        {"CALC1:MARK:COUN 20;:CALC1:MARK:COUN?", "+16\n", 15, 1, 0},
        {"CALC1:MARK:REF?;:CALC1:MARK16?;:CALC1:MARK0?", "1;1;0\n", 15, 1, 0},
        {"CALC1:MARK:REF:STAT OFF;:CALC1:MARK:REF?", "0\n", 15, 0, 0},
        {"CALC1:MARK17:X?", "", 15, 0, 52},
        {"CALC1:MARK1:DISC ON;:CALC1:MARK1:DISC?", "1\n", 15, 0, 0},
        {"CALC1:MARK1:FOO", "", 15, 0, -113},
        {"CALC1:MARK1:X", "", 15, 0, -109},
        {"CALC2:MARK1:X?", "", 15, 0, 50},
        {"CALC1:TRAC2:MARK1:X?", "", 15, 0, 51},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.command);
        EXPECT_EQ(Scpi(s.command), s.reply);
        EXPECT_EQ(t.GetMarkerCount(), s.count);
        EXPECT_EQ(t.IsReferenceMarkerOn(), s.reference);
        EXPECT_EQ(NextError(), s.error);
        EXPECT_EQ(NextError(), 0);
    }
}

// The marker entry the user has open follows the marker the commands make
// active: what it applies moves the active marker, so its title, range and
// value are that marker's.
TEST(MarkerCommands, OpenMarkerEntryFollowsTheActiveMarker)
{
    CChannel::SetMarkerEntryBar(&CMarkerEntryBar::Instance());
    {
        Fixture f;
        CDlgInput& bar = *f.host.bar;
        f.host.Channel().SetActiveTrace(0);
        CDlgMarkers::AddMarkers(-1, 2); // markers 1 and 2 at 1.5 GHz, entry for marker 2
        QCoreApplication::processEvents();
        ASSERT_FALSE(bar.isHidden());
        ASSERT_EQ(bar.GetTitle(), "Marker 2");
        Scpi("CALC1:MARK1:X 1.2E9");
        Scpi("CALC1:MARK1:ACT");
        QCoreApplication::processEvents();
        EXPECT_EQ(bar.GetTitle(), "Marker 1");
        EXPECT_DOUBLE_EQ(bar.SmallSpin().GetValue(), 1.2e9);
        Scpi("CALC1:MARK:REF ON");
        QCoreApplication::processEvents();
        EXPECT_EQ(bar.GetTitle(), "Reference Marker");
        EXPECT_DOUBLE_EQ(bar.SmallSpin().GetValue(), 1.5e9);
        Scpi("CALC1:MARK4:X?"); // the lookup adds markers 3 and 4; 4 is active
        QCoreApplication::processEvents();
        EXPECT_EQ(bar.GetTitle(), "Marker 4");
        EXPECT_DOUBLE_EQ(bar.SmallSpin().GetMinimum(), -0.5e9); // relative to the reference
        EXPECT_EQ(NextError(), 0);
    }
    CChannel::SetMarkerEntryBar(nullptr);
}

// A marker moved from a link's thread shows in the bar only while the bar
// still edits the marker's stimulus when the value gets there: an entry the
// user opened meanwhile keeps its own value.
TEST(MarkerCommands, AMarkerMovedFromALinkLeavesAnEntryOpenedMeanwhileAlone)
{
    CChannel::SetMarkerEntryBar(&CMarkerEntryBar::Instance());
    {
        Fixture f;
        CDlgInput& bar = *f.host.bar;
        CChannel& c = f.host.Channel();
        c.SetActiveTrace(0);
        CDlgMarkers::AddMarkers(-1, 1); // marker 1 at 1.5 GHz, its entry open
        QCoreApplication::processEvents();
        ASSERT_FALSE(bar.isHidden());
        ASSERT_EQ(bar.GetTitle(), "Marker 1");
        std::thread([&] { c.SetMarkerStimulus(0, 0, 1.2e9); }).join();
        QCoreApplication::processEvents();
        EXPECT_DOUBLE_EQ(bar.SmallSpin().GetValue(), 1.2e9) << "the marker entry follows the move";

        // Moved again, and the Start entry opened before the value arrives.
        std::thread([&] { c.SetMarkerStimulus(0, 0, 1.7e9); }).join();
        f.host.PressTitle();
        ASSERT_TRUE(f.host.Press(1002)); // Stimulus
        ASSERT_TRUE(f.host.Press(1101)); // Start
        ASSERT_FALSE(bar.isHidden());
        ASSERT_DOUBLE_EQ(bar.SmallSpin().GetValue(), 1e9);
        QCoreApplication::processEvents();
        EXPECT_DOUBLE_EQ(bar.SmallSpin().GetValue(), 1e9) << "the Start entry shows the marker's stimulus";
        EXPECT_DOUBLE_EQ(c.GetStartStimulus(), 1e9);
        EXPECT_DOUBLE_EQ(f.host.Trace().Markers().Markers()[0].stimulus, 1.7e9);
    }
    CChannel::SetMarkerEntryBar(nullptr);
}

TEST(MarkerCommands, ReadoutsRelativeToTheReferenceMarker)
{
    Fixture f;
    EXPECT_EQ(Scpi("CALC1:MARK1:X 1.4E9;:CALC1:MARK:REF ON;:CALC1:MARK16:X 1.2E9"), "");
    const std::vector<double> y1 = Numbers(Scpi("CALC1:MARK1:Y?"));
    const std::vector<double> ref = Numbers(Scpi("CALC1:MARK16:DATA?"));
    const CTraceMarker& m = f.host.Trace().Markers();
    ASSERT_EQ(y1.size(), 2u);
    ASSERT_EQ(ref.size(), 3u);
    EXPECT_NEAR(y1[0], m.Markers()[0].value1 - m.ReferenceMarker().value1, 1e-9);
    EXPECT_NEAR(ref[0], m.ReferenceMarker().value1, 1e-9);
    EXPECT_DOUBLE_EQ(ref[2], 1.2e9);
    EXPECT_DOUBLE_EQ(Numbers(Scpi("CALC1:MARK1:X?"))[0], 0.2e9);
    EXPECT_DOUBLE_EQ(Numbers(Scpi("CALC1:MARK1:DATA?"))[2], 0.2e9);
    // A stimulus beyond the sweep is clamped to it.
    EXPECT_DOUBLE_EQ(Numbers(Scpi("CALC1:MARK:REF OFF;:CALC1:MARK1:X 9E9;:CALC1:MARK1:X?"))[0], 2e9);
}

// SET RMAR moves the reference marker to the marker and its readout with
// it, in a held channel too: the reference reads the trace at its new
// place, the marker then reads 0 relative to it.
TEST(MarkerCommands, ReferenceMarkerMovedToAMarkerReadsItsNewPlace)
{
    Fixture f;
    EXPECT_EQ(Scpi("CALC1:MARK1:X 1.3E9;:CALC1:MARK2:X 1.55E9;:CALC1:MARK:REF ON;:CALC1:MARK16:X 1.2E9"), "");
    EXPECT_EQ(Scpi("CALC1:MARK2:SET RMAR"), "");
    EXPECT_EQ(NextError(), 0);
    const std::vector<double> reference = Numbers(Scpi("CALC1:MARK16:DATA?"));
    ASSERT_EQ(reference.size(), 3u);
    EXPECT_DOUBLE_EQ(reference[2], 1.55e9);
    // The filter between the sweep's points at 1.55 GHz: within the line's
    // error on the 5 MHz grid.
    EXPECT_NEAR(reference[0], FilterDb(1.55e9), 1e-3);
    EXPECT_NEAR(Numbers(Scpi("CALC1:MARK2:Y?"))[0], 0, 1e-12);
    EXPECT_NEAR(Numbers(Scpi("CALC1:MARK1:Y?"))[0],
                f.host.Trace().Markers().Markers()[0].value1 - reference[0], 1e-9);
}

// On a time axis shown as distance X? answers metres, relative to the
// reference marker as well, as the readout shows them.
TEST(MarkerCommands, TimeAxisInMetresAnswersMetresWithTheReferenceMarkerToo)
{
    Fixture f;
    CTrace& t = f.host.Trace();
    CChannel& c = f.host.Channel();
    EXPECT_EQ(Scpi("CALC1:MARK1 ON"), "");
    t.SetTimeDomainRange(-5e-9, 5e-9, 0, 10e-9);
    t.SetTimeDomainOn(true);
    t.SetTimeDomainUnit(int(TimeAxisUnit::Metres));
    t.SetVelocityFactor(0.5);
    c.RemapMarkersForTimeDomain();
    c.SetMarkerStimulus(0, 0, 3e-9);
    constexpr double kMetresPerSecond = 0.5 * 299792458.0 / 2; // vf c / 2, out and back
    EXPECT_NEAR(Numbers(Scpi("CALC1:MARK1:X?"))[0], 3e-9 * kMetresPerSecond, 1e-9);
    EXPECT_EQ(Scpi("CALC1:MARK:REF ON"), "");
    c.SetMarkerStimulus(0, CTraceMarker::kReferenceIndex, 1e-9);
    EXPECT_NEAR(Numbers(Scpi("CALC1:MARK16:X?"))[0], 1e-9 * kMetresPerSecond, 1e-9);
    EXPECT_NEAR(Numbers(Scpi("CALC1:MARK1:X?"))[0], 2e-9 * kMetresPerSecond, 1e-9);
    EXPECT_EQ(NextError(), 0);
}

// A discrete marker moved by MARK:X lands on the nearest measured point
// (5 MHz grid).
TEST(MarkerCommands, DiscreteMarkerMovedByXLandsOnAPoint)
{
    Fixture f;
    EXPECT_EQ(Scpi("CALC1:MARK1 ON;:CALC1:MARK1:DISC ON"), "");
    EXPECT_DOUBLE_EQ(Numbers(Scpi("CALC1:MARK1:X 1.2349E9;:CALC1:MARK1:X?"))[0], 1.235e9);
    EXPECT_DOUBLE_EQ(Numbers(Scpi("CALC1:MARK1:X 1.2361E9;:CALC1:MARK1:X?"))[0], 1.235e9);
    EXPECT_DOUBLE_EQ(Numbers(Scpi("CALC1:MARK1:DISC OFF;:CALC1:MARK1:X 1.2361E9;:CALC1:MARK1:X?"))[0],
                     1.2361e9);
    EXPECT_EQ(NextError(), 0);
}

// SET STAR, STOP, CENT and SPAN of a marker on a time-domain axis
// (seconds, no stimulus of the sweep) are refused with -200 and leave the
// sweep as it is, as the keys do; the value targets still work.
TEST(MarkerCommands, MarkerToStimulusOfATimeDomainMarkerLeavesTheSweepAlone)
{
    for (const char* what : {"STAR", "STOP", "CENT", "SPAN"})
    {
        SCOPED_TRACE(what);
        Fixture f;
        CTrace& t = f.host.Trace();
        CChannel& c = f.host.Channel();
        const double start = c.GetStartStimulus(), stop = c.GetStopStimulus();
        EXPECT_EQ(Scpi("CALC1:MARK1 ON;:CALC1:MARK:REF ON"), "");
        t.SetTimeDomainRange(-5e-9, 5e-9, 0, 10e-9);
        t.SetTimeDomainOn(true);
        c.RemapMarkersForTimeDomain();
        c.SetMarkerStimulus(0, 0, -2e-9);
        c.SetMarkerStimulus(0, CTraceMarker::kReferenceIndex, 1e-9);
        EXPECT_EQ(Scpi(std::string("CALC1:MARK1:SET ") + what), "");
        EXPECT_EQ(NextError(), -200);
        EXPECT_EQ(NextError(), 0);
        EXPECT_GE(c.GetStartStimulus(), Instrument().minFrequency);
        EXPECT_LE(c.GetStopStimulus(), Instrument().maxFrequency);
        EXPECT_LE(c.GetStartStimulus(), c.GetStopStimulus());
        EXPECT_DOUBLE_EQ(c.GetStartStimulus(), start);
        EXPECT_DOUBLE_EQ(c.GetStopStimulus(), stop);
        EXPECT_EQ(Scpi("CALC1:MARK1:SET RLEV"), "");
        EXPECT_EQ(NextError(), 0);
        EXPECT_DOUBLE_EQ(t.GetRefValue(), t.Markers().Markers()[0].value1);
    }
}

// SET DEL where the trace has no group delay to take (a time axis in Log
// Mag, a power sweep) is refused with -200 and keeps the delay in force.
TEST(MarkerCommands, MarkerToDelayWithoutAGroupDelayIsRefused)
{
    for (const bool timeAxis : {true, false})
    {
        SCOPED_TRACE(timeAxis ? "time axis" : "power sweep");
        Fixture f;
        CTrace& t = f.host.Trace();
        CChannel& c = f.host.Channel();
        EXPECT_EQ(Scpi("CALC1:MARK1 ON;:CALC1:CORR:EDEL:TIME 1.5E-9"), "");
        if (timeAxis)
        {
            t.SetTimeDomainRange(-5e-9, 5e-9, 0, 10e-9);
            t.SetTimeDomainOn(true);
            c.RemapMarkersForTimeDomain();
            c.SetMarkerStimulus(0, 0, -2e-9);
        }
        else
            ASSERT_EQ(c.SetSweepType(4), 1);
        EXPECT_EQ(NextError(), 0);
        EXPECT_EQ(Scpi("CALC1:MARK1:SET DEL"), "");
        EXPECT_EQ(NextError(), -200);
        EXPECT_EQ(NextError(), 0);
        EXPECT_DOUBLE_EQ(t.GetElectricalDelay(), 1.5e-9);
    }
}

// MARK:X beyond a log sweep's range keeps the marker on its axis, where the
// readout is a measured one, as in a linear sweep.
TEST(MarkerCommands, MarkerBeyondALogSweepStaysOnItsAxis)
{
    Fixture f;
    ASSERT_EQ(f.host.Channel().SetSweepType(2), 1);
    EXPECT_DOUBLE_EQ(Numbers(Scpi("CALC1:MARK1:X 9E9;:CALC1:MARK1:X?"))[0], 2e9);
    EXPECT_DOUBLE_EQ(Numbers(Scpi("CALC1:MARK1:X 1E3;:CALC1:MARK1:X?"))[0], 1e9);
    EXPECT_EQ(NextError(), 0);
}

TEST(MarkerCommands, KeywordTables)
{
    Fixture f;
    struct Case
    {
        const char* command;
        const char* reply;
        int error;
    };
    const Case cases[] = {
        {"CALC1:MARK1:FUNC:TYPE max;:CALC1:MARK1:FUNC:TYPE?", "MAX\n", 0},
        {"CALC1:MARK1:FUNC:TYPE MAXIMUM;:CALC1:MARK1:FUNC:TYPE?", "MAX\n", 0},
        {"CALC1:MARK1:FUNC:TYPE MAXI", "", -220},
        {"CALC1:MARK1:FUNC:TYPE LPEak;:CALC1:MARK1:FUNC:TYPE?", "LPE\n", 0},
        {"CALC1:MARK1:FUNC:PPOL NEG;:CALC1:MARK1:FUNC:PPOL?", "Negative\n", 0},
        {"CALC1:MARK1:FUNC:TTR BOTH;:CALC1:MARK1:FUNC:TTR?", "Both\n", 0},
        {"CALC1:MARK1:FUNC:TTR UP", "", -220},
        {"CALC1:MARK1:FUNC:TARG -6;:CALC1:MARK1:FUNC:TARG?", "-6.00000000000E+00\n", 0},
        {"CALC1:MARK9:FUNC:TARG 6E8", "", -222},
        {"CALC1:MARK1:FUNC:PEXC 2;:CALC1:MARK1:FUNC:PEXC?", "+2.00000000000E+00\n", 0},
        // A number beyond a double's range is no excursion: refused, the
        // one before stays (it answered +INF).
        {"CALC1:MARK1:FUNC:PEXC 1e400;:CALC1:MARK1:FUNC:PEXC?", "+2.00000000000E+00\n", -222},
        {"CALC1:MARK1:FUNC:PEXC -1e400;:CALC1:MARK1:FUNC:PEXC?", "+2.00000000000E+00\n", -222},
        {"CALC1:MARK1:FUNC:PEXC 1e300;:CALC1:MARK1:FUNC:PEXC?", "+1.00000000000E+300\n", 0},
        {"CALC1:MARK1:FUNC:TRAC ON;:CALC1:MARK1:FUNC:TRAC?", "1\n", 0},
        {"CALC1:MARK:BWID:TYPE notch;:CALC1:MARK:BWID:TYPE?", "Notch\n", 0},
        {"CALC1:MARK:BWID:TYPE NOT;:CALC1:MARK:BWID:TYPE?", "Notch\n", -220},
        {"CALC1:MARK:BWID:REF MARKer;:CALC1:MARK:BWID:REF?", "MARKer\n", 0},
        {"CALC1:MARK:BWID:REF XYZ;:CALC1:MARK:BWID:REF?", "MAXimum\n", 0},
        {"CALC1:MARK:BWID:THR -3;:CALC1:MARK:BWID:THR?", "-3.00000000000E+00\n", 0},
        {"CALC1:MARK:BWID:THR 6E8;:CALC1:MARK:BWID:THR?", "-3.00000000000E+00\n", -222},
        {"CALC1:MARK:BWID:DATA?",
         "+0.00000000000E+00,+0.00000000000E+00,+0.00000000000E+00,"
         "+0.00000000000E+00,+0.00000000000E+00,+0.00000000000E+00\n",
         0},
        {"CALC1:MARK1:SET XYZ", "", -220},
        {"CALC1:MARK1:SET SPAN", "", 0},
        // No flatness is measured: its commands are refused.
        {"CALC1:MARK:MATH:FLAT:STAT ON", "", -113},
        {"CALC1:MARK:MATH:FLAT:STAT?", "NONE\n", -113},
        {"CALC1:MARK:MATH:FLAT:DATA?", "NONE\n", -113},
        {"CALC1:MARK:MATH:FLAT:DOM:STAR 2E9", "", -113},
        {"CALC1:MARK:MATH:FLAT:DOM:STAR?", "NONE\n", -113},
        {"CALC1:MARK:MATH:FLAT:DOM:STOP 3E9", "", -113},
        {"CALC1:MARK:MATH:FLAT:DOM:STOP?", "NONE\n", -113},
        {"CALC2:MARK:MATH:FLAT:STAT?", "", 50},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(Scpi(c.command), c.reply);
        EXPECT_EQ(NextError(), c.error);
        EXPECT_EQ(NextError(), 0);
    }
    // The out-of-range target added no marker.
    EXPECT_EQ(f.host.Trace().GetMarkerCount(), 1);
}

TEST(MarkerCommands, SearchesAgreeWithTheKeys)
{
    Fixture f;
    CTrace& t = f.host.Trace();
    CChannel& c = f.host.Channel();
    // Keys: Maximum, then Target Left at -3 dB.
    ASSERT_TRUE(f.host.Press(1085));
    ASSERT_TRUE(f.host.Press(1086));
    ASSERT_TRUE(f.host.Press(1336));
    const double keyMax = t.Markers().GetMarkerStimulus(0);
    t.Markers().SetTargetValue(0, -3);
    ASSERT_TRUE(f.host.Press(1339));
    ASSERT_TRUE(f.host.Press(1394));
    const double keyLeft = t.Markers().GetMarkerStimulus(0);

    // Commands on marker 2, from the middle of the sweep.
    EXPECT_EQ(Scpi("CALC1:MARK2:FUNC:TYPE MAX;:CALC1:MARK2:FUNC:EXEC;:CALC1:MARK2:X?"),
              Scpi("CALC1:MARK1:X 0;:CALC1:MARK1:X " + std::to_string(keyMax) + ";:CALC1:MARK1:X?"));
    EXPECT_DOUBLE_EQ(t.Markers().GetMarkerStimulus(1), keyMax);
    EXPECT_EQ(t.Markers().GetActiveMarker(), 2);
    EXPECT_EQ(Scpi("CALC1:MARK2:FUNC:TARG -3;:CALC1:MARK2:FUNC:TYPE LTAR;:CALC1:MARK2:FUNC:EXEC"), "");
    // Replies carry 12 significant digits.
    EXPECT_NEAR(Numbers(Scpi("CALC1:MARK2:X?"))[0], keyLeft, keyLeft * 1e-11);
    EXPECT_NEAR(Numbers(Scpi("CALC1:MARK2:Y?"))[0], -3, 1e-9);

    // Bandwidth: the sweep's marker update computes it; the query reads it.
    EXPECT_EQ(Scpi("CALC1:MARK:BWID ON;:CALC1:MARK:BWID:THR -3"), "");
    c.UpdateTraceMarkers(0);
    const std::vector<double> bw = Numbers(Scpi("CALC1:MARK4:BWID:DATA?"));
    ASSERT_EQ(bw.size(), 6u);
    const auto& r = t.Markers().GetBandwidthResult();
    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(bw[i], r[i], std::fabs(r[i]) * 1e-11) << i;
    EXPECT_NEAR(r[0], r[3] - r[2], 1e-3);
    EXPECT_NEAR(r[1], (r[2] + r[3]) / 2, 1e-3);
    EXPECT_NEAR(r[4], r[1] / r[0], 1e-9);
    EXPECT_EQ(t.GetMarkerCount(), 4); // the lookup added markers 3 and 4

    EXPECT_EQ(Scpi("CALC1:MARK2:SET CENT"), "");
    EXPECT_NEAR(c.GetCenterStimulus(), keyLeft, 1e-3);
    EXPECT_EQ(NextError(), 0);
}

TEST(MarkerCommands, StatisticsSwitchedOnOverAHeldTraceAnswerAtOnce)
{
    Fixture f;
    const double* y = f.host.Trace().GetFormattedData();
    double sum = 0, lo = y[0], hi = y[0];
    for (int i = 0; i < 201; ++i)
    {
        sum += y[i];
        lo = std::min(lo, y[i]);
        hi = std::max(hi, y[i]);
    }
    EXPECT_EQ(Scpi("CALC1:MST ON"), "");
    const std::vector<double> v = Numbers(Scpi("CALC1:MST:DATA?"));
    ASSERT_EQ(v.size(), 3u);
    EXPECT_NEAR(v[0], sum / 201, std::fabs(sum / 201) * 1e-11);
    EXPECT_NEAR(v[2], hi - lo, (hi - lo) * 1e-11);
    EXPECT_EQ(NextError(), 0);
}

// The range and its bounds set over a held trace answer at once as well.
TEST(MarkerCommands, StatisticsRangeOverAHeldTraceAnswersAtOnce)
{
    Fixture f;
    const double* y = f.host.Trace().GetFormattedData();
    auto mean = [&](int first, int last)
    {
        double sum = 0;
        for (int i = first; i <= last; ++i)
            sum += y[i];
        return sum / (last - first + 1);
    };
    // Points 40, 100 and 160 lie at 1.2, 1.5 and 1.8 GHz.
    EXPECT_EQ(Scpi("CALC1:MST ON;:CALC1:MARK:COUN 3;:CALC1:MARK1:X 1.2E9;:CALC1:MARK2:X 1.5E9;"
                   ":CALC1:MARK3:X 1.8E9;:CALC1:MST:DOM:STAR 1;:CALC1:MST:DOM:STOP 3"),
              "");
    EXPECT_NEAR(Numbers(Scpi("CALC1:MST:DATA?"))[0], mean(0, 200), 1e-9);
    EXPECT_EQ(Scpi("CALC1:MST:DOM ON"), "");
    EXPECT_NEAR(Numbers(Scpi("CALC1:MST:DATA?"))[0], mean(40, 160), 1e-9);
    EXPECT_EQ(Scpi("CALC1:MST:DOM:STOP 2"), "");
    EXPECT_NEAR(Numbers(Scpi("CALC1:MST:DATA?"))[0], mean(40, 100), 1e-9);
    EXPECT_EQ(Scpi("CALC1:MST:DOM:STAR 3"), "");
    EXPECT_NEAR(Numbers(Scpi("CALC1:MST:DATA?"))[0], mean(100, 160), 1e-9);
    EXPECT_EQ(Scpi("CALC1:MST:DOM OFF"), "");
    EXPECT_NEAR(Numbers(Scpi("CALC1:MST:DATA?"))[0], mean(0, 200), 1e-9);
    EXPECT_EQ(NextError(), 0);
}

TEST(MarkerCommands, Statistics)
{
    Fixture f;
    CTrace& t = f.host.Trace();
    struct Case
    {
        const char* command;
        const char* reply;
        int error;
    };
    const Case cases[] = {
        {"CALC1:MST ON;:CALC1:MST?", "1\n", 0},
        {"CALC1:MST:DOM:STAR 1", "", -222}, // no marker yet
        {"CALC1:MARK:COUN 3;:CALC1:MARK1:X 1.2E9;:CALC1:MARK3:X 1.8E9;:CALC1:MST:DOM:STAR "
         "3;:CALC1:MST:DOM:STOP 1",
         "", 0},
        {"CALC1:MST:DOM:STAR?;:CALC1:MST:DOM:STOP?", "3;1\n", 0},
        {"CALC1:MST:DOM:STOP 4;:CALC1:MST:DOM:STOP?", "1\n", -222},
        {"CALC1:MST:DOM ON;:CALC1:MST:DOM?", "1\n", 0},
        {"CALC1:MST:DOM:XYZ", "", -113},
        {"CALC1:MST:STAT OFF;:CALC1:MST:STAT?", "0\n", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(Scpi(c.command), c.reply);
        EXPECT_EQ(NextError(), c.error);
        EXPECT_EQ(NextError(), 0);
    }
    f.host.Channel().UpdateMarkerValues(0);
    const std::vector<double> v = Numbers(Scpi("CALC1:MST:DATA?"));
    ASSERT_EQ(v.size(), 3u);
    const MarkerDeltaStats& s = t.Markers().GetDeltaStats();
    EXPECT_NEAR(v[0], s.dMean, std::fabs(s.dMean) * 1e-11);
    EXPECT_NEAR(v[2], s.dPeakToPeak, std::fabs(s.dPeakToPeak) * 1e-11);
    EXPECT_GT(v[2], 0);
}

TEST(MarkerCommands, ExecWithoutAMeasuredSweepWaitsOnlyUnderTheInternalTrigger)
{
    Fixture f;
    f.host.Channel().SetMeasureStatus(0);
    f.host.SetTriggerSource(3); // bus: the data present is searched at once
    EXPECT_EQ(Scpi("CALC1:MARK1:FUNC:EXEC;:CALC1:MARK1:X?"), "+1.50000000000E+09\n");
    EXPECT_EQ(NextError(), 0);
}
} // namespace

TEST(MarkerCommands, SearchRangeCommands)
{
    Fixture f;
    f.host.Channel().SetTraceCount(2);
    CTrace& t = f.host.Trace();
    struct Step
    {
        const char* command;
        const char* reply;
        int error;
    };
    const Step steps[] = {
        {"CALC1:MARK:FUNC:DOM ON;:CALC1:MARK:FUNC:DOM?", "1\n", 0},
        {"CALC1:MARK:FUNC:DOM:STAT OFF;:CALC1:MARK:FUNC:DOM:STAT?", "0\n", 0},
        {"CALC1:MARK:FUNC:DOM:STAT ON;:CALC1:TRAC2:MARK:FUNC:DOM?", "1\n", 0}, // coupled
        {"CALC1:MARK:FUNC:DOM:COUP?", "1\n", 0},
        {"CALC1:TRAC2:MARK:FUNC:DOM:STAR 1.6E9;:CALC1:MARK:FUNC:DOM:STAR?", "+1.60000000000E+09\n", 0},
        {"CALC1:MARK:FUNC:DOM:STOP 1.9G;:CALC1:TRAC2:MARK:FUNC:DOM:STOP?", "+1.90000000000E+09\n", 0},
        {"CALC1:MARK:FUNC:DOM:STAR 1E3", "", -222},
        {"CALC1:MARK:FUNC:DOM:STOP 9E9", "", -222},
        // The start is not compared with the stop.
        {"CALC1:MARK:FUNC:DOM:STAR 1.95E9;:CALC1:MARK:FUNC:DOM:STAR?", "+1.95000000000E+09\n", 0},
        {"CALC1:MARK:FUNC:DOM:STAR 1.6E9", "", 0},
        {"CALC1:MARK:FUNC:DOM:MULT ON;:CALC1:MARK:FUNC:DOM:MULT:STAT?", "1\n", 0},
        {"CALC1:MARK:FUNC:DOM:MULT:STAT OFF;:CALC1:TRAC2:MARK:FUNC:DOM:MULT?", "0\n", 0},
        {"CALC1:MARK2:FUNC:DOM:MULT:STAR 3,1.5G;:CALC1:MARK2:FUNC:DOM:MULT:STAR? 3", "+1.50000000000E+09\n", 0},
        {"CALC1:MARK2:FUNC:DOM:MULT:STOP 3,1.2E9", "", -222}, // below the pair's start
        {"CALC1:MARK2:FUNC:DOM:MULT:STOP 3, 1.7E9;:CALC1:MARK:FUNC:DOM:MULT:STOP? 3", "+1.70000000000E+09\n", 0},
        {"CALC1:MARK:FUNC:DOM:MULT:STAR 2,2.5E9", "", -222}, // outside the sweep
        {"CALC1:MARK:FUNC:DOM:MULT:STAR 17,1E9", "", -114},
        {"CALC1:MARK:FUNC:DOM:MULT:STAR? 0", "", -114},
        {"CALC1:MARK:FUNC:DOM:MULT:STAR 3", "", -158},
        {"CALC1:MARK:FUNC:DOM:MULT:STAR X,1E9", "", -158},
        {"CALC1:MARK:FUNC:DOM:MULT:RANG 17", "", -222},
        {"CALC1:MARK1:FUNC:DOM:MULT:RANG 4;:CALC1:MARK1:FUNC:DOM:MULT:RANG?", "4\n", 0},
        {"CALC1:MARK17:FUNC:DOM:MULT:RANG 2", "", 52},
        {"CALC1:MARK:FUNC:DOM:FOO", "", -113},
        {"CALC1:MARK:FUNC:DOM:MULT:FOO 1", "", -113},
        {"CALC1:MARK:FUNC:DOM:COUP OFF;:CALC1:MARK:FUNC:DOM:COUP?", "0\n", 0},
        {"CALC1:MARK:FUNC:DOM:STOP 1.8E9;:CALC1:TRAC2:MARK:FUNC:DOM:STOP?", "+1.90000000000E+09\n", 0},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.command);
        EXPECT_EQ(Scpi(s.command), s.reply);
        EXPECT_EQ(NextError(), s.error);
        EXPECT_EQ(NextError(), 0);
    }
    EXPECT_EQ(t.Markers().GetMarkerState(0), 3);
    EXPECT_EQ(f.host.Trace(0, 1).Markers().GetMarkerState(0), 3);
}

TEST(MarkerCommands, ExecInsideTheSearchRangeFindsTheMaximumThere)
{
    Fixture f;
    EXPECT_EQ(Scpi("CALC1:MARK1:FUNC:TYPE MAX;:CALC1:MARK:FUNC:DOM ON;"
                   ":CALC1:MARK:FUNC:DOM:STAR 1.62E9;:CALC1:MARK:FUNC:DOM:STOP 1.9E9;"
                   ":CALC1:MARK1:FUNC:EXEC;:CALC1:MARK1:X?"),
              "+1.62000000000E+09\n"); // the skirt falls from the range's lower end
    // Marker 2 on stored range 2 below the peak: its largest point is the
    // range's upper end.
    EXPECT_EQ(Scpi("CALC1:MARK:FUNC:DOM:MULT ON;:CALC1:MARK2:FUNC:DOM:MULT:RANG 2;"
                   ":CALC1:MARK2:FUNC:DOM:MULT:STAR 2,1.1E9;:CALC1:MARK2:FUNC:DOM:MULT:STOP 2,1.35E9;"
                   ":CALC1:MARK2:FUNC:TYPE MAX;:CALC1:MARK2:FUNC:EXEC;:CALC1:MARK2:X?"),
              "+1.35000000000E+09\n");
    // Range off: the peak of the whole trace.
    const std::string x = Scpi("CALC1:MARK:FUNC:DOM OFF;:CALC1:MARK2:FUNC:EXEC;:CALC1:MARK2:X?");
    EXPECT_EQ(x, "+1.50000000000E+09\n");
    EXPECT_EQ(NextError(), 0);
}
