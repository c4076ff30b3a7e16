/*
 * Checks how the application turns an identity record into model and serial texts, lays out its
 * data folders, refuses a second start and filters input events. The folder and start-up tests
 * first point process-wide state (program folder, environment variables, message box handler) at
 * temporary places, then run the code and compare the stored paths with the disk. That state
 * outlives a test, so a handler that captures local variables is removed again before they go out
 * of scope.
 */
#include <gtest/gtest.h>

#include <QEvent>
#include <filesystem>
#include <fstream>

#include "app/mainwindow/inputrouter.h"
#include "app/mainwindow/orvixapp.h"
#include "core/appconfig.h"
#include "core/globals.h"
#include "platform/messagebox.h"
#include "platform/paths.h"
#include "testfolder.h"

namespace
{
// Packs words in order, lowest byte first, and leaves the rest of the record zero: 7502 is 0x1D4E
// and becomes 4E 1D 00 00. The list must fit the record, since the loop has no bound of its own.
IdentityRecordBytes Record(std::initializer_list<std::uint32_t> words)
{
    IdentityRecordBytes r{};
    std::size_t at = 0;
    for (std::uint32_t w : words)
    {
        for (int b = 0; b < 4; ++b)
            r[at + b] = static_cast<std::uint8_t>(w >> (8 * b));
        at += 4;
    }
    return r;
}
} // namespace

TEST(AppConfig, ModelTextByModuleTypeAndVariant)
{
    // Module 1085 is the one listed here with both outcomes: variants 1, 3 and 4 give QMA300, 0
    // and 5 give QMA3000. Unlisted modules such as 0 and the largest 32-bit value fall back to
    // QMA3000.
    struct Case
    {
        std::uint32_t module, variant;
        const char* model;
    } cases[] = {
        {85, 0, "QM700"},     {85, 9, "QM700"},     {1081, 0, "QMA300"}, {1061, 7, "QMA300"},
        {1085, 1, "QMA300"},  {1085, 3, "QMA300"},  {1085, 4, "QMA300"}, {1085, 0, "QMA3000"},
        {1085, 5, "QMA3000"}, {1090, 2, "QMA3000"}, {0, 0, "QMA3000"},   {4294967295u, 0, "QMA3000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppConfig::ModelTextFor(c.module, c.variant), c.model) << c.module << "/" << c.variant;
}

TEST(AppConfig, IdentityTextsFromTheRecord)
{
    AppConfig app;
    // The serial text reads as 7502, 1, 2, 0085 and 0000 joined, so small numbers are padded with
    // zeros; the 99 does not appear in it.
    app.FixIdentityTexts(Record({7502, 1, 2, 85, 99, 0}));
    EXPECT_EQ(app.m_strModel, "QM700");
    EXPECT_EQ(app.m_strSerialNumber, "75021200850000");
    app.FixIdentityTexts(IdentityRecordBytes{});
    EXPECT_EQ(app.m_strModel, "QMA3000");
    EXPECT_EQ(app.m_strSerialNumber, "00000000000000");
}

TEST(COrvixApp, ShortcutKeys)
{
    const unsigned yes[] = {27, 65, 70, 72, 74, 79, 81, 84, 87, 91, 117, 120, 122, 123, 145, 187, 221};
    // Many of these are direct neighbours of accepted codes, such as 71 between 70 and 72 or 220
    // and 222 around 221, so a range test in place of exact codes would fail.
    const unsigned no[] = {48, 49, 57, 13, 37, 71, 75, 78, 80, 85, 86, 92, 116, 121, 124, 188, 220, 222};
    for (unsigned vk : yes)
        EXPECT_TRUE(COrvixApp::IsShortcutKey(vk)) << vk;
    for (unsigned vk : no)
        EXPECT_FALSE(COrvixApp::IsShortcutKey(vk)) << vk;
}

TEST(AppConfig, DataFoldersBesideTheProgram)
{
    TestFolder dir;
    // Neither "deep" nor "prog" exists yet, so the parent folders have to be created as well.
    const std::string home = dir.Path() + "/deep/prog";
    platform::SetProgramFolder(home);
    unsetenv("ORVIX_DRIVE_D");
    AppConfig app;
    app.CreateDataFolders();
    EXPECT_EQ(app.m_strProgramFolder, home + "/");
    EXPECT_EQ(app.m_strStateFolder, home + "/State");
    EXPECT_EQ(app.m_strCalKitFolder, home + "/CalKit");
    for (const char* name : {"State", "CSV", "FixtureSim", "JPG", "Segment", "Limit", "Dbghelp", "Channel",
                             "Antenna", "Factory", "EcalStdData", "LogExc"})
        EXPECT_TRUE(std::filesystem::is_directory(home + "/" + name)) << name;
    // The CalKit path is filled in, but CreateDataFolders leaves the folder itself uncreated.
    EXPECT_FALSE(std::filesystem::exists(home + "/CalKit"));
}

TEST(AppConfig, StateFolderIsDriveDItself)
{
    TestFolder dir;
    const std::string driveD = dir.Path() + "/d";
    std::filesystem::create_directory(driveD);
    platform::SetProgramFolder(dir.Path() + "/prog");
    setenv("ORVIX_DRIVE_D", driveD.c_str(), 1);
    AppConfig app;
    app.CreateDataFolders();
    unsetenv("ORVIX_DRIVE_D");
    EXPECT_EQ(app.m_strStateFolder, driveD + "/");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/prog/State"));
    EXPECT_FALSE(std::filesystem::exists(driveD + "/State"));
}

TEST(AppConfig, AProgramFolderThatCannotBeCreatedIsReportedOnce)
{
    TestFolder dir;
    // A regular file stands where a parent folder is needed, so creating the folder fails whatever
    // rights the user has.
    std::ofstream(dir.File("plain-file")) << "x";
    const std::string home = dir.Path() + "/plain-file/prog";
    platform::SetProgramFolder(home);
    unsetenv("ORVIX_DRIVE_D");
    std::vector<std::string> boxes;
    platform::SetMessageBoxHandler(
        [&](const std::string& text, const std::string&, unsigned)
        {
            boxes.push_back(text);
            return platform::kIdOk;
        });
    testing::internal::CaptureStderr();
    AppConfig app;
    app.CreateDataFolders();
    // The repeated call is what proves the message appears once per object.
    app.CreateDataFolders();
    const std::string err = testing::internal::GetCapturedStderr();
    platform::SetMessageBoxHandler({});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "The program folder is missing: " + home +
                            "/\nSettings, logs and data files will not be saved.");
    EXPECT_EQ(err, "R7402K: " + boxes[0] + "\n");
    EXPECT_FALSE(std::filesystem::exists(home));

    // A usable folder says nothing.
    boxes.clear();
    platform::SetProgramFolder(dir.Path() + "/fine");
    AppConfig fine;
    fine.CreateDataFolders();
    EXPECT_TRUE(boxes.empty());
}

TEST(COrvixApp, SecondCopyStopsWithTheMessageAndNoWindow)
{
    TestFolder runtime;
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    TestFolder home;
    platform::SetProgramFolder(home.Path());
    // Starts as true so that the assertion below shows Create really wrote false. The returned
    // object must stay alive until InitInstance has run, as it holds the name.
    bool existed = true;
    auto first = platform::SingleInstance::Create(kSingleInstanceName, existed);
    ASSERT_FALSE(existed);

    std::vector<std::string> boxes;
    platform::SetMessageBoxHandler(
        [&](const std::string& text, const std::string&, unsigned type)
        {
            boxes.push_back(text);
            EXPECT_EQ(type, platform::kMbOk);
            return platform::kIdOk;
        });
    COrvixApp second;
    EXPECT_FALSE(second.InitInstance());
    EXPECT_EQ(second.MainWindow(), nullptr);
    EXPECT_EQ(second.ExitInstance(), 0);
    platform::SetMessageBoxHandler({});
    platform::SetMessageBoxPresenter({});
    unsetenv("XDG_RUNTIME_DIR");

    EXPECT_EQ(boxes, std::vector<std::string>{"Application is running!"});
    // Start-up stopped before the folders and the settings file.
    EXPECT_FALSE(std::filesystem::exists(home.Path() + "/SysConfig.dat"));
    EXPECT_FALSE(std::filesystem::exists(home.Path() + "/State"));
}

TEST(CInputRouter, MarksUserActivityAndSwallowsCaptionDoubleClicks)
{
    CInputRouter router;
    QObject target;
    // The flag is global, so it is cleared before the test and again after it.
    SetUserInputFlag(0);
    QEvent other(QEvent::Timer);
    EXPECT_FALSE(router.eventFilter(&target, &other));
    EXPECT_EQ(GetUserInputFlag(), 0);
    QEvent key(QEvent::KeyPress);
    EXPECT_FALSE(router.eventFilter(&target, &key));
    EXPECT_EQ(GetUserInputFlag(), 1);
    QEvent caption(QEvent::NonClientAreaMouseButtonDblClick);
    // Returning true from an event filter ends the event's delivery in Qt; the key press above
    // returns false and still reaches its target.
    EXPECT_TRUE(router.eventFilter(&target, &caption));
    SetUserInputFlag(0);
}
