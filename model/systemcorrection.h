#pragma once

// The application-wide switches of the factory (system) correction.

// 1 when the factory data were loaded and may be used ("FactoryCal" on).
extern int g_FactoryValid;
// The operator's system-correction setting (on by default).
extern int g_SystemCorrectionSetting;

inline bool IsSystemCorrectionOn()
{
    return g_FactoryValid != 0 && g_SystemCorrectionSetting != 0;
}
