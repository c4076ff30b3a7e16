/*
 * Runs the two loops that serve remote control: one polls the GPIB driver, the other executes a
 * command each time an event asks for it. Both look at a run flag once per turn, so a stop takes
 * effect only after the current sleep, poll, wait or command has ended.
 */
#include "engine/remotethreads.h"

#include <chrono>
#include <thread>

#include "device/gpibdriver.h"
#include "platform/event.h"

std::atomic<int> g_ReplyChannel{0};

namespace
{
constexpr uint16_t kPortStatus = 0x303;
constexpr uint8_t kBusIdle = 0x04;
} // namespace

int GpibPollThread(CGpibDriver& driver, const std::atomic<int>& runFlag, const GpibPollHooks& hooks)
{
    driver.Init(0);
    while (runFlag.load() != 0)
    {
        const uint8_t status = driver.ReadPort(kPortStatus);
        if ((status & kBusIdle) != 0)
        {
            if (hooks.sleep)
                hooks.sleep(50);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        driver.Poll();
        if (hooks.afterPoll)
            hooks.afterPoll();
        g_ReplyChannel = kReplyChannelGpib;
        // Both hooks are tested before use because calling an empty std::function throws.
        if (hooks.isRemoteMode && hooks.enterRemote && !hooks.isRemoteMode())
            hooks.enterRemote();
        std::this_thread::yield();
    }
    return 0;
}

int RemoteCommandThread(const std::atomic<int>& runFlag, const std::function<void()>& execute,
                        unsigned releaseMs)
{
    platform::EventHandle start = platform::CreateEvent("NorvaneCmdExecuteEvent");
    platform::EventHandle done = platform::CreateEvent("NorvaneCmdExecuteEndEvent");
    while (runFlag.load() != 0)
    {
        if (start->Wait(releaseMs) != platform::kWaitSignalled)
            continue;
        if (execute)
            execute();
        // Set even when execute is empty, so that a thread waiting for the end of the command is
        // released.
        done->Set();
    }
    return 0;
}
