// The program's host: hand-over of commands to the user-interface thread.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/mainwindow/scpiapphost.h"

namespace
{
TEST(ScpiAppHost, CommandsRunOnTheEventLoopThread)
{
    int argc = 1;
    char name[] = "test_remote";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    CScpiAppHost host;

    std::atomic<bool> ran{false}, returned{false};
    std::thread::id ranOn;
    std::thread link(
        [&]
        {
            host.RunOnUiThread(
                [&]
                {
                    ranOn = std::this_thread::get_id();
                    ran = true;
                });
            returned = true;
        });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!returned && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    link.join();
    EXPECT_TRUE(ran);
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    // At shut-down the event loop no longer runs: a waiting link is let go.
    std::atomic<bool> ranLate{false};
    returned = false;
    std::thread late(
        [&]
        {
            host.RunOnUiThread([&] { ranLate = true; });
            returned = true;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(returned);
    host.BeginShutdown();
    late.join();
    EXPECT_FALSE(ranLate);
    host.RunOnUiThread([&] { ranLate = true; }); // on the loop's own thread: at once
    EXPECT_TRUE(ranLate);
}
} // namespace
