#pragma once

#include <array>
#include <ctime>
#include <string>
#include <vector>

#include "ui/keytablepage.h"

// The Touchstone save pages: type, ports, number format and mixed-mode
// choice of the active channel's Touchstone export, and the mixed-mode
// port page.

// The choices the pages hold for the run (not saved in states).
struct SnpPageSettings
{
    std::string typeText = "2-Port(s2p)";
    std::string formatText = "Real-Imaginary";
    int port = 1;   // 1..4, 1-port files
    int pair = 0;   // 0..5: 1-2, 1-3, 1-4, 2-3, 2-4, 3-4
    int triple = 0; // 0..3: 1-2-3, 1-2-4, 1-3-4, 2-3-4
    std::string lastFolder;
    int mixedMode = 0;
    std::array<int, 3> mixedSelection{}; // by port count 1..3
};

// The labels of the mixed-mode choices of a k-port file (k 1..4) for a
// balanced topology (1 SE-Bal, 2 Bal-Bal, 3 SE-SE-Bal, 4 Bal; another code
// reads as Bal-Bal), in selection-index order.
std::vector<std::string> MixedModeChoices(int ports, int topology);
// Ports of a file by its type text (0 for an unknown text).
int SnpTypePorts(const std::string& typeText);
// The type text of a port count 1..4.
std::string SnpTypeText(int ports);

class CDlgSave_Snp : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgSave_Snp(QWidget* parent = nullptr);
    static SnpPageSettings& Settings();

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
    // The four saves: false when nothing was written (no completed sweep,
    // or the writer failed).
    static bool SaveS1p(const std::string& path, int port);
    static bool SaveS2p(const std::string& path, int pair);
    static bool SaveS3p(const std::string& path, int triple);
    static bool SaveS4p(const std::string& path);
    // The save of the page's current type and selection.
    static bool SaveCurrent(const std::string& path);
    static std::string MakeDefaultFileName(std::time_t when);

  private:
    static bool Save(const std::string& path, int ports, int arg);
    static bool RefuseWithoutSweep();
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
