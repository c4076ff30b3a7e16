#pragma once
// The process-wide layout of the main window's screen as at start-up: the
// soft-key column shown, no table in the band above the status bar. A
// window leaves them as its own tables and keys last had them; the next
// window of a test in the same process starts from these.
#include "app/mainwindow/mainwindow.h"
#include "ui/softkeyhost.h"

inline void ResetWindowBands()
{
    g_SoftkeyColumnWidth = CMainWindow::kSoftkeyColumn;
    g_BottomAreaHeight = 0;
    g_MarkerTableShown = 0;
}
