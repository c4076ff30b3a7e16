// The SCPI error queue: messages, order and its overflow rule.
#include <gtest/gtest.h>

#include <thread>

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
        ScpiPushError(code, nullptr, false);
        char want[96];
        std::snprintf(want, sizeof want, code >= 0 ? "+%d,\"%s\"" : "%d,\"%s\"", code, text);
        EXPECT_EQ(NextError(), want);
    }
    ScpiPushError(-999, nullptr, false);
    ScpiPushError(0, nullptr, false);
    EXPECT_EQ(g_ScpiErrorQueue.Count(), 0);
}

TEST_F(ScpiErrors, SystErrReadsOldestFirstThenNoError)
{
    EXPECT_EQ(Run("SYST:ERR?"), "+0,\"No error\"\n");
    EXPECT_EQ(Run("FOO:BAR"), "");
    EXPECT_EQ(Run("SYST:ERR?"), "-113,\"Undefined header;FOO:BAR<Err>\"\n");
    EXPECT_EQ(Run("SYST:ERR?"), "+0,\"No error\"\n");
    host.channels = 1;
    Run("SERV:CHAN3:TRAC:ACT?");
    EXPECT_EQ(Run("SYST:ERR?"), "+50,\"The specified channel was not found;SERV:CHAN3:TRAC:ACT?<Err>\"\n");
}

TEST_F(ScpiErrors, HoldsNinetyNineAndDropsTheNewest)
{
    for (int i = 0; i < 120; ++i)
        ScpiPushError(-200, std::to_string(i).c_str(), false);
    EXPECT_EQ(g_ScpiErrorQueue.Count(), 99);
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
                for (int i = 0; i < 20; ++i)
                    ScpiPushError(-200, nullptr, false);
            });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(g_ScpiErrorQueue.Count(), 80);
}
} // namespace
