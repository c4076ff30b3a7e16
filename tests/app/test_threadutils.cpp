/*
 * Checks two scope guards: the mutex guard keeps another thread out until its scope ends, and the
 * event guard waits for its event on entry and sets it on leaving.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/threadutils.h"

using namespace ThreadUtils;

TEST(CSyncMutex, HoldsTheMutexForTheScope)
{
    auto m = platform::CreateMutex("");
    {
        CSyncMutex guard(m);
        unsigned other = 0;
        // Tried from a second thread with a zero wait, so the test cannot hang while the guard
        // holds the mutex.
        std::thread([&] { other = m->Wait(0); }).join();
        EXPECT_EQ(other, platform::kWaitTimeout);
    }
    unsigned other = 1;
    std::thread(
        [&]
        {
            other = m->Wait(0);
            // Gives the mutex back before the thread ends.
            m->Release();
        })
        .join();
    EXPECT_EQ(other, platform::kWaitSignalled);
}

TEST(CSyncEvent, NestedGuardGivesWayAndTheEventEndsSignalled)
{
    auto guardEvent = platform::CreateEvent("", true);
    {
        CSyncEvent outer(guardEvent);
        EXPECT_EQ(outer.WaitResult(), platform::kWaitSignalled);
        {
            CSyncEvent inner(guardEvent); // waits its 10 ms, then proceeds
            EXPECT_EQ(inner.WaitResult(), platform::kWaitTimeout);
        }
        // The inner guard set the event on leaving.
        EXPECT_EQ(guardEvent->Wait(0), platform::kWaitSignalled);
    }
    EXPECT_EQ(guardEvent->Wait(0), platform::kWaitSignalled);
    // The wait just before used up the signal, so a second one times out.
    EXPECT_EQ(guardEvent->Wait(0), platform::kWaitTimeout);
}
