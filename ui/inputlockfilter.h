#pragma once

#include <functional>

// The widget property that lets a widget and its children keep the mouse and
// their Enter, Space and Esc keys under the remote-control lock (the Remote
// Control page's Local key).
inline constexpr const char* kRemoteLockExemptProperty = "remoteLockExempt";

// Keeps locked local input (platform/inputlock.h) away from every window of
// the program: key events while the keyboard is locked, mouse, wheel and
// touch events while the touch screen is locked, and both, except for
// widgets under kRemoteLockExemptProperty, while a remote client holds the
// front panel. Installed on the application, on the interface thread, each
// time a lock is set, so that it comes before every other filter there.
void InstallInputLockFilter();

// Called on the interface thread, inside the event filter, when the
// remote-control lock holds back a key press or a click: its holder brings
// back the key that ends the lock (queued, after the event). An empty
// handler forgets it.
void SetRemoteLockHeldHandler(std::function<void()> handler);
