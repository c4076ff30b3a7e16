/*
 * Checks a store that keeps arrays of complex points under three indexes, together with twelve
 * calibration standard records. An array exists only once SetEntry has written to it with valid
 * indexes, so GetEntry returns null before that. The standards are filled separately, from a kit
 * and an index table.
 */
#include <gtest/gtest.h>

#include "calibration/calkit.h"
#include "calibration/powersensorcaldata.h"

TEST(PowerSensorCalData, EntriesAreMadeOnFirstWriteAndZeroFilled)
{
    PowerSensorCalData store;
    EXPECT_EQ(store.GetEntry(0, 0, 0), nullptr);
    EXPECT_EQ(store.GetEntry(5, 50, 1), nullptr);
    store.SetEntry(2, 17, 1, 100, {1.5f, -2.0f});
    const auto* e = store.GetEntry(2, 17, 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e[100], std::complex<float>(1.5f, -2.0f));
    // Counting over the whole array shows that the untouched points start at zero.
    int nonZero = 0;
    for (int k = 0; k < PowerSensorCalData::kPoints; ++k)
        nonZero += e[k] != std::complex<float>() ? 1 : 0;
    EXPECT_EQ(nonZero, 1);
    EXPECT_EQ(store.GetEntry(2, 17, 0), nullptr);
    EXPECT_EQ(store.AllocatedEntries(), 1);
}

TEST(PowerSensorCalData, OutsideIndexesChangeNothing)
{
    PowerSensorCalData store;
    // Each write has just one index out of range, so no other index can be the cause of its
    // rejection.
    store.SetEntry(6, 0, 0, 0, {1, 1});
    store.SetEntry(0, 51, 0, 0, {1, 1});
    store.SetEntry(0, 0, 2, 0, {1, 1});
    store.SetEntry(0, 0, 0, 20001, {1, 1});
    store.SetEntry(-1, 0, 0, 0, {1, 1});
    EXPECT_EQ(store.AllocatedEntries(), 0);
    EXPECT_EQ(store.GetEntry(0, -1, 0), nullptr);
}

TEST(PowerSensorCalData, DestroyingFreesTheWrittenEntries)
{
    // Run under the leak checker: every written array goes with the store.
    auto* store = new PowerSensorCalData;
    // The first index differs on each pass, giving six separate arrays; the second climbs to 50,
    // its last valid value.
    for (int t = 0; t < 6; ++t)
        store->SetEntry(t, t * 10, t % 2, t, {float(t), 0});
    EXPECT_EQ(store->AllocatedEntries(), 6);
    delete store;
}

TEST(PowerSensorCalData, StandardsKeepTheUnknownThruAndNoWaveguideFlag)
{
    CCalKit kit;
    kit.SetName("X11644A");
    kit.SetStandardCount(4);
    // Types become 0, 1, 2, 4: standard 3 skips type 3.
    for (int i = 0; i < 4; ++i)
        kit.SetStandardType(i, i == 3 ? 4 : i);
    StandardIndexTable table{};
    // Slots 0 to 11 repeat standards 0, 1, 2 for each p; slots 12 to 23 all name standard 3.
    for (int p = 0; p < 4; ++p)
        table[size_t(3 * p)] = 0, table[size_t(3 * p + 1)] = 1, table[size_t(3 * p + 2)] = 2;
    for (int e = 12; e < 24; ++e)
        table[size_t(e)] = 3;
    PowerSensorCalData store;
    store.SetStandardsReady(0);
    store.LoadStandards(kit, table, 1, 2, 0);
    store.SetStandardsReady(1);
    const CalParaStd* r = store.GetStandards();
    EXPECT_EQ(r[4].type, 4);
    EXPECT_EQ(r[11].type, 4);
    for (int q = 0; q < 12; ++q)
        EXPECT_EQ(r[q].waveguide, 0);
    EXPECT_EQ(store.IsStandardsReady(), 1);
}
