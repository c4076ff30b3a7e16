// The file manager on folders of its own: what it lists, where copies go,
// and deletes inside the data folders, and the paths it refuses.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "menus/menutesthost.h"
#include "menus/system/dlgfilemanage.h"
#include "menus/system/dlgsystem.h"
#include "platform/messagebox.h"
#include "testfolder.h"

namespace fs = std::filesystem;

namespace
{
// Runs the file manager on real files below a temporary folder. Folders lays out the data folders,
// drive D and a folder outside both, and describes them in the FileManageFolders handed to the
// dialog. A test writes files, fills the trees, ticks items with Mark and calls a copy or delete,
// which returns the number of files handled; the result is then read back from disk. A tree must
// be filled before its items can be found, and Answer replies to the question that a delete asks.
void Write(const std::string& path, const std::string& text)
{
    // The output stream creates no folders, so the parents must exist first.
    fs::create_directories(fs::path(path).parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the next step reads it. An existing file is replaced.
    std::ofstream(path, std::ios::binary) << text;
}

// A program folder with its data folders, drive D, and a folder outside both.
struct Folders
{
    Folders()
    {
        // Qt needs its application object before any widget is built, and the tests create Folders
        // ahead of the dialog.
        EnsureMenuApp();
        program = root.File("prog");
        for (const char* f : {"State", "CSV", "FixtureSim", "JPG", "Segment", "Limit"})
            fs::create_directories(program + "/" + f);
        fs::create_directories(root.File("flash"));
        fs::create_directories(root.File("outside"));
        // The program and flash paths in f end in a slash, the other folders do not. Flash()
        // relies on that slash, while the member program has none and State() adds its own.
        f.program = program + "/";
        // ATE is named here but not created above. The first test expects the dialog's constructor
        // to make it, together with the other folders in ateCreate.
        for (const char* d : {"State", "CSV", "FixtureSim", "JPG", "Segment", "Limit", "ATE"})
            f.device.push_back(program + "/" + d);
        f.flash = root.File("flash") + "/";
        f.state = program + "/State";
        f.csv = program + "/CSV";
        f.fixtureSim = program + "/FixtureSim";
        f.jpg = program + "/JPG";
        f.segment = program + "/Segment";
        f.limit = program + "/Limit";
        f.ateReports = program + "/ATE/reports";
        f.ateConfig = program + "/ATE/CONFIG";
        f.ateCreate = {program + "/ATE", program + "/ATE/STATES", f.ateConfig, f.ateReports};
    }
    std::string State(const std::string& name) const { return program + "/State/" + name; }
    std::string Flash(const std::string& name) const { return f.flash + name; }

    TestFolder root;
    std::string program;
    FileManageFolders f;
};

// Gives every message box the same answer for as long as the object lives and records each as
// "caption: text". Two of them must end in reverse order of creation, since each restores the
// handler it found.
struct Answer
{
    explicit Answer(int answer)
    {
        previous = platform::SetMessageBoxHandler(
            [this, answer](const std::string& text, const std::string& caption, unsigned)
            {
                texts.push_back(caption + ": " + text);
                return answer;
            });
    }
    ~Answer() { platform::SetMessageBoxHandler(previous); }
    std::vector<std::string> texts;
    platform::MessageBoxHandler previous;
};

// A failed ASSERT leaves only this helper, not the calling test, which then goes on with nothing
// marked.
void Mark(CDlgSystem_FileManage& fm, QTreeWidget* tree, const std::string& path)
{
    QTreeWidgetItem* item = fm.FindItem(tree, path);
    ASSERT_NE(item, nullptr) << path;
    item->setCheckState(0, Qt::Checked);
}
} // namespace

// The endings are compared without regard to case: the program's own
// screen images are "*.JPG" and its CSV exports "*.CSV", and before they
// were never listed.
TEST(FileManager, ListsOnlyTheListedEndingsInAnyCaseAndCreatesTheStationFolders)
{
    Folders d;
    Write(d.State("a.sta"), "1");
    Write(d.State("A.STA"), "2");
    Write(d.program + "/JPG/20261220163000.JPG", "image");
    Write(d.program + "/CSV/trace.CSV", "csv");
    Write(d.program + "/FixtureSim/four.s4p", "s4p");
    Write(d.State("notes.txt"), "3");
    Write(d.program + "/CSV/sub/t.csv", "4");
    Write(d.Flash("x.s2p"), "5");
    // Followed as an ordinary folder, this link would bring secret.sta into the tree under
    // State/link.
    fs::create_symlink(d.root.File("outside"), d.State("link"));
    Write(d.root.File("outside/secret.sta"), "6");
    // The link's own name has a listed ending, so only its being a link can keep it out.
    fs::create_symlink(d.root.File("outside/secret.sta"), d.State("s.sta"));
    CDlgSystem_FileManage fm(d.f);
    for (const std::string& folder : d.f.ateCreate)
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
    fm.FillDeviceTree();
    fm.FillFlashTree();
    EXPECT_NE(fm.FindItem(fm.DeviceTree(), d.State("a.sta")), nullptr);
    EXPECT_NE(fm.FindItem(fm.DeviceTree(), d.program + "/CSV/sub/t.csv"), nullptr);
    EXPECT_NE(fm.FindItem(fm.FlashTree(), d.Flash("x.s2p")), nullptr);
    for (const char* written :
         {"State/A.STA", "JPG/20261220163000.JPG", "CSV/trace.CSV", "FixtureSim/four.s4p"})
        EXPECT_NE(fm.FindItem(fm.DeviceTree(), d.program + "/" + written), nullptr) << written;
    for (const char* absent : {"notes.txt", "s.sta", "link"})
        EXPECT_EQ(fm.FindItem(fm.DeviceTree(), d.State(absent)), nullptr) << absent;
    // The target's own path is looked up as well, in case a link was resolved before it was
    // listed.
    EXPECT_EQ(fm.FindItem(fm.DeviceTree(), d.root.File("outside/secret.sta")), nullptr);

    // The ending is the last three characters and needs no dot: "sta" alone is listed, "st" is too
    // short. Of the numbered endings, s1p to s4p are listed and s5p is not.
    const struct
    {
        const char* name;
        bool listed;
    } names[] = {{"a.s1p", true},  {"b.s2p", true},  {"c.jpg", true}, {"d.xls", true},
                 {"e.ini", true},  {"f.lim", true},  {"g.csv", true}, {"h.seg", true},
                 {"i.CSV", true},  {"j.s3p", true},  {"k.S4P", true}, {"l.Jpg", true},
                 {"m.s5p", false}, {"n.txt", false}, {"sta", true},   {"st", false}};
    for (const auto& n : names)
        EXPECT_EQ(CDlgSystem_FileManage::IsListedFileName(n.name), n.listed) << n.name;
}

TEST(FileManager, EachKindGoesToItsFolderAndOverwrites)
{
    Folders d;
    CDlgSystem_FileManage fm(d.f);
    const struct
    {
        const char* name;
        std::string folder;
    } kinds[] = {{"report.xls", d.f.ateReports}, {"cfg.ini", d.f.ateConfig},   {"s.sta", d.f.state},
                 {"cal.s2p", d.f.fixtureSim},    {"one.s1p", d.f.fixtureSim},  {"pic.jpg", d.f.jpg},
                 {"trace.csv", d.f.csv},         {"table.seg", d.f.segment},   {"line.lim", d.f.limit},
                 {"three.s3p", d.f.fixtureSim},  {"four.S4P", d.f.fixtureSim}, {"shot.JPG", d.f.jpg}};
    // The target already exists with other content, so reading "new cal.s2p" after the copy proves
    // that it was overwritten.
    Write(d.f.fixtureSim + "/cal.s2p", "old");
    for (const auto& k : kinds)
    {
        EXPECT_EQ(fm.GetTargetFolder(k.name), k.folder) << k.name;
        Write(d.Flash(k.name), std::string("new ") + k.name);
    }
    // An ending without a folder of its own gives an empty string, not a default folder.
    EXPECT_EQ(fm.GetTargetFolder("x.TXT"), "");
    fm.FillFlashTree();
    for (const auto& k : kinds)
        Mark(fm, fm.FlashTree(), d.Flash(k.name));
    EXPECT_EQ(fm.OnCopyToDevice(), 12);
    for (const auto& k : kinds)
        EXPECT_EQ(Slurp(k.folder + "/" + k.name), std::string("new ") + k.name) << k.name;
    for (QTreeWidgetItemIterator it(fm.FlashTree()); *it; ++it)
        EXPECT_EQ((*it)->checkState(0), Qt::Unchecked) << "marks cleared";
    // The test never fills the left tree itself, so finding the report there shows that the copy
    // did.
    EXPECT_NE(fm.FindItem(fm.DeviceTree(), d.f.ateReports + "/report.xls"), nullptr) << "left tree refilled";
}

TEST(FileManager, ItsKeysAreTheTwoCopiesDeleteAndExit)
{
    Folders d;
    CDlgSystem_FileManage fm(d.f);
    std::vector<std::string> captions;
    for (const CSkinBtn* key : fm.findChildren<CSkinBtn*>())
        captions.push_back(key->GetCaption());
    // findChildren returns the keys in the order of the object tree, which says nothing about the
    // layout, so they are compared sorted.
    std::sort(captions.begin(), captions.end());
    EXPECT_EQ(captions, (std::vector<std::string>{"<<<<", ">>>>", "Delete", "Exit"}));
}

// Two long names that differ only at their end can be told apart: each
// tree scrolls sideways to the whole name instead of cutting it.
TEST(FileManager, LongNamesAreShownWholeAndTheTreeScrollsToThem)
{
    Folders d;
    // The names differ only after 150 equal letters, in the part that a column cut off at the
    // right would hide.
    const std::string stem(150, 'L');
    Write(d.State(stem + "_A.sta"), "a");
    Write(d.State(stem + "_B.sta"), "b");
    Write(d.Flash(stem + "_C.s2p"), "c");
    CDlgSystem_FileManage fm(d.f);
    fm.resize(1200, 700);
    fm.FillDeviceTree();
    fm.FillFlashTree();
    // The viewport width and the scroll range are settled by the layout, so the dialog is shown
    // before they are measured.
    fm.show();
    const struct
    {
        QTreeWidget* tree;
        std::string path;
    } cases[] = {
        {fm.DeviceTree(), d.State(stem + "_A.sta")},
        {fm.DeviceTree(), d.State(stem + "_B.sta")},
        {fm.FlashTree(), d.Flash(stem + "_C.s2p")},
    };
    for (const auto& c : cases)
    {
        QTreeWidgetItem* item = fm.FindItem(c.tree, c.path);
        ASSERT_NE(item, nullptr) << c.path;
        const int needed = c.tree->fontMetrics().horizontalAdvance(item->text(0));
        // Checked first because a name that fitted the tree would need no scrolling and would
        // prove nothing.
        EXPECT_GT(needed, c.tree->viewport()->width()) << "the name is longer than the tree is wide";
        EXPECT_GE(c.tree->columnWidth(0), needed) << c.path;
        EXPECT_GT(c.tree->horizontalScrollBar()->maximum(), 0) << c.path;
    }
}

TEST(FileManager, CopiesAndDeletesAStateFileAndRefusesPathsOutside)
{
    Folders d;
    Write(d.State("State1.sta"), "state one");
    CDlgSystem_FileManage fm(d.f);
    fm.FillDeviceTree();
    fm.FillFlashTree();

    // Out to drive D, changed there, and back over the instrument's copy.
    Mark(fm, fm.DeviceTree(), d.State("State1.sta"));
    EXPECT_EQ(fm.OnCopyToFlash(), 1);
    EXPECT_EQ(Slurp(d.Flash("State1.sta")), "state one");
    Write(d.Flash("State1.sta"), "state two");
    // The right tree was last filled by the test while drive D was empty. Finding the file here
    // depends on OnCopyToFlash having refilled it.
    Mark(fm, fm.FlashTree(), d.Flash("State1.sta"));
    EXPECT_EQ(fm.OnCopyToDevice(), 1);
    EXPECT_EQ(Slurp(d.State("State1.sta")), "state two");

    // An item whose path leads out of the data folders is neither copied
    // nor deleted.
    Write(d.root.File("outside/keep.sta"), "keep");
    {
        QTreeWidgetItem* forged = fm.FindItem(fm.DeviceTree(), d.State("State1.sta"));
        ASSERT_NE(forged, nullptr);
        // An item keeps its path in the user role of column 0. This one begins with the State
        // folder as text, but its two ".." steps lead to the outside folder, so comparing prefixes
        // alone would accept it.
        forged->setData(0, Qt::UserRole, QString::fromStdString(d.program + "/State/../../outside/keep.sta"));
        forged->setCheckState(0, Qt::Checked);
        EXPECT_EQ(fm.OnCopyToFlash(), 0);
        EXPECT_FALSE(fs::exists(d.Flash("keep.sta")));
        // Looked up again instead of reusing the pointer, as a refill during the copy may have
        // replaced the items.
        forged = fm.FindItem(fm.DeviceTree(), d.State("State1.sta"));
        ASSERT_NE(forged, nullptr);
        // The second forgery names the outside file directly, with no ".." in the path.
        forged->setData(0, Qt::UserRole, QString::fromStdString(d.root.File("outside/keep.sta")));
        forged->setCheckState(0, Qt::Checked);
        // Yes is the answer that would let a delete go ahead, so the file's survival does not hang
        // on the reply.
        Answer yes(platform::kIdYes);
        EXPECT_EQ(fm.OnDelete(), 0);
        EXPECT_TRUE(yes.texts.empty()) << "nothing to delete, no question";
        EXPECT_EQ(Slurp(d.root.File("outside/keep.sta")), "keep");
        // Refilling drops the forged path, so that State1.sta can be found under its own path
        // again.
        fm.FillDeviceTree();
    }

    // A file planted behind the tree's back: a link in drive D that leads
    // outside is not copied in, nor is the outside file deleted through it.
    fs::create_symlink(d.root.File("outside/keep.sta"), d.Flash("planted.sta"));
    fm.FillFlashTree();
    EXPECT_EQ(fm.FindItem(fm.FlashTree(), d.Flash("planted.sta")), nullptr);

    // Delete: No keeps file and marks, Yes removes the file.
    Mark(fm, fm.DeviceTree(), d.State("State1.sta"));
    {
        Answer no(platform::kIdNo);
        EXPECT_EQ(fm.OnDelete(), 0);
        EXPECT_EQ(no.texts, std::vector<std::string>{"Warning: Delete 1 File?"});
    }
    EXPECT_TRUE(fs::exists(d.State("State1.sta")));
    EXPECT_EQ(fm.FindItem(fm.DeviceTree(), d.State("State1.sta"))->checkState(0), Qt::Checked);
    Answer yes(platform::kIdYes);
    // Nothing is marked again: this call acts on the mark that survived the No.
    EXPECT_EQ(fm.OnDelete(), 1);
    EXPECT_FALSE(fs::exists(d.State("State1.sta")));
    EXPECT_EQ(Slurp(d.root.File("outside/keep.sta")), "keep");
    EXPECT_TRUE(fs::is_directory(d.program + "/State")) << "folders stay";
}

TEST(FileManager, MarkingAFolderMarksItsWholeSubtreeAndCopiesEachFileToItsKind)
{
    Folders d;
    Write(d.Flash("set/a.sta"), "a");
    Write(d.Flash("set/deep/b.lim"), "b");
    Write(d.Flash("set/deep/c.csv"), "c");
    CDlgSystem_FileManage fm(d.f);
    fm.FillFlashTree();
    QTreeWidgetItem* set = fm.FindItem(fm.FlashTree(), d.Flash("set"));
    ASSERT_NE(set, nullptr);
    set->setCheckState(0, Qt::Checked); // as the click on its check box
    for (QTreeWidgetItemIterator it(set); *it && (*it == set || (*it)->parent()); ++it)
    {
        // The iterator walks on past the subtree into whatever follows it, so the loop ends at the
        // first path that does not begin with the set folder.
        if (!CDlgSystem_FileManage::ItemPath(*it).starts_with(d.Flash("set")))
            break;
        EXPECT_EQ((*it)->checkState(0), Qt::Checked) << CDlgSystem_FileManage::ItemPath(*it);
    }
    // The folders set and deep are ticked too, but only the three files count. Subfolders are not
    // recreated: set/deep/b.lim lands directly in the Limit folder.
    EXPECT_EQ(fm.OnCopyToDevice(), 3);
    EXPECT_EQ(Slurp(d.State("a.sta")), "a");
    EXPECT_EQ(Slurp(d.f.limit + "/b.lim"), "b");
    EXPECT_EQ(Slurp(d.f.csv + "/c.csv"), "c");

    // Each child takes the inverse of its parent's former state.
    fm.FillFlashTree();
    set = fm.FindItem(fm.FlashTree(), d.Flash("set"));
    QTreeWidgetItem* deep = fm.FindItem(fm.FlashTree(), d.Flash("set/deep"));
    deep->setCheckState(0, Qt::Checked); // deep's files follow it
    // The former state passed for set is false, so a.sta and deep become checked. deep was checked
    // already, so its own former state is true and b.lim below it becomes unchecked.
    CDlgSystem_FileManage::PropagateCheck(set, false);
    EXPECT_EQ(fm.FindItem(fm.FlashTree(), d.Flash("set/a.sta"))->checkState(0), Qt::Checked);
    EXPECT_EQ(deep->checkState(0), Qt::Checked);
    EXPECT_EQ(fm.FindItem(fm.FlashTree(), d.Flash("set/deep/b.lim"))->checkState(0), Qt::Unchecked);
}

TEST(FileManager, WithoutDriveDTheRightTreeIsEmptyAndNothingIsCopiedOut)
{
    Folders d;
    // An empty flash path stands for a missing drive D and has to be set before the dialog is
    // given the folders.
    d.f.flash.clear();
    Write(d.State("s.sta"), "s");
    CDlgSystem_FileManage fm(d.f);
    fm.FillDeviceTree();
    fm.FillFlashTree();
    EXPECT_EQ(fm.FlashTree()->topLevelItemCount(), 0);
    Mark(fm, fm.DeviceTree(), d.State("s.sta"));
    EXPECT_EQ(fm.OnCopyToFlash(), 0);
}

TEST(FileManager, TheSystemPageKeyShowsIt)
{
    MenuTestHost host;
    ASSERT_TRUE(host.Press(1012));
    ASSERT_TRUE(host.Press(int(ControlId::FileManage)));
    // The host only counts the request to show the file manager, so exactly one must have reached
    // it.
    EXPECT_EQ(host.fileManagerShows, 1);
}
