/*
 * Edits the colours of data and memory traces over three pages: the first picks the trace, the
 * second the colour component, the third its level. The pages keep no colour of their own; they
 * read the current one from CChannel and find the selection by asking the earlier pages through
 * Pages::Find. Single changes go through tracecolor::ApplyColor, which updates the channels and
 * then the configuration file, while ApplyDefaultColors does the same for the whole set.
 */
#include "menus/system/dlgcolorsetup.h"

#include <array>
#include <cstdio>
#include <vector>

#include "core/settings.h"
#include "core/strings.h"
#include "core/sysconfig.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/system/dlgsystem.h"
#include "model/channel.h"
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

// Keys count from 1, so index 0 becomes "Trace1" or "MemTrace1".
std::string KeyName(Kind kind, int index)
{
    return (kind == Kind::Data ? "Trace" : "MemTrace") + std::to_string(index + 1);
}

std::string Text(COLORREF c)
{
    return EncodeSettingsColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Indices without a channel are passed over. Each channel found is also invalidated, so that its
// display picks up the new colour.
void SetInChannels(Kind kind, int index, COLORREF colour)
{
    for (int i = 0; i < g_MaxChannels; ++i)
        if (CChannel* c = MenuHost().GetChannel(i))
        {
            if (kind == Kind::Data)
                c->SetTraceColor(index, colour);
            else
                c->SetMemTraceColor(index, colour);
            MenuHost().InvalidateChannel(i);
        }
}
} // namespace

// The six levels are steps of 51, since 5 * 51 is 255. Values in between round down: 102 and 128
// both give level 2. ApplyLevel does the reverse.
int ColorLevel(int value)
{
    return value / 51;
}

// An index outside 0 to 15 gives 0, which is black.
COLORREF DefaultColor(Kind kind, int index)
{
    if (index < 0 || index >= kTraceCount)
        return 0;
    const SettingsColor c = DecodeSettingsColor(kind == Kind::Data ? kDefaultTraceColors[size_t(index)]
                                                                   : kDefaultMemTraceColors[size_t(index)]);
    return RGB(c.red, c.green, c.blue);
}

// Reads through CChannel itself, so no channel object is needed. The index is not checked here,
// unlike in DefaultColor and ApplyColor.
COLORREF CurrentColor(Kind kind, int index)
{
    return kind == Kind::Data ? CChannel::GetTraceColor(index)
                              : CChannel::GetMemTraceColor(index);
}

// The channels change before the file is written, so false can mean either a bad index with
// nothing changed or a failed write with the new colour already in use.
bool ApplyColor(Kind kind, int index, COLORREF colour)
{
    if (index < 0 || index >= kTraceCount)
        return false;
    SetInChannels(kind, index, colour);
    return platform::WriteProfileString(Section(kind), KeyName(kind, index), Text(colour),
                                        MenuHost().SysConfigPath());
}

// Collects the 32 entries, 16 for each kind, and writes them in one call. The channels are not
// touched; ApplyDefaultColors does that part.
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

// The position in this array is the trace index, so the order must not change. The same holds for
// the memory keys, and for the level keys with their levels.
constexpr std::array<ControlId, 16> kTraceKeys{
    ControlId::TraceColor1,  ControlId::TraceColor2,  ControlId::TraceColor3,  ControlId::TraceColor4,
    ControlId::TraceColor5,  ControlId::TraceColor6,  ControlId::TraceColor7,  ControlId::TraceColor8,
    ControlId::TraceColor9,  ControlId::TraceColor10, ControlId::TraceColor11, ControlId::TraceColor12,
    ControlId::TraceColor13, ControlId::TraceColor14, ControlId::TraceColor15, ControlId::TraceColor16};
constexpr std::array<ControlId, 16> kMemTraceKeys{
    ControlId::MemTraceColor1,  ControlId::MemTraceColor2,  ControlId::MemTraceColor3,
    ControlId::MemTraceColor4,  ControlId::MemTraceColor5,  ControlId::MemTraceColor6,
    ControlId::MemTraceColor7,  ControlId::MemTraceColor8,  ControlId::MemTraceColor9,
    ControlId::MemTraceColor10, ControlId::MemTraceColor11, ControlId::MemTraceColor12,
    ControlId::MemTraceColor13, ControlId::MemTraceColor14, ControlId::MemTraceColor15,
    ControlId::MemTraceColor16};
constexpr std::array<ControlId, 6> kLevelKeys{ControlId::ColorLevel0, ControlId::ColorLevel1,
                                              ControlId::ColorLevel2, ControlId::ColorLevel3,
                                              ControlId::ColorLevel4, ControlId::ColorLevel5};
// Indexed by the Component value, so the order has to match Red, Green and Blue there.
constexpr StringId kComponentNames[3] = {StringId::Red, StringId::Green, StringId::Blue};

// The resource text serves as the printf format and has to contain a single integer placeholder.
// Index 2 is shown as 3, and a caption longer than 63 characters is cut.
std::string TraceCaption(Kind kind, int index)
{
    std::string format = LoadResString(kind == Kind::Data ? StringId::TraceN : StringId::MemTraceN);
    char text[64];
    std::snprintf(text, sizeof text, format.c_str(), index + 1);
    return text;
}

// The edited component's value in the edited trace's colour.
int ComponentValue(CDlgSystem_Misc_Colorsetup_RGB::Component component)
{
    // Without the Color Setup page there is no selected trace, and the value reads as 0.
    CDlgSystem_Misc_Colorsetup* colorSetup = Pages::Find<CDlgSystem_Misc_Colorsetup>();
    if (!colorSetup)
        return 0;
    const COLORREF c =
        tracecolor::CurrentColor(colorSetup->GetSelectedKind(), colorSetup->GetSelectedIndex());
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
    std::vector<KeyRow> rows;
    rows.push_back(BackRow(StringId::ColorSetup, ControlId::ColorSetup, {Back::To<CDlgSystem_Misc>}));
    // Only the traces a channel can hold have keys.
    auto traceKeys = [&](const std::array<ControlId, 16>& ids, Kind kind)
    {
        for (int n = 0; n < 16; ++n)
        {
            // Data captions use slots 0 to 15 and memory captions 16 to 31, so the third memory
            // trace is in slot 18. They are members because the row receives a bare pointer, which
            // has to stay valid after the constructor returns.
            std::string& caption = m_captions[size_t(kind == Kind::Data ? n : 16 + n)];
            caption = TraceCaption(kind, n);
            rows.push_back(KeyRow::Action(ids[size_t(n)], caption.c_str(), KeyStyle::SubPage,
                                          [this, n, kind] { SelectTrace(n, kind); })
                               .HideIf(n >= g_MaxTraces));
        }
    };
    traceKeys(kTraceKeys, Kind::Data);
    rows.push_back(KeyRow::Separator(ControlId::Separator5));
    traceKeys(kMemTraceKeys, Kind::Memory);
    rows.push_back(KeyRow::Separator(ControlId::Separator6));
    rows.push_back(KeyRow::Action(ControlId::DefaultColor, StringId::DefaultColor, KeyStyle::Command,
                                  [this] { OnDefault(); }));
    SetKeyTable(std::move(rows));
}

// The selection is stored before the page opens, because the RGB page reads it for its title and
// values.
void CDlgSystem_Misc_Colorsetup::SelectTrace(int index, Kind kind)
{
    CDlgSystem_Misc_Colorsetup_RGB* rgb = Pages::Find<CDlgSystem_Misc_Colorsetup_RGB>();
    m_index = index;
    m_kind = kind;
    if (rgb)
        OpenSubPage(*rgb);
}

// Affects the data and memory colours of all 16 traces, including those whose keys are hidden.
void CDlgSystem_Misc_Colorsetup::OnDefault()
{
    tracecolor::ApplyDefaultColors();
}

// ---- RGB

CDlgSystem_Misc_Colorsetup_RGB::CDlgSystem_Misc_Colorsetup_RGB(QWidget* parent) : CKeyTablePage(parent)
{
    // Builds the key for one component. Its value is worked out from the current colour whenever
    // the text is asked for, so nothing has to be copied back after an edit.
    auto component = [this](ControlId id, Component c)
    {
        return KeyRow::Action(id, kComponentNames[c], KeyStyle::Value, [this, c] { SelectComponent(c); })
            .Value([c] { return LevelText(c); });
    };
    SetKeyTable({
        BackRow(StringId::TraceN, {Back::To<CDlgSystem_Misc_Colorsetup>}),
        component(ControlId::Red, Red),
        component(ControlId::Green, Green),
        component(ControlId::Blue, Blue),
        KeyRow::Action(ControlId::Reset, "Reset", KeyStyle::Command, [this] { OnReset(); }),
    });
}

// The table holds only the general trace caption. The one with the trace number is set after the
// base refresh, so that it is the caption that remains.
void CDlgSystem_Misc_Colorsetup_RGB::RefreshKeys()
{
    CDlgSystem_Misc_Colorsetup* colorSetup = Pages::Find<CDlgSystem_Misc_Colorsetup>();
    CKeyTablePage::RefreshKeys();
    if (colorSetup)
        TitleKey().SetCaption(TraceCaption(colorSetup->GetSelectedKind(), colorSetup->GetSelectedIndex()));
}

void CDlgSystem_Misc_Colorsetup_RGB::SelectComponent(Component c)
{
    CDlgSystem_Misc_Colorsetup_RGB_Setup* rgbSetup = Pages::Find<CDlgSystem_Misc_Colorsetup_RGB_Setup>();
    // Must be set before the level page opens, since that page takes its title and its checked
    // level from it.
    m_component = c;
    if (rgbSetup)
        OpenSubPage(*rgbSetup);
}

// Restores all three components of the selected trace, in the channels and in the file, then
// refreshes the levels shown. Other traces keep their colours.
void CDlgSystem_Misc_Colorsetup_RGB::OnReset()
{
    CDlgSystem_Misc_Colorsetup* colorSetup = Pages::Find<CDlgSystem_Misc_Colorsetup>();
    if (!colorSetup)
        return;
    const Kind kind = colorSetup->GetSelectedKind();
    const int index = colorSetup->GetSelectedIndex();
    tracecolor::ApplyColor(kind, index, tracecolor::DefaultColor(kind, index));
    RefreshKeys();
}

// ---- RGB Setup

CDlgSystem_Misc_Colorsetup_RGB_Setup::CDlgSystem_Misc_Colorsetup_RGB_Setup(QWidget* parent)
    : CKeyTablePage(parent)
{
    std::vector<KeyRow> rows;
    rows.push_back(BackRow(StringId::Red, {Back::To<CDlgSystem_Misc_Colorsetup_RGB>}));
    static constexpr const char* kLevelNames[6] = {"0", "1", "2", "3", "4", "5"};
    for (int level = 0; level < 6; ++level)
        rows.push_back(
            KeyRow::Radio(kLevelKeys[size_t(level)], kLevelNames[level], [this, level] { ApplyLevel(level); })
                .Check(
                    [level]
                    {
                        // The page is looked up at each check, so the mark follows the component
                        // selected at that moment; without the page no level is marked. A stored
                        // value of 128 marks level 2, although choosing that level writes 102.
                        const auto* rgb = Pages::Find<CDlgSystem_Misc_Colorsetup_RGB>();
                        return rgb && tracecolor::ColorLevel(ComponentValue(rgb->GetComponent())) == level;
                    }));
    SetKeyTable(std::move(rows));
}

// The title starts as Red from the table and is replaced here by the name of the component being
// edited.
void CDlgSystem_Misc_Colorsetup_RGB_Setup::RefreshKeys()
{
    CDlgSystem_Misc_Colorsetup_RGB* rgb = Pages::Find<CDlgSystem_Misc_Colorsetup_RGB>();
    CKeyTablePage::RefreshKeys();
    if (rgb)
        TitleKey().SetCaption(LoadResString(kComponentNames[rgb->GetComponent()]));
}

// Replaces one component and keeps the other two exactly as they are, even if they lie between
// levels. With green selected, level 3 turns RGB(255, 128, 10) into RGB(255, 153, 10). Nothing
// happens if either page is absent or the level is outside 0 to 5.
void CDlgSystem_Misc_Colorsetup_RGB_Setup::ApplyLevel(int level)
{
    CDlgSystem_Misc_Colorsetup* colorSetup = Pages::Find<CDlgSystem_Misc_Colorsetup>();
    CDlgSystem_Misc_Colorsetup_RGB* rgb = Pages::Find<CDlgSystem_Misc_Colorsetup_RGB>();
    if (!colorSetup || !rgb || level < 0 || level > 5)
        return;
    const Kind kind = colorSetup->GetSelectedKind();
    const int index = colorSetup->GetSelectedIndex();
    const int value = 51 * level;
    // Read afresh from the channel class, so that earlier changes to the other components are
    // carried over.
    COLORREF c = tracecolor::CurrentColor(kind, index);
    int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    switch (rgb->GetComponent())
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
    // Moves the radio mark to the new level, which the check reads back from the colour just
    // applied.
    RefreshKeys();
}
