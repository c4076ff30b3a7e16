// CALCulate SWIT: the IQ capture settings, its start with the
// operation-complete hand-shake and its samples.
#include <cstring>
#include <string>

#include "remote/core/scpireply.h"
#include "scpicommandtables.h"
#include "scpitesthost.h"

namespace
{
// Sends capture commands as message text through the fixture's Run and compares reply text, error
// codes and the host's capture counter. Each test starts with one channel, the one the CALC1
// headers address. Within a test, settings, the data format and the error queue carry over from
// message to message, so the order of the calls matters.
class ScpiCapture : public ScpiFixture
{
  protected:
    void SetUp() override
    {
        ScpiFixture::SetUp();
        host.MakeChannels(1);
    }
    // Keeps what stands before the first comma, so -113,"Undefined header..." gives -113; a text
    // without a comma comes back whole.
    std::string ErrorCode()
    {
        const std::string e = NextError();
        return e.substr(0, e.find(','));
    }
};
} // namespace

TEST_F(ScpiCapture, SettingsAreClampedAndReadBack)
{
    // The table keeps only a pointer into this string, so it must outlive the loop unchanged.
    const std::string lowest = std::to_string(host.MinSourcePower()) + "\n";
    // Rows build on each other: 1 point is raised to 2, 50000 cut to 10001, and the 101 set next
    // is what the three refused rows at the end must still read.
    const ScpiStepCase cases[] = {
        {"", "CALC1:SWIT:POIN:DATA?", "6001\n", "+0"},
        {"CALC1:SWIT:POIN:DATA 1", "CALC1:SWIT:POIN:DATA?", "2\n", "+0"},
        {"CALC1:SWIT:POIN:DATA 50000", "CALC1:SWIT:POIN:DATA?", "10001\n", "+0"},
        {"CALC1:SWIT:POIN:DATA 101", "CALC1:SWIT:POIN:DATA?", "101\n", "+0"},
        {"", "CALC1:SWIT:FREQ:DATA?", "+1.50000000000E+09\n", "+0"},
        {"CALC1:SWIT:FREQ:DATA 0", "CALC1:SWIT:FREQ:DATA?", "+1.00000000000E+06\n", "+0"},
        {"CALC1:SWIT:FREQ:DATA 9e12", "CALC1:SWIT:FREQ:DATA?", "+8.50000000000E+09\n", "+0"},
        {"CALC1:SWIT:POW:DATA 20", "CALC1:SWIT:POW:DATA?", "10\n", "+0"},
        {"CALC1:SWIT:POW:DATA -500", "CALC1:SWIT:POW:DATA?", lowest.c_str(), "+0"},
        {"CALC1:SWIT:POW:DATA", "CALC1:SWIT:POW:DATA?", "-5\n", "-109"},
        {"CALC1:SWIT:MEAS:DATA", "CALC1:SWIT:POIN:DATA?", "101\n", "-113"},
        {"CALC1:SWIT:NOPE:DATA 1", "CALC1:SWIT:POIN:DATA?", "101\n", "-113"},
        {"CALC1:SWIT:POIN 5", "CALC1:SWIT:POIN:DATA?", "101\n", "-113"},
    };
    for (const ScpiStepCase& c : cases)
    {
        g_ScpiErrorQueue.Clear();
        // The row before leaves the lowest power, so -5 is set here for the command without a
        // value to leave unchanged.
        if (std::strcmp(c.setup, "CALC1:SWIT:POW:DATA") == 0)
            Run("CALC1:SWIT:POW:DATA -5");
        if (*c.setup)
        {
            EXPECT_EQ(Run(c.setup), "") << c.setup;
        }
        EXPECT_EQ(Run(c.query), c.reply) << c.setup << " / " << c.query;
        // Read after the query, so an error from either the setup or the query shows up here.
        EXPECT_EQ(ErrorCode(), c.error) << c.setup << " / " << c.query;
    }
}

TEST_F(ScpiCapture, MeasureCompletesThroughOpcAndDataFollowsTheFormat)
{
    Run("CALC1:SWIT:POIN:DATA 4");
    // Cleared first, so the +1 below cannot come from a flag that was already set.
    host.SetOpcFlag(0);
    EXPECT_EQ(Run("CALC1:SWIT:MEAS"), "");
    EXPECT_EQ(host.iqCaptures, 1);
    EXPECT_EQ(Run("*OPC?"), "+1\n");
    // The query form starts a capture too and sends nothing.
    EXPECT_EQ(Run("CALC1:SWIT:MEAS?"), "");
    EXPECT_EQ(host.iqCaptures, 2);
    EXPECT_EQ(Run("CALC1:SWIT:MEAS:DATA?"),
              "-1.00000000000E+00,-2.00000000000E+00,-3.00000000000E+00,-4.00000000000E+00\n");
    Run("FORM:DATA REAL");
    const std::string block = Run("CALC1:SWIT:MEAS:DATA?");
    // The 6 says six length digits follow: 000032 is 4 samples of 8 bytes, after an 8-character
    // header.
    ASSERT_EQ(block.substr(0, 8), "#6000032");
    // Stops the test before memcmp could read past a short block; the last sample ends at byte 40.
    ASSERT_GE(block.size(), 8u + 32u);
    // Each value as the selected byte order writes it.
    for (int k = 0; k < 4; ++k)
    {
        unsigned char want[8];
        ScpiPutReal64(-1.0 - double(k), want);
        EXPECT_EQ(std::memcmp(block.data() + 8 + 8 * k, want, 8), 0) << k;
    }
    Run("FORM:DATA ASC");
}

// A query that answers nothing (the capture start, a refused query) leaves no
// empty place among the message's replies: the replies that come are joined
// with ';' and the line ends once, with the message.
TEST_F(ScpiCapture, QueriesWithoutAReplyLeaveNoEmptyPlaceInTheJoinedLine)
{
    const std::string idn = Run("*IDN?");
    // An empty identity would let the PAR9 row pass with no answer at all.
    ASSERT_FALSE(idn.empty());
    const struct
    {
        const char* message;
        std::string reply;
    } cases[] = {
        {"CALC1:SWIT:MEAS?;*OPC?", "+1\n"},          {"*OPC?;CALC1:SWIT:MEAS?", "+1\n"},
        {"*OPC?;CALC1:SWIT:MEAS?;*OPC?", "+1;+1\n"}, {"CALC1:PAR9:DEF?;*IDN?", idn},
        {"CALC1:SWIT:MEAS?;CALC1:PAR9:DEF?", ""},    {"FOO?;*OPC?", "NONE;+1\n"},
    };
    // FOO? does keep a place, as it answers NONE, while two silent queries give no line end
    // either.
    for (const auto& c : cases)
    {
        EXPECT_EQ(Run(c.message), c.reply) << c.message;
        g_ScpiErrorQueue.Clear();
    }
}
