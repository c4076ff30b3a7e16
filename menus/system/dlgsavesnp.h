#pragma once

#include <array>
#include <ctime>
#include <string>
#include <vector>

#include "ops/saverecall.h"
#include "ui/keytablepage.h"

// The Touchstone save pages: type, ports, number format and mixed-mode
// choice of the active channel's Touchstone export, and the mixed-mode
// port page.

// The labels of the mixed-mode choices of a k-port file (k 1..4) for a
// balanced topology (1 SE-Bal, 2 Bal-Bal, 3 SE-SE-Bal, 4 Bal; another code
// reads as Bal-Bal), in selection-index order.
std::vector<std::string> MixedModeChoices(int ports, int topology);

class CDlgSave_Snp : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgSave_Snp(QWidget* parent = nullptr);
    // The choices the pages and MMEM:STOR:SNP share (ops::Touchstone).
    static ops::TouchstoneChoices& Settings();

    void RefreshKeys() override;
    // The active channel shows a balanced parameter with its fixture on.
    static bool MixedModeAvailable();
    // The balanced topology of the active channel's fixture (0 without one).
    static int ActiveTopology();
    // The text key 1 shows: ports, or the mixed-mode choice.
    static std::string SelectionText();
    void OnSelectPort();
    void OnMixedMode();
    void OnSaveFile();
    // The save of the page's current type and selection from the active
    // channel: false when nothing was written (no completed sweep, shown in
    // the status bar; the power test running, shown in a box; or the writer
    // failed).
    static bool SaveCurrent(const std::string& path);
    static std::string MakeDefaultFileName(std::time_t when);

  private:
    static ops::SaveStatus SaveCurrentStatus(const std::string& path);
    // While the power test runs nothing is saved: "Measurement busy" at once.
    static bool RefuseWhilePowerTest();
    static void ShowPowerTestBusy();
    static bool RefuseWithoutSweep();
    // The status bar's "no completed sweep".
    static void ShowNoSweep();
};

class CDlgSave_Snp_Type : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgSave_Snp_Type(QWidget* parent = nullptr);
    ~CDlgSave_Snp_Type() override;
    void SelectType(int ports);
};

class CDlgSave_Snp_Format : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgSave_Snp_Format(QWidget* parent = nullptr);
    void RefreshKeys() override;
    static void SetFormat(const std::string& text);
};

class CDlgSave_Snp_Mixed_PortSel : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgSave_Snp_Mixed_PortSel(QWidget* parent = nullptr);

    void RefreshKeys() override;
    // Mode 0, 1, 2: 1-, 2-, 3-port files.
    void SetMode(int mode);
    int GetMode() const { return m_mode; }
    void SelectItem(int index);

  private:
    int m_mode = 0;
};
