#include "menus/common/keylock.h"

#include <atomic>
#include <string>

#include "menus/common/menuhost.h"
#include "platform/inputlock.h"
#include "ui/dlgstatbar.h"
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

constexpr const char* kKeyboardLockText = "Keyboard Lock: off at System > Misc Setup > KeyLock";
// The Key Lock page has no key for the touch screen: only the remote
// command that set the lock takes it off.
constexpr const char* kTouchLockText = "Touch Screen Lock: off by SYST:KLOC:MOUS OFF";

// The status bar says which lock holds and where it is switched off, since
// the Key Lock page is seldom the one on screen.
void ShowLocks(int keyboard, int touch)
{
    const std::string text = keyboard && touch ? std::string(kKeyboardLockText) + "; " + kTouchLockText
                             : keyboard        ? kKeyboardLockText
                                               : kTouchLockText;
    if (keyboard || touch)
        MenuHost().SetPaneText(statpane::KeyLock, text);
    MenuHost().SetPaneState(statpane::KeyLock, keyboard || touch ? 1 : 0);
}
} // namespace

void SetKeyboardLock(int on)
{
    Apply(platform::InputLockTarget::Keyboard, on);
    g_keyboardLock = on;
    ShowLocks(on, g_touchLock);
}

int GetKeyboardLock()
{
    return g_keyboardLock;
}

void SetTouchLock(int on)
{
    Apply(platform::InputLockTarget::Touch, on);
    g_touchLock = on;
    ShowLocks(g_keyboardLock, on);
}

int GetTouchLock()
{
    return g_touchLock;
}
