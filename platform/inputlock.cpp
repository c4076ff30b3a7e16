/*
 * One atomic flag for each target, clear at start, lets threads set and read the locks without a
 * mutex.
 */
#include "platform/inputlock.h"

#include <array>
#include <atomic>

namespace platform
{
namespace
{
// Indexed by the enum's value, so the size must exceed the highest one, 2.
std::array<std::atomic<bool>, 3> g_locks{};

std::atomic<bool>& Lock(InputLockTarget target)
{
    return g_locks[static_cast<size_t>(target)];
}
} // namespace

void SetInputLock(InputLockTarget target)
{
    Lock(target) = true;
}

void ClearInputLock(InputLockTarget target)
{
    Lock(target) = false;
}

bool IsInputLocked(InputLockTarget target)
{
    return Lock(target).load();
}

} // namespace platform
