// Parameter parsers, suffixes, lists and range checks.
#include <gtest/gtest.h>

#include <cmath>

#include "remote/core/scpiparams.h"
#include "scpitesthost.h"

namespace
{
using ScpiParams = ScpiFixture;

// The second argument, 4, is the keyword's length, so the number is looked for behind that column.
// "S 5" and " 5" leave nothing there and give -109, while text that is no number gives -158.
// Multiplier letters are case-sensitive: 1m is 1e-3 but 1M is 1e6. A lone multiplier such as "k"
// is accepted as 0.
TEST_F(ScpiParams, RealNumbersWithMultipliers)
{
    struct Case
    {
        const char* node;
        int ok;
        double value;
        int error;
    };
    const Case cases[] = {
        {"STAR 1.5G", 1, 1.5e9, 0},
        {"STAR 100k", 1, 1e5, 0},
        {"STAR 1m", 1, 1e-3, 0},
        {"STAR 1M", 1, 1e6, 0},
        {"STAR 1GHz", 0, 0, -158},
        {"STAR k", 1, 0, 0},
        {"STAR 1e9", 1, 1e9, 0},
        {"STAR 1E9", 1, 1e9, 0},
        {"STAR E9", 0, 0, -158},
        {"STAR 9E", 0, 0, -158},
        {"STAR e9", 1, 0, 0},
        {"STAR -2.5u", 1, -2.5e-6, 0},
        {"STAR MAX", 0, 0, -158},
        {"STAR ", 0, 0, -109},
        {"STAR", 0, 0, -109},
        {"S 5", 0, 0, -109},
        {" 5", 0, 0, -109},
        {"STAR   3a  ", 1, 3e-18, 0},
        {"STAR 1e999", 1, HUGE_VAL, 0},
    };
    for (const Case& c : cases)
    {
        g_ScpiErrorQueue.Clear();
        // The seed of -1 appears nowhere in the table, so a parser that left the output untouched
        // on a refusal would fail against the expected 0.
        double v = -1;
        EXPECT_EQ(ScpiParseReal(c.node, 4, v), c.ok) << c.node;
        // The comparison allows a few units in the last place, because a scaled value such as 2.5
        // times 1e-6 need not have the same bits as the literal -2.5e-6 has. Infinity still has to
        // match exactly.
        EXPECT_DOUBLE_EQ(v, c.value) << c.node;
        ScpiErrorEntry e;
        EXPECT_EQ(g_ScpiErrorQueue.Pop(e) ? e.code : 0, c.error) << c.node;
    }
}

// Integers take a minus sign but no plus sign and no decimal point. A value too large for an int
// saturates, so 99999999999 gives 2147483647 without an error. "--5" counts as accepted, with the
// value 0.
TEST_F(ScpiParams, IntegersAndBooleans)
{
    struct Case
    {
        const char* node;
        // Selects the parser: true runs the node through ScpiParseBool, false through
        // ScpiParseInt.
        bool boolean;
        int ok;
        int value;
        int error;
    };
    const Case cases[] = {
        {"POIN -5", false, 1, -5, 0},
        {"POIN +5", false, 0, 0, -158},
        {"POIN 5.0", false, 0, 0, -158},
        {"POIN --5", false, 1, 0, 0},
        {"POIN 99999999999", false, 1, 2147483647, 0},
        {"OUTP ON", true, 1, 1, 0},
        {"OUTP true", true, 1, 1, 0},
        {"OUTP 1", true, 1, 1, 0},
        {"OUTP \"OFF\"", true, 1, 0, 0},
        {"OUTP False", true, 1, 0, 0},
        {"OUTP 2", true, 0, 0, -220},
        {"OUTP \"\"", true, 0, 0, -109},
        {"OUTP ", true, 0, 0, -109},
    };
    for (const Case& c : cases)
    {
        g_ScpiErrorQueue.Clear();
        int v = -1;
        EXPECT_EQ(c.boolean ? ScpiParseBool(c.node, 4, v) : ScpiParseInt(c.node, 4, v), c.ok) << c.node;
        EXPECT_EQ(v, c.value) << c.node;
        ScpiErrorEntry e;
        EXPECT_EQ(g_ScpiErrorQueue.Pop(e) ? e.code : 0, c.error) << c.node;
    }
}

// One quote is taken from either end and inner ones are kept, so "a"b" gives a"b. Three quotes in
// a row are refused with -109, as is a missing parameter.
TEST_F(ScpiParams, StringsLoseTheirOuterQuotes)
{
    const ScpiNodeList header{"MMEM", "LOAD"};
    std::string s;
    EXPECT_EQ(ScpiParseString(header, "LOAD \"abc\"", 4, s), 1);
    EXPECT_EQ(s, "abc");
    EXPECT_EQ(ScpiParseString(header, "LOAD \"a\"b\"", 4, s), 1);
    EXPECT_EQ(s, "a\"b");
    EXPECT_EQ(ScpiParseString(header, "LOAD \"\"\"", 4, s), 0);
    EXPECT_EQ(NextError().substr(0, 5), "-109,");
    EXPECT_EQ(ScpiParseString(header, "LOAD", 4, s), 0);
    EXPECT_EQ(NextError().substr(0, 5), "-109,");
    EXPECT_EQ(ScpiParseString(header, "LOA x", 4, s), 0); // blank before the keyword's end
    EXPECT_EQ(NextError().substr(0, 5), "-113,");
}

// The capitals of the mnemonic spell its short form and the whole word its long form; nothing
// between them matches. For SWAPped that admits SWAP and SWAPPED but not SWAPP. REAL32 has no
// lower-case tail, so REAL alone does not match it.
TEST(ScpiWords, ShortOrLongFormInAnyCase)
{
    struct Case
    {
        const char* text;
        const char* mnemonic;
        bool matches;
    } cases[] = {
        {"SWAP", "SWAPped", true},  {"swapped", "SWAPped", true}, {"Swap", "SWAPped", true},
        {"SWAPP", "SWAPped", false}, {"SWA", "SWAPped", false},    {"", "SWAPped", false},
        {"real32", "REAL32", true}, {"REAL", "REAL32", false},    {"bus", "BUS", true},
        {"BUS ", "BUS", false},     {"norm", "NORMal", true},     {"NORMAL", "NORMal", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScpiIsWord(c.text, c.mnemonic), c.matches) << c.text << " " << c.mnemonic;
    // Both forms given as they are.
    EXPECT_TRUE(ScpiIsWord("zref", "ZREF", "ZREFLECTION"));
    EXPECT_TRUE(ScpiIsWord("ZReflection", "ZREF", "ZREFLECTION"));
    EXPECT_FALSE(ScpiIsWord("ZREFL", "ZREF", "ZREFLECTION"));
}

// The suffix is read from the digits that end the keyword and defaults to 1. In "CALC 5" the 5 is
// a parameter and leaves the suffix at 1. Too many digits end at 999999999 instead of overflowing.
TEST_F(ScpiParams, HeaderSuffixes)
{
    const std::pair<const char*, int> cases[] = {
        {"CALC", 1},       {"CALC2", 2},  {"CALC12", 12},
        {"CALCULATE2", 2}, {"CALC 5", 1}, {"CALC99999999999", 999999999},
    };
    for (const auto& [node, want] : cases)
    {
        int v = 0;
        EXPECT_EQ(ScpiGetHeaderSuffix(node, 4, v), 1);
        EXPECT_EQ(v, want) << node;
    }
}

TEST_F(ScpiParams, Lists)
{
    // Empty fields between commas are kept and blanks are not trimmed, but a trailing comma adds
    // no empty field at the end.
    EXPECT_EQ(ScpiSplitList("a,,b, c,"), (std::vector<std::string>{"a", "", "b", " c"}));
    EXPECT_TRUE(ScpiSplitList("").empty());
}

// A list is a term name, two indexes and then real and imaginary parts in turn. Four numbers
// behind ES,1,2 therefore make a count of 2.
TEST_F(ScpiParams, ErrorTermLists)
{
    ScpiCommandRecord record;
    EXPECT_EQ(ScpiParseErrorTermData("DATA ES,1,2,0.5,-0.25,1,2", record), 1);
    ASSERT_TRUE(record.errorTerms.has_value());
    EXPECT_EQ(record.errorTerms->kind, 1);
    EXPECT_EQ(record.errorTerms->firstIndex, 1);
    EXPECT_EQ(record.errorTerms->secondIndex, 2);
    EXPECT_EQ(record.errorTerms->count, 2);
    EXPECT_EQ(record.errorTerms->values[0], std::complex<float>(0.5f, -0.25f));
    // The same record still holds the good list from above, so the check for no value also shows
    // that a refusal drops earlier terms. Lower-case "es" is refused: term names are
    // case-sensitive.
    for (const char* bad : {"DATA ES,1,2,0.5", "DATA ES,1,2", "DATA es,1,2,0.5,1", "DATA XX,1,2,3,4", "DATA"})
    {
        g_ScpiErrorQueue.Clear();
        EXPECT_EQ(ScpiParseErrorTermData(bad, record), 0) << bad;
        EXPECT_FALSE(record.errorTerms.has_value()) << bad;
        EXPECT_EQ(NextError().substr(0, 5), "-220,") << bad;
    }
    // A list longer than the longest trace is refused, never stored past its end.
    std::string longList = "DATA ED,1,2";
    // The loop adds 40004 numbers, which make 20002 pairs, one more than the 20001 points a trace
    // can have.
    for (int i = 0; i < 2 * 20001 + 2; ++i)
        longList += ",1";
    EXPECT_EQ(ScpiParseErrorTermData(longList, record), 0);
    EXPECT_FALSE(record.errorTerms.has_value());

    // Indexes far out of range stay out of range (found by the fuzz target).
    EXPECT_EQ(ScpiParseErrorTermData("DATA ES,1e34,-1e34,3e38,2", record), 1);
    EXPECT_EQ(record.errorTerms->firstIndex, 2147483647);
    EXPECT_EQ(record.errorTerms->secondIndex, -2147483647 - 1);
    EXPECT_EQ(record.errorTerms->values[0].real(), 3e38f);
    // A term beyond single precision's range, or no number, would make every
    // corrected point NaN: the list is refused and nothing is staged.
    for (const char* bad : {"DATA ES,1,1,1e39,0", "DATA ES,1,1,0,-1e300", "DATA ES,1,1,nan,0", "DATA ES,1,1,0,inf",
                            "DATA ER,1,1,1,0,1,0,1e400,0", "DATA ED,1e400,1,0,0"})
    {
        g_ScpiErrorQueue.Clear();
        EXPECT_EQ(ScpiParseErrorTermData(bad, record), 0) << bad;
        EXPECT_FALSE(record.errorTerms.has_value()) << bad;
        EXPECT_EQ(NextError().substr(0, 5), "-220,") << bad;
    }

    EXPECT_EQ(ScpiParseErrorTermSelector("COEF? ET,1,3", record), 1);
    EXPECT_EQ(record.errorTermSelector.kind, 5);
    EXPECT_EQ(record.errorTermSelector.firstIndex, 1);
    EXPECT_EQ(record.errorTermSelector.secondIndex, 3);
    EXPECT_EQ(ScpiParseErrorTermSelector("COEF? Et,1,3", record), 0);
}

// The limit is the number of channels that exist, not the maximum: with three of four present,
// channel 4 is refused. The four failing checks queue one entry apiece, and these are read back in
// the order they arose.
TEST_F(ScpiParams, RangeChecks)
{
    host.channels = 3;
    host.maxChannels = 4;
    EXPECT_TRUE(ScpiCheckChannel(3));
    EXPECT_FALSE(ScpiCheckChannel(4));
    EXPECT_FALSE(ScpiCheckChannel(0));
    EXPECT_TRUE(ScpiCheckPort(4, 4));
    EXPECT_FALSE(ScpiCheckPort(0, 4));
    EXPECT_TRUE(ScpiCheckRange(1.0, 1.0, 2.0));
    EXPECT_FALSE(ScpiCheckRange(2.5, 1.0, 2.0));
    EXPECT_EQ(g_ScpiErrorQueue.Count(), 4);
    EXPECT_EQ(NextError().substr(0, 4), "+50,");
    EXPECT_EQ(NextError().substr(0, 4), "+50,");
    EXPECT_EQ(NextError().substr(0, 4), "+49,");
    EXPECT_EQ(NextError().substr(0, 5), "-222,");
}
} // namespace
