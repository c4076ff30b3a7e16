#pragma once

// The splash shown from the first start-up step until the connection has
// ended (and, with an instrument, the main window is initialised). This form
// shows nothing; the splash window replaces it.
void ShowStartupSplash();
