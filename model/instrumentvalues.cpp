#include "model/instrumentvalues.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string_view>


unsigned char g_Connected = 0;
IdentityRecord g_IdentityRecord{};
double g_MinFrequency = 1e6;
double g_MaxFrequency = 8.5e9;
int g_MinSourcePower = -60;
int g_MaxSourcePower = 10;
double g_MinIfBandwidth = 1.0;
double g_MaxIfBandwidth = 1.5e7;
double g_ModelMinFrequency = 15e6;
int g_GridPointTotal = 39001;
std::vector<double> g_FrequencyGrid;
double g_GridFirstStart = 1e6;
double g_GridLastStop = 8.5e9;
int g_PortCount = 4;
int g_PortPairCount = 6;
int g_PortEnabled[8] = {};

uint8_t g_VersionBlock[kVersionBlockSize] = {};
int g_FirmwareVersion = 10000;

bool UsableFrequencyLimits(double minimum, double maximum)
{
    return std::isfinite(minimum) && std::isfinite(maximum) && minimum >= 0.0 && maximum > minimum &&
           (maximum - minimum) / 100000.0 + 1.0 < double(INT_MAX);
}

bool UsablePowerLimits(double minimum, double maximum)
{
    return std::isfinite(minimum) && std::isfinite(maximum) && minimum <= maximum;
}

bool UsableIfBandwidthLimits(double minimum, double maximum)
{
    return std::isfinite(minimum) && std::isfinite(maximum) && minimum > 0.0 && maximum >= minimum;
}

int TruncatedPower(double dbm)
{
    return std::isfinite(dbm) ? static_cast<int>(std::clamp(std::trunc(dbm), -1000.0, 1000.0)) : 0;
}

void SetPortCountFromModel(int32_t modelId)
{
    g_PortCount = std::clamp(PortCountOfModel(modelId), 1, 4);
    g_PortPairCount = g_PortCount * (g_PortCount - 1) / 2;
}
