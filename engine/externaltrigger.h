#pragma once

// What the main window does with the trigger box's message 0x720: with
// lParam 1 the active channel is set to one single sweep; any other lParam
// is refused with "Invalid trigger signal". 1 when handled, else 0.

class IMeasureHost;

int OnExternalTrigger(IMeasureHost& host, int wParam, int lParam);
