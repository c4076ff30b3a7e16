#pragma once

#include <string>

#include "ui/keytablepage.h"

// The Save/Recall pages: the root page, the ten state slots and the
// automatic-recall slot for saving and recalling, the save type, and the
// four channel-state slots. The files themselves are the main window's
// (ops/saverecallhost.h).

// The Save/Recall root page: the other pages, deleting state files and the
// active channel's traces as CSV text.
class CDlgSave : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgSave(QWidget* parent = nullptr);

    void OnDeleteState();
    void OnDeleteAllState();
    void OnSaveTraceData();
    // Every "*.sta" file of the folder (any case of the extension).
    static void DeleteAllStateFiles(const std::string& folder);

  private:
    std::string m_csvFolder; // folder of the last CSV file, for this run
};

// The Save State page: slots 1 to 10 with their names, "Autorec.sta" and a
// free file name.
class CDlgSave_State : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgSave_State(QWidget* parent = nullptr);

    void RefreshKeys() override;
    // Slot n: 1..10 the named slots, 11 "Autorec.sta".
    void SaveStateFile(const std::string& fileName, int n);
    void RefreshStateKeys();
    void RenameStateKey(int n, const std::string& name);
    void PromptRename(int n);
    static bool WriteStateName(int n, const std::string& name);
    void OnSaveAs();
    void OnTitleKey();

  private:
    bool Save(const std::string& path);
};

// The Recall State page: the same slots, and any state file.
class CDlgRecall_State : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgRecall_State(QWidget* parent = nullptr);

    void RefreshKeys() override;
    void RecallStateFile(const std::string& fileName);
    void OnAutoRecall();
    void RefreshRecallKeys();
    void OnRecallFromFile();
};

// The Save Type page: whether states and channel states carry calibration data.
class CDlgSave_Type : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgSave_Type(QWidget* parent = nullptr);

    void RefreshKeys() override;
    static void SetSaveType(int code);
    static int GetSaveType();
    // The caption of a save type ("" outside 0..3).
    static std::string TypeCaption(int code);
    // A key's action: the type, then this page and the root page refreshed.
    void SelectType(int code);
};

// The Save Channel page: the active channel into the files "A" to "D".
class CDlgSave_Channel : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgSave_Channel(QWidget* parent = nullptr);

    void RefreshKeys() override;
    // "A" .. "D"; an existing file is overwritten.
    static bool SaveChannelFile(const std::string& name);
    // The key of slot "A" .. "D" (0..3): save, then refresh.
    void OnState(int slot);
};

// The Recall Channel page: a channel file into the active channel.
class CDlgRecall_Channel : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgRecall_Channel(QWidget* parent = nullptr);

    void RefreshKeys() override;
    static void RecallChannelFile(const std::string& name);
};

// "State1.sta" .. "State10.sta".
std::string StateSlotFile(int slot);
