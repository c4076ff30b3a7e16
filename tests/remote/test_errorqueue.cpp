// The SCPI error queue: messages, order and its overflow rule.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <thread>

#include "remote/core/scpitext.h"
#include "scpitesthost.h"

namespace
{
using ScpiErrors = ScpiFixture;

TEST_F(ScpiErrors, EveryCodeHasItsFixedMessage)
{
    const std::pair<int, const char*> table[] = {
        {-109, "Missing parameter;"},
        {-113, "Undefined header;"},
        {-114, "Header suffix out of range;"},
        {-158, "String data not allowed;"},
        {-200, "Execution error;"},
        {-211, "Trigger ignored;"},
        {-220, "Parameter error;"},
        {-222, "The data is out of range;"},
        {-223, "Too much data;"},
        {-224, "The parameter value is not suitable;"},
        {-256, "The specified file does not exist;"},
        {-257, "The specified file name was error;"},
        {-400, "Query error;"},
        {-410, "Query INTERRUPTED;"},
        {-420, "Query UNTERMINATED;"},
        {49, "The specified port was not found;"},
        {50, "The specified channel was not found;"},
        {51, "The specified trace was not found;"},
        {52, "The specified marker was not found;"},
        {100, "Read file failed;"},
    };
    for (const auto& [code, text] : table)
    {
        // Each pass pushes one error and reads it straight back, so the queue is empty again
        // before the next code. With nullptr as the detail, nothing follows the message's own
        // semicolon: -109 reads back as -109,"Missing parameter;".
        ScpiPushError(code, nullptr, false);
        char want[96];
        // Only codes of zero or more need a plus sign written out, since %d already prints the
        // minus: 49 becomes +49 and -109 stays as it is.
        std::snprintf(want, sizeof want, code >= 0 ? "+%d,\"%s\"" : "%d,\"%s\"", code, text);
        EXPECT_EQ(NextError(), want);
    }
    // A code without a message, 0 included, must not take up a place in the queue.
    ScpiPushError(-999, nullptr, false);
    ScpiPushError(0, nullptr, false);
    EXPECT_EQ(g_ScpiErrorQueue.Count(), 0);
    // The table above is every code the queue knows: none is left unchecked.
    int known = 0;
    // This scan fails when a message is added without a row above. It sees only codes from -1000
    // to 1000, and a row listed twice would upset the count.
    for (int code = -1000; code <= 1000; ++code)
        known += ScpiErrorMessage(code) != nullptr;
    EXPECT_EQ(known, int(std::size(table)));
}

TEST_F(ScpiErrors, SystErrReadsOldestFirstThenNoError)
{
    EXPECT_EQ(Run("SYST:ERR?"), "+0,\"No error\"\n");
    EXPECT_EQ(Run("FOO:BAR"), "");
    EXPECT_EQ(Run("SYST:ERR?"), "-113,\"Undefined header;FOO:BAR<Err>\"\n");
    EXPECT_EQ(Run("SYST:ERR?"), "+0,\"No error\"\n");
    // With a single channel, CHAN3 parses but names nothing that exists, which gives the positive
    // code +50 rather than -113.
    host.channels = 1;
    Run("SERV:CHAN3:TRAC:ACT?");
    EXPECT_EQ(Run("SYST:ERR?"), "+50,\"The specified channel was not found;SERV:CHAN3:TRAC:ACT?<Err>\"\n");
}

TEST_F(ScpiErrors, HoldsNinetyNineAndDropsTheNewest)
{
    for (int i = 0; i < 120; ++i)
        ScpiPushError(-200, std::to_string(i).c_str(), false);
    EXPECT_EQ(g_ScpiErrorQueue.Count(), 99);
    // Entries 0 to 98 must come back in order, which shows that the 21 later pushes were dropped
    // and overwrote nothing.
    for (int i = 0; i < 99; ++i)
        ASSERT_EQ(NextError(), "-200,\"Execution error;" + std::to_string(i) + ";\"");
    EXPECT_EQ(NextError(), "+0,\"No error\"");
    // The ring goes on working after wrapping round.
    for (int i = 0; i < 150; ++i)
    {
        ScpiPushError(-222, nullptr, false);
        ASSERT_EQ(g_ScpiErrorQueue.Count(), 1);
        NextError();
    }
}

TEST_F(ScpiErrors, ClsEmptiesAFullQueueButPresetKeepsIt)
{
    for (int i = 0; i < 120; ++i)
        ScpiPushError(-222, nullptr, false);
    // The queue is full at this point, so a count still at 99 proves that *RST removed no entry.
    Run("*RST");
    EXPECT_EQ(g_ScpiErrorQueue.Count(), 99);
    Run("*CLS");
    EXPECT_EQ(Run("SYST:ERR?"), "+0,\"No error\"\n");
    Run("*CLS");
    EXPECT_EQ(g_ScpiErrorQueue.Count(), 0);
}

TEST_F(ScpiErrors, SeveralThreadsPushWithoutLoss)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            []
            {
                // Four threads with 20 pushes each make 80, below the limit of 99, so a short
                // count means a lost push and not the overflow rule.
                for (int i = 0; i < 20; ++i)
                    ScpiPushError(-200, nullptr, false);
            });
    // All threads must be joined before the count is read, or pushes could still be under way.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(g_ScpiErrorQueue.Count(), 80);
}
TEST(ScpiText, ClientBytesBecomePrintableAndBounded)
{
    using namespace std::string_literals;
    struct Case
    {
        std::string text;
        // The limit counts characters of the printable form, escapes and dots included. The
        // enclosing quotes and the doubling of inner ones come on top, so quoted may be longer.
        std::size_t limit;
        std::string printable;
        std::string quoted;
    };
    // The s suffix keeps bytes after an embedded NUL. A hex escape in a literal swallows any hex
    // digits that follow, so the letters placed after one are X, O or R, not A to F. In the cut
    // cases the mark uses up part of the limit: ABCDEFGHI at 8 keeps five letters and three dots.
    // ABCD with \x80 and XYZ would need 11, and as the four-character escape does not fit before
    // the dots, it goes entirely. At a limit of 2 the mark itself shrinks to two dots.
    const Case cases[] = {
        {"FOO:BAR", 64, "FOO:BAR", "\"FOO:BAR\""},
        {"", 64, "", "\"\""},
        {"A\"B", 64, "A\"B", "\"A\"\"B\""},
        {"\"\"", 64, "\"\"", "\"\"\"\"\"\""},
        {"\x01\x7F\x80\xFF"s, 64, "\\x01\\x7F\\x80\\xFF", "\"\\x01\\x7F\\x80\\xFF\""},
        {"A\0B\nC\r\t"s, 64, "A\\x00B\\x0AC\\x0D\\x09", "\"A\\x00B\\x0AC\\x0D\\x09\""},
        {" ~", 64, " ~", "\" ~\""},
        // Exactly at the limit: kept whole; one more: cut with the mark.
        {"ABCDEFGH", 8, "ABCDEFGH", "\"ABCDEFGH\""},
        {"ABCDEFGHI", 8, "ABCDE...", "\"ABCDE...\""},
        // A cut never splits an escape.
        {"ABCD\x80XYZ"s, 8, "ABCD...", "\"ABCD...\""},
        {"AB\x80XY"s, 8, "AB\\x80XY", "\"AB\\x80XY\""},
        {"A\"\"\"\"\"\"\"\"", 4, "A...", "\"A...\""},
        {"ABCDEF", 2, "..", "\"..\""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ScpiPrintableText(c.text, c.limit), c.printable) << c.text;
        EXPECT_LE(ScpiPrintableText(c.text, c.limit).size(), c.limit) << c.text;
        EXPECT_EQ(ScpiQuotedString(c.text, c.limit), c.quoted) << c.text;
    }
}

TEST_F(ScpiErrors, AnUndefinedHeaderIsShownEscapedAndCut)
{
    using namespace std::string_literals;
    Run("FO\x80O\"X:B\x01R"s);
    EXPECT_EQ(Run("SYST:ERR?"), "-113,\"Undefined header;FO\\x80O\"\"X:B\\x01R<Err>\"\n");
    // A query with junk still gets its "NONE".
    EXPECT_EQ(Run("\xFF\xFE?"s), "NONE\n");
    EXPECT_EQ(Run("SYST:ERR?"), "-113,\"Undefined header;\\xFF\\xFE?<Err>\"\n");
    const std::string longHeader(5000, 'Q');
    Run(longHeader);
    // The header is cut to 64 characters, 61 letters plus three dots, and <Err> is added after the
    // cut.
    EXPECT_EQ(Run("SYST:ERR?"), "-113,\"Undefined header;" + std::string(61, 'Q') + "...<Err>\"\n");
    // A parser's error carries the header the same way.
    Run("OUTP:STAT\xC3\xA4 MAYBE"s);
    EXPECT_EQ(Run("SYST:ERR?"), "-220,\"Parameter error;OUTP:STAT\\xC3\\xA4<Err>\"\n");
    // An entry queued with a text of its own.
    g_ScpiErrorQueue.Push(ScpiErrorEntry(-200, "bad \"\x07\" " + std::string(400, 'z')));
    const std::string reply = NextError();
    EXPECT_EQ(reply.substr(0, 21), "-200,\"bad \"\"\\x07\"\" zz");
    // The text is cut to kScpiErrorTextMax before its quotes are doubled, so the two inner quotes
    // add two characters beyond that maximum.
    EXPECT_EQ(reply.size(), 5 + kScpiErrorTextMax + 2 + 2); // code, comma, quotes, two doubled quotes
    EXPECT_EQ(reply.substr(reply.size() - 4), "...\"");
}

// Whatever a client sends, every answer of SYST:ERR? and *IDN? is one line
// of printable ASCII in the form of its reply.
TEST_F(ScpiErrors, JunkLeavesOnlyWellFormedReplies)
{
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(20240611);
    std::string junk(200000, '\0');
    for (char& c : junk)
        c = static_cast<char>(random() & 0xFF);
    // Confirms that the random data really holds the bytes most likely to break a reply, such as
    // quotes, NUL and newline.
    for (const char c : {'"', '\0', '\n', '\x01', '\x80', '\xFF'})
        ASSERT_NE(junk.find(c), std::string::npos);
    for (std::size_t at = 0; at < junk.size(); at += 4096)
        Run(junk.substr(at, 4096));

    const std::regex error(R"([+-][0-9]+,"([^"]|"")*"\n)");
    const auto printableLine = [](const std::string& s)
    {
        // Writing i + 1 < size avoids wrapping below zero on an empty string. Where char is
        // signed, bytes from 0x80 up are negative and fail the first comparison; where it is
        // unsigned, the second catches them.
        for (std::size_t i = 0; i + 1 < s.size(); ++i)
            if (s[i] < 0x20 || s[i] > 0x7E)
                return false;
        return !s.empty() && s.back() == '\n';
    };
    EXPECT_GT(g_ScpiErrorQueue.Count(), 0);
    // One read more than the capacity leaves room for the closing "No error" reply after a full
    // queue, and the bound stops the loop if the queue never drains.
    for (int i = 0; i <= ScpiErrorQueue::kCapacity; ++i)
    {
        const std::string reply = Run("SYST:ERR?");
        ASSERT_TRUE(printableLine(reply)) << reply;
        ASSERT_TRUE(std::regex_match(reply, error)) << reply;
        // At worst every character of the text is a doubled quote; the 12 covers the code, comma,
        // enclosing quotes and newline.
        ASSERT_LE(reply.size(), 2 * kScpiErrorTextMax + 12);
        if (reply == "+0,\"No error\"\n")
            break;
    }
    EXPECT_EQ(g_ScpiErrorQueue.Count(), 0);
    const std::string idn = Run("*IDN?");
    EXPECT_TRUE(printableLine(idn)) << idn;
    // Three commas mean exactly four fields, so no field may contain a comma of its own.
    EXPECT_EQ(std::count(idn.begin(), idn.end(), ','), 3) << idn;
}
} // namespace
