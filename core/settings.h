#pragma once

#include <string>

#include "core/relaxedatomic.h"

// Process-wide settings read from "SysConfig.dat" at start-up, with their
// values before any settings are read.

extern RelaxedAtomic<int> g_LinkMode; // 0 = instrument on the LAN ("NET"), 1 = USB
extern int g_LogFunc;         // 1: "USB.log" and "ECAL.log" are written
extern int g_PowerRecoup;     // power-recoup flag
extern int g_MarkerFontSize;  // marker-annotation font size
extern int g_StartHide;       // START_HIDE
extern int g_MaxChannels;     // capacity limits (ChannelTrace)
extern int g_MaxTraces;
extern int g_MaxPoints;
extern std::string g_InstrumentIp; // OrvixIP, used by the LAN link
