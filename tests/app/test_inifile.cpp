/*
 * Checks CIniFile against small files written into a temporary folder, from choosing a file
 * through listing sections and entries to writing strings. Each test first sets the file name,
 * since the reads and writes then act on that file. Results come back as a count plus lists filled
 * by the call.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/inifile.h"
#include "testfolder.h"

using Strings = std::vector<std::string>;

TEST(CIniFile, SetFileNameNeedsAnExistingFile)
{
    TestFolder dir;
    CIniFile ini;
    EXPECT_FALSE(ini.SetFileName(dir.File("missing.ini")));
    EXPECT_FALSE(ini.SetFileName(dir.Path()));
    std::ofstream(dir.File("kit.ini")) << "[A]\n";
    EXPECT_TRUE(ini.SetFileName(dir.File("kit.ini")));
}

TEST(CIniFile, SectionsAndEntriesInFileOrder)
{
    TestFolder dir;
    std::ofstream(dir.File("kit.ini")) << "[Kit]\nName=N50\nno equals here\n[Empty]\n[Std1]\nType=Open\n";
    CIniFile ini;
    ASSERT_TRUE(ini.SetFileName(dir.File("kit.ini")));

    // The old element must be gone afterwards: the call replaces the list instead of appending to
    // it.
    Strings names{"stale"};
    EXPECT_EQ(ini.GetSectionNames(names), 3);
    EXPECT_EQ(names, (Strings{"Kit", "Empty", "Std1"}));

    Strings keys{"stale"}, values;
    // Section names match without regard to case, and a line without an equals sign counts as an
    // entry with an empty key.
    EXPECT_EQ(ini.GetSection("kit", keys, values), 2);
    EXPECT_EQ(keys, (Strings{"Name", ""}));
    EXPECT_EQ(values, (Strings{"N50", "no equals here"}));

    // A section without entries yields one empty piece.
    EXPECT_EQ(ini.GetSection("Empty", keys, values), 1);
    EXPECT_EQ(keys, (Strings{""}));
    EXPECT_EQ(values, (Strings{""}));

    EXPECT_TRUE(ini.SectionHasKeys("STD1"));
    EXPECT_FALSE(ini.SectionHasKeys("Empty"));
    EXPECT_FALSE(ini.SectionHasKeys("Missing"));
}

TEST(CIniFile, FileWithoutSectionsYieldsOneEmptyName)
{
    TestFolder dir;
    std::ofstream(dir.File("flat.ini")) << "key=value\n";
    CIniFile ini;
    ini.SetFileName(dir.File("flat.ini"));
    Strings names;
    EXPECT_EQ(ini.GetSectionNames(names), 1);
    EXPECT_EQ(names, (Strings{""}));
}

TEST(CIniFile, WriteStringRoundTrips)
{
    TestFolder dir;
    CIniFile ini;
    // False for a missing file, yet the name is kept: the writes below create that file.
    EXPECT_FALSE(ini.SetFileName(dir.File("new.ini")));
    EXPECT_TRUE(ini.WriteString("Std1", "Type", "Short"));
    EXPECT_TRUE(ini.WriteString("Std1", "C0", "1.5e-15"));
    EXPECT_TRUE(ini.SetFileName(dir.File("new.ini")));
    Strings keys, values;
    EXPECT_EQ(ini.GetSection("Std1", keys, values), 2);
    EXPECT_EQ(keys, (Strings{"Type", "C0"}));
    EXPECT_EQ(values, (Strings{"Short", "1.5e-15"}));
}
