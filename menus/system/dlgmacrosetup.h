#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "ui/keytablepage.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;

// One user macro: a key caption, the program it starts and the arguments it
// passes. Each text holds at most kMacroTextMax characters; longer ones are cut.
struct MacroRecord
{
    std::string title;
    std::string executable;
    std::string runString;
    int enabled = 0;
};
inline constexpr int kMacroCount = 24;
inline constexpr int kMacroGroupSize = 8;
inline constexpr std::size_t kMacroTextMax = 259;
using MacroTable = std::array<MacroRecord, kMacroCount>;

// The list's edits on a table of macros; entries out of range change nothing.
// The entry gets the three texts and becomes defined.
void EditMacro(MacroTable& table, int n, const std::string& title, const std::string& executable,
               const std::string& runString);
// Clears the entry; the defined entries after it close up over it.
void DeleteMacro(MacroTable& table, int n);
// Swaps the entry with the one above (Up) or below (Down).
void MoveMacroUp(MacroTable& table, int n);
void MoveMacroDown(MacroTable& table, int n);

// The Macro Setup page: the three groups of eight macro keys and the list
// that defines them.
class CDlgSystem_MacroSetup : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgSystem_MacroSetup(QWidget* parent = nullptr);

    // Shows the run page with group 0..2.
    void OpenGroup(int group);
    // The list dialog, modal.
    void OnMacroSetup();

  private:
    std::array<std::string, 3> m_groupCaptions;
};

// The run page: the eight macros of the current group, a key each, showing
// the macro's title and its program's file name.
class CDlgSystem_MacroSetup_MacroExe : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgSystem_MacroSetup_MacroExe(QWidget* parent = nullptr);

    void RefreshKeys() override;
    void SetGroup(int group);
    const MacroTable& GetMacroTable() const { return m_table; }
    void SetMacroTable(const MacroTable& table) { m_table = table; }
    // Starts the program of key k of the current group with its arguments.
    // Says "Executable file not exist" when there is no such file, "error"
    // when it cannot be started.
    void RunMacro(int k);

  private:
    MacroTable m_table{};
    int m_group = 0;
};

// The list of the 24 macros: edit, delete and reorder a copy of them; OK
// hands the copy back to the run page, Cancel drops it.
class CDlgSystem_MacroSetup_MacroSetup : public QDialog
{
    Q_OBJECT

  public:
    explicit CDlgSystem_MacroSetup_MacroSetup(QWidget* parent = nullptr);
    ~CDlgSystem_MacroSetup_MacroSetup() override;

    const MacroTable& Table() const { return m_table; }
    QTreeWidget* List() const { return m_list; }
    void Select(int n);
    // "Edit...": the selected entry (entry 0 when none) in the editor; OK
    // there replaces the entry.
    void OnEdit();
    void OnDelete();
    void OnUp();
    void OnDown();
    void OnOk();
    // The editor as OnEdit opens it (tests answer it instead of the user).
    static std::function<int(class CDlgSystem_MacroSetup_MacroSetup_Edit&)>& RunEditor();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void Rebuild();
    void SizeColumns();
    // The list's selection as m_selected says.
    void ShowSelection();

    MacroTable m_table{};
    QTreeWidget* m_list = nullptr;
    int m_selected = -1;
    bool m_rebuilding = false;
};

// The editor of one macro: title, program and arguments, with Browse... for the program.
class CDlgSystem_MacroSetup_MacroSetup_Edit : public QDialog
{
    Q_OBJECT

  public:
    CDlgSystem_MacroSetup_MacroSetup_Edit(const MacroRecord& record, QWidget* parent = nullptr);
    ~CDlgSystem_MacroSetup_MacroSetup_Edit() override;

    QLineEdit* TitleEdit() const { return m_title; }
    QLineEdit* ExecutableEdit() const { return m_executable; }
    QLineEdit* RunStringEdit() const { return m_runString; }
    void OnBrowse();

  private:
    QLineEdit* m_title = nullptr;
    QLineEdit* m_executable = nullptr;
    QLineEdit* m_runString = nullptr;
};
