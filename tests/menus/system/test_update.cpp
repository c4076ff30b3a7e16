// The software update: the password, the search of the media, and the
// package checks that must all hold before a byte of the program changes.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include <QApplication>

#include <QLineEdit>
#include <filesystem>
#include <fstream>
#include <map>

#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/common/programlauncher.h"
#include "menus/menutesthost.h"
#include "menus/system/dlgsystem.h"
#include "menus/system/dlgupdate.h"
#include "menus/system/updatepackage.h"
#include "platform/messagebox.h"
#include "platform/profile.h"
#include "testfolder.h"

namespace fs = std::filesystem;

namespace
{
// Creates the parent folders first, because an ofstream does not create them and would leave the
// file missing without a word. Binary mode keeps the bytes as given, so sizes and digests stay
// true.
void Write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Every file below a folder with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    // The full path is the key, so comparing two snapshots finds an added, a removed and a changed
    // file alike. Empty folders and permissions are not part of it.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            files[e.path().string()] = Slurp(e.path().string());
    return files;
}

// One line of the package list together with the file it describes. A listedSize of its own makes
// the size wrong while the digest still fits the bytes, so the size check alone has to notice it.
struct Entry
{
    std::string path;    // as the list names it
    std::string bytes;   // what the package holds
    long listedSize = -1; // -1: the true size
};

// Builds a program folder, two empty media and the settings in a test folder, then hooks itself in
// as menu host, launcher and message box. Boxes and launches are recorded instead of shown or run,
// so a test can compare the whole sequence after Run.
struct UpdateBench
{
    UpdateBench()
    {
        program = dir.File("prog");
        Write(program + "/R7402K", "old program");
        Write(program + "/lib/liborvix.so", "old library");
        Write(program + "/SysConfig.dat", "");
        host.sysConfigPath = program + "/SysConfig.dat";
        host.programFolder = program;
        host.mediaRoots = {dir.File("usb1"), dir.File("usb2")};
        fs::create_directories(dir.File("usb1"));
        fs::create_directories(dir.File("usb2"));
        // The setting holds a salted digest of the default password of Run, so a plain Run()
        // passes the password check.
        platform::WriteProfileString("SysInfo", "UpdatePassword", UpdatePasswordSetting("246810", "a1b2"),
                                     host.sysConfigPath);
        SetMenuHost(&host);
        SetProgramLauncher(
            [this](const std::string& p, const std::vector<std::string>& args)
            {
                launched.push_back(p);
                EXPECT_TRUE(args.empty());
                return true;
            });
        // Only a box with OK and Cancel gets the test's answer; every other box is closed with OK.
        // The former handler is kept for the destructor.
        previous = platform::SetMessageBoxHandler(
            [this](const std::string& text, const std::string&, unsigned type)
            {
                boxes.push_back(text);
                return type == platform::kMbOkCancel ? answer : platform::kIdOk;
            });
    }
    ~UpdateBench()
    {
        // The handlers capture this and the menu host is a member, and members die after this
        // body. All three hooks must therefore be taken back here, or they would point to a dead
        // bench.
        platform::SetMessageBoxHandler(previous);
        SetProgramLauncher({});
        SetMenuHost(nullptr);
    }
    // A package on a medium; the list's digest goes into the settings unless told otherwise.
    void Package(const std::string& root, const std::vector<Entry>& entries, bool setDigest = true)
    {
        const fs::path folder = fs::path(root) / "NorvaneUpdate";
        std::string list;
        for (const Entry& e : entries)
        {
            // Zero counts as a stated size too; only a negative value means the true one.
            const long size = e.listedSize >= 0 ? e.listedSize : long(e.bytes.size());
            list += Sha256Hex(e.bytes) + " " + std::to_string(size) + " " + e.path + "\n";
            // A path that climbs out or is absolute goes into the list but is not written, so a
            // file found outside later can only come from the installation. The path must not be
            // empty, as front() needs a character.
            if (e.path.find("..") == std::string::npos && e.path.front() != '/')
                Write(folder / e.path, e.bytes.substr(0, e.bytes.size()));
        }
        Write(folder / "NorvaneUpdate.lst", list);
        // The digest covers the text of the list, and the list holds the digests of the files, so
        // this one value ties down the whole package. Without it the settings keep the digest they
        // had.
        if (setDigest)
            platform::WriteProfileString("SysInfo", "UpdateDigest", Sha256Hex(list), host.sysConfigPath);
    }
    void Run(const std::string& password = "246810")
    {
        // OnOK is called directly and the window need not be shown; the tests check the results as
        // soon as this returns.
        dialog.PasswordEdit()->setText(QString::fromStdString(password));
        dialog.OnOK();
    }

    // The application before the dialog, whichever test runs first.
    struct App
    {
        App() { EnsureMenuApp(); }
    } app;
    TestFolder dir;
    std::string program;
    CMenuHost host;
    CDlgUpdate dialog;
    std::vector<std::string> boxes;
    std::vector<std::string> launched;
    int answer = platform::kIdOk;
    platform::MessageBoxHandler previous;
};

// The last entry is the updater itself, a file with the same name as the package folder. It is the
// file the launcher is expected to get after the installation.
const std::vector<Entry> kGood = {{"R7402K", "new program"},
                                  {"lib/liborvix.so", "new library"},
                                  {"NorvaneUpdate", "#!/bin/true\n"}};
} // namespace

TEST(SoftwareUpdate, AVerifiedPackageInstallsAndItsUpdaterIsStarted)
{
    UpdateBench b;
    b.Package(b.dir.File("usb2"), kGood);
    // Write makes the file without the execute bit, so it is added on the medium. The check below
    // wants that bit on the installed copy.
    fs::permissions(b.dir.File("usb2/NorvaneUpdate/NorvaneUpdate"), fs::perms::owner_exec, fs::perm_options::add);
    b.Run();
    ASSERT_EQ(b.boxes, std::vector<std::string>{"Replace the updater?"});
    EXPECT_EQ(Slurp(b.program + "/R7402K"), "new program");
    EXPECT_EQ(Slurp(b.program + "/lib/liborvix.so"), "new library");
    EXPECT_NE(fs::status(b.program + "/NorvaneUpdate").permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(b.launched, std::vector<std::string>{b.program + "/NorvaneUpdate"});
    EXPECT_TRUE(b.dialog.PasswordEdit()->text().isEmpty());
}

TEST(SoftwareUpdate, AnyFaultOfThePackageLeavesTheProgramByteIdentical)
{
    // Each case breaks one rule. Where a good file comes first, an installation that copied while
    // still checking would already have replaced R7402K. For the sizes, "new program" and "new
    // library" have 11 bytes each but are listed with 3 and 40.
    const struct
    {
        const char* what;
        std::vector<Entry> entries;
        bool digestSet;
    } cases[] = {
        {"wrong digest", kGood, false},
        {"truncated file", {{"R7402K", "new program"}, {"lib/liborvix.so", "new library", 40}}, true},
        {"file longer than listed", {{"R7402K", "new program", 3}}, true},
        {"path climbing out", {{"R7402K", "new program"}, {"../outside.txt", "x"}}, true},
        {"path climbing out inside", {{"lib/../../outside.txt", "x"}}, true},
        {"absolute path", {{"R7402K", "new"}, {"/tmp/orvix-update-abs", "x"}}, true},
        {"backslash path", {{"lib\\evil", "x"}}, true},
        {"empty list", {}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        UpdateBench b;
        // A digest of some other list is stored first, so the case that sets none meets a digest
        // that does not match rather than a missing one. The other cases overwrite it.
        platform::WriteProfileString("SysInfo", "UpdateDigest", Sha256Hex("another list"), b.host.sysConfigPath);
        b.Package(b.dir.File("usb1"), c.entries, c.digestSet);
        // Must come after Package: SysConfig.dat lies in the program folder, and Package writes
        // the digest into it.
        const auto before = Snapshot(b.program);
        b.Run();
        ASSERT_EQ(b.boxes.size(), 1u);
        // rfind from position 0 can match only at the very start, so this tests the prefix and
        // leaves the reason after the line break open.
        EXPECT_EQ(b.boxes[0].rfind("Update failed!\n", 0), 0u) << b.boxes[0];
        EXPECT_EQ(Snapshot(b.program), before);
        EXPECT_TRUE(b.launched.empty());
        // Both climbing paths, taken from the program folder, end here: prog/../outside.txt and
        // prog/lib/../../outside.txt.
        EXPECT_FALSE(fs::exists(b.dir.File("outside.txt")));
        EXPECT_FALSE(fs::exists("/tmp/orvix-update-abs"));
    }
}

TEST(SoftwareUpdate, LinksInThePackageOrTheProgramFolderAreRefused)
{
    {
        UpdateBench b;
        Write(b.dir.File("elsewhere/payload"), "payload");
        b.Package(b.dir.File("usb1"), {{"R7402K", "payload"}});
        const fs::path listed = b.dir.File("usb1/NorvaneUpdate/R7402K");
        // The listed file gives way to a link to a file with the same bytes. Size and digest read
        // through the link still fit, so only the link itself can be the reason for the refusal.
        fs::remove(listed);
        fs::create_symlink(b.dir.File("elsewhere/payload"), listed);
        const auto before = Snapshot(b.program);
        b.Run();
        EXPECT_EQ(b.boxes.size(), 1u);
        EXPECT_EQ(Snapshot(b.program), before);
    }
    {
        UpdateBench b;
        fs::create_directories(b.dir.File("outside"));
        // Here the link is on the target side. The listed path has no ".." in it, yet copying
        // through plugins would put the file outside the program folder.
        fs::create_symlink(b.dir.File("outside"), b.program + "/plugins");
        b.Package(b.dir.File("usb1"), {{"plugins/evil.so", "x"}});
        b.Run();
        EXPECT_EQ(b.boxes.size(), 1u);
        EXPECT_FALSE(fs::exists(b.dir.File("outside/evil.so")));
    }
}

TEST(SoftwareUpdate, AWrongPasswordNeverTouchesTheMediaAndCancelInstallsNothing)
{
    // Counts how often the media roots are asked for, which is how a search shows itself. The
    // override is const, so the counter has to be mutable.
    struct CountingHost : CMenuHost
    {
        std::vector<std::string> MediaRoots() const override
        {
            ++searches;
            return CMenuHost::MediaRoots();
        }
        mutable int searches = 0;
    };
    UpdateBench b;
    CountingHost counting;
    counting.sysConfigPath = b.host.sysConfigPath;
    counting.programFolder = b.program;
    counting.mediaRoots = b.host.mediaRoots;
    SetMenuHost(&counting);
    b.Package(b.dir.File("usb2"), kGood);
    const auto before = Snapshot(b.program);
    // One digit off, nothing at all, and the right password with one more digit, which a
    // comparison of only the beginning would accept.
    for (const char* wrong : {"246811", "", "2468100"})
    {
        b.boxes.clear();
        b.Run(wrong);
        EXPECT_EQ(b.boxes, std::vector<std::string>{"Your password is incorrect !"});
        EXPECT_TRUE(b.dialog.PasswordEdit()->text().isEmpty());
    }
    EXPECT_EQ(counting.searches, 0);

    b.boxes.clear();
    // The password is right this time, so the question comes up. Its Cancel must stop the other
    // files of the package as well, not just the updater.
    b.answer = platform::kIdCancel;
    b.Run();
    EXPECT_EQ(b.boxes, std::vector<std::string>{"Replace the updater?"});
    EXPECT_EQ(Snapshot(b.program), before);
    EXPECT_TRUE(b.launched.empty());
    // counting is destroyed before the bench, so the bench's own host goes back in while both
    // still live.
    SetMenuHost(&b.host);
}

// A password typed and then left with Cancel or Esc is not there for the
// next one who opens the dialog: OK then would install with it.
TEST(SoftwareUpdate, APasswordLeftWithCancelOrEscIsGoneAtTheNextOpening)
{
    UpdateBench b;
    b.Package(b.dir.File("usb2"), kGood);
    const auto before = Snapshot(b.program);
    for (const bool esc : {false, true})
    {
        SCOPED_TRACE(esc ? "Esc" : "Cancel");
        b.dialog.show();
        b.dialog.PasswordEdit()->setText("246810");
        if (esc)
        {
            // Sent to the edit, which has the focus in real use; a key it does not take goes on to
            // its parents and so reaches the dialog.
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(b.dialog.PasswordEdit(), &key);
        }
        else
            b.dialog.reject();
        ASSERT_FALSE(b.dialog.isVisible());
        b.dialog.show();
        EXPECT_TRUE(b.dialog.PasswordEdit()->text().isEmpty());
        b.boxes.clear();
        b.dialog.OnOK();
        EXPECT_EQ(b.boxes, std::vector<std::string>{"Your password is incorrect !"});
        b.dialog.hide();
    }
    EXPECT_EQ(Snapshot(b.program), before);
    EXPECT_TRUE(b.launched.empty());
}

TEST(SoftwareUpdate, TheLaterMediumIsUsedAndAMissingPackageIsReported)
{
    UpdateBench b;
    // Both media exist but are empty, so the password passes and the search finds nothing.
    b.Run();
    EXPECT_EQ(b.boxes, std::vector<std::string>{"Update package is not exist!"});

    // An update folder holding only a sub-folder still counts as found.
    fs::create_directories(b.dir.File("usb1/NorvaneUpdate/sub"));
    EXPECT_EQ(FindUpdateFolder(b.host.mediaRoots), b.dir.File("usb1/NorvaneUpdate"));
    b.Package(b.dir.File("usb2"), {{"R7402K", "from the second medium"}});
    // Both media now have an update folder, and the later root in the list wins.
    EXPECT_EQ(FindUpdateFolder(b.host.mediaRoots), b.dir.File("usb2/NorvaneUpdate"));
    b.boxes.clear();
    b.Run();
    EXPECT_EQ(Slurp(b.program + "/R7402K"), "from the second medium");
    EXPECT_TRUE(b.launched.empty()) << "no updater in this package";
}

TEST(SoftwareUpdate, PasswordSettingsAreSaltedDigests)
{
    // The setting is "sha256:", the salt, a colon and the digest of salt and password joined.
    // Settings that lack a part, carry a short digest or name another method match no password,
    // not even when the setting is the password in plain text.
    const std::string setting = UpdatePasswordSetting("135790", "salt");
    EXPECT_EQ(setting, "sha256:salt:" + Sha256Hex("salt135790"));
    EXPECT_TRUE(CheckUpdatePassword("135790", setting));
    EXPECT_FALSE(CheckUpdatePassword("135791", setting));
    for (const char* bad : {"", "135790", "sha256:salt", "sha256:salt:abc", "md5:salt:00"})
        EXPECT_FALSE(CheckUpdatePassword("135790", bad)) << bad;
    // The checks above use Sha256Hex on both sides; this fixed value tests the function itself.
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(SoftwareUpdate, TheSystemPageOwnsTheDialogAndItsKeyIsThere)
{
    MenuTestHost host;
    ASSERT_TRUE(host.Press(1012));
    CDlgSystem* page = Pages::Find<CDlgSystem>();
    ASSERT_NE(page->UpdateDialog(), nullptr);
    EXPECT_EQ(page->UpdateDialog()->windowTitle(), "Update");
    EXPECT_TRUE(page->UpdateDialog()->isHidden());
    EXPECT_TRUE(page->FindKey(int(ControlId::Update))->isEnabled());
}
