/*
 * Checks how a message box is answered without a user and which child processes the program will
 * stop. MessageBox asks the handler, then the presenter, then prints to stderr and returns the
 * default button. The process tests fork real children and register them by name, because stopping
 * looks only at registered ones.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/messagebox.h"
#include "platform/process.h"

using namespace platform;

TEST(MessageBox, DefaultButtons)
{
    // Without a flag the first button is the default; kMbDefButton2 moves kMbYesNo from kIdYes to
    // kIdNo.
    struct Case
    {
        unsigned type;
        int answer;
    } cases[] = {
        {kMbOk, kIdOk},
        {kMbOkCancel, kIdOk},
        {kMbOkCancel | kMbDefButton2, kIdCancel},
        {kMbYesNo, kIdYes},
        {kMbYesNo | kMbDefButton2, kIdNo},
        {kMbYesNoCancel | kMbDefButton3, kIdCancel},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DefaultButton(c.type), c.answer) << c.type;
}

TEST(MessageBox, HandlerFirstThenPresenterThenStderr)
{
    SetMessageBoxPresenter(
        [](const std::string&, const std::string&, unsigned) -> std::optional<int>
        {
            return std::nullopt; // no display
        });
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox("Do you want to exit?", "Notice", kMbYesNo), kIdYes);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Notice: Do you want to exit?\n");

    SetMessageBoxPresenter([](const std::string&, const std::string&, unsigned) -> std::optional<int>
                           { return kIdNo; });
    // kIdNo differs from the default kIdYes, so it can only come from the presenter.
    EXPECT_EQ(MessageBox("t", "c", kMbYesNo), kIdNo);

    std::string seen;
    auto previous = SetMessageBoxHandler(
        [&](const std::string& text, const std::string& caption, unsigned type)
        {
            seen = caption + "|" + text + "|" + std::to_string(type);
            return kIdCancel;
        });
    EXPECT_FALSE(previous);
    EXPECT_EQ(MessageBox("Application is running!", "R7402K"), kIdCancel);
    EXPECT_EQ(seen, "R7402K|Application is running!|0");
    // The handler holds a reference to the local seen, so it must be removed before the test
    // returns.
    SetMessageBoxHandler({});
    SetMessageBoxPresenter({});
}

TEST(Process, KillsOnlyWhatThisProgramStarted)
{
    // Nothing registered: nothing is stopped, whatever runs on the machine.
    EXPECT_FALSE(KillProcessByName(kPortMapperName));
    EXPECT_FALSE(StopStartedPortMapper());

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The child must not return into the test framework; it sleeps until a signal ends it.
        for (;;)
            pause();
    }
    RegisterStartedProcess("RPCBIND", child);
    EXPECT_FALSE(KillProcessByName("other"));
    EXPECT_TRUE(StopStartedPortMapper()); // names match without regard to case
    // Signal 0 only probes: an unreaped zombie would still give 0, so -1 shows the child was also
    // waited for.
    EXPECT_EQ(kill(child, 0), -1);        // gone and reaped
    EXPECT_FALSE(StopStartedPortMapper());
}

TEST(Process, AnEndedChildIsForgottenNotKilled)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(0);
    RegisterStartedProcess(kPortMapperName, child);
    // Let it end (a zombie until reaped), then ask to stop it.
    siginfo_t info{};
    // WNOWAIT leaves the child unreaped, so its process id stays taken when the stop is asked for.
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(StopStartedPortMapper());
}
