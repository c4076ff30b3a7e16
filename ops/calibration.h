#pragma once

// The calibration settings the calibration pages and the SENS:CORR commands
// share.

#include <string>

namespace ops
{
// The thru type of the three- and four-port calibrations: with the unknown
// thru on, Done estimates each pair's thru delay. Recorded as "ThruType" of
// section "SysInfo" in the settings file `sysConfigPath`.
void SetUnknownThru(bool on, const std::string& sysConfigPath);
bool UnknownThru();
} // namespace ops
