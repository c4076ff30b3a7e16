#pragma once

// Keeps locked local input (platform/inputlock.h) away from every window of
// the program: key events while the keyboard is locked, mouse, wheel and
// touch events while the touch screen is locked. Installed once on the
// application, on the interface thread.
void InstallInputLockFilter();
