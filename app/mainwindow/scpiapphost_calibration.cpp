// What the calibration and fixture commands use of the program: the menu
// host's kits, status bar, request flags and settings file, as the
// calibration pages have them, and the Calibration page's Z0 setter.
#include "app/mainwindow/scpiapphost.h"
#include "menus/calibration/dlgcalibration.h"
#include "menus/common/menuhost.h"

CCalKit* CScpiAppHost::GetCalKit(int index)
{
    return MenuHost().GetCalKit(index);
}

std::string CScpiAppHost::CalKitFolder() const
{
    return MenuHost().CalKitFolder();
}

bool CScpiAppHost::IsMeasurementRunning() const
{
    return MenuHost().IsMeasurementRunning();
}

void CScpiAppHost::SetStatusPane(int pane, int state)
{
    MenuHost().SetPaneState(pane, state);
}

std::atomic<int>& CScpiAppHost::PortExtensionRequest()
{
    return MenuHost().PortExtensionRequest();
}

std::atomic<uint32_t>& CScpiAppHost::PortExtensionServed()
{
    return MenuHost().PortExtensionServed();
}

std::atomic<uint32_t>& CScpiAppHost::PortExtensionFailed()
{
    return MenuHost().PortExtensionFailed();
}

void CScpiAppHost::SetSystemZ0(double z0)
{
    CDlgCalibration::SetSystemZ0(z0);
}

std::string CScpiAppHost::SysConfigPath() const
{
    return MenuHost().SysConfigPath();
}

void CScpiAppHost::ShowFixturePane(int channel)
{
    MenuHost().ShowFixturePane(channel);
}
