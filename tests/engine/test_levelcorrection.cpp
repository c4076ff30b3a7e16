// Receiver level correction against hand-made level tables.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/powerrecouptables.h"
#include "core/settings.h"
#include "core/utils.h"
#include "engine/enginestate.h"
#include "engine/levelcorrection.h"

namespace
{

using CD = std::complex<double>;

double Db(const CD& v)
{
    return 20 * std::log10(std::abs(v));
}

class LevelCorrection : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_saved = g_PowerRecoup;
        g_PowerRecoup = 1;
        auto& t = PowerRecoupTables();
        t = PowerRecoupTablesRecord{};
        t.RecoupPoints = 3;
        t.Frequency[0] = 100e6;
        t.Frequency[1] = 500e6;
        t.Frequency[2] = 900e6;
        // Row r (1..11 = +10 .. -40 dBm) holds r tenths of a dB; row 0 is 0.05 dB.
        for (int row = 0; row < 12; ++row)
            for (int p = 0; p < 4; ++p)
                for (int i = 0; i < 3; ++i)
                    t.Correction[row][p][i] = row == 0 ? 0.05f : 0.1f * row + 0.01f * i;
        PowerRecoupLoaded = 1;
        ArRecoupLoaded = 0;
        EngineState().lastReferenceLevel = 0;
    }
    void TearDown() override
    {
        PowerRecoupTables() = PowerRecoupTablesRecord{};
        PowerRecoupLoaded = ArRecoupLoaded = 0;
        g_PowerRecoup = m_saved;
    }
    int m_saved = 0;
};

} // namespace

TEST_F(LevelCorrection, PowerCorrectionRowsAndFrequencyInterpolation)
{
    const double* F = PowerRecoupTables().Frequency.data();
    EXPECT_NEAR(CUtils::InterpolatePowerCorrection(0, F, 100e6, 0, 0, -40), 1.1 - 0.05, 1e-6);
    EXPECT_NEAR(CUtils::InterpolatePowerCorrection(0, F, 100e6, 0, 0, -50), 1.1 - 0.05, 1e-6);
    EXPECT_NEAR(CUtils::InterpolatePowerCorrection(0, F, 100e6, 0, 0, 10), 0.1 - 0.05, 1e-6);
    EXPECT_NEAR(CUtils::InterpolatePowerCorrection(0, F, 100e6, 0, 0, 25), 0.1 - 0.05, 1e-6);
    EXPECT_NEAR(CUtils::InterpolatePowerCorrection(0, F, 100e6, 0, 0, -37.5), 1.05 - 0.05, 1e-6);
    // Halfway between points 0 and 1 adds half their 0.01 dB difference.
    EXPECT_NEAR(CUtils::InterpolatePowerCorrection(0, F, 300e6, 0, 1, -40), 1.105 - 0.05, 1e-6);
}

TEST_F(LevelCorrection, SwitchesOffLeaveTheValueExactly)
{
    const CD v(0.3, -0.4);
    g_PowerRecoup = 0;
    CD a = v;
    CorrectSourcePowerLevelAt(-10, a, 300e6, 2, 1, {0, 1});
    CorrectReceiverLevelAt(-10, a, 300e6, 2, 1, 0, "S21", {0, 1});
    EXPECT_EQ(a, v);
    g_PowerRecoup = 1;
    PowerRecoupLoaded = 0;
    CorrectSourcePowerLevelAt(-10, a, 300e6, 2, 1, {0, 1});
    EXPECT_EQ(a, v);
}

TEST_F(LevelCorrection, TransmissionShiftsAndTheLowLevelStep)
{
    // Source correction at -10 dBm: row 5 (0.5 dB) less the reference.
    CD v = std::polar(0.1, 0.5);
    CorrectSourcePowerLevelAt(-10, v, 100e6, 2, 1, {0, 0});
    EXPECT_NEAR(Db(v), -20 - (0.5 - 0.05), 1e-9);
    EXPECT_NEAR(std::arg(v), 0.5, 1e-6);
    // Reflections pass unchanged in level.
    CD r = std::polar(0.1, 0.5);
    CorrectSourcePowerLevelAt(-10, r, 100e6, 1, 1, {0, 0});
    EXPECT_NEAR(Db(r), -20, 1e-9);

    struct Case
    {
        double f;
        double level;
        bool step;
    } cases[] = {{500e6, -60, true}, {700e6, -60, false}, {500e6, -50, false}};
    for (const Case& c : cases)
    {
        CD t = std::polar(std::pow(10.0, c.level / 20), 0.0);
        CorrectReceiverLevelAt(0, t, c.f, 2, 1, 0, "S21", {1, 1});
        // Level at the receiver: 0 + level -> clamped to -40 row 11.
        const double want = c.level + (1.1 + 0.01 - 0.05) + (c.step ? 0.08 : 0.0);
        EXPECT_NEAR(Db(t), want, 1e-6) << c.f << " " << c.level;
    }
}

TEST_F(LevelCorrection, AZeroValueIsRebuiltAtItsShiftedFloor)
{
    CD v(0, 0);
    CorrectSourcePowerLevelAt(-10, v, 100e6, 2, 1, {0, 0});
    EXPECT_NEAR(Db(v), -200 - 0.45, 1e-6);
}

TEST_F(LevelCorrection, ReceiverTraceFollowsTheCloserCandidateAtAPeak)
{
    auto& t = PowerRecoupTables();
    ArRecoupLoaded = 1;
    t.ArPoints = 5;
    const double grid[5] = {1e9, 2e9, 3e9, 4e9, 5e9};
    const float curve[5] = {0, 1, 3, 1, 0}; // a peak at point 2
    for (int i = 0; i < 5; ++i)
    {
        t.ArFrequency[i] = grid[i];
        t.ArTable[4][i] = curve[i];
    }
    double right = 0;
    // Just above the peak: left carries 1->3 on (4.5 at 3.75 GHz is 3 + 0.75*2), right carries 1->... back.
    const double left = InterpolateRecoupCurve(4, t.ArFrequency.data(), 3.5e9, 2, 3, &right);
    EXPECT_NEAR(left, 3 + 0.5 * 2, 1e-9);
    EXPECT_NEAR(right, 1 - 0.5 * (0 - 1), 1e-9);
    // Monotonic part: plain interpolation.
    EXPECT_NEAR(InterpolateRecoupCurve(4, t.ArFrequency.data(), 1.5e9, 0, 1, &right), 0.5, 1e-9);
    EXPECT_NEAR(InterpolateRecoupCurve(4, t.ArFrequency.data(), 2e9, 1, 1, &right), 1.0, 1e-9);

    EngineState().lastReferenceLevel = -25;
    CD v = std::polar(0.1, 0.0); // -20 dB; candidates -24 and -21.5
    CorrectReceiverLevelAt(0, v, 3.5e9, 1, 1, 1, "A(1)", {0, 0});
    EXPECT_NEAR(Db(v), -24, 1e-9);
    EXPECT_NEAR(EngineState().lastReferenceLevel, -24, 1e-9);
    EngineState().lastReferenceLevel = -20;
    v = std::polar(0.1, 0.0);
    CorrectReceiverLevelAt(0, v, 3.5e9, 1, 1, 1, "A(1)", {0, 0});
    EXPECT_NEAR(Db(v), -21.5, 1e-9);
    EXPECT_EQ(RecoupReceiverIndex("R(3)"), 2);
    EXPECT_EQ(RecoupReceiverIndex("D(1)"), 7);
    EXPECT_EQ(RecoupReceiverIndex("S21"), 0);
}

TEST_F(LevelCorrection, ACorrectionIsARealGainThatKeepsThePhase)
{
    // Source correction at -10 dBm and 100 MHz: row 5 (0.5 dB) less the
    // reference (0.05 dB), as the tables hold them. Every reading is scaled
    // by the gain a unit reading gets; phases near the real axis, where an
    // angle taken through the cosine loses its digits, keep theirs.
    CD unit(1.0, 0.0);
    CorrectSourcePowerLevelAt(-10, unit, 100e6, 2, 1, {0, 0});
    ASSERT_EQ(unit.imag(), 0.0);
    const double gain = unit.real();
    EXPECT_NEAR(20 * std::log10(gain), -(0.5 - 0.05), 1e-6);
    for (const CD v : {CD(0.3, -0.4), std::polar(0.02, 1e-9), std::polar(1.5, 3.14159265), CD(-1e-7, 2e-12)})
    {
        CD corrected = v;
        CorrectSourcePowerLevelAt(-10, corrected, 100e6, 2, 1, {0, 0});
        EXPECT_NEAR(std::abs(corrected - v * gain) / std::abs(v), 0.0, 1e-14) << v;
        // A reflection passes untouched.
        CD reflection = v;
        CorrectSourcePowerLevelAt(-10, reflection, 100e6, 1, 1, {0, 0});
        EXPECT_EQ(reflection, v);
    }
}

TEST_F(LevelCorrection, ABlockTakesEachPointsOwnFrequencyAcrossItsChunks)
{
    // At -10 dBm row 5 (0.5 + 0.01 i dB) less the reference: 0.45 dB at
    // 100 MHz rising by 0.01 dB to 500 MHz and on to 900 MHz, per point.
    constexpr int kCount = 1300; // more than one chunk of the block form
    std::vector<CD> values(kCount, CD(0.25, -0.5));
    std::vector<double> f(kCount);
    std::vector<LevelBracket> brackets(kCount);
    for (int k = 0; k < kCount; ++k)
    {
        f[size_t(k)] = 100e6 + 800e6 * k / (kCount - 1);
        brackets[size_t(k)] = f[size_t(k)] <= 500e6 ? LevelBracket{0, 1} : LevelBracket{1, 2};
    }
    CorrectSourcePowerLevels(-10, values.data(), f.data(), brackets.data(), kCount, 2, 1);
    for (int k = 0; k < kCount; ++k)
    {
        const double db = 0.45 + 0.01 * (f[size_t(k)] - 100e6) / 400e6;
        const CD want = CD(0.25, -0.5) * std::pow(10.0, -db / 20);
        ASSERT_NEAR(std::abs(values[size_t(k)] - want), 0.0, 1e-7) << k;
        CD one(0.25, -0.5);
        CorrectSourcePowerLevelAt(-10, one, f[size_t(k)], 2, 1, brackets[size_t(k)]);
        ASSERT_EQ(values[size_t(k)], one) << k;
    }
    // A reflection keeps its level over the whole block.
    std::vector<CD> reflection(kCount, CD(0.25, -0.5));
    CorrectSourcePowerLevels(-10, reflection.data(), f.data(), brackets.data(), kCount, 1, 1);
    EXPECT_EQ(reflection, std::vector<CD>(kCount, CD(0.25, -0.5)));
}
