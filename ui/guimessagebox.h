#pragma once

// Installs the window system's message box as the presenter of
// platform::MessageBox. Without a display (offscreen or minimal platform, or no
// application object) the presenter declines and the box goes to stderr.
void InstallGuiMessageBox();
