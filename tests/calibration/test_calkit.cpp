/*
 * Pins down the in-memory kit: its defaults, its copying, its index checks and its two lookups.
 * Each test builds its own CCalKit and drives it through setters and getters, plus the public
 * m_nClassKindCount counters. The rule behind several tests is that a kit has fixed slots with
 * separate counts, so filling a slot and counting it are two steps.
 */
#include <gtest/gtest.h>

#include "calibration/calkit.h"

TEST(CalKit, FreshKitHoldsTheDefaults)
{
    const CCalKit kit;
    EXPECT_EQ(kit.GetStandardCount(), 0);
    EXPECT_EQ(kit.GetClassCount(), 0);
    EXPECT_EQ(kit.GetName(), "NULL");
    EXPECT_EQ(kit.GetDescription(), "");
    for (int i = 0; i < CCalKit::kMaxStandards; ++i)
    {
        EXPECT_EQ(kit.GetStandardLabel(i), "No Name");
        EXPECT_EQ(kit.GetStandardType(i), -1);
        EXPECT_EQ(kit.GetFmin(i), 0.0);
        EXPECT_EQ(kit.GetFmax(i), 999e9);
        EXPECT_EQ(kit.GetC0(i), 0.0);
        EXPECT_EQ(kit.GetL3(i), 0.0);
    }
    for (int k = 0; k < CCalKit::kClassKinds; ++k)
        EXPECT_EQ(kit.m_nClassKindCount[size_t(k)], 0);
}

TEST(CalKit, CopyIsCompleteAndIndependent)
{
    CCalKit kit;
    kit.SetName("K");
    kit.SetDescription("D");
    kit.SetStandardCount(2);
    kit.SetClassCount(1);
    kit.SetClassName(0, "Open");
    kit.SetClassValue(0, "1");
    kit.SetStandardLabel(1, "Short");
    kit.SetStandardType(1, 1);
    kit.SetL2(1, 7.5);
    kit.SetC3(0, -1.25);
    kit.SetOffsetDelay(1, 3e-11);
    kit.SetOffsetZ0(1, 50);
    kit.SetOffsetLoss(1, 1e9);
    kit.SetArbImpedance(1, 25);
    kit.SetMedia(1, 1);
    kit.SetLengthType(1, 2);
    kit.SetStandardNo(1, 9);
    kit.m_nClassKindCount[3] = 4;

    CCalKit copy(kit);
    EXPECT_EQ(copy.GetName(), "K");
    EXPECT_EQ(copy.GetDescription(), "D");
    EXPECT_EQ(copy.GetClassName(0), "Open");
    EXPECT_EQ(copy.GetClassValue(0), "1");
    EXPECT_EQ(copy.GetStandardLabel(1), "Short");
    EXPECT_EQ(copy.GetL2(1), 7.5);
    EXPECT_EQ(copy.GetC3(0), -1.25);
    EXPECT_EQ(copy.GetOffsetLoss(1), 1e9);
    EXPECT_EQ(copy.GetArbImpedance(1), 25);
    EXPECT_EQ(copy.GetMedia(1), 1);
    EXPECT_EQ(copy.GetLengthType(1), 2);
    EXPECT_EQ(copy.GetStandardNo(1), 9);
    EXPECT_EQ(copy.m_nClassKindCount[3], 4);

    // Changing a string, a number and a counter in the copy must leave the source alone; shared
    // storage would show up here as "other" or 0 in kit.
    copy.SetName("other");
    copy.SetStandardLabel(1, "changed");
    copy.SetL2(1, 0);
    copy.m_nClassKindCount[3] = 0;
    EXPECT_EQ(kit.GetName(), "K");
    EXPECT_EQ(kit.GetStandardLabel(1), "Short");
    EXPECT_EQ(kit.GetL2(1), 7.5);
    EXPECT_EQ(kit.m_nClassKindCount[3], 4);
}

TEST(CalKit, SettersReturnTheirIndexAndIgnoreOutsideIndexes)
{
    CCalKit kit;
    EXPECT_EQ(kit.SetC0(3, 1.0), 3);
    // Slots run from 0 to 19. Index 20 is dropped yet still returned, so the return value does not
    // tell a caller whether anything was stored; a getter outside the range answers with the
    // default instead.
    EXPECT_EQ(kit.SetC0(20, 1.0), 20);
    EXPECT_EQ(kit.SetStandardLabel(-1, "x"), -1);
    EXPECT_EQ(kit.SetClassName(25, "x"), 25);
    EXPECT_EQ(kit.GetC0(20), 0.0);
    EXPECT_EQ(kit.GetStandardLabel(-1), "No Name");
    EXPECT_EQ(kit.GetFmax(99), 999e9);
    EXPECT_EQ(kit.GetStandardType(20), -1);
    EXPECT_EQ(kit.GetClassName(25), "");
    // Counts never name more entries than the kit holds.
    kit.SetStandardCount(50);
    EXPECT_EQ(kit.GetStandardCount(), 20);
    kit.SetClassCount(-3);
    EXPECT_EQ(kit.GetClassCount(), 0);
}

TEST(CalKit, FindsOnlyAmongTheCountedStandards)
{
    CCalKit kit;
    // The default slots have type -1, and nothing is counted yet.
    EXPECT_EQ(kit.FindStandardOfType(0), -1);
    kit.SetStandardType(2, 0);
    // Slot 2 now matches, but with a count of 0 it stays invisible until SetStandardCount(3) takes
    // in slots 0 to 2.
    EXPECT_EQ(kit.FindStandardOfType(0), -1);
    kit.SetStandardCount(3);
    EXPECT_EQ(kit.FindStandardOfType(0), 2);
    kit.SetStandardType(1, 0);
    // The lowest matching slot wins: 1 is found before 2.
    EXPECT_EQ(kit.FindStandardOfType(0), 1);
    EXPECT_EQ(kit.FindStandardOfType(3), -1);
}

TEST(CalKit, WaveguideKitByLabel)
{
    CCalKit kit;
    EXPECT_FALSE(kit.IsWaveguideKit());
    kit.SetName("X11644A");
    EXPECT_TRUE(kit.IsWaveguideKit());
    // The name comparison is case-sensitive.
    kit.SetName("x11644a");
    EXPECT_FALSE(kit.IsWaveguideKit());
}
