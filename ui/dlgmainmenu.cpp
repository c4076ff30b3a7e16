#include "ui/dlgmainmenu.h"

#include "core/stateinifile.h"
#include "ui/softkeyhost.h"

namespace
{
struct MainKey
{
    int controlId;
    unsigned captionId; // 0: separator
    PanelId page;
};

constexpr MainKey kMainKeys[CDlgMainMenu::kKeyCount] = {
    {1014, 122, PanelId::Measurement}, {1015, 123, PanelId::Format},     {1019, 124, PanelId::Scale},
    {1020, 125, PanelId::Display},     {1018, 126, PanelId::Average},    {1021, 127, PanelId::Calibration},
    {1283, 0, PanelId::None},          {1002, 128, PanelId::Stimulus},   {1104, 129, PanelId::SweepSetup},
    {1284, 0, PanelId::None},          {1085, 131, PanelId::Markers},    {1045, 134, PanelId::Analysis},
    {1285, 0, PanelId::None},          {1024, 135, PanelId::SaveRecall}, {1012, 137, PanelId::System},
};

struct FormatText
{
    const char* longName;
    const char* shortName;
    unsigned id;
};

constexpr FormatText kFormatTexts[] = {
    {"Log Mag", "MLOG", 141},     {"SWR", "SWR", 142},           {"Phase", "PHAS", 143},
    {"Expand Phase", "UPH", 144}, {"Group Delay", "GDEL", 145},  {"Lin Mag", "MLIN", 146},
    {"Real", "REAL", 147},        {"Imag", "IMAG", 148},         {"Smith(Log)", "SLOG", 150},
    {"Smith(Lin)", "SLIN", 151},  {"Smith(Re/Im)", "SCOM", 152}, {"Smith(R+jX)", "SMIT", 153},
    {"Smith(G+jB)", "SADM", 154}, {"Polar(Log)", "PLOG", 156},   {"Polar(Lin)", "PLIN", 157},
    {"Polar(Re/Im)", "POL", 158}, {"Impedance", nullptr, 784},
};
} // namespace

unsigned MainMenuFormatTextId(const std::string& format)
{
    for (const FormatText& f : kFormatTexts)
        if (format == f.longName || (f.shortName && format == f.shortName))
            return f.id;
    return 0;
}

CDlgMainMenu::CDlgMainMenu(QWidget* parent) : CBaseDlg(parent)
{
    BindTitleKey(
        m_title, 1001, [this] { OnTitleKey(); }, 1);
    for (int i = 0; i < kKeyCount; ++i)
    {
        const MainKey& key = kMainKeys[i];
        std::function<void()> handler;
        if (i == 0)
            handler = [this] { OnMeasurement(); };
        else if (key.captionId != 0)
            handler = [this, page = key.page] { Open(page); };
        BindKey(m_keys[size_t(i)], key.controlId, key.captionId == 0 ? kSeparatorStyle : 5,
                std::move(handler));
    }
    m_keys[0].SetStyle(KeyStyle::SubPageValue);
    m_keys[1].SetStyle(KeyStyle::SubPageValue);
    SetCaptions();
}

void CDlgMainMenu::SetCaptions()
{
    m_title.SetCaption(CStateIniFile::LoadResString(StringId::MainMenu));
    for (int i = 0; i < kKeyCount; ++i)
        if (kMainKeys[i].captionId != 0)
            m_keys[size_t(i)].SetCaption(CStateIniFile::LoadResString(kMainKeys[i].captionId));
}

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
    if (!host.DisablesKeysOfMissingPages() || host.Panel(PanelId::Calibration))
        m_keys[5].setEnabled(g_DemoMode == 0);
}

void CDlgMainMenu::ResetSelection()
{
    SetPage(0);
    SetCurSel(0);
    SetFocusItem(0);
}

void CDlgMainMenu::Open(PanelId id)
{
    CSoftKeyHost& host = SoftKeyHost();
    CBaseDlg* page = host.Panel(id);
    if (!page)
        return;
    host.ShowMenuPanel(page);
    hide();
}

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

void CDlgMainMenu::OnTitleKey()
{
    if (GetCurPage() == 0)
    {
        SetFocusItem(GetCurSel());
        return;
    }
    SetPage(0);
    SetCurSel(0);
    SetFocusItem(0);
}
