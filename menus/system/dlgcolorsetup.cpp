#include "menus/system/dlgcolorsetup.h"

#include <array>
#include <cstdio>
#include <vector>

#include "core/settings.h"
#include "core/strings.h"
#include "core/sysconfig.h"
#include "menus/common/menuhost.h"
#include "menus/system/dlgsystem.h"
#include "model/graphdlgcontainer.h"
#include "platform/profile.h"

namespace tracecolor
{
namespace
{
constexpr int kTraceCount = 16;

const char* Section(Kind kind)
{
    return kind == Kind::Data ? "TraceColor" : "MemTraceColor";
}

std::string KeyName(Kind kind, int index)
{
    return (kind == Kind::Data ? "Trace" : "MemTrace") + std::to_string(index + 1);
}

std::string Text(COLORREF c)
{
    return EncodeSettingsColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

void SetInChannels(Kind kind, int index, COLORREF colour)
{
    for (int i = 0; i < g_MaxChannels; ++i)
        if (CGraphDlgContainer* c = MenuHost().GetChannel(i))
        {
            if (kind == Kind::Data)
                c->SetTraceColor(index, colour);
            else
                c->SetMemTraceColor(index, colour);
            MenuHost().InvalidateChannel(i);
        }
}
} // namespace

int ColorLevel(int value)
{
    return value / 51;
}

COLORREF DefaultColor(Kind kind, int index)
{
    if (index < 0 || index >= kTraceCount)
        return 0;
    const SettingsColor c = DecodeSettingsColor(kind == Kind::Data ? kDefaultTraceColors[size_t(index)]
                                                                   : kDefaultMemTraceColors[size_t(index)]);
    return RGB(c.red, c.green, c.blue);
}

COLORREF CurrentColor(Kind kind, int index)
{
    return kind == Kind::Data ? CGraphDlgContainer::GetTraceColor(index)
                              : CGraphDlgContainer::GetMemTraceColor(index);
}

bool ApplyColor(Kind kind, int index, COLORREF colour)
{
    if (index < 0 || index >= kTraceCount)
        return false;
    SetInChannels(kind, index, colour);
    return platform::WriteProfileString(Section(kind), KeyName(kind, index), Text(colour),
                                        MenuHost().SysConfigPath());
}

bool WriteDefaultColors(const std::string& path)
{
    std::vector<platform::ProfileEntry> entries;
    for (Kind kind : {Kind::Data, Kind::Memory})
        for (int i = 0; i < kTraceCount; ++i)
            entries.push_back({Section(kind), KeyName(kind, i), Text(DefaultColor(kind, i))});
    return platform::WriteProfileStrings(entries, path);
}

bool ApplyDefaultColors()
{
    for (Kind kind : {Kind::Data, Kind::Memory})
        for (int i = 0; i < kTraceCount; ++i)
            SetInChannels(kind, i, DefaultColor(kind, i));
    return WriteDefaultColors(MenuHost().SysConfigPath());
}
} // namespace tracecolor

namespace
{
using tracecolor::Kind;

CDlgSystem_Misc_Colorsetup* g_colorSetup = nullptr;
CDlgSystem_Misc_Colorsetup_RGB* g_rgb = nullptr;
CDlgSystem_Misc_Colorsetup_RGB_Setup* g_rgbSetup = nullptr;

constexpr std::array<int, 16> kTraceKeys{1507, 1508, 1509, 1510, 1511, 1407, 1412, 1415,
                                         1418, 1417, 1413, 1410, 1414, 1416, 1411, 1409};
constexpr std::array<int, 16> kMemTraceKeys{1844, 1806, 1845, 1846, 1847, 1848, 1849, 1704,
                                            1850, 1851, 1707, 1852, 1853, 1854, 1751, 1855};
constexpr std::array<int, 6> kLevelKeys{1517, 1519, 1520, 1515, 1516, 1518};
constexpr unsigned kComponentNames[3] = {687, 688, 689};

std::string TraceCaption(Kind kind, int index)
{
    std::string format = LoadResString(kind == Kind::Data ? 682 : 683);
    char text[64];
    std::snprintf(text, sizeof text, format.c_str(), index + 1);
    return text;
}

// The edited component's value in the edited trace's colour.
int ComponentValue(CDlgSystem_Misc_Colorsetup_RGB::Component component)
{
    if (!g_colorSetup)
        return 0;
    const COLORREF c =
        tracecolor::CurrentColor(g_colorSetup->GetSelectedKind(), g_colorSetup->GetSelectedIndex());
    switch (component)
    {
    case CDlgSystem_Misc_Colorsetup_RGB::Red:
        return GetRValue(c);
    case CDlgSystem_Misc_Colorsetup_RGB::Green:
        return GetGValue(c);
    case CDlgSystem_Misc_Colorsetup_RGB::Blue:
        return GetBValue(c);
    }
    return 0;
}

std::string LevelText(CDlgSystem_Misc_Colorsetup_RGB::Component component)
{
    return std::to_string(tracecolor::ColorLevel(ComponentValue(component)));
}
} // namespace

// ---- Color Setup

CDlgSystem_Misc_Colorsetup::CDlgSystem_Misc_Colorsetup(QWidget* parent) : CKeyTablePage(parent)
{
    g_colorSetup = this;
    std::vector<KeyRow> rows;
    rows.push_back(
        KeyRow::Title(1194, 645,
                      BackTo(
                          *this, [] { return static_cast<CBaseDlg*>(CDlgSystem_Misc::Instance()); }, 1407)));
    // Only the traces a channel can hold have keys.
    auto traceKeys = [&](const std::array<int, 16>& ids, Kind kind)
    {
        for (int n = 0; n < 16; ++n)
        {
            std::string& caption = m_captions[size_t(kind == Kind::Data ? n : 16 + n)];
            caption = TraceCaption(kind, n);
            rows.push_back(
                KeyRow::Action(ids[size_t(n)], caption.c_str(), 5, [this, n, kind] { SelectTrace(n, kind); })
                    .HideIf(n >= g_MaxTraces));
        }
    };
    traceKeys(kTraceKeys, Kind::Data);
    rows.push_back(KeyRow::Separator(1283));
    traceKeys(kMemTraceKeys, Kind::Memory);
    rows.push_back(KeyRow::Separator(1284));
    rows.push_back(KeyRow::Action(1518, 686, 27, [this] { OnDefault(); }));
    SetKeyTable(std::move(rows));
}

CDlgSystem_Misc_Colorsetup::~CDlgSystem_Misc_Colorsetup()
{
    if (g_colorSetup == this)
        g_colorSetup = nullptr;
}

CDlgSystem_Misc_Colorsetup* CDlgSystem_Misc_Colorsetup::Instance()
{
    return g_colorSetup;
}

void CDlgSystem_Misc_Colorsetup::SelectTrace(int index, Kind kind)
{
    m_index = index;
    m_kind = kind;
    if (g_rgb)
        OpenSubPage(*g_rgb);
}

void CDlgSystem_Misc_Colorsetup::OnDefault()
{
    tracecolor::ApplyDefaultColors();
}

// ---- RGB

CDlgSystem_Misc_Colorsetup_RGB::CDlgSystem_Misc_Colorsetup_RGB(QWidget* parent) : CKeyTablePage(parent)
{
    g_rgb = this;
    auto component = [this](int id, Component c)
    {
        return KeyRow::Action(id, kComponentNames[c], 8, [this, c] { SelectComponent(c); })
            .Value([c] { return LevelText(c); });
    };
    SetKeyTable({
        KeyRow::Title(1194, 682, BackTo(*this, [] { return static_cast<CBaseDlg*>(g_colorSetup); })),
        component(1512, Red),
        component(1513, Green),
        component(1514, Blue),
        KeyRow::Action(1940, "Reset", 27, [this] { OnReset(); }),
    });
}

CDlgSystem_Misc_Colorsetup_RGB::~CDlgSystem_Misc_Colorsetup_RGB()
{
    if (g_rgb == this)
        g_rgb = nullptr;
}

CDlgSystem_Misc_Colorsetup_RGB* CDlgSystem_Misc_Colorsetup_RGB::Instance()
{
    return g_rgb;
}

void CDlgSystem_Misc_Colorsetup_RGB::RefreshKeys()
{
    CKeyTablePage::RefreshKeys();
    if (g_colorSetup)
        TitleKey().SetCaption(
            TraceCaption(g_colorSetup->GetSelectedKind(), g_colorSetup->GetSelectedIndex()));
}

void CDlgSystem_Misc_Colorsetup_RGB::SelectComponent(Component c)
{
    m_component = c;
    if (g_rgbSetup)
        OpenSubPage(*g_rgbSetup);
}

void CDlgSystem_Misc_Colorsetup_RGB::OnReset()
{
    if (!g_colorSetup)
        return;
    const Kind kind = g_colorSetup->GetSelectedKind();
    const int index = g_colorSetup->GetSelectedIndex();
    tracecolor::ApplyColor(kind, index, tracecolor::DefaultColor(kind, index));
    RefreshKeys();
}

// ---- RGB Setup

CDlgSystem_Misc_Colorsetup_RGB_Setup::CDlgSystem_Misc_Colorsetup_RGB_Setup(QWidget* parent)
    : CKeyTablePage(parent)
{
    g_rgbSetup = this;
    std::vector<KeyRow> rows;
    rows.push_back(KeyRow::Title(1194, 687, BackTo(*this, [] { return static_cast<CBaseDlg*>(g_rgb); })));
    static constexpr const char* kLevelNames[6] = {"0", "1", "2", "3", "4", "5"};
    for (int level = 0; level < 6; ++level)
        rows.push_back(
            KeyRow::Radio(kLevelKeys[size_t(level)], kLevelNames[level], [this, level] { ApplyLevel(level); })
                .Check(
                    [level] {
                        return g_rgb &&
                               tracecolor::ColorLevel(ComponentValue(g_rgb->GetComponent())) == level;
                    }));
    SetKeyTable(std::move(rows));
}

CDlgSystem_Misc_Colorsetup_RGB_Setup::~CDlgSystem_Misc_Colorsetup_RGB_Setup()
{
    if (g_rgbSetup == this)
        g_rgbSetup = nullptr;
}

CDlgSystem_Misc_Colorsetup_RGB_Setup* CDlgSystem_Misc_Colorsetup_RGB_Setup::Instance()
{
    return g_rgbSetup;
}

void CDlgSystem_Misc_Colorsetup_RGB_Setup::RefreshKeys()
{
    CKeyTablePage::RefreshKeys();
    if (g_rgb)
        TitleKey().SetCaption(LoadResString(kComponentNames[g_rgb->GetComponent()]));
}

void CDlgSystem_Misc_Colorsetup_RGB_Setup::ApplyLevel(int level)
{
    if (!g_colorSetup || !g_rgb || level < 0 || level > 5)
        return;
    const Kind kind = g_colorSetup->GetSelectedKind();
    const int index = g_colorSetup->GetSelectedIndex();
    const int value = 51 * level;
    COLORREF c = tracecolor::CurrentColor(kind, index);
    int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    switch (g_rgb->GetComponent())
    {
    case CDlgSystem_Misc_Colorsetup_RGB::Red:
        r = value;
        break;
    case CDlgSystem_Misc_Colorsetup_RGB::Green:
        g = value;
        break;
    case CDlgSystem_Misc_Colorsetup_RGB::Blue:
        b = value;
        break;
    }
    tracecolor::ApplyColor(kind, index, RGB(r, g, b));
    RefreshKeys();
}
