/*
 * Checks the platform layer's events and named mutexes through what Wait returns. Short timeouts
 * probe the state without hanging the test, and helper threads stand in for a second owner or a
 * late signal. Each test drops its handles at the end.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/event.h"
#include "platform/namedmutex.h"

using namespace platform;

TEST(Event, AutoResetLetsOneWaitThrough)
{
    auto ev = CreateEvent("", false);
    EXPECT_EQ(ev->Wait(0), kWaitTimeout);
    ev->Set();
    ev->Set(); // a second Set before a wait adds nothing
    // This wait uses up the signal, so the next one times out although Set ran twice.
    EXPECT_EQ(ev->Wait(0), kWaitSignalled);
    EXPECT_EQ(ev->Wait(1), kWaitTimeout);
    EXPECT_EQ(CreateEvent("", true)->Wait(0), kWaitSignalled);
}

TEST(Event, SetFromAnotherThreadWakesAnEndlessWait)
{
    auto ev = CreateEvent("", false);
    // Set may run before or after the wait begins: the signal stays until a wait takes it.
    std::thread setter([&] { ev->Set(); });
    EXPECT_EQ(ev->Wait(kInfinite), kWaitSignalled);
    setter.join();
}

TEST(Event, NamesShareOneObjectWhileHeld)
{
    bool existed = true;
    auto a = CreateEvent("TestNamedEvent", false, &existed);
    EXPECT_FALSE(existed);
    auto b = CreateEvent("TestNamedEvent", true, &existed); // opens: initial state ignored
    EXPECT_TRUE(existed);
    EXPECT_EQ(a, b);
    EXPECT_EQ(b->Wait(0), kWaitTimeout);
    EXPECT_EQ(OpenEvent("TestNamedEvent"), a);
    a->Set();
    EXPECT_EQ(OpenEvent("TestNamedEvent")->Wait(0), kWaitSignalled);
    // The name lasts only while a handle is held, so after both resets opening it gives null.
    a.reset();
    b.reset();
    EXPECT_EQ(OpenEvent("TestNamedEvent"), nullptr);
    EXPECT_EQ(OpenEvent("NeverCreated"), nullptr);
    EXPECT_NE(CreateEvent(""), CreateEvent("")); // unnamed events are distinct
}

TEST(Mutex, RecursiveForOwnerExclusiveForOthers)
{
    bool existed = true;
    auto m = CreateMutex("TestMutex", &existed);
    EXPECT_FALSE(existed);
    EXPECT_EQ(CreateMutex("TestMutex", &existed), m);
    EXPECT_TRUE(existed);

    EXPECT_EQ(m->Wait(0), kWaitSignalled);
    // The owner's second wait adds a level, so two releases succeed below and a third fails.
    EXPECT_EQ(m->Wait(0), kWaitSignalled);
    unsigned other = 0;
    bool otherRelease = true;
    std::thread(
        [&]
        {
            other = m->Wait(1);
            otherRelease = m->Release();
        })
        .join();
    EXPECT_EQ(other, kWaitTimeout);
    EXPECT_FALSE(otherRelease);
    EXPECT_TRUE(m->Release());
    EXPECT_TRUE(m->Release());
    EXPECT_FALSE(m->Release());
    // Another thread can take the mutex only now that both levels are released.
    std::thread(
        [&]
        {
            other = m->Wait(0);
            m->Release();
        })
        .join();
    EXPECT_EQ(other, kWaitSignalled);
}
