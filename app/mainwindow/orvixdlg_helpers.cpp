// The main window's helpers for other subsystems: the trigger box, numeric
// helpers for magnitude and phase data, the front-panel backlight, and the
// writers and prompts behind a few System-page settings.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/mainwindow/aboutdlg.h"
#include "app/mainwindow/orvixdlg.h"
#include "core/appconfig.h"
#include "core/globals.h"
#include "core/magphasehelpers.h"
#include "core/stateinifile.h"
#include "core/sysconfig.h"
#include "core/utils.h"
#include "device/portio.h"
#include "device/triggerboxopen.h"
#include "errcorr.h"
#include "platform/messagebox.h"
#include "platform/profile.h"

int COrvixDlg::OpenTriggerBox()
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
        platform::MessageBox("Trigger设备未找到\n", Config().m_strModel, platform::kMbOk);
    return m_nTriggerBoxCount;
}

int COrvixDlg::SetBacklightLevel(int level)
{
    if (!m_pPortIo || level < 0 || level > 100)
        return 0;
    const int n = level / 5;
    unsigned code = (1u << n) - 1u;
    bool ok = false;
    for (int i = 0; i < 5; ++i)
    {
        ok = m_pPortIo->PortIoWrite(0x305, static_cast<unsigned char>(code & 15u));
        if (!ok)
            return 0;
        code >>= 4;
    }
    return ok ? 1 : 0;
}

int COrvixDlg::WriteDefaultTraceColors()
{
    const std::string path = Config().SysConfigPath();
    bool ok = true;
    for (int i = 1; i <= 16; ++i)
        ok = platform::WriteProfileString("TraceColor", "Trace" + std::to_string(i),
                                          kDefaultTraceColors[size_t(i - 1)], path) && ok;
    for (int i = 1; i <= 16; ++i)
        ok = platform::WriteProfileString("MemTraceColor", "MemTrace" + std::to_string(i),
                                          kDefaultMemTraceColors[size_t(i - 1)], path) && ok;
    return ok ? 1 : 0;
}

int COrvixDlg::WriteDemoMode(int on)
{
    g_DemoMode = on;
    const char* text = on == 1 ? "ON" : on == 0 ? "OFF" : "";
    return platform::WriteProfileString("SysInfo", "DemoMode", text, Config().SysConfigPath()) ? 1 : 0;
}

int COrvixDlg::ConfirmChannelTraceSetting(int capacityIndex)
{
    return WriteChannelTraceSetting(capacityIndex, Config().SysConfigPath());
}

void COrvixDlg::OpenAboutBox()
{
    // One box at a time: the open box carries the title base as its caption.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle().toStdString() == InstrumentTitleBase && qobject_cast<CAboutDlg*>(w))
            return;
    CAboutDlg box(this);
    box.exec();
}
