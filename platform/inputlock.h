#pragma once

namespace platform
{

// The local input locks: after SetInputLock for a target that kind of local
// input no longer reaches the program; after ClearInputLock it does again.
// Repeated calls are harmless. The program's own input filter reads them.
enum class InputLockTarget
{
    Touch = 0,    // mouse and touch screen
    Keyboard = 1, // keys
    Remote = 2,   // the remote-control takeover of the front panel
};

void SetInputLock(InputLockTarget target);
void ClearInputLock(InputLockTarget target);
bool IsInputLocked(InputLockTarget target);

} // namespace platform
