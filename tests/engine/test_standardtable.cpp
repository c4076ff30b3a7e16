/*
 * Checks how a kit's standards are found by label and turned into the shared table of port
 * records. The kits carry numbers derived from each standard's index, so a value read back names
 * the standard chosen. Each load replaces the records of the one before.
 */
#include <gtest/gtest.h>

#include "calibration/calkit.h"
#include "engine/standardtable.h"

namespace
{
CCalKit KitWithLabels(std::initializer_list<const char*> labels)
{
    CCalKit kit;
    int i = 0;
    for (const char* l : labels)
    {
        kit.SetStandardLabel(i, l);
        // Standard 6 gets fmin 106 and C0 16; standard 2 gets L0 22.
        kit.SetFmin(i, 100 + i);
        kit.SetC0(i, 10 + i);
        kit.SetL0(i, 20 + i);
        kit.SetStandardType(i, i);
        ++i;
    }
    kit.SetStandardCount(i);
    return kit;
}
} // namespace

TEST(StandardTable, FindsByLabelWithTheMaleSuffix)
{
    const CCalKit kit = KitWithLabels({"Open -F-", "Load", "Thru", "Short -M-", "Open", "Broadband -M-"});
    EXPECT_EQ(FindKitStandard(0, 1, kit), 4);
    EXPECT_EQ(FindKitStandard(0, 2, kit), 3);
    EXPECT_EQ(FindKitStandard(0, 3, kit), 5);
    EXPECT_EQ(FindKitStandard(0, 4, kit), 2);
    EXPECT_EQ(FindKitStandard(1, 1, kit), 0); // " -F-" first in order
    EXPECT_EQ(FindKitStandard(0, 9, kit), 0);
}

TEST(StandardTable, RecordsByKindFromTheLabelledStandards)
{
    LoadStandardTable(KitWithLabels({"Load", "Open -F-", "Short", "Short -M-", "Broadband", "Thru", "Open"}));
    const StandardRecord* t = GetPortConfigRecords();
    // Both groups of six records must hold the same standards.
    for (int base : {0, 6})
    {
        EXPECT_EQ(t[base + 0].fmin, 106);
        EXPECT_EQ(t[base + 0].coef[0], 16); // C0 of the open
        EXPECT_EQ(t[base + 1].fmin, 102);
        EXPECT_EQ(t[base + 1].coef[0], 22); // L0 of the first short
        EXPECT_EQ(t[base + 2].fmin, 104);
        EXPECT_EQ(t[base + 3].fmin, 104);
        // The coefficient stays 0 although the kit gives standard 4 a C0 of 14.
        EXPECT_EQ(t[base + 2].coef[0], 0);
        EXPECT_EQ(t[base + 4].fmin, 105);
        EXPECT_EQ(t[base + 5].type, 5);
    }
    // Without a thru the thru records take standard 0.
    LoadStandardTable(KitWithLabels({"Load", "Open"}));
    EXPECT_EQ(GetPortConfigRecords()[4].fmin, 100);
    EXPECT_EQ(GetPortConfigRecords()[11].fmin, 100);
    CalParaStd r;
    r.waveguide = 1;
    // Record 1 is the short, missing from this kit, so it shows standard 0; the caller's waveguide
    // value must survive.
    GetPortConfigRecord(1, r);
    EXPECT_EQ(r.waveguide, 1);
    EXPECT_EQ(r.fmin, 100);
}
