#pragma once

#include <chrono>
#include <functional>
#include <thread>

// How long a test waits for an event or a state before it gives up: a
// safety net far above the normal time on a loaded machine (parallel builds,
// sanitizers), never a measure of speed.
inline constexpr std::chrono::milliseconds kWaitLimit{std::chrono::minutes(2)};
inline constexpr int kWaitLimitMs = static_cast<int>(kWaitLimit.count());

// Polls done() until it holds or the limit has passed; done()'s last answer.
inline bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kWaitLimit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end)
    {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}
