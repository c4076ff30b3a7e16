/*
 * Checks that values written through the registry calls end up in a file in the program folder,
 * which the profile reader can then read.
 */
#include <gtest/gtest.h>

#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "testfolder.h"

using namespace platform;

TEST(Registry, ValuesLiveInAFileBesideTheSettings)
{
    TestFolder dir;
    SetProgramFolder(dir.Path());
    const std::string key = "SOFTWARE\\Norvane\\VNA\\";
    EXPECT_EQ(RegistryGetDword(key, "Luminance", 50), 50u);
    ASSERT_TRUE(RegistrySetDword(key, "Luminance", 80));
    ASSERT_TRUE(RegistrySetString(key, "SpeakerSource", "Beep"));
    EXPECT_EQ(RegistryFilePath(), dir.Path() + "/Registry.dat");
    EXPECT_EQ(RegistryGetDword(key, "luminance", 50), 80u);
    EXPECT_EQ(RegistryGetString(key, "SpeakerSource", ""), "Beep");
    EXPECT_EQ(RegistryGetDword(key, "SpeakerSource", 7), 7u); // not a number
    // The number 80 is stored as decimal text, with the key as section name.
    EXPECT_EQ(ReadProfileString(key, "Luminance", "", RegistryFilePath()), "80");
}
