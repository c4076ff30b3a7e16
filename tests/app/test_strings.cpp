/*
 * Checks the built-in string table: rows have strictly rising numbers, a lookup by a row's number
 * returns that row's text, and an unknown number such as 424242 gives an empty string.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/appconfig.h"
#include "core/stateinifile.h"
#include "core/strings.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "testfolder.h"

TEST(StringTable, SortedUniqueAndLookedUpByNumber)
{
    // Stops one row early because each step compares a row with its successor; strict less-than
    // also rules out duplicate numbers.
    for (const StringTableEntry* e = StringTableBegin(); e + 1 < StringTableEnd(); ++e)
        EXPECT_LT(e->id, (e + 1)->id) << "rows must stay sorted by number";
    for (const StringTableEntry* e = StringTableBegin(); e != StringTableEnd(); ++e)
        EXPECT_EQ(LoadResString(e->id), e->text);

    struct Case
    {
        unsigned id;
        const char* text;
    } cases[] = {
        {101, "About "}, {103, "Norvane Technologies "},
        {113, "Notice"}, {114, "Do you want to exit?"},
        {138, "Preset"}, {168, "Active Trace/Channel"},
        {460, "Help"},   {476, "Data->Memory"},
        {0, ""},         {99999, ""},
        {61440, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoadResString(c.id), c.text) << c.id;

    // Starts non-empty, so the check below proves that a failed lookup clears the caller's string.
    std::string out = "stale";
    EXPECT_EQ(&CStateIniFile::LoadResString(out, 424242), &out);
    EXPECT_EQ(out, "");
    EXPECT_EQ(CStateIniFile::LoadResString(111), "Ready");
}
