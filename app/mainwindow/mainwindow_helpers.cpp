// The main window's helpers for other subsystems: the trigger box and the
// About box.
#include <QApplication>
#include <algorithm>
#include <cmath>

#include "app/mainwindow/aboutdlg.h"
#include "app/mainwindow/mainwindow.h"
#include "core/appconfig.h"
#include "core/globals.h"
#include "core/magphasehelpers.h"
#include "core/stateinifile.h"
#include "core/utils.h"
#include "device/triggerboxopen.h"
#include "errcorr.h"
#include "platform/messagebox.h"

int CMainWindow::OpenTriggerBox()
{
    // The box's reader thread posts its triggers; the window closes the box
    // before it goes.
    auto target = [this](unsigned message, int wParam, int lParam)
    {
        if (message == CHidTrigger::kTriggerMessage)
            PostExternalTrigger(wParam, lParam);
    };
    ::OpenTriggerBox(m_triggerBox, m_nTriggerBoxCount, target);
    if (m_nTriggerBoxCount == 0)
        platform::MessageBox("Trigger device not found\n", Config().m_strModel, platform::kMbOk);
    return m_nTriggerBoxCount;
}

void CMainWindow::OpenAboutBox()
{
    // One box at a time: the open box carries the title base as its caption.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle().toStdString() == InstrumentTitleBase && qobject_cast<CAboutDlg*>(w))
            return;
    CAboutDlg box(this);
    box.exec();
}
