#pragma once

// The keyboard and touch-screen locks of the Key Lock page, which the remote
// commands set and read too. A lock keeps that kind of local input from the
// program until it is switched off; both are off at start. Setters on the
// interface thread.
void SetKeyboardLock(int on);
int GetKeyboardLock();
void SetTouchLock(int on);
int GetTouchLock();
