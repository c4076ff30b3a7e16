/*
 * Shows the top-level menu, whose keys each open a page in place of the menu. One table ties
 * control, caption and page together; the constructor binds the keys from it, and RefreshKeys
 * later renews captions, the values on the first two keys and which keys are enabled. Most keys
 * open a fixed page through Open, while the measurement key picks its page when pressed. Pages
 * come from the soft-key host, and a missing one leaves the menu on screen.
 */
#include "ui/dlgmainmenu.h"

#include <optional>

#include "core/stateinifile.h"
#include "ui/controlids.h"
#include "ui/keystyle.h"
#include "ui/softkeyhost.h"

namespace
{
struct MainKey
{
    ControlId controlId;
    std::optional<StringId> caption; // none: separator
    PanelId page;
};

// Rows 0, 1 and 5 are addressed by index further down for parameter name, trace format and
// calibration, so they must keep their places.
constexpr MainKey kMainKeys[CDlgMainMenu::kKeyCount] = {
    {ControlId::Measurement, StringId::Measurement, PanelId::Measurement},
    {ControlId::Format, StringId::Format, PanelId::Format},
    {ControlId::MainMenuScale, StringId::Scale, PanelId::Scale},
    {ControlId::Display, StringId::Display, PanelId::Display},
    {ControlId::Average, StringId::Average, PanelId::Average},
    {ControlId::Calibration, StringId::Calibration, PanelId::Calibration},
    {ControlId::Separator5, std::nullopt, PanelId::None},
    {ControlId::Stimulus, StringId::Stimulus, PanelId::Stimulus},
    {ControlId::SweepSetup, StringId::SweepSetup, PanelId::SweepSetup},
    {ControlId::Separator6, std::nullopt, PanelId::None},
    {ControlId::Markers, StringId::Markers, PanelId::Markers},
    {ControlId::Analysis, StringId::Analysis, PanelId::Analysis},
    {ControlId::Separator7, std::nullopt, PanelId::None},
    {ControlId::SaveRecall, StringId::SaveRecall, PanelId::SaveRecall},
    {ControlId::System, StringId::System, PanelId::System},
};

// A format may arrive under either name; shortName is null where there is just one.
struct FormatText
{
    const char* longName;
    const char* shortName;
    StringId id;
};

constexpr FormatText kFormatTexts[] = {
    {"Log Mag", "MLOG", StringId::LogMag},
    {"SWR", "SWR", StringId::SWR},
    {"Phase", "PHAS", StringId::Phase},
    {"Expand Phase", "UPH", StringId::ExpandPhase},
    {"Group Delay", "GDEL", StringId::GroupDelay},
    {"Lin Mag", "MLIN", StringId::LinMag},
    {"Real", "REAL", StringId::Real},
    {"Imag", "IMAG", StringId::Imag},
    {"Smith(Log)", "SLOG", StringId::SmithLogPhase},
    {"Smith(Lin)", "SLIN", StringId::SmithLinPhase},
    {"Smith(Re/Im)", "SCOM", StringId::SmithRealImag},
    {"Smith(R+jX)", "SMIT", StringId::RPlusJX},
    {"Smith(G+jB)", "SADM", StringId::GPlusJB},
    {"Polar(Log)", "PLOG", StringId::PolarLogPhase},
    {"Polar(Lin)", "PLIN", StringId::PolarLinPhase},
    {"Polar(Re/Im)", "POL", StringId::PolarRealImag},
    {"Impedance", nullptr, StringId::Impedance},
};
} // namespace

// The comparison is exact, including case: "Phase" and "PHAS" give the same text id. 0 stands for
// an unknown format, which RefreshKeys shows as an empty value.
unsigned MainMenuFormatTextId(const std::string& format)
{
    for (const FormatText& f : kFormatTexts)
        if (format == f.longName || (f.shortName && format == f.shortName))
            return static_cast<unsigned>(f.id);
    return 0;
}

CDlgMainMenu::CDlgMainMenu(QWidget* parent) : CBaseDlg(parent)
{
    BindTitleKey(
        m_title, int(ControlId::MainMenu), [this] { OnTitleKey(); }, int(KeyStyle::Flat));
    for (int i = 0; i < kKeyCount; ++i)
    {
        const MainKey& key = kMainKeys[i];
        std::function<void()> handler;
        // Three cases: the first key chooses its page on the click, the others carry their page by
        // value in the handler, and separators keep an empty handler.
        if (i == 0)
            handler = [this] { OnMeasurement(); };
        else if (key.caption)
            handler = [this, page = key.page] { Open(page); };
        BindKey(m_keys[size_t(i)], int(key.controlId),
                int(key.caption ? KeyStyle::SubPage : KeyStyle::Separator), std::move(handler));
    }
    // Set after the loop, since BindKey there gave these keys the plain SubPage style.
    m_keys[0].SetStyle(KeyStyle::SubPageValue);
    m_keys[1].SetStyle(KeyStyle::SubPageValue);
    SetCaptions();
}

void CDlgMainMenu::SetCaptions()
{
    m_title.SetCaption(CStateIniFile::LoadResString(StringId::MainMenu));
    for (int i = 0; i < kKeyCount; ++i)
        if (kMainKeys[i].caption)
            m_keys[size_t(i)].SetCaption(CStateIniFile::LoadResString(*kMainKeys[i].caption));
}

// The format goes from name to text id to loaded string, so the key shows it in the same wording
// as other captions.
void CDlgMainMenu::RefreshKeys()
{
    SetCaptions();
    CSoftKeyHost& host = SoftKeyHost();
    m_keys[0].SetValueText(host.ActiveParameterName());
    const unsigned formatId = MainMenuFormatTextId(host.ActiveTraceFormat());
    m_keys[1].SetValueText(formatId ? CStateIniFile::LoadResString(formatId) : std::string());
    // A key whose page is not built opens nothing; demonstration mode has no
    // instrument to calibrate.
    if (host.DisablesKeysOfMissingPages())
        for (int i = 0; i < kKeyCount; ++i)
            if (kMainKeys[i].page != PanelId::None)
                m_keys[size_t(i)].setEnabled(host.Panel(kMainKeys[i].page) != nullptr);
    // Skipped when the loop above has just disabled the key for a missing page; otherwise, outside
    // demonstration mode, this line would enable it again.
    if (!host.DisablesKeysOfMissingPages() || host.Panel(PanelId::Calibration))
        m_keys[5].setEnabled(g_DemoMode == 0);
}

void CDlgMainMenu::ResetSelection()
{
    SetPage(0);
    SelectUsableKey(0);
}

// The menu hides only after a page was found and shown, so a key without a page never leaves the
// area empty.
void CDlgMainMenu::Open(PanelId id)
{
    CSoftKeyHost& host = SoftKeyHost();
    CBaseDlg* page = host.Panel(id);
    if (!page)
        return;
    host.ShowMenuPanel(page);
    hide();
}

// Clears the remembered callers and makes this menu the parent of the measurement pages before one
// opens. If the page for the active context does not exist, the general measurement page is tried
// instead.
void CDlgMainMenu::OnMeasurement()
{
    CSoftKeyHost& host = SoftKeyHost();
    host.ClearMeasurementCallers();
    SetMeasurementPagesParent(host, this);
    PanelId id = MeasurementPageFor(host.ActiveMeasurementContext());
    if (!host.Panel(id))
        id = PanelId::Measurement;
    Open(id);
}

// On the first page the key only puts the focus back on the current selection; from a later page
// it returns to the first and selects a usable key there.
void CDlgMainMenu::OnTitleKey()
{
    if (GetCurPage() == 0)
    {
        SetFocusItem(GetCurSel());
        return;
    }
    SetPage(0);
    SelectUsableKey(0);
}
