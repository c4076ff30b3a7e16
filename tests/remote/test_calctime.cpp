// CALCulate smoothing, time-domain transform and gate commands against real
// channel objects.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "model/channel.h"
#include "scpitesthost.h"

namespace
{
// Sends smoothing, transform and gate commands to one real channel and reads each setting back
// through its query, along with the error code. Most checks are tables of a command, a query and
// the expected answer, run from top to bottom on the same trace. A row often depends on the range
// or type that earlier rows left, and a refused command must leave the old value readable. The
// sweep made in SetUp fixes the largest time that the transform range can reach.
class ScpiTime : public ScpiFixture
{
  protected:
    void SetUp() override
    {
        ScpiFixture::SetUp();
        host.MakeChannels(1);
        Ch().SetTraceCount(2);
        // The sweep runs from 1 to 3 GHz. With 201 points the step is 2E9 / 200 = 1E7 Hz, and its
        // inverse is the 1e-7 s that the transform tests rely on.
        Ch().SetStimulusAll(1e9, 3e9, 2e9, 2e9);
        Ch().SetSweepPoints(201, true); // the largest time: 1e-7 s
    }
    CChannel& Ch() { return *host.models.at(0); }
    CTrace& Tr(int t) { return *Ch().GetTrace(t - 1); }
    std::string ErrorCode()
    {
        const std::string e = NextError();
        return e.substr(0, e.find(','));
    }
};

// Adds the line end, so the result can be compared with a whole query reply.
std::string Real(double v)
{
    char text[48];
    std::snprintf(text, sizeof text, "%+-.11E", v);
    return std::string(text) + "\n";
}

TEST_F(ScpiTime, TransformSetAndReadBack)
{
    // An empty set string means that the row only queries what the rows before it left.
    struct Case
    {
        const char* set;
        const char* query;
        std::string reply;
        const char* error;
    };
    // Start 0 and stop 1E-8 give a centre of 5E-9. Moving the centre to 9E-8 keeps the span of
    // 1E-8, since the range 8.5E-8 to 9.5E-8 still fits below 1e-7. A centre of 3.33367E-05 is
    // accepted but held at 1e-7. The smoothing aperture is likewise held, to 0.01 and 20, without
    // an error, whereas a KBES of 13.01 is refused.
    const Case cases[] = {
        {"CALC1:TRAN:TIME LPAS_STEP", "CALC1:TRAN:TIME?", "LowPassStep\n", "+0"},
        {"CALC1:TRAN:TIME:TYPE LPAS_IMPulse", "CALC1:TRAN:TIME:TYPE?", "LowPassStep\n", "-220"},
        {"CALC1:TRAN:TIME:TYPE LPASs_IMPulse", "CALC1:TRAN:TIME:TYPE?", "LowPassImpulse\n", "+0"},
        {"CALC1:TRAN:TIME:TYPE BPAS", "CALC1:TRAN:TIME:TYPE?", "BandPass\n", "+0"},
        {"CALC1:TRAN:TIME:STAT ON", "CALC1:TRAN:TIME:STAT?", "1\n", "+0"},
        {"CALC1:TRAN:TIME:STAR 0", "CALC1:TRAN:TIME:STAR?", Real(0), "+0"},
        {"CALC1:TRAN:TIME:STOP 1E-8", "CALC1:TRAN:TIME:STOP?", Real(1e-8), "+0"},
        {"", "CALC1:TRAN:TIME:CENT?", Real(5e-9), "+0"},
        {"CALC1:TRAN:TIME:CENT 9E-8", "CALC1:TRAN:TIME:SPAN?", Real(1e-8), "+0"},
        {"CALC1:TRAN:TIME:SPAN -1E-9", "CALC1:TRAN:TIME:SPAN?", Real(1e-8), "-222"},
        {"CALC1:TRAN:TIME:CENT 3.33367E-05", "CALC1:TRAN:TIME:CENT?", Real(1e-7), "+0"},
        {"CALC1:TRAN:TIME:KBES 13", "CALC1:TRAN:TIME:KBES?", Real(13), "+0"},
        {"CALC1:TRAN:TIME:KBES 13.01", "CALC1:TRAN:TIME:KBES?", Real(13), "-222"},
        {"CALC1:TRAN:TIME:UNIT MET", "CALC1:TRAN:TIME:UNIT?", "METers\n", "+0"},
        {"CALC1:TRAN:TIME:UNIT 0", "CALC1:TRAN:TIME:UNIT?", "SEConds\n", "+0"},
        {"CALC1:TRAN:TIME:UNIT METER", "CALC1:TRAN:TIME:UNIT?", "SEConds\n", "-220"},
        {"CALC1:TRAN:TIME:UNIT 2", "CALC1:TRAN:TIME:UNIT?", "SEConds\n", "-220"},
        // The stimulus follows the type; nothing else sets it.
        {"CALC1:TRAN:TIME:STIM STEP", "CALC1:TRAN:TIME:STIM?", "IMPulse\n", "-113"},
        {"CALC1:TRAN:TIME:TYPE LPAS_STEP", "CALC1:TRAN:TIME:STIM?", "STEP\n", "+0"},
        {"CALC1:TRAN:TIME:TYPE LPAS_IMP", "CALC1:TRAN:TIME:STIM?", "IMPulse\n", "+0"},
        {"CALC1:TRAN:TIME:TYPE BPAS", "CALC1:TRAN:TIME:STIM?", "IMPulse\n", "+0"},
        {"CALC1:SMO:APER 50", "CALC1:SMO:APER?", Real(20), "+0"},
        {"CALC1:SMO:APER 0", "CALC1:SMO:APER?", Real(0.01), "+0"},
        {"CALC1:SMO ON", "CALC1:SMO:STAT?", "1\n", "+0"},
    };
    for (const Case& c : cases)
    {
        g_ScpiErrorQueue.Clear();
        if (*c.set)
        {
            EXPECT_EQ(Run(c.set), "") << c.set;
        }
        // The query runs after a refused command too, where the reply must be the value from
        // before.
        EXPECT_EQ(Run(c.query), c.reply) << c.set;
        // Read after both set and query, so a row with +0 shows that neither of them raised an
        // error.
        EXPECT_EQ(ErrorCode(), c.error) << c.set;
    }
    EXPECT_EQ(Tr(1).IsTimeDomainOn(), 1);
    // All rows addressed trace 1, so the second trace must still be in the frequency domain.
    EXPECT_EQ(Tr(2).IsTimeDomainOn(), 0);
    // The unit repaints the channel: its axis labels and marker readouts
    // are in it, also while the channel is held.
    menuHost.invalidations.clear();
    Run("CALC1:TRAN:TIME:UNIT MET");
    EXPECT_EQ(menuHost.invalidations[0], 1);
    Run("CALC1:TRAN:TIME:UNIT 5");
    EXPECT_EQ(ErrorCode(), "-220");
    // The list was not cleared in between, so an extra repaint from the refused unit would be
    // noticed here.
    EXPECT_EQ(menuHost.invalidations[0], 1) << "a refused unit changes nothing";
    // No DC value, DC extrapolation, impulse width, low-pass frequencies,
    // reflection type or rise time of its own is built: refused.
    for (const char* header :
         {"CALC1:TRAN:TIME:DC:VAL 1", "CALC1:TRAN:TIME:DC:VAL?", "CALC1:TRAN:TIME:EXTR:DC ON",
          "CALC1:TRAN:TIME:EXTR:DC?", "CALC1:TRAN:TIME:IMP:WIDT ON", "CALC1:TRAN:TIME:IMP:WIDT?",
          "CALC1:TRAN:TIME:LPFR 5E9", "CALC1:TRAN:TIME:LPFR?", "CALC1:TRAN:TIME:REFL:TYPE 1",
          "CALC1:TRAN:TIME:REFL:TYPE?", "CALC1:TRAN:TIME:STEP:RTIM 1E-9", "CALC1:TRAN:TIME:STEP:RTIM?"})
    {
        // An undefined query still answers NONE, while an undefined command answers nothing. Both
        // leave -113.
        const bool query = std::string(header).back() == '?';
        EXPECT_EQ(Run(header), query ? "NONE\n" : "") << header;
        EXPECT_EQ(ErrorCode(), "-113") << header;
    }
    Run("CALC1:TRAC3:TRAN:TIME:STAT?");
    EXPECT_EQ(ErrorCode(), "+51");
    Run("CALC1:TRAN:FREQ:STAT ON");
    EXPECT_EQ(ErrorCode(), "-113");
    // The transform needs a linear sweep.
    Ch().GetSweepParameters()->SetSweepType(2);
    // Trace 2 is used because its transform is still off, so a refusal that switched it on all the
    // same would show.
    Run("CALC1:TRAC2:TRAN:TIME:STAT ON");
    EXPECT_EQ(ErrorCode(), "-200");
    EXPECT_EQ(Tr(2).IsTimeDomainOn(), 0);
}

// In the distance unit the range commands take metres, out and back at the
// trace's velocity factor, within the metres the time limits make: a few
// metres are taken, not refused as beyond a limit in seconds.
TEST_F(ScpiTime, TransformRangeInMetres)
{
    Tr(1).SetVelocityFactor(0.5);
    // The signal travels out and back, hence the division by 2. One second makes about 7.495E7 m
    // here, so the largest time of 1e-7 s is about 7.495 m.
    constexpr double kMetresPerSecond = 0.5 * 299792458.0 / 2;
    constexpr double kLargest = 1e-7; // seconds, of this sweep
    struct Case
    {
        const char* set;
        const char* query;
        double seconds;
        const char* error;
    };
    // The rows build on each other. Centre 1 and span 4 give -1 to 3 m, and stop 9 is held at the
    // largest time, which leaves the span of the row after it. Span 5000 exceeds twice 2498.5 m
    // and is refused. Centre -2400 is accepted but held at the lower edge, where no room is left
    // on one side, so even the accepted span of 4900 reads 0.
    const Case cases[] = {
        {"CALC1:TRAN:TIME:STAR -3", "CALC1:TRAN:TIME:STAR?", -3 / kMetresPerSecond, "+0"},
        {"CALC1:TRAN:TIME:STOP 6", "CALC1:TRAN:TIME:STOP?", 6 / kMetresPerSecond, "+0"},
        {"CALC1:TRAN:TIME:CENT 1", "CALC1:TRAN:TIME:CENT?", 1 / kMetresPerSecond, "+0"},
        {"CALC1:TRAN:TIME:SPAN 4", "CALC1:TRAN:TIME:SPAN?", 4 / kMetresPerSecond, "+0"},
        // Beyond the sweep's largest time (7.5 m): held at it.
        {"CALC1:TRAN:TIME:STOP 9", "CALC1:TRAN:TIME:STOP?", kLargest, "+0"},
        // The limits of the commands, 3.33367e-5 s, are 2498.5 m here.
        {"CALC1:TRAN:TIME:SPAN 5000", "CALC1:TRAN:TIME:SPAN?", kLargest + 1 / kMetresPerSecond, "-222"},
        {"CALC1:TRAN:TIME:CENT -2400", "CALC1:TRAN:TIME:CENT?", -kLargest, "+0"},
        {"CALC1:TRAN:TIME:STAR -2600", "CALC1:TRAN:TIME:STAR?", -kLargest, "-222"},
        {"CALC1:TRAN:TIME:SPAN 4900", "CALC1:TRAN:TIME:SPAN?", 0, "+0"},
    };
    Run("CALC1:TRAN:TIME:UNIT MET");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.set);
        g_ScpiErrorQueue.Clear();
        Run(c.set);
        EXPECT_EQ(ErrorCode(), c.error);
        // The commands take metres, but the queries answer in seconds. The tolerance of 1e-16 s
        // covers the conversion and the rounding of the printed reply.
        EXPECT_NEAR(std::stod(Run(c.query)), c.seconds, 1e-9 * kLargest);
    }
    // In seconds the limits are the seconds themselves.
    Run("CALC1:TRAN:TIME:UNIT SEC;:CALC1:TRAN:TIME:STAR 1");
    // The unit changes before the second command of the same message is read, so the 1 means one
    // second, far beyond the limit. As one metre it would have been accepted.
    EXPECT_EQ(ErrorCode(), "-222");
}

TEST_F(ScpiTime, GateSetAndReadBack)
{
    struct Case
    {
        const char* set;
        const char* query;
        std::string reply;
        const char* error;
    };
    // GATE may be left out of the header, so the first rows set with one form and query with the
    // other. Centre 6E-8 narrows the span to 2 * (6.673e-8 - 6e-8) = 1.346e-8, which keeps the
    // upper edge at 6.673e-8. Start 1E-9 and stop 3E-9 give centre 2E-9. A stop of 1E-7 is
    // refused, but a span of 1.3335E-7 is accepted and narrowed around that centre to 1.2946e-7.
    const Case cases[] = {
        {"CALC1:FILT:GATE:TIME:STAT ON", "CALC1:FILT:TIME:STAT?", "1\n", "+0"},
        {"CALC1:FILT:TIME NOTC", "CALC1:FILT:GATE:TIME?", "NOTCh\n", "+0"},
        {"CALC1:FILT:TIME:TYPE bpa", "CALC1:FILT:TIME:TYPE?", "NOTCh\n", "-220"},
        {"CALC1:FILT:TIME:TYPE bpas", "CALC1:FILT:TIME:TYPE?", "BPASs\n", "+0"},
        {"CALC1:FILT:TIME:TYPE notch", "CALC1:FILT:TIME:TYPE?", "NOTCh\n", "+0"},
        {"CALC1:FILT:TIME:TYPE BPASs", "CALC1:FILT:TIME:TYPE?", "BPASs\n", "+0"},
        {"CALC1:FILT:TIME:SHAP WIDE", "CALC1:FILT:TIME:SHAP?", "WIDE\n", "+0"},
        {"CALC1:FILT:TIME:SHAP NORMA", "CALC1:FILT:TIME:SHAP?", "WIDE\n", "-220"},
        {"CALC1:FILT:TIME:SHAP normal", "CALC1:FILT:TIME:SHAP?", "NORMal\n", "+0"},
        {"CALC1:FILT:TIME:SHAP WIDE", "CALC1:FILT:TIME:SHAP?", "WIDE\n", "+0"},
        {"CALC1:FILT:TIME:CENT 6E-8", "CALC1:FILT:TIME:SPAN?", Real(2 * (6.673e-8 - 6e-8)), "+0"},
        {"CALC1:FILT:TIME:STAR 1E-9", "CALC1:FILT:TIME:STAR?", Real(1e-9), "+0"},
        {"CALC1:FILT:TIME:STOP 3E-9", "CALC1:FILT:TIME:CENT?", Real(2e-9), "+0"},
        {"CALC1:FILT:TIME:STOP 1E-7", "CALC1:FILT:TIME:STOP?", Real(3e-9), "-222"},
        {"CALC1:FILT:TIME:SPAN 1.3335E-7", "CALC1:FILT:TIME:SPAN?", Real(2 * (6.673e-8 - 2e-9)), "+0"},
    };
    for (const Case& c : cases)
    {
        // Each row starts with an empty queue, so an error from a refused row cannot reach the
        // next.
        g_ScpiErrorQueue.Clear();
        EXPECT_EQ(Run(c.set), "") << c.set;
        EXPECT_EQ(Run(c.query), c.reply) << c.set;
        EXPECT_EQ(ErrorCode(), c.error) << c.set;
    }
    Run("CALC1:FILT:TIME:WIDT 1");
    EXPECT_EQ(ErrorCode(), "-113");
    // The gate needs a linear sweep too, even for switching it off. The gate was switched on by
    // the first row above and must still be on after the refusal.
    Ch().GetSweepParameters()->SetSweepType(2);
    Run("CALC1:FILT:TIME:STAT OFF");
    EXPECT_EQ(ErrorCode(), "-200");
    EXPECT_EQ(Tr(1).IsGatingOn(), 1);
}
} // namespace
