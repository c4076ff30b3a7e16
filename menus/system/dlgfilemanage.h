#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "ui/skinbtn.h"

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

// The folders the file manager works in. Every file it lists, copies or
// deletes lies in one of them; nothing else is reachable.
struct FileManageFolders
{
    std::string program;              // the root of the instrument tree
    std::vector<std::string> device;  // listed under it
    std::string flash;                // the folder that stands for drive D ("" none)
    // Where a file copied onto the instrument goes, by its ending.
    std::string state, fixtureSim, jpg, csv, segment, limit, ateReports, ateConfig;
    // The test-station folders created when missing.
    std::vector<std::string> ateCreate;
};

// The file manager: the instrument's data files on the left, drive D on
// the right, each with check marks; ">>>>" copies the marked files to drive
// D, "<<<<" copies them into the instrument folder of their kind and
// "Delete" removes them after a question. A plain window, hidden until the
// System page's File Manage key shows it.
class CDlgSystem_FileManage : public QWidget
{
    Q_OBJECT

  public:
    CDlgSystem_FileManage(FileManageFolders folders, QWidget* parent = nullptr);
    ~CDlgSystem_FileManage() override;

    // The listed endings from a "|"-separated filter text whose first
    // character is dropped.
    static void SetFileFilter(const std::string& filter);
    // True when the last three characters of the name equal those of a
    // listed ending, without regard to case.
    static bool IsListedFileName(const std::string& name);
    // The instrument folder a file of that name goes to (its ending without
    // regard to case); "" when none.
    std::string GetTargetFolder(const std::string& name) const;

    void FillDeviceTree();
    void FillFlashTree();
    // Each descendant takes the inverse of its parent's state before the
    // click (so a uniform subtree follows the clicked item).
    static void PropagateCheck(QTreeWidgetItem* item, bool parentWasChecked);

    // The key actions; each returns the number of files it handled.
    int OnCopyToFlash();
    int OnCopyToDevice();
    // Asks "Delete 3 Files?" with the number of marked files (nothing when none
    // is marked); No changes nothing and keeps the marks.
    int OnDelete();

    QTreeWidget* DeviceTree() const { return m_device; }
    QTreeWidget* FlashTree() const { return m_flash; }
    // The item of a full path in a tree, or null.
    QTreeWidgetItem* FindItem(QTreeWidget* tree, const std::string& path) const;
    static std::string ItemPath(const QTreeWidgetItem* item);
    const FileManageFolders& Folders() const { return m_folders; }

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void AddFolderItems(QTreeWidgetItem* parent, const std::string& folder, int depth);
    QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, const std::string& text, const std::string& path, bool folder);
    // The marked file items of a tree, depth first.
    std::vector<QTreeWidgetItem*> MarkedFiles(QTreeWidget* tree) const;
    void ClearMarks();
    void OnItemChanged(QTreeWidgetItem* item, int column);
    bool Confine(const std::string& path, std::string& out) const;
    bool CopyInto(const std::string& source, const std::string& folder);
    void PlaceControls();

    FileManageFolders m_folders;
    QLabel* m_deviceLabel = nullptr;
    QLabel* m_flashLabel = nullptr;
    QTreeWidget* m_device = nullptr;
    QTreeWidget* m_flash = nullptr;
    CSkinBtn m_toFlash, m_toDevice, m_delete, m_exit;
    bool m_propagating = false;
};
