#pragma once

#include <array>
#include <string>

#include "core/colorref.h"
#include "ui/keytablepage.h"

// The colours of data and memory traces, shared by every channel and kept in
// "SysConfig.dat" (sections TraceColor and MemTraceColor, "%03d%03d%03d").
namespace tracecolor
{
enum class Kind
{
    Data,
    Memory,
};
// Level 0..5 of a component value: 51 per level, rounded down.
int ColorLevel(int value);
COLORREF DefaultColor(Kind kind, int index);
COLORREF CurrentColor(Kind kind, int index);
// Sets trace index's colour (0..15) in every channel and writes its entry.
bool ApplyColor(Kind kind, int index, COLORREF colour);
// The 32 default colours, in every channel and in the settings file.
bool ApplyDefaultColors();
// Writes the 32 default texts to the settings file at path.
bool WriteDefaultColors(const std::string& path);
} // namespace tracecolor

// Color Setup: chooses the data or memory trace whose colour is edited.
class CDlgSystem_Misc_Colorsetup : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgSystem_Misc_Colorsetup(QWidget* parent = nullptr);

    void SelectTrace(int index, tracecolor::Kind kind);
    int GetSelectedIndex() const { return m_index; }
    tracecolor::Kind GetSelectedKind() const { return m_kind; }
    void OnDefault();

  private:
    int m_index = 0;
    tracecolor::Kind m_kind = tracecolor::Kind::Data;
    // "Trace n" and "Mem Trace n", which the keys' captions point into.
    std::array<std::string, 32> m_captions;
};

// The RGB page: the component levels of the edited trace's colour.
class CDlgSystem_Misc_Colorsetup_RGB : public CKeyTablePage
{
    Q_OBJECT

  public:
    enum Component
    {
        Red,
        Green,
        Blue,
    };

    explicit CDlgSystem_Misc_Colorsetup_RGB(QWidget* parent = nullptr);

    void RefreshKeys() override;
    void SelectComponent(Component c);
    Component GetComponent() const { return m_component; }
    // The edited trace back to its default colour.
    void OnReset();

  private:
    Component m_component = Red;
};

// The RGB setup page: one of six levels for the edited component.
class CDlgSystem_Misc_Colorsetup_RGB_Setup : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgSystem_Misc_Colorsetup_RGB_Setup(QWidget* parent = nullptr);

    void RefreshKeys() override;
    void ApplyLevel(int level);
};
