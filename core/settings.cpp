/*
 * Holds the single definition and starting value of each process-wide setting.
 */
#include "core/settings.h"

RelaxedAtomic<int> g_LinkMode = 1;
int g_LogFunc = 0;
int g_PowerRecoup = 0;
int g_MarkerFontSize = 15;
int g_StartHide = 0;
int g_MaxChannels = 16;
int g_MaxTraces = 16;
int g_MaxPoints = 20001;
std::string g_InstrumentIp;
