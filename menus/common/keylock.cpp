#include "menus/common/keylock.h"

#include <atomic>

#include "platform/inputlock.h"
#include "ui/inputlockfilter.h"

namespace
{
std::atomic<int> g_keyboardLock{0};
std::atomic<int> g_touchLock{0};

void Apply(platform::InputLockTarget target, int on)
{
    InstallInputLockFilter();
    if (on)
        platform::SetInputLock(target);
    else
        platform::ClearInputLock(target);
}
} // namespace

void SetKeyboardLock(int on)
{
    Apply(platform::InputLockTarget::Keyboard, on);
    g_keyboardLock = on;
}

int GetKeyboardLock()
{
    return g_keyboardLock;
}

void SetTouchLock(int on)
{
    Apply(platform::InputLockTarget::Touch, on);
    g_touchLock = on;
}

int GetTouchLock()
{
    return g_touchLock;
}
