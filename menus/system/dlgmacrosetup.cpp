/*
 * Keeps a table of macros, each a program with its arguments, and lets the user start and edit
 * them. The run page owns the table; the group chosen on the setup page and the key pressed
 * together give the index of the entry to launch. The list dialog copies the table when it is
 * built, changes the copy through the free edit functions and rebuilds its rows after each change.
 * Only OK hands the copy back, so Cancel leaves the run page's macros as they were.
 */
#include "menus/system/dlgmacrosetup.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "core/strings.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/common/programlauncher.h"
#include "menus/system/dlgsystem.h"
#include "platform/messagebox.h"

namespace
{

// The bytes that go on a UTF-8 character: 10xxxxxx.
constexpr unsigned char kUtf8TailMask = 0xC0;
constexpr unsigned char kUtf8Tail = 0x80;

// The first kMacroTextMax characters of a UTF-8 text: the cut falls
// between characters, never inside one.
std::string Cut(const std::string& text)
{
    // Counts the bytes that begin a character. The count is 259 when the 260th such byte is met,
    // so 260 letters come back as 259, while 259 two-byte characters, 518 bytes, are kept whole.
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++at)
    {
        // Of the two bytes C3 A9, C3 masks to C0 and begins a character; A9 masks to 80 and is a
        // tail that leaves the count alone.
        const bool tail = (static_cast<unsigned char>(text[at]) & kUtf8TailMask) == kUtf8Tail;
        if (!tail && characters++ == kMacroTextMax)
            return text.substr(0, at);
    }
    return text;
}

bool InRange(int n)
{
    return n >= 0 && n < kMacroCount;
}

// The text after the last separator of a path, or the whole path.
std::string FileNameOf(const std::string& path)
{
    // Both kinds of slash count: "bin/tool" gives "tool". A path that ends in a separator gives an
    // empty text.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string GroupCaption(int group)
{
    // The group counts from 0 and the caption from 1, so group 0 puts 1 in place of the first
    // "%d". A text without "%d" is returned as it is.
    std::string caption = LoadResString(StringId::MacroN);
    const size_t at = caption.find("%d");
    if (at != std::string::npos)
        caption.replace(at, 2, std::to_string(group + 1));
    return caption;
}
} // namespace

void EditMacro(MacroTable& table, int n, const std::string& title, const std::string& executable,
               const std::string& runString)
{
    if (!InRange(n))
        return;
    // The 1 marks the entry as defined whatever the texts hold, even when all three are empty;
    // RunMacro therefore checks the executable as well.
    table[size_t(n)] = {Cut(title), Cut(executable), Cut(runString), 1};
}

void DeleteMacro(MacroTable& table, int n)
{
    if (!InRange(n))
        return;
    // With A, B, an undefined entry and D in 0..3, deleting 0 gives B, undefined, D, undefined:
    // each defined entry moves up by one and the gap stays. The slot at j - 1 was cleared here,
    // cleared by the step before or undefined already, so going through the entries in rising
    // order overwrites no defined macro.
    table[size_t(n)] = MacroRecord{};
    // A run of defined entries closes up over the deleted one.
    for (int j = n + 1; j < kMacroCount; ++j)
        if (table[size_t(j)].enabled)
        {
            table[size_t(j - 1)] = table[size_t(j)];
            table[size_t(j)] = MacroRecord{};
        }
}

void MoveMacroUp(MacroTable& table, int n)
{
    // Entry 0 has nothing above it, so the range starts at 1. The swap takes the enabled flag
    // along, so an undefined neighbour trades places too.
    if (n >= 1 && n < kMacroCount)
        std::swap(table[size_t(n - 1)], table[size_t(n)]);
}

void MoveMacroDown(MacroTable& table, int n)
{
    if (n >= 0 && n + 1 < kMacroCount)
        std::swap(table[size_t(n)], table[size_t(n + 1)]);
}

// ---- Macro Setup page

CDlgSystem_MacroSetup::CDlgSystem_MacroSetup(QWidget* parent) : CKeyTablePage(parent)
{
    // The rows below are given pointers into these strings, so the captions are made first and
    // kept as members that live as long as the page.
    for (int g = 0; g < 3; ++g)
        m_groupCaptions[size_t(g)] = GroupCaption(g);
    SetKeyTable({
        BackRow(StringId::MacroSetup, ControlId::MacroSetup, {Back::To<CDlgSystem>}),
        KeyRow::Action(ControlId::MacroGroup1, m_groupCaptions[0].c_str(), KeyStyle::SubPage,
                       [this] { OpenGroup(0); }),
        KeyRow::Action(ControlId::MacroGroup2, m_groupCaptions[1].c_str(), KeyStyle::SubPage,
                       [this] { OpenGroup(1); }),
        KeyRow::Action(ControlId::MacroGroup3, m_groupCaptions[2].c_str(), KeyStyle::SubPage,
                       [this] { OpenGroup(2); }),
        KeyRow::Action(ControlId::SystemMacroSetupMacroSetup, StringId::MacroSetup, KeyStyle::SubPage,
                       [this] { OnMacroSetup(); }),
    });
}

void CDlgSystem_MacroSetup::OpenGroup(int group)
{
    CDlgSystem_MacroSetup_MacroExe* macroExe = Pages::Find<CDlgSystem_MacroSetup_MacroExe>();
    if (!macroExe)
        return;
    // SetGroup only stores the number that RefreshKeys and RunMacro read, so it comes before the
    // page is shown.
    macroExe->SetGroup(group);
    ShowPageAndFocus(macroExe, 0);
    hide();
}

void CDlgSystem_MacroSetup::OnMacroSetup()
{
    if (!Pages::Find<CDlgSystem_MacroSetup_MacroExe>())
        return;
    CDlgSystem_MacroSetup_MacroSetup list(window());
    list.exec();
}

// ---- run page

CDlgSystem_MacroSetup_MacroExe::CDlgSystem_MacroSetup_MacroExe(QWidget* parent) : CKeyTablePage(parent)
{
    // These captions are placeholders: RefreshKeys puts in the group's title and the macros' own
    // texts. Each key captures its place k in the group, not a table index, so one set of keys
    // serves all groups.
    std::vector<KeyRow> rows{BackRow("Macro 1", {Back::To<CDlgSystem_MacroSetup>})};
    for (int k = 0; k < kMacroGroupSize; ++k)
        rows.push_back(KeyRow::Action(ControlIdAt(ControlId::MacroKeyFirst, k), "NONE", KeyStyle::Value,
                                      [this, k] { RunMacro(k); }));
    SetKeyTable(std::move(rows));
}

void CDlgSystem_MacroSetup_MacroExe::SetGroup(int group)
{
    if (group >= 0 && group < kMacroCount / kMacroGroupSize)
        m_group = group;
}

void CDlgSystem_MacroSetup_MacroExe::RefreshKeys()
{
    CKeyTablePage::RefreshKeys();
    TitleKey().SetCaption(GroupCaption(m_group));
    for (int k = 0; k < kMacroGroupSize; ++k)
    {
        // Group 2, key 7 is entry 2 * 8 + 7 = 23, the last; SetGroup's check keeps this within the
        // table.
        const MacroRecord& m = m_table[size_t(m_group * kMacroGroupSize + k)];
        CSkinBtn& key = Key(k);
        key.SetCaption(m.enabled ? m.title : "NONE");
        key.SetValueText(m.enabled ? FileNameOf(m.executable) : "NONE");
        key.setEnabled(m.enabled != 0);
    }
}

void CDlgSystem_MacroSetup_MacroExe::RunMacro(int k)
{
    const int n = m_group * kMacroGroupSize + k;
    // k is checked apart from n: in group 0 a k of 8 would give entry 8, which is in the table but
    // belongs to group 1.
    if (k < 0 || k >= kMacroGroupSize || !InRange(n))
        return;
    const MacroRecord& m = m_table[size_t(n)];
    if (!m.enabled || m.executable.empty())
        return;
    // A path without folders names a file of the current folder, as the
    // check below reads it: the program started is that file, never one
    // of the same name found on the search path.
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::absolute(m.executable, ec);
    // With an error code passed in, a failed lookup gives false instead of an exception, so it
    // ends in the same message as a folder or a missing file.
    if (ec || !std::filesystem::is_regular_file(program, ec))
    {
        platform::MessageBox("Executable file not exist", "", platform::kMbOk);
        return;
    }
    // The program itself, and the run string split into its arguments as
    // a command line is (double quotes group words); nothing goes through a shell.
    std::vector<std::string> arguments;
    for (const QString& a : QProcess::splitCommand(QString::fromStdString(m.runString)))
        arguments.push_back(a.toStdString());
    if (!LaunchProgram(program.string(), arguments))
        platform::MessageBox("error", "", platform::kMbOk);
}

// ---- list dialog

std::function<int(CDlgSystem_MacroSetup_MacroSetup_Edit&)>& CDlgSystem_MacroSetup_MacroSetup::RunEditor()
{
    // The reference leads to one function shared by all list dialogs, so an assignment to it stays
    // in force for later OnEdit calls until it is replaced.
    static std::function<int(CDlgSystem_MacroSetup_MacroSetup_Edit&)> run =
        [](CDlgSystem_MacroSetup_MacroSetup_Edit& editor) { return editor.exec(); };
    return run;
}

CDlgSystem_MacroSetup_MacroSetup::CDlgSystem_MacroSetup_MacroSetup(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Macro Setup");
    // A copy: the buttons change only this one until OnOk. Without a run page the table stays at
    // 24 undefined entries.
    if (const auto* macroExe = Pages::Find<CDlgSystem_MacroSetup_MacroExe>())
        m_table = macroExe->GetMacroTable();
    auto* layout = new QGridLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({"Macro Title", "Macro executable", "Macro runstring parameters"});
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setAllColumnsShowFocus(true);
    m_list->setMinimumSize(720, 420);
    // The entry the buttons work on is the row the list shows selected,
    // whether a click or the arrow keys chose it.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this,
            [this]
            {
                if (m_rebuilding)
                    return;
                const QList<QTreeWidgetItem*> chosen = m_list->selectedItems();
                m_selected = chosen.isEmpty() ? -1 : m_list->indexOfTopLevelItem(chosen.front());
            });
    layout->addWidget(m_list, 0, 0, 1, 6);
    layout->addWidget(new QLabel("To modify an entry,select it,then press EDIT.", this), 1, 0, 1, 6);
    layout->addWidget(new QLabel("To change the order of entries,use the UP and DOWN keys.", this), 2, 0, 1, 6);
    // QDialog::reject converts to a pointer to member of this class, so one table and one connect
    // serve all six buttons, which fill the six columns the list spans.
    const struct
    {
        const char* text;
        void (CDlgSystem_MacroSetup_MacroSetup::*press)();
    } buttons[] = {{"Edit...", &CDlgSystem_MacroSetup_MacroSetup::OnEdit},
                   {"Delete", &CDlgSystem_MacroSetup_MacroSetup::OnDelete},
                   {"Up", &CDlgSystem_MacroSetup_MacroSetup::OnUp},
                   {"Down", &CDlgSystem_MacroSetup_MacroSetup::OnDown},
                   {"OK", &CDlgSystem_MacroSetup_MacroSetup::OnOk},
                   {"Cancel", &QDialog::reject}};
    int column = 0;
    for (const auto& b : buttons)
    {
        auto* button = new QPushButton(b.text, this);
        connect(button, &QPushButton::clicked, this, b.press);
        layout->addWidget(button, 3, column++);
    }
    Rebuild();
}

CDlgSystem_MacroSetup_MacroSetup::~CDlgSystem_MacroSetup_MacroSetup() = default;

void CDlgSystem_MacroSetup_MacroSetup::Rebuild()
{
    // The rows go and come back: the selection stays with the index.
    m_rebuilding = true;
    // clear() drops the selection and would set m_selected to -1 through the signal; the flag set
    // above keeps the index for ShowSelection.
    m_list->clear();
    for (const MacroRecord& m : m_table)
        new QTreeWidgetItem(m_list, {QString::fromStdString(m.title.empty() ? "[    ]" : m.title),
                                     QString::fromStdString(m.executable), QString::fromStdString(m.runString)});
    SizeColumns();
    ShowSelection();
    m_rebuilding = false;
}

void CDlgSystem_MacroSetup_MacroSetup::ShowSelection()
{
    // Rebuild calls this with the flag already set and Select with it clear, so the old value is
    // put back rather than false; otherwise Rebuild's guard would end here early.
    const bool was = m_rebuilding;
    m_rebuilding = true;
    if (m_selected >= 0)
        m_list->setCurrentItem(m_list->topLevelItem(m_selected));
    else
        m_list->clearSelection();
    m_rebuilding = was;
}

void CDlgSystem_MacroSetup_MacroSetup::SizeColumns()
{
    // A quarter, a half and the rest of the list's width.
    const int w = m_list->viewport()->width();
    // The last column takes what the divisions drop: a width of 718 gives 179, 359 and 180.
    m_list->setColumnWidth(0, w / 4);
    m_list->setColumnWidth(1, w / 2);
    m_list->setColumnWidth(2, w - w / 4 - w / 2);
}

void CDlgSystem_MacroSetup_MacroSetup::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The constructor sized the columns before the layout had given the list its width, so they
    // are measured again here.
    SizeColumns();
}

void CDlgSystem_MacroSetup_MacroSetup::Select(int n)
{
    m_selected = n >= 0 && n < kMacroCount ? n : -1;
    ShowSelection();
}

void CDlgSystem_MacroSetup_MacroSetup::OnEdit()
{
    const int n = m_selected >= 0 ? m_selected : 0;
    CDlgSystem_MacroSetup_MacroSetup_Edit editor(m_table[size_t(n)], this);
    if (RunEditor()(editor) != QDialog::Accepted)
        return;
    EditMacro(m_table, n, editor.TitleEdit()->text().toStdString(), editor.ExecutableEdit()->text().toStdString(),
              editor.RunStringEdit()->text().toStdString());
    Rebuild();
}

void CDlgSystem_MacroSetup_MacroSetup::OnDelete()
{
    if (m_selected < 0)
        return;
    DeleteMacro(m_table, m_selected);
    Rebuild();
}

void CDlgSystem_MacroSetup_MacroSetup::OnUp()
{
    // One test covers both no selection (-1) and the first row (0).
    if (m_selected < 1)
        return;
    MoveMacroUp(m_table, m_selected);
    Rebuild();
}

void CDlgSystem_MacroSetup_MacroSetup::OnDown()
{
    // Row 22 is the last with a neighbour below it, so 23 stops here along with no selection.
    if (m_selected < 0 || m_selected > kMacroCount - 2)
        return;
    MoveMacroDown(m_table, m_selected);
    Rebuild();
}

void CDlgSystem_MacroSetup_MacroSetup::OnOk()
{
    CDlgSystem_MacroSetup_MacroExe* macroExe = Pages::Find<CDlgSystem_MacroSetup_MacroExe>();
    // The run page only stores the table; its keys show the new macros at the next RefreshKeys.
    // The dialog closes as accepted even when no page is there to take it.
    if (macroExe)
        macroExe->SetMacroTable(m_table);
    accept();
}

// ---- entry editor

CDlgSystem_MacroSetup_MacroSetup_Edit::CDlgSystem_MacroSetup_MacroSetup_Edit(const MacroRecord& record,
                                                                             QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle("Edit Macro Setup");
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox("Define Macro", this);
    auto* grid = new QGridLayout(group);
    m_title = new QLineEdit(QString::fromStdString(record.title), group);
    m_executable = new QLineEdit(QString::fromStdString(record.executable), group);
    m_runString = new QLineEdit(QString::fromStdString(record.runString), group);
    for (QLineEdit* edit : {m_title, m_executable, m_runString})
    {
        // The limit counts UTF-16 units where Cut counts characters. A character takes one or two
        // units, so a text the field accepts is never shortened by Cut.
        edit->setMaxLength(int(kMacroTextMax));
        edit->setMinimumWidth(420);
    }
    grid->addWidget(new QLabel("Macro Title", group), 0, 0);
    grid->addWidget(m_title, 0, 1);
    grid->addWidget(new QLabel("Macro Executable", group), 1, 0);
    grid->addWidget(m_executable, 1, 1);
    auto* browse = new QPushButton("Browse...", group);
    grid->addWidget(browse, 1, 2);
    grid->addWidget(new QLabel("Macro run string parameters", group), 2, 0);
    grid->addWidget(m_runString, 2, 1);
    outer->addWidget(group);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton("OK", this);
    auto* cancel = new QPushButton("Cancel", this);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    // Enter in a field confirms the entry: without a default key it would
    // press the first key of the window, Browse...
    ok->setDefault(true);
    // Tab goes as the fields read: Browse... beside the program comes
    // before the run string below it.
    QWidget::setTabOrder(m_title, m_executable);
    QWidget::setTabOrder(m_executable, browse);
    QWidget::setTabOrder(browse, m_runString);
    QWidget::setTabOrder(m_runString, ok);
    QWidget::setTabOrder(ok, cancel);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, &CDlgSystem_MacroSetup_MacroSetup_Edit::OnBrowse);
}

CDlgSystem_MacroSetup_MacroSetup_Edit::~CDlgSystem_MacroSetup_MacroSetup_Edit() = default;

void CDlgSystem_MacroSetup_MacroSetup_Edit::OnBrowse()
{
    // Programs here carry no ".exe": any file may be chosen.
    const std::string path = MenuHost().AskOpenPath("Programs (*)|*||");
    if (path.empty())
        return;
    // The field would keep the path's beginning only, and the macro start
    // another program or none: a path longer than a macro holds is refused.
    const QString chosen = QString::fromStdString(path);
    // Both sizes are in UTF-16 units: 259 fit, 260 are refused.
    if (chosen.size() > m_executable->maxLength())
    {
        platform::MessageBox("The path of the program is longer than " + std::to_string(kMacroTextMax) +
                                 " characters: " + path,
                             LoadResString(StringId::Warning), platform::kMbOk);
        return;
    }
    m_executable->setText(chosen);
}
