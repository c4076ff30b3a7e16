/*
 * Shifts the level of complex receiver readings by dB amounts looked up in the recoup tables,
 * through a real gain that leaves the phase alone. The table's Format splits the work: nonzero
 * serves the raw readings, zero the S-parameters and receiver traces, whose functions return early
 * otherwise. Each correction reads the setting and tables anew, works out a shift and hands it to
 * ShiftLevel. Reference traces also share the last corrected level in EngineState, so their points
 * depend on the order of calls.
 */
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

// Below this frequency a transmission from port 1 read under
// kLowLevelStepBelowDb gets kLowLevelStepDb more.
constexpr double kLowBandEdgeHz = 600e6;
constexpr double kLowLevelStepBelowDb = -55.0;
constexpr double kLowLevelStepDb = 0.08;

// The level of a reading in dB, -200 for a zero one.
double LevelDb(const std::complex<double>& v)
{
    return g_pErrCorr->TGetMagnRL(v);
}

// Moves a reading's level by db, its phase kept: a real gain. A zero reading
// has no phase; it is rebuilt at the level floor with the phase the polar
// form gives it, shifted like any other.
void ShiftLevel(std::complex<double>& value, double db)
{
    // Multiplying zero by a gain would leave it zero, so the shift would be lost. Here a db of 6
    // gives a magnitude of 10^(-194/20), that is 10^-9.7.
    if (value == std::complex<double>(0.0, 0.0))
    {
        const CErrCorr& math = *g_pErrCorr;
        value = math.TPolar2Rec(std::pow(10.0, (math.TGetMagnRL(value) + db) / 20.0),
                                math.TDeg2Radians(math.TGetPhaseDegrees(value)));
        return;
    }
    if (db != 0.0)
        value *= std::pow(10.0, db / 20.0);
}

bool SettingOn()
{
    return g_PowerRecoup != 0;
}

bool FormatThree()
{
    return PowerRecoupTables().Format != 0;
}

// An index outside the table takes the nearest end entry, so the lookup stays within the
// kArOffsets values.
double IfOffset(int ifIndex)
{
    return PowerRecoupTables().ArOffset[static_cast<size_t>(std::clamp(ifIndex, 0, kArOffsets - 1))];
}

int ArCount()
{
    return std::clamp<int>(PowerRecoupTables().ArPoints, 0, kArPointCapacity);
}

// With no points both ends are 0, which is no valid point; InterpolateRecoupCurve checks the count
// itself and answers 0 then.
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

// The name must be exactly four characters with a digit 1 to 4, so "R(3)" gives 2 and "A(3)" gives
// 4. An unknown name shares 0 with "R(1)", so a caller can't tell them apart by the result.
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

// The IF offset counts twice: as part of the shift and in the level used for the lookup. A reading
// of -40 dB with an offset of 0.3 is looked up at -39.7, and the table's correction is then added
// to 0.3. The bracket must belong to the given frequency.
void CorrectTestReceiverLevel(int port, int ifIndex, double frequency, std::complex<double>& value,
                              LevelBracket bracket)
{
    if (!SettingOn() || !PowerRecoupLoaded)
        return;
    const double ifOffset = ArRecoupLoaded ? IfOffset(ifIndex) : 0.0;
    double shift = ifOffset;
    // The level the reading has after its IF offset picks the table's rows;
    // a set without level rows corrects every level alike.
    if (CUtils::HasLevelRows())
        shift += CUtils::InterpolateLevelCorrection(port, PowerRecoupTables().Frequency.data(), frequency,
                                                    bracket.first, bracket.second, LevelDb(value) + ifOffset);
    ShiftLevel(value, shift);
}

void CorrectReferenceReceiverLevel(int ifIndex, std::complex<double>& value)
{
    if (!SettingOn())
        return;
    ShiftLevel(value, IfOffset(ifIndex));
}

void CorrectSourcePowerLevelAt(double pathPower, std::complex<double>& value, double frequency, int receive,
                               int source, LevelBracket bracket)
{
    CorrectSourcePowerLevels(pathPower, &value, &frequency, &bracket, 1, receive, source);
}

// Ports count from 1 and table rows from 0, hence receive - 1. The correction is subtracted here,
// while CorrectReceiverLevelAt adds its own.
void CorrectSourcePowerLevels(double pathPower, std::complex<double>* values, const double* frequencies,
                              const LevelBracket* brackets, int count, int receive, int source)
{
    // A reflection keeps its level.
    if (!SettingOn() || FormatThree() || !PowerRecoupLoaded || receive == source)
        return;
    // The path's power picks the table's rows for the whole block.
    constexpr int kChunk = 512;
    double shifts[kChunk];
    // The shifts go through a fixed stack array, so a block of any length needs no allocation:
    // 1200 points run as 512, 512 and 176.
    for (int at = 0; at < count; at += kChunk)
    {
        const int n = std::min(kChunk, count - at);
        CUtils::InterpolatePowerCorrections(receive - 1, PowerRecoupTables().Frequency.data(), frequencies + at,
                                            brackets + at, n, pathPower, shifts);
        for (int k = 0; k < n; ++k)
            ShiftLevel(values[at + k], -shifts[k]);
    }
}

// Gives two estimates at f, which differ only where the curve turns at lo; elsewhere both are the
// straight line between lo and hi. `right` may be null when the caller wants the left one only.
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
    // The turn is looked for only when both outer neighbours exist, which also keeps lo - 1 and hi
    // + 1 inside the curve below. Equal neighbouring values count as not monotonic.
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
        // With grid 1, 2, 3, 4, values 0, 1, 0.5, 0.2 and f = 2.5 between the middle points, left
        // is 1 + 0.5 * 1 = 1.5 and right is 0.5 + 0.5 * 0.3 = 0.65.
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
    // A reference trace has its curve and IF offset taken off and never reaches the power table
    // below.
    if (receiverTrace == 1)
    {
        if (!ArRecoupLoaded)
            return;
        const double level = LevelDb(value);
        const LevelBracket b = ReferenceBracket(frequency);
        double right = 0.0;
        const double left =
            InterpolateRecoupCurve(RecoupReceiverIndex(name), PowerRecoupTables().ArFrequency.data(),
                                   frequency, b.first, b.second, &right);
        const double offset = IfOffset(EngineState().ifBandwidthIndexWord);
        const double a = level - left - offset;
        const double bb = level - right - offset;
        const double last = EngineState().lastReferenceLevel;
        // The candidate nearer to the previous corrected level wins, which keeps the trace
        // continuous across a turn of the curve; a tie takes the right one. With last -10, a =
        // -10.5 and bb = -9.65, the distances are 0.5 and 0.35, so the right estimate is used and
        // -9.65 is remembered for the next call.
        const bool takeLeft = std::abs(last - bb) > std::abs(last - a);
        EngineState().lastReferenceLevel = takeLeft ? a : bb;
        ShiftLevel(value, takeLeft ? -left - offset : -right - offset);
        return;
    }
    if (receive == source || !PowerRecoupLoaded)
        return;
    const double level = LevelDb(value);
    // The rows are picked by path power plus reading, the absolute level at the receiver: 0 dBm
    // and -40 dB look up -40.
    double shift = CUtils::InterpolatePowerCorrection(receive - 1, PowerRecoupTables().Frequency.data(),
                                                      frequency, bracket.first, bracket.second,
                                                      pathPower + level);
    // The test uses the level after the table's shift: -54.9 with a shift of -0.2 gives -55.1 and
    // gets the extra step.
    if (source == 1 && frequency <= kLowBandEdgeHz && level + shift < kLowLevelStepBelowDb)
        shift += kLowLevelStepDb;
    ShiftLevel(value, shift);
}

// The frequency stands still, so the left estimate alone is enough: one receiver and IF bandwidth
// get the same shift at every power, and the remembered reference level is not touched.
void CorrectPowerSweepReceiver(std::complex<double>& value, double cwFrequency, int /*receive*/,
                               int /*source*/, double /*power*/, int /*flag*/, const std::string& name,
                               LevelBracket /*bracket*/)
{
    if (!SettingOn() || FormatThree() || !ArRecoupLoaded)
        return;
    const LevelBracket b = ReferenceBracket(cwFrequency);
    const double left =
        InterpolateRecoupCurve(RecoupReceiverIndex(name), PowerRecoupTables().ArFrequency.data(), cwFrequency,
                               b.first, b.second, nullptr);
    ShiftLevel(value, -left - IfOffset(EngineState().ifBandwidthIndexWord));
}
