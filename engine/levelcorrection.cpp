#include "engine/levelcorrection.h"

#include <algorithm>
#include <cmath>

#include "core/globals.h"
#include "core/powerrecouptables.h"
#include "core/settings.h"
#include "core/utils.h"
#include "engine/enginestate.h"
#include "errcorr.h"

namespace
{

struct Polar
{
    double db;
    double degrees;
};

Polar ToPolar(const std::complex<double>& v)
{
    return {g_pErrCorr->TGetMagnRL(v), g_pErrCorr->TGetPhaseDegrees(v)};
}

std::complex<double> FromPolar(const Polar& p)
{
    return g_pErrCorr->TPolar2Rec(std::pow(10.0, p.db / 20.0), g_pErrCorr->TDeg2Radians(p.degrees));
}

bool SettingOn()
{
    return g_PowerRecoup != 0;
}

bool FormatThree()
{
    return PowerRecoupTables().Format != 0;
}

double IfOffset(int ifIndex)
{
    return PowerRecoupTables().ArOffset[static_cast<size_t>(std::clamp(ifIndex, 0, kArOffsets - 1))];
}

int ArCount()
{
    return std::clamp<int>(PowerRecoupTables().ArPoints, 0, kArPointCapacity);
}

LevelBracket ReferenceBracket(double f)
{
    int lo = 0;
    int hi = 0;
    const int n = ArCount();
    if (n > 0)
        CUtils::FindBracket(PowerRecoupTables().ArFrequency.data(), f, n, &lo, &hi);
    return {std::clamp(lo, 0, std::max(n - 1, 0)), std::clamp(hi, 0, std::max(n - 1, 0))};
}

} // namespace

int RecoupReceiverIndex(const std::string& name)
{
    if (name.size() != 4 || name[1] != '(' || name[3] != ')' || name[2] < '1' || name[2] > '4')
        return 0;
    switch (name[0])
    {
    case 'R':
        return name[2] - '1';
    case 'A':
        return 4;
    case 'B':
        return 5;
    case 'C':
        return 6;
    case 'D':
        return 7;
    default:
        return 0;
    }
}

bool RawLevelCorrectionOn()
{
    return FormatThree() && SettingOn() && PowerRecoupLoaded;
}

void CorrectTestReceiverLevel(int port, int ifIndex, double frequency, std::complex<double>& value,
                              LevelBracket bracket)
{
    if (!SettingOn() || !PowerRecoupLoaded)
        return;
    Polar p = ToPolar(value);
    if (ArRecoupLoaded)
        p.db += IfOffset(ifIndex);
    p.db += CUtils::InterpolateLevelCorrection(port, PowerRecoupTables().Frequency.data(), frequency,
                                               bracket.first, bracket.second, p.db);
    value = FromPolar(p);
}

void CorrectReferenceReceiverLevel(int ifIndex, std::complex<double>& value)
{
    if (!SettingOn())
        return;
    Polar p = ToPolar(value);
    p.db += IfOffset(ifIndex);
    value = FromPolar(p);
}

void CorrectSourcePowerLevelAt(double pathPower, std::complex<double>& value, double frequency, int receive,
                               int source, LevelBracket bracket)
{
    if (!SettingOn() || FormatThree() || !PowerRecoupLoaded)
        return;
    Polar p = ToPolar(value);
    if (receive != source)
        p.db -= CUtils::InterpolatePowerCorrection(receive - 1, PowerRecoupTables().Frequency.data(),
                                                   frequency, bracket.first, bracket.second, pathPower);
    value = FromPolar(p);
}

double InterpolateRecoupCurve(int receiver, const double* grid, double f, int lo, int hi, double* right)
{
    const auto& y = PowerRecoupTables().ArTable[static_cast<size_t>(std::clamp(receiver, 0, kArRows - 1))];
    const int n = ArCount();
    if (n <= 0)
    {
        if (right)
            *right = 0.0;
        return 0.0;
    }
    lo = std::clamp(lo, 0, n - 1);
    hi = std::clamp(hi, 0, n - 1);
    const double y0 = y[size_t(lo)];
    const double y1 = y[size_t(hi)];
    double r = 0.0;
    double left;
    bool monotonic = true;
    if (lo > 0 && hi < n - 1)
    {
        const double before = y[size_t(lo - 1)];
        monotonic = (before > y0 && y0 > y1) || (before < y0 && y0 < y1);
    }
    if (lo == hi)
        left = r = y0;
    else if (monotonic || lo == 0 || hi >= n - 1)
        left = r = grid[hi] == grid[lo] ? y0 : y0 + (f - grid[lo]) * (y1 - y0) / (grid[hi] - grid[lo]);
    else
    {
        // A peak or dip at lo: carry each neighbouring segment on to f.
        left = y0 + (f - grid[lo]) * (y0 - y[size_t(lo - 1)]) / (grid[lo] - grid[lo - 1]);
        r = y1 - (grid[hi] - f) * (y[size_t(hi + 1)] - y1) / (grid[hi + 1] - grid[hi]);
    }
    if (right)
        *right = r;
    return left;
}

void CorrectReceiverLevelAt(double pathPower, std::complex<double>& value, double frequency, int receive,
                            int source, int receiverTrace, const std::string& name, LevelBracket bracket)
{
    if (!SettingOn() || FormatThree())
        return;
    if (receiverTrace == 1)
    {
        if (!ArRecoupLoaded)
            return;
        Polar p = ToPolar(value);
        const LevelBracket b = ReferenceBracket(frequency);
        double right = 0.0;
        const double left =
            InterpolateRecoupCurve(RecoupReceiverIndex(name), PowerRecoupTables().ArFrequency.data(),
                                   frequency, b.first, b.second, &right);
        const double offset = IfOffset(EngineState().ifBandwidthIndexWord);
        const double a = p.db - left - offset;
        const double bb = p.db - right - offset;
        const double last = EngineState().lastReferenceLevel;
        p.db = std::abs(last - bb) > std::abs(last - a) ? a : bb;
        EngineState().lastReferenceLevel = p.db;
        value = FromPolar(p);
        return;
    }
    if (receive == source || !PowerRecoupLoaded)
        return;
    Polar p = ToPolar(value);
    p.db += CUtils::InterpolatePowerCorrection(receive - 1, PowerRecoupTables().Frequency.data(), frequency,
                                               bracket.first, bracket.second, pathPower + p.db);
    if (source == 1 && frequency <= 600e6 && p.db < -55.0)
        p.db += 0.08;
    value = FromPolar(p);
}

void CorrectPowerSweepReceiver(std::complex<double>& value, double cwFrequency, int /*receive*/,
                               int /*source*/, double /*power*/, int /*flag*/, const std::string& name,
                               LevelBracket /*bracket*/)
{
    if (!SettingOn() || FormatThree() || !ArRecoupLoaded)
        return;
    Polar p = ToPolar(value);
    const LevelBracket b = ReferenceBracket(cwFrequency);
    const double left =
        InterpolateRecoupCurve(RecoupReceiverIndex(name), PowerRecoupTables().ArFrequency.data(), cwFrequency,
                               b.first, b.second, nullptr);
    p.db = p.db - left - IfOffset(EngineState().ifBandwidthIndexWord);
    value = FromPolar(p);
}
