/*
 * Keeps the thru type in a global switch and writes it to the settings file; UnknownThru reads the
 * switch alone.
 */
#include "ops/calibration.h"

#include "calibration/thrudelay.h"
#include "platform/profile.h"

namespace ops
{
void SetUnknownThru(bool on, const std::string& sysConfigPath)
{
    g_UnknownThruSwitch = on ? 1 : 0;
    platform::WriteProfileString("SysInfo", "ThruType", on ? "Unknown Thru" : "Delay/Thru", sysConfigPath);
}

bool UnknownThru()
{
    return g_UnknownThruSwitch != 0;
}
} // namespace ops
