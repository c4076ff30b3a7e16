#pragma once

// The splash shown from the first start-up step until the connection has
// ended (and, with an instrument, the main window is initialised).
void ShowStartupSplash();
