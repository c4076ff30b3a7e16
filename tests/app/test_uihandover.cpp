// The blocking hand-over onto the interface thread: the function runs there
// while its caller waits; one the caller has stopped waiting for never runs
// (it may refer to the caller's locals), and one that has started is waited
// for to its end.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/mainwindow/mainwindow.h"
#include "core/uihandover.h"
#include "engine/measurethread.h"
#include "mainwindowfolder.h"
#include "qtapp.h"
#include "waitlimit.h"

namespace
{

TEST(UiHandOver, RunsOnTheTargetThreadWhileTheCallerWaits)
{
    TestQtApp();
    QObject target;
    std::atomic<bool> returned{false};
    bool ran = false;
    bool answer = false;
    std::thread::id where;
    std::thread caller(
        [&]
        {
            answer = RunOnThreadOfAndWait(
                &target,
                [&]
                {
                    ran = true;
                    where = std::this_thread::get_id();
                },
                [] { return false; });
            returned = true;
        });
    EXPECT_TRUE(ProcessEventsUntil([&] { return returned.load(); }, kWaitLimitMs));
    caller.join();
    EXPECT_TRUE(answer);
    EXPECT_TRUE(ran);
    EXPECT_EQ(where, std::this_thread::get_id());
}

// The caller gives up while the interface thread is busy elsewhere (here:
// not running its queue at all); the queue, run afterwards, must not run the
// function any more.
TEST(UiHandOver, AHandOverTheCallerGaveUpOnNeverRuns)
{
    TestQtApp();
    QObject target;
    std::atomic<int> runs{0};
    bool answer = true;
    std::thread caller(
        [&]
        {
            answer = RunOnThreadOfAndWait(
                &target, [&] { ++runs; }, [] { return true; });
        });
    caller.join();
    QCoreApplication::sendPostedEvents(&target);
    QCoreApplication::processEvents();
    EXPECT_FALSE(answer);
    EXPECT_EQ(runs.load(), 0);
}

// Once the function has started, giving up no longer lets the caller leave:
// it waits for the end. The pause inside only widens the window in which a
// caller that left early would be seen.
TEST(UiHandOver, AStartedHandOverIsWaitedForToItsEnd)
{
    TestQtApp();
    QObject target;
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> returned{false};
    bool finishedWhenReturned = false;
    std::thread caller(
        [&]
        {
            RunOnThreadOfAndWait(
                &target,
                [&]
                {
                    started = true;
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    finished = true;
                },
                [&] { return started.load(); });
            finishedWhenReturned = finished.load();
            returned = true;
        });
    EXPECT_TRUE(ProcessEventsUntil([&] { return returned.load(); }, kWaitLimitMs));
    caller.join();
    EXPECT_TRUE(finishedWhenReturned);
}

// The main window's blocking hand-over, asked for while the program ends.
TEST(UiHandOver, TheMainWindowDropsAHandOverItsCallerGaveUpOn)
{
    MainWindowFolder folder(0);
    CMainWindow dlg;
    std::atomic<int> runs{0};
    EngineState().workerRunFlag = 0;
    std::thread caller([&] { dlg.RunOnUiThread([&] { ++runs; }, true); });
    caller.join();
    QCoreApplication::sendPostedEvents(&dlg);
    QCoreApplication::processEvents();
    EngineState().workerRunFlag = 1;
    EXPECT_EQ(runs.load(), 0);
}

// A call posted from a worker whose target goes before the call has run is
// destroyed unrun on the target's thread, with what it holds (here a text
// the worker made). The worker is seen to have posted only through Qt's own
// queue (a relaxed flag orders nothing), as with a splash line posted just
// as the splash closes: a ThreadSanitizer build reports a race on the
// destroyed call unless that destruction is ordered after the post too.
TEST(UiHandOver, ACallDroppedUnrunIsDestroyedAfterItsPost)
{
    TestQtApp();
    auto target = std::make_unique<QObject>();
    QObject* const to = target.get();
    std::atomic<bool> posted{false};
    std::atomic<int> runs{0};
    std::thread worker(
        [to, &posted, &runs]
        {
            std::string text = "Connecting";
            text += std::string(40, '.');
            PostToThreadOf(to, [text, &runs] { runs += text.empty() ? 0 : 1; });
            posted.store(true, std::memory_order_relaxed);
        });
    while (!posted.load(std::memory_order_relaxed))
        std::this_thread::yield();
    target.reset();
    QCoreApplication::sendPostedEvents();
    worker.join();
    EXPECT_EQ(runs.load(), 0);
}

} // namespace
