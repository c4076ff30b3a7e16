#pragma once

#include <string>

#include "ui/editlistowner.h"
#include "ui/keytablepage.h"
#include "ui/soliddlg.h"

class CCalKit;

// The list of the 33 calibration kits, docked at the bottom while the Cal
// Kit menu is in use: number, label and description; a click selects the
// active channel's kit.
class CTableCalKit : public CTableStrip
{
    Q_OBJECT

  public:
    explicit CTableCalKit(QWidget* parent = nullptr);
    // Rows from the host's kits; the active channel's kit selected and in view.
    void Fill();
};

// The Cal Kit menu: selects the active channel's kit in the kit table,
// opens the Edit Cal Kit menu, restores every kit from "Calkit_bak.zip".
class CDlgCalibration_CalKit : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgCalibration_CalKit(QWidget* parent = nullptr);
    ~CDlgCalibration_CalKit() override;

    void RefreshKeys() override;
    // The kit selected in the table (0..32) becomes the channel's kit; the
    // table and the menu take the activate flag.
    void SelectKitFromTable(int activate);
    void OnTitle();
    // Asks first; the restore changes nothing unless every entry of the
    // archive is sound. True when the kits were restored.
    bool OnRestoreCalKit();
    int IsTableActive() const { return m_tableActive; }

  protected:
    void showEvent(QShowEvent* event) override;
    // The table leaves with the menu: shown again, the menu has its keys.
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

  private:
    // The table's clicks: the selection is read once the click has moved it.
    class TableClick : public CEditListOwner
    {
      public:
        explicit TableClick(CDlgCalibration_CalKit& page) : m_page(page) {}
        double GetCellValue(const std::string&, const std::string&) override { return 0; }
        void GetCellRange(const std::string&, const std::string&, double&, double&) override {}
        void ApplyTableRow(const std::string&, const std::string&, double) override {}
        void SetTableEditFlag(int) override {}
        int GetTableEditFlag() const override { return 0; }
        void LeaveTable() override {}
        void OnAdd() override {}
        void OnDelete() override {}
        void SelectKitFromTable(int activate) override;

      private:
        CDlgCalibration_CalKit& m_page;
    };

    CTableCalKit* Table() const;
    void ApplyTableSelection();

    TableClick m_click{*this};
    int m_tableActive = 0;
};

// The Edit Cal Kit menu: the kit's name and its standards; every change is
// written to the kit's file key by key.
class CDlgCalibration_EditCalKit : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgCalibration_EditCalKit(QWidget* parent = nullptr);

    void RefreshKeys() override;
    void OnLabelKit();
    void OpenStandard(int standard);

    // Renames the active channel's kit and writes its "Label".
    // False for a text the file cannot hold (empty, control characters, over
    // 64 characters); nothing changes then.
    // `kitIndex` names another kit (0..32); -1 is the active channel's.
    static bool SetKitLabel(const std::string& text, int kitIndex = -1);
    // File writes of the active channel's kit (or of kit `kitIndex`): 0 and
    // nothing written when the standard is not below the kit's standard
    // count, else 1.
    static int WriteStdLabel(int standard, const std::string& text, int kitIndex = -1);
    static int WriteStdValue(int standard, int kind, double value, int kitIndex = -1);
    // "CalKit%02d.ckd" of the active channel's kit in the kit folder.
    static std::string KitFilePath(int kitIndex = -1);
};

// The Define STDs menu: the model of one standard of the active channel's
// kit; a change is applied to the kit at once and written to its file.
class CDlgCalibration_EditCalKit_DefineSTDs : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgCalibration_EditCalKit_DefineSTDs(QWidget* parent = nullptr);

    void RefreshKeys() override;
    void SetCurrentStandard(int standard);

    // Value kinds 82 (the type code) to 97 for the selected standard.
    void ApplyValue(int kind, double value);
    // Value kind 82..97 (not 95, the thru length) of a standard of kit
    // `kitIndex` (-1: the active channel's), checked against the kind's range
    // and written to the kit's file; false and nothing changed when refused.
    static bool SetStandardValue(int kitIndex, int standard, int kind, double value);
    // The label of a standard of kit `kitIndex` likewise; false for a text
    // the file cannot hold.
    static bool SetStandardLabel(int kitIndex, int standard, const std::string& text);
    bool SetStdLabel(const std::string& text);

    // mm = s x 3e8 x 1000 (below 1e-9 mm: 0); s = mm / 3e11.
    static double DelayToLength(double seconds);
    static double LengthToDelay(double millimetres);
    // "Open", "Short", ...; "" for an unknown code.
    static std::string TypeName(int type);

  private:
    void EnableKeysForType(const std::string& type);
    void OpenEntry(int row, const char* title, int kind, double minimum, double maximum, double smallStep,
                   double largeStep, double value);
    CCalKit* Kit() const;

    int m_standard = -1;
    double m_thruLength = 0;
};

// The STD Type menu: the type of the standard selected on the Define STDs
// page; an answer is written to the kit and its file by that page.
class CDlgCalibration_EditCalKit_STDType : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgCalibration_EditCalKit_STDType(QWidget* parent = nullptr);

    // The type the keys mark (-1 to 5; any other marks none).
    void SetCurrentType(int type) { m_type = type; }

  private:
    void OnAnswer(int type);

    int m_type = -1;
};
