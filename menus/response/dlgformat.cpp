#include "menus/response/dlgformat.h"

#include "core/strings.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/response/dlgscale.h"
#include "model/channel.h"
#include "ui/softkeyhost.h"

namespace
{
constexpr FormatRow kFormats[] = {
    {0, "Log Mag", "MLOG", StringId::LogMag, DisplayType::Rectangular},
    {1, "SWR", "SWR", StringId::SWR, DisplayType::Rectangular},
    {2, "Phase", "PHAS", StringId::Phase, DisplayType::Rectangular},
    {3, "Expand Phase", "UPH", StringId::ExpandPhase, DisplayType::Rectangular},
    {4, "Group Delay", "GDEL", StringId::GroupDelay, DisplayType::Rectangular},
    {5, "Lin Mag", "MLIN", StringId::LinMag, DisplayType::Rectangular},
    {6, "Real", "REAL", StringId::Real, DisplayType::Rectangular},
    {7, "Imag", "IMAG", StringId::Imag, DisplayType::Rectangular},
    {8, "Impedance", nullptr, StringId::Impedance, DisplayType::Rectangular},
    {10, "Smith(Log)", "SLOG", StringId::SmithLogPhase, DisplayType::Smith},
    {11, "Smith(Lin)", "SLIN", StringId::SmithLinPhase, DisplayType::Smith},
    {12, "Smith(Re/Im)", "SCOM", StringId::SmithRealImag, DisplayType::Smith},
    {13, "Smith(R+jX)", "SMIT", StringId::RPlusJX, DisplayType::Smith},
    {14, "Smith(G+jB)", "SADM", StringId::GPlusJB, DisplayType::Smith},
    {15, "Polar(Log)", "PLOG", StringId::PolarLogPhase, DisplayType::Polar},
    {16, "Polar(Lin)", "PLIN", StringId::PolarLinPhase, DisplayType::Polar},
    {17, "Polar(Re/Im)", "POL", StringId::PolarRealImag, DisplayType::Polar},
};

const FormatRow* RowOfCode(int code)
{
    for (const FormatRow& row : kFormats)
        if (row.code == code)
            return &row;
    return nullptr;
}

const FormatRow* ActiveFormat()
{
    const CTrace* t = MenuTrace(-1, -1);
    return t ? FindFormatRow(t->GetFormatName()) : nullptr;
}

// The Format page's key of the trace's format (codes 0-7, then Smith,
// Polar and Impedance), -1 for none.
int FormatKey()
{
    const FormatRow* row = ActiveFormat();
    if (!row)
        return -1;
    if (row->code <= 7)
        return row->code;
    return row->code == 8                           ? CDlgFormat::kImpedanceKey
           : row->displayType == DisplayType::Smith ? CDlgFormat::kSmithKey
                                                    : CDlgFormat::kPolarKey;
}

// The format's caption on the key that shows it, "" on the others.
std::string FormatOnKey(int k)
{
    return FormatKey() == k ? LoadResString(ActiveFormat()->captionId) : "";
}
} // namespace

const FormatRow* FindFormatRow(const std::string& format)
{
    for (const FormatRow& row : kFormats)
        if (format == row.text || (row.shortName && format == row.shortName))
            return &row;
    return nullptr;
}

void AfterFormatChange(int channel, int trace)
{
    CMenuHost& host = MenuHost();
    CChannel* c = MenuChannel(channel);
    CTrace* t = c ? (trace < 0 ? c->GetTrace(c->GetActiveTrace()) : c->GetTrace(trace)) : nullptr;
    if (!c || !t)
        return;
    host.ReformatTrace(*c, *t);
    CDlgScale::OnFormatChanged(c->GetChannelIndex());
    // A held or triggered channel does not sweep by itself: it is redrawn once.
    if (c->GetSweepParameters()->RunModeSetting() == RunMode::Hold ||
        host.TriggerSourceSetting() != TriggerSource::Internal)
        host.SignalRefreshOne();
}

CDlgFormat::CDlgFormat(QWidget* parent) : CKeyTablePage(parent)
{
    auto format = [](ControlId id, int code)
    {
        const FormatRow* row = RowOfCode(code);
        const int k = code == 8 ? kImpedanceKey : code;
        return KeyRow::Radio(id, row->captionId, [text = std::string(row->text)] { SetFormat(text, -1, -1); })
            .Check([k] { return FormatKey() == k; });
    };
    auto family = [](ControlId id, StringId caption, int k, std::function<CBaseDlg*()> page)
    {
        return KeyRow::SubPage(id, caption, std::move(page))
            .Style(KeyStyle::ChoicePage)
            .Check([k] { return FormatKey() == k; })
            .Value([k] { return FormatOnKey(k); });
    };
    SetKeyTable({
        BackRow(StringId::Format, ControlId::Format, {Back::MainMenu, Back::Parent})
            .Style(KeyStyle::TitleValue)
            .Value(
                []
                {
                    const FormatRow* row = ActiveFormat();
                    return row ? LoadResString(row->captionId) : "";
                }),
        format(ControlId::LogMag, 0),
        format(ControlId::SWR, 1),
        format(ControlId::Phase, 2),
        format(ControlId::ExpandPhase, 3),
        format(ControlId::GroupDelay, 4),
        format(ControlId::LinMag, 5),
        format(ControlId::Real, 6),
        format(ControlId::Imag, 7),
        family(ControlId::Smith, StringId::Smith, kSmithKey,
               []() -> CBaseDlg* { return Pages::Find<CDlgFormat_Smith>(); }),
        family(ControlId::Polar, StringId::Polar, kPolarKey,
               []() -> CBaseDlg* { return Pages::Find<CDlgFormat_Polar>(); }),
        format(ControlId::Impedance, 8).Value([] { return FormatOnKey(kImpedanceKey); }),
    });
    TitleKey().SetValueText(LoadResString(StringId::LogMag));
    Key(0).SetCheck(1);
}

int CDlgFormat::SetFormat(const std::string& format, int channel, int trace)
{
    CDlgFormat* formatPage = Pages::Find<CDlgFormat>();
    CChannel* c = MenuChannel(channel);
    const int index = c ? (trace < 0 ? c->GetActiveTrace() : trace) : -1;
    CTrace* t = c ? c->GetTrace(index) : nullptr;
    if (!t || t->GetFormatName() == format)
        return 1;
    c->SetTraceDisplayType(index, DisplayType::Rectangular);
    t->SetFormat(format);
    if (formatPage)
        RefreshKeysOf(formatPage);
    AfterFormatChange(c->GetChannelIndex(), index);
    return 1;
}

void CDlgFormat::ClearKeyMarks()
{
    for (int r = 0; r < RowCount(); ++r)
        Key(r).SetCheck(0);
}

void CDlgFormat::RefreshKeys()
{
    CKeyTablePage::RefreshKeys();
    // The key of the trace's format becomes the current key.
    if (const int k = FormatKey(); k >= 0)
        SetCurSel(k);
}

CDlgFormatFamily::CDlgFormatFamily(QWidget* parent, DisplayType displayType, int firstCode, int count,
                                   StringId titleId, ControlId formatKeyId)
    : CKeyTablePage(parent), m_displayType(displayType), m_firstCode(firstCode), m_count(count),
      m_formatKeyId(int(formatKeyId))
{
    std::vector<KeyRow> table = {BackRow(titleId, m_formatKeyId, {Back::To<CDlgFormat>, Back::Parent})
                                     .Value(
                                         [this]() -> KeyText
                                         {
                                             if (const FormatRow* row = FamilyRow())
                                                 return row->text;
                                             return std::nullopt;
                                         })};
    for (int k = 0; k < m_count; ++k)
    {
        const FormatRow* row = RowOfCode(m_firstCode + k);
        table.push_back(KeyRow::Radio(ControlIdAt(ControlId::FormatFirst, k), row->captionId,
                                      [this, text = std::string(row->text)] { OnFormatKey(text); })
                            .Check([this, row] { return FamilyRow() == row; }));
    }
    SetKeyTable(std::move(table));
}

const FormatRow* CDlgFormatFamily::FamilyRow() const
{
    const FormatRow* row = ActiveFormat();
    return row && row->code >= m_firstCode && row->code < m_firstCode + m_count ? row : nullptr;
}

int CDlgFormatFamily::OnFormatKey(const std::string& format)
{
    CChannel* c = MenuChannel(-1);
    CTrace* t = MenuTrace(-1, -1);
    if (!c || !t || t->GetFormatName() == format)
        return 1;
    c->SetTraceDisplayType(c->GetActiveTrace(), m_displayType);
    ApplyFormat(format);
    CKeyTablePage::RefreshKeys();
    return 1;
}

void CDlgFormatFamily::ApplyFormat(const std::string& format)
{
    CTrace* t = MenuTrace(-1, -1);
    if (!t)
        return;
    t->SetFormat(format);
    AfterFormatChange(-1, -1);
}

void CDlgFormatFamily::ClearKeyMarks()
{
    for (int r = 0; r < RowCount(); ++r)
        Key(r).SetCheck(0);
}

void CDlgFormatFamily::RefreshKeys()
{
    // Showing the page while the trace has one of its formats applies that
    // format again, so a remote short name is stored in its long form.
    if (const FormatRow* row = FamilyRow())
        ApplyFormat(row->text);
    CKeyTablePage::RefreshKeys();
}

CDlgFormat_Smith::CDlgFormat_Smith(QWidget* parent)
    : CDlgFormatFamily(parent, DisplayType::Smith, 10, 5, StringId::Smith, ControlId::Smith)
{
}

CDlgFormat_Polar::CDlgFormat_Polar(QWidget* parent)
    : CDlgFormatFamily(parent, DisplayType::Polar, 15, 3, StringId::Polar, ControlId::Polar)
{
}
