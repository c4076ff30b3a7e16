// User macros: the table's edits, the list dialog on a copy, the run keys,
// and what a macro starts: exactly its program with its arguments, never a
// shell.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "menus/common/pages.h"
#include "menus/fakelauncher.h"
#include "menus/menutesthost.h"
#include "menus/system/dlgmacrosetup.h"
#include "platform/messagebox.h"
#include "testfolder.h"
#include "waitlimit.h"

namespace fs = std::filesystem;

namespace
{
// Keeps the text of every message box raised while it lives and answers OK, so no box waits for a
// user. The handler captures this object's address, so the object must not be copied or moved. The
// destructor puts back the handler it found, so nested ones must end in reverse order.
struct Boxes
{
    Boxes()
    {
        previous = platform::SetMessageBoxHandler(
            [this](const std::string& text, const std::string&, unsigned)
            {
                texts.push_back(text);
                return platform::kIdOk;
            });
    }
    ~Boxes() { platform::SetMessageBoxHandler(previous); }
    std::vector<std::string> texts;
    platform::MessageBoxHandler previous;
};

// Fills entries 0 to count - 1 by way of EditMacro itself; the rest stay zeroed and so not
// enabled. Defined(2) gives "m0" running /bin/p0 and "m1" running /bin/p1. The arguments stay
// empty.
MacroTable Defined(int count)
{
    MacroTable t{};
    for (int i = 0; i < count; ++i)
        EditMacro(t, i, "m" + std::to_string(i), "/bin/p" + std::to_string(i), "");
    return t;
}

// An entry that is not enabled reads "-", which keeps a freed slot apart from one defined with an
// empty title. The index is not checked, so count must not exceed the table's size.
std::vector<std::string> Titles(const MacroTable& t, int count)
{
    std::vector<std::string> titles;
    for (int i = 0; i < count; ++i)
        titles.push_back(t[size_t(i)].enabled ? t[size_t(i)].title : "-");
    return titles;
}

// A null page or a selection outside the items gives 0, so a comparison with a real id fails in
// the test instead of crashing it.
int CurrentKeyId(CBaseDlg* page)
{
    const int i = page ? page->GetCurSel() : -1;
    return i >= 0 && i < page->GetItemCount() ? page->GetItem(i)->GetControlId() : 0;
}

// Walks the menus by control id to one of the three macro groups. All groups share one page
// object, so the reference shows whichever group was opened last. EXPECT is used because gtest's
// ASSERT needs a function returning void; after a failed press the test goes on.
CDlgSystem_MacroSetup_MacroExe& OpenGroup(MenuTestHost& host, int key)
{
    EXPECT_TRUE(host.Press(1012));
    EXPECT_TRUE(host.Press(1090));
    EXPECT_TRUE(host.Press(key));
    return *Pages::Find<CDlgSystem_MacroSetup_MacroExe>();
}
} // namespace

TEST(MacroTable, DeleteClosesUpUpAndDownSwapAndEditDefines)
{
    MacroTable t = Defined(4);
    // Removing entry 1 pulls m2 and m3 one place forward, and the slot freed behind them reads as
    // not enabled.
    DeleteMacro(t, 1);
    EXPECT_EQ(Titles(t, 5), (std::vector<std::string>{"m0", "m2", "m3", "-", "-"}));
    // Up twice on the same selection moves the entry up and back down.
    t = Defined(3);
    MoveMacroUp(t, 2);
    EXPECT_EQ(Titles(t, 3), (std::vector<std::string>{"m0", "m2", "m1"}));
    MoveMacroUp(t, 2);
    EXPECT_EQ(Titles(t, 3), (std::vector<std::string>{"m0", "m1", "m2"}));
    MoveMacroDown(t, 23); // the last has nothing below
    MoveMacroUp(t, 0);
    EXPECT_EQ(Titles(t, 3), (std::vector<std::string>{"m0", "m1", "m2"}));
    // Out of range changes nothing.
    for (int n : {-1, 24})
    {
        // -1 and 24 lie just outside the valid indexes 0 to 23, one on each side.
        EditMacro(t, n, "x", "y", "z");
        DeleteMacro(t, n);
    }
    EXPECT_EQ(Titles(t, 3), (std::vector<std::string>{"m0", "m1", "m2"}));
    // Texts are cut at 259 characters; a shorter text replaces a longer one whole.
    EditMacro(t, 5, std::string(300, 'a'), "", "");
    EXPECT_EQ(t[5].title.size(), 259u);
    EditMacro(t, 5, "short", "", "");
    EXPECT_EQ(t[5].title, "short");
    // The limit counts characters, as the editor's fields do, and the cut
    // never splits one: a title of two-byte letters keeps 259 of them.
    auto repeat = [](const std::string& piece, int n)
    {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += piece;
        return text;
    };
    const std::string e = "\xC3\xA9";            // e acute, two bytes
    const std::string clef = "\xF0\x9D\x84\x9E"; // four bytes
    // The cases tell characters from bytes: 259 two-byte letters are 518 bytes and still stay
    // whole. 258 letters and the clef make 259 characters, so only the "b" goes; after 259 letters
    // the clef is the 260th and is dropped with all four of its bytes.
    const struct
    {
        std::string given, kept;
    } cuts[] = {
        {repeat(e, 259), repeat(e, 259)},
        {repeat(e, 300), repeat(e, 259)},
        {repeat("a", 258) + clef + "b", repeat("a", 258) + clef},
        {repeat("a", 259) + clef, repeat("a", 259)},
    };
    for (const auto& cut : cuts)
    {
        // The same text goes into all three fields, since each has the limit on its own.
        EditMacro(t, 7, cut.given, cut.given, cut.given);
        EXPECT_EQ(t[7].title, cut.kept);
        EXPECT_EQ(t[7].executable, cut.kept);
        EXPECT_EQ(t[7].runString, cut.kept);
    }
    // Being defined does not depend on the texts: an entry edited to three empty strings is
    // enabled.
    EditMacro(t, 6, "", "", "");
    EXPECT_EQ(t[6].enabled, 1);
}

TEST(MacroPages, AfterStartEveryKeyReadsNoneAndGroupsShowTheirEntries)
{
    MenuTestHost host;
    CDlgSystem_MacroSetup_MacroExe* run = Pages::Find<CDlgSystem_MacroSetup_MacroExe>();
    run->SetMacroTable(MacroTable{});
    for (int g = 0; g < 3; ++g)
    {
        // The ids of the group keys are not consecutive, so they are chosen one by one rather than
        // computed from g.
        CDlgSystem_MacroSetup_MacroExe& page = OpenGroup(host, g == 0 ? 1864 : g == 1 ? 1868 : 1869);
        ASSERT_EQ(host.Active(), &page);
        EXPECT_EQ(page.TitleKey().GetCaption(), "Macro " + std::to_string(g + 1));
        // Eight keys in each of three groups cover the 24 entries.
        for (int k = 0; k < 8; ++k)
        {
            EXPECT_EQ(page.Key(k).GetCaption(), "NONE");
            EXPECT_EQ(page.Key(k).GetValueText(), "NONE");
            EXPECT_FALSE(page.Key(k).isEnabled());
        }
        // The first title press leaves the run page for Macro Setup, the second leaves that with
        // the selection still on its key 1090. The third goes back once more, so that the next
        // OpenGroup can begin with 1012 again.
        host.PressTitle();
        EXPECT_EQ(host.Active(), Pages::Find<CDlgSystem_MacroSetup>());
        host.PressTitle();
        EXPECT_EQ(CurrentKeyId(host.Active()), 1090) << "back on Macro Setup";
        host.PressTitle();
    }
    MacroTable t{};
    // Group g and key k show entry 8 * g + k, so entries 9 and 10 are keys 1 and 2 of the second
    // group.
    EditMacro(t, 9, "Sweep script", "/opt/tools/sweep", "--fast");
    EditMacro(t, 10, "", "", "");
    run->SetMacroTable(t);
    CDlgSystem_MacroSetup_MacroExe& page = OpenGroup(host, 1868);
    EXPECT_EQ(page.Key(1).GetCaption(), "Sweep script");
    // The value shows only the file name of the program, without its folders.
    EXPECT_EQ(page.Key(1).GetValueText(), "sweep");
    EXPECT_TRUE(page.Key(1).isEnabled());
    // Defined with empty texts: an empty caption, and pressing runs nothing.
    EXPECT_EQ(page.Key(2).GetCaption(), "");
    EXPECT_TRUE(page.Key(2).isEnabled());
    FakeLauncher launcher;
    Boxes boxes;
    page.RunMacro(2);
    // An entry without a program is passed over silently, unlike one whose program is missing,
    // which raises a box.
    EXPECT_TRUE(launcher.launches.empty());
    EXPECT_TRUE(boxes.texts.empty());
    run->SetMacroTable(MacroTable{});
}

TEST(MacroPages, AMacroStartsItsProgramWithTheRunStringAsArgumentsOnlyWhenPressed)
{
    TestFolder dir;
    const std::string program = dir.File("tool");
    // An empty file is enough: the program has to exist, but the fake launcher only records the
    // start.
    std::ofstream(program) << "";
    MenuTestHost host;
    CDlgSystem_MacroSetup_MacroExe* run = Pages::Find<CDlgSystem_MacroSetup_MacroExe>();
    MacroTable t{};
    // The quotes keep "out file.csv" together as one argument and are themselves removed. The
    // semicolon and $(id) have no special meaning and must arrive as plain text.
    EditMacro(t, 0, "Tool", program, "-o \"out file.csv\" ; rm -rf x $(id)");
    EditMacro(t, 1, "Gone", dir.File("missing"), "");
    run->SetMacroTable(t);
    FakeLauncher launcher;
    Boxes boxes;
    CDlgSystem_MacroSetup_MacroExe& page = OpenGroup(host, 1864);
    EXPECT_TRUE(launcher.launches.empty()) << "nothing runs until its key";
    ASSERT_TRUE(host.Press(1871));
    ASSERT_EQ(launcher.launches.size(), 1u);
    EXPECT_EQ(launcher.launches[0],
              (Launch{program, {"-o", "out file.csv", ";", "rm", "-rf", "x", "$(id)"}}));
    // Entry 1 names a file that was never created. The box comes instead of a launch, so the count
    // stays at 1.
    ASSERT_TRUE(host.Press(1872));
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"Executable file not exist"});
    EXPECT_EQ(launcher.launches.size(), 1u);
    // The program exists this time, so the box can only come from the failed start.
    launcher.starts = false;
    page.RunMacro(0);
    EXPECT_EQ(boxes.texts.back(), "error");
    run->SetMacroTable(MacroTable{});
}

TEST(MacroPages, ARealProgramGetsEachArgumentAsItIsWithoutAShell)
{
    TestFolder dir;
    MenuTestHost host;
    CDlgSystem_MacroSetup_MacroExe* run = Pages::Find<CDlgSystem_MacroSetup_MacroExe>();
    MacroTable t{};
    // touch makes one file per argument; a shell would have made "c" and run "d".
    EditMacro(t, 0, "Touch", "/usr/bin/touch", "\"" + dir.File("a b") + "\" " + dir.File("c;d"));
    run->SetMacroTable(t);
    // No FakeLauncher here, so the press starts a real program; an error box would be recorded and
    // fail the test below.
    Boxes boxes;
    OpenGroup(host, 1864);
    ASSERT_TRUE(host.Press(1871));
    // The press does not wait for the program, so its files are polled for.
    ASSERT_TRUE(PollUntil([&] { return fs::exists(dir.File("a b")) && fs::exists(dir.File("c;d")); }));
    // Checked only once both expected files exist, when touch has handled its arguments; earlier,
    // the absence of "c" would prove nothing.
    EXPECT_FALSE(fs::exists(dir.File("c")));
    EXPECT_TRUE(boxes.texts.empty());
    run->SetMacroTable(MacroTable{});
}

TEST(MacroPages, AProgramNamedWithoutFoldersIsTheFileOfTheCurrentFolderNotOneOnTheSearchPath)
{
    TestFolder dir;
    // A program of the current folder that bears the name of one on the
    // search path; it answers in a file of its own making, all at once.
    const std::string local = dir.File("touch");
    std::ofstream(local) << "#!/bin/sh\necho local > \"$1.part\" && mv \"$1.part\" \"$1\"\n";
    // The script is really started, so it needs execute permission.
    ASSERT_EQ(::chmod(local.c_str(), 0755), 0);
    // The current folder belongs to the whole process, so it is saved here and put back for the
    // other tests.
    const fs::path before = fs::current_path();
    fs::current_path(dir.Path());
    MenuTestHost host;
    CDlgSystem_MacroSetup_MacroExe* run = Pages::Find<CDlgSystem_MacroSetup_MacroExe>();
    MacroTable t{};
    EditMacro(t, 0, "Here", "touch", dir.File("answer"));
    run->SetMacroTable(t);
    Boxes boxes;
    OpenGroup(host, 1864);
    ASSERT_TRUE(host.Press(1871));
    fs::current_path(before);
    ASSERT_TRUE(PollUntil([&] { return fs::exists(dir.File("answer")); }));
    std::ifstream answer(dir.File("answer"));
    std::string text;
    std::getline(answer, text);
    // The usual touch would leave an empty file and so an empty line here; only the local script
    // writes "local".
    EXPECT_EQ(text, "local") << "the program on the search path ran in its place";
    EXPECT_TRUE(boxes.texts.empty());
    run->SetMacroTable(MacroTable{});
}

// A program run to its end: true only for exit status 0.
TEST(ProgramRunner, TrueOnlyWhenTheProgramRanToItsEndWithStatusZero)
{
    EXPECT_TRUE(RunProgramToEnd("/bin/sh", {"-c", "exit 0"}));
    EXPECT_FALSE(RunProgramToEnd("/bin/sh", {"-c", "exit 3"}));
    // The shell kills itself, so it ends by a signal and has no exit status; that counts as
    // failure just as status 3 does.
    EXPECT_FALSE(RunProgramToEnd("/bin/sh", {"-c", "kill -9 $$"}));
    TestFolder dir;
    // A program that cannot be started gives false as well, not an exception.
    EXPECT_FALSE(RunProgramToEnd(dir.File("no-such-program"), {}));
}

TEST(MacroList, EditsWorkOnACopyOkHandsItBackCancelDropsIt)
{
    MenuTestHost host;
    CDlgSystem_MacroSetup_MacroExe* run = Pages::Find<CDlgSystem_MacroSetup_MacroExe>();
    run->SetMacroTable(Defined(4));
    auto& editor = CDlgSystem_MacroSetup_MacroSetup::RunEditor();
    const auto saved = editor;
    std::vector<std::string> opened;
    editor = [&opened](CDlgSystem_MacroSetup_MacroSetup_Edit& e)
    {
        opened.push_back(e.TitleEdit()->text().toStdString());
        e.TitleEdit()->setText("Edited");
        e.ExecutableEdit()->setText("/bin/edited");
        e.RunStringEdit()->setText("-x");
        return int(QDialog::Accepted);
    };
    {
        CDlgSystem_MacroSetup_MacroSetup list;
        EXPECT_EQ(list.windowTitle(), "Macro Setup");
        ASSERT_EQ(list.List()->topLevelItemCount(), 24);
        EXPECT_EQ(list.List()->topLevelItem(4)->text(0), "[    ]");
        EXPECT_EQ(list.List()->headerItem()->text(2), "Macro runstring parameters");
        list.OnEdit(); // nothing selected: entry 0
        // From Edited, m1, m2, m3 the delete leaves Edited, m2, m3; moving row 2 up then gives
        // Edited, m3, m2 and a free slot.
        list.Select(1);
        list.OnDelete();
        list.Select(2);
        list.OnUp();
        list.reject();
        EXPECT_EQ(opened, std::vector<std::string>{"m0"});
        EXPECT_EQ(Titles(list.Table(), 4), (std::vector<std::string>{"Edited", "m3", "m2", "-"}));
        EXPECT_EQ(list.List()->topLevelItem(0)->text(1), "/bin/edited");
    }
    EXPECT_EQ(Titles(run->GetMacroTable(), 4), (std::vector<std::string>{"m0", "m1", "m2", "m3"})) << "Cancel";
    {
        // A new list starts from the run page's table, still m0 to m3 after the cancel, so only
        // the swap of the first two shows.
        CDlgSystem_MacroSetup_MacroSetup list;
        list.Select(0);
        list.OnDown();
        list.OnOk();
    }
    EXPECT_EQ(Titles(run->GetMacroTable(), 4), (std::vector<std::string>{"m1", "m0", "m2", "m3"})) << "OK";
    editor = saved;
    run->SetMacroTable(MacroTable{});
}

TEST(MacroList, TheRowChosenWithTheArrowKeysIsTheOneTheButtonsWorkOn)
{
    MenuTestHost host;
    CDlgSystem_MacroSetup_MacroExe* run = Pages::Find<CDlgSystem_MacroSetup_MacroExe>();
    run->SetMacroTable(Defined(5));
    auto& editor = CDlgSystem_MacroSetup_MacroSetup::RunEditor();
    const auto saved = editor;
    std::vector<std::string> opened;
    editor = [&opened](CDlgSystem_MacroSetup_MacroSetup_Edit& e)
    {
        opened.push_back(e.TitleEdit()->text().toStdString());
        return int(QDialog::Rejected);
    };
    CDlgSystem_MacroSetup_MacroSetup list;
    list.show();
    QTreeWidget* view = list.List();
    // The way the keys move through a list: down from the first row.
    view->setCurrentItem(view->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
    const auto press = [view](Qt::Key key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };
    // The first row is current but not selected, so three presses move from row 0 to row 3.
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    // What the user sees highlighted, taken from the view itself.
    ASSERT_EQ(view->selectedItems().size(), 1);
    const int shown = view->indexOfTopLevelItem(view->selectedItems().front());
    ASSERT_EQ(shown, 3);
    list.OnEdit();
    EXPECT_EQ(opened, std::vector<std::string>{"m3"});
    // With m3 gone, m4 closes up into row 3, where the selection stays.
    list.OnDelete();
    EXPECT_EQ(Titles(list.Table(), 5), (std::vector<std::string>{"m0", "m1", "m2", "m4", "-"}));
    // Up goes from row 3 to row 2, which holds m2; moving that down swaps it with m4.
    press(Qt::Key_Up);
    list.OnDown();
    EXPECT_EQ(Titles(list.Table(), 5), (std::vector<std::string>{"m0", "m1", "m4", "m2", "-"}));
    // The selection stays on its row after the list is rebuilt.
    ASSERT_EQ(view->selectedItems().size(), 1);
    // The selection keeps its row number and does not follow the moved entry: row 2 now holds m4.
    EXPECT_EQ(view->indexOfTopLevelItem(view->selectedItems().front()), 2);
    editor = saved;
    run->SetMacroTable(MacroTable{});
}

TEST(MacroEditor, TabGoesAsTheFieldsReadBrowseBesideTheProgramBeforeTheRunString)
{
    MenuTestHost host;
    CDlgSystem_MacroSetup_MacroSetup_Edit editor(MacroRecord{});
    // The button is found by its caption, so a changed caption fails the test at the null check.
    QWidget* browse = nullptr;
    for (QPushButton* b : editor.findChildren<QPushButton*>())
        if (b->text() == "Browse...")
            browse = b;
    ASSERT_NE(browse, nullptr);
    EXPECT_EQ(editor.TitleEdit()->nextInFocusChain(), editor.ExecutableEdit());
    // The chain may pass widgets that take no focus; the next one that does.
    const auto next = [](QWidget* w)
    {
        // Qt's focus chain is a ring, so the search ends at the latest on the widget it began
        // with, which takes focus itself.
        do
            w = w->nextInFocusChain();
        while (w->focusPolicy() == Qt::NoFocus);
        return w;
    };
    EXPECT_EQ(next(editor.ExecutableEdit()), browse);
    EXPECT_EQ(next(browse), editor.RunStringEdit());
}

// A program chosen with Browse... is taken whole or not at all: the field
// holds 259 characters, and its beginning alone may name another program.
TEST(MacroEditor, BrowseTakesAProgramPathWholeAndRefusesOneTooLong)
{
    MenuTestHost host;
    Boxes boxes;
    CDlgSystem_MacroSetup_MacroSetup_Edit editor(MacroRecord{"t", "/usr/bin/true", "", 1});
    // Exactly as long as the field allows, counting the slash. The longer path begins with this
    // same text, so cutting it would yield another plausible program.
    const std::string fits = "/" + std::string(kMacroTextMax - 1, 'p');
    const std::string tooLong = fits + "-2";
    // The cases share one editor and run in order: a refused or cancelled choice keeps the path of
    // the first, and messages is the running total of boxes, not the number for one case.
    const struct
    {
        std::string chosen, kept;
        size_t messages;
    } cases[] = {
        {fits, fits, 0}, {tooLong, fits, 1}, {"", fits, 1}, // cancelled
    };
    for (const auto& c : cases)
    {
        host.openDialogAnswer = c.chosen;
        editor.OnBrowse();
        EXPECT_EQ(editor.ExecutableEdit()->text().toStdString(), c.kept) << c.chosen.size();
        EXPECT_EQ(boxes.texts.size(), c.messages) << c.chosen.size();
    }
    ASSERT_EQ(boxes.texts.size(), 1u);
    // The box names the refused path in full, not its beginning.
    EXPECT_NE(boxes.texts[0].find(tooLong), std::string::npos);
}

TEST(MacroEditor, EnterInAFieldConfirmsTheEntryAndOpensNoFileDialog)
{
    MenuTestHost host;
    MacroRecord record{};
    for (int field = 0; field < 3; ++field)
    {
        // Accepting closes the dialog, so each field gets an editor of its own.
        CDlgSystem_MacroSetup_MacroSetup_Edit editor(record);
        host.openDialogFilters.clear();
        QLineEdit* edits[] = {editor.TitleEdit(), editor.ExecutableEdit(), editor.RunStringEdit()};
        // -1 is neither Accepted nor Rejected, so a dialog that never finishes fails the check
        // too.
        int result = -1;
        QObject::connect(&editor, &QDialog::finished, [&result](int r) { result = r; });
        editor.show();
        edits[field]->setFocus();
        edits[field]->setText("t");
        // In a QDialog, Enter in a line edit clicks the default button, and any auto-default push
        // button can become that. Browse must not be the one that answers, whichever field has the
        // focus.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(edits[field], &enter);
        EXPECT_EQ(host.openDialogFilters, "") << "no file dialog, field " << field;
        EXPECT_EQ(result, int(QDialog::Accepted)) << field;
        EXPECT_EQ(edits[field]->text(), "t") << field;
    }
}
